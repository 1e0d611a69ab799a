// The system-WebKit render job's checks, the watchdog's limit and the error-code map, without a
// web engine: RenderJob::check against the shipped catalogue, with the outside world (test run,
// collector script) handed in.

#include "core/catalogue/Catalogue.h"
#include "core/resolver/Resolver.h"
#include "providers/webkit/SystemWebKitProviderFailure.h"
#include "providers/webkit/SystemWebKitProviderJob.h"
#include "tests/providers/TempFolder.h"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>

using namespace lumora;
using lumora::test::TempFolder;

namespace {

// The resolver's document for iPhone 17 with Safari, as the QC engine hands it over.
JSON iPhoneDocument()
{
    // Resolved once per test process and shared by all tests. The EXPECTs inside the lambda still
    // report a missing catalogue or a failed resolution.
    static const JSON document = [] {
        auto catalogue = Catalogue::bundled();
        EXPECT_TRUE(catalogue);
        // Device, posture, OS version, browser, browser version and layout, in the order the pane
        // takes them.
        Pane pane("iphone-17", "default", "27", "safari-ios", "27", "compact");
        auto resolved = Resolver::resolve(pane, *catalogue);
        EXPECT_TRUE(resolved);
        return resolved->raw;
    }();
    return document;
}

// Each test gets its own temporary folder, a collector script inside it, and an environment that
// points at that script.
class RenderJobCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The script only needs to name LumoraCollector; a script without that name is refused as
        // invalid.
        std::ofstream(folder / "collector.js") << "var LumoraCollector = { collect() { return {}; } };\n";
        // Marks this as a test run, so only loopback URLs are accepted, and uses this collector.
        environment = { true, folder / "collector.js" };
    }

    // A job that passes every check. Tests break it one field at a time with with, without,
    // withTarget and withViewport.
    JSON job() const
    {
        return JSON {
            { "url", "http://127.0.0.1:8123/" },
            { "outDir", (folder / "out").string() },
            { "target", JSON { { "id", "t1" }, { "device", "iphone-17" }, { "browser", "safari-ios" }, { "family", "phone" } } },
            { "resolved", iPhoneDocument() },
        };
    }
    // with gives back a changed copy, so the target object is rebuilt and then put back into the
    // job.
    static JSON withTarget(const JSON& job, std::string_view key, JSON value)
    {
        return job.with("target", job["target"].with(key, std::move(value)));
    }
    // Replaces one named viewport, such as "current" or "large", in the resolved document and
    // leaves the rest as it is.
    static JSON withViewport(const JSON& job, std::string_view name, double w, double h)
    {
        const JSON& document = job["resolved"];
        JSON viewport = document["viewport"].with(name, JSON { { "w", w }, { "h", h } });
        return job.with("resolved", document.with("viewport", viewport));
    }
    // Expects a refusal. If the job is accepted instead, an empty failure is returned, so the
    // test's own comparisons fail rather than the test reading an error that is not there.
    ProviderFailure failure(const JSON& job, std::string_view name = {}) const
    {
        auto checked = RenderJob::check(job, environment);
        EXPECT_FALSE(checked) << name;
        return checked ? ProviderFailure {} : checked.error();
    }

    TempFolder folder;
    RenderEnvironment environment;
};

// Keeps the permission bits together with setuid, setgid and sticky. A failed stat leaves the
// struct zeroed and so gives 0.
mode_t modeOf(const std::filesystem::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

}

// The defaults a bare target gets: light theme, portrait, bars not collapsed and no tab count.
TEST_F(RenderJobCheck, AGoodJobCarriesItsPaneViewportAndFilters)
{
    auto checked = RenderJob::check(job(), environment);
    ASSERT_TRUE(checked) << checked.error().message;
    EXPECT_EQ(checked->id, "t1");
    EXPECT_EQ(checked->url, "http://127.0.0.1:8123/");
    EXPECT_EQ(checked->pane.deviceId, "iphone-17");
    EXPECT_EQ(checked->pane.postureId, "default");
    EXPECT_EQ(checked->pane.osVersion, "27");
    EXPECT_EQ(checked->pane.browserVersion, "27");
    EXPECT_EQ(checked->pane.layoutId, "compact");
    EXPECT_EQ(checked->pane.theme, "light");
    EXPECT_EQ(checked->pane.orientation, "portrait");
    EXPECT_FALSE(checked->pane.collapsed());
    EXPECT_FALSE(checked->pane.tabCount);
    EXPECT_FALSE(checked->resolved.ua().empty());
    // 402 × 716 is the iPhone document's current viewport.
    EXPECT_EQ(checked->viewportWidth, 402);
    EXPECT_EQ(checked->viewportHeight, 716);
    EXPECT_TRUE(checked->mobile);
    EXPECT_TRUE(checked->blockAnalytics);
    EXPECT_FALSE(checked->analyticsFilters.empty()); // the shipped blocklist
    EXPECT_NE(checked->collectorScript.find("LumoraCollector"), std::string::npos);
    // The screenshot is named after the target id and placed in the canonical output folder.
    EXPECT_EQ(checked->screenshotPath, std::filesystem::canonical(folder / "out") / "t1.png");
}

TEST_F(RenderJobCheck, TargetFieldsReachThePane)
{
    JSON given = job();
    // The theme is passed on as it is; only "dark" gives the dark page.
    given = withTarget(given, "theme", "Dark"); // passed on as it is; only "dark" is the dark page
    given = withTarget(given, "orientation", "landscape");
    given = withTarget(given, "keyboard", true);
    given = withTarget(given, "tabCount", 3);
    given = withTarget(given, "toolbar", "collapsed");
    auto checked = RenderJob::check(given, environment);
    ASSERT_TRUE(checked) << checked.error().message;
    EXPECT_EQ(checked->pane.theme, "Dark");
    EXPECT_EQ(checked->pane.orientation, "landscape");
    EXPECT_TRUE(checked->pane.keyboardOpen);
    EXPECT_EQ(checked->pane.tabCount, 3);
    EXPECT_TRUE(checked->pane.collapsed());
    // Collapsed bars measure the large viewport.
    EXPECT_EQ(checked->viewportHeight, 748);

    // Wrong kinds count as absent; a capital "Collapsed" is the expanded state.
    given = withTarget(job(), "theme", 7);
    given = withTarget(given, "tabCount", 2.5);
    given = withTarget(given, "keyboard", "true");
    given = withTarget(given, "toolbar", "Collapsed");
    checked = RenderJob::check(given, environment);
    ASSERT_TRUE(checked) << checked.error().message;
    EXPECT_EQ(checked->pane.theme, "light");
    EXPECT_FALSE(checked->pane.tabCount);
    EXPECT_FALSE(checked->pane.keyboardOpen);
    EXPECT_FALSE(checked->pane.collapsed());
    EXPECT_EQ(checked->viewportHeight, 716);
}

TEST_F(RenderJobCheck, RefusalsNameTheirFault)
{
    static const std::string notWeb = "Only http and https URLs can be checked.";
    static const std::string badOutput = "Invalid output directory or target id";
    static const std::string badViewport = "Unavailable catalogue geometry or capture exceeds 60 MP";
    // NaN must be refused as a viewport size just as zero and negative sizes are.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        JSON job;
        std::string message;
        // Most refusals carry the general provider-failed code; credential URLs carry
        // invalidArgument.
        std::string_view code = ProviderFailure::providerFailed;
    };
    // Built once, so the cases below can use it as their starting point.
    const JSON base = job();
    // The 3873 case is 3873² × 4 = 60,000,516 pixels at the capture density of 2 per side, just
    // over 60 MP; 3872 square stays under. The collapsed case is checked against the large
    // viewport, and 8000 × 7501 is already 60,008,000 before density. The outDir case appends a
    // NUL, then /x, three characters in all.
    const Case cases[] = {
        { "resolved string", base.with("resolved", "x"), "resolved must be a JSON object" },
        { "resolved null", base.with("resolved", nullptr), "resolved must be a JSON object" },
        { "resolved array", base.with("resolved", JSON::array({})), "resolved must be a JSON object" },
        { "no agent", base.without("resolved"), "This browser has no user agent in the catalogue" },
        { "blank agent", base.with("resolved", iPhoneDocument().with("ua", " \n\t")), "This browser has no user agent in the catalogue" },
        { "no url", base.without("url"), notWeb },
        { "url number", base.with("url", 5), notWeb },
        { "ftp", base.with("url", "ftp://127.0.0.1/"), notWeb },
        { "about", base.with("url", "about:blank"), notWeb },
        { "empty host", base.with("url", "http:///x"), notWeb },
        { "blank inside", base.with("url", "http://127.0.0.1/a b"), notWeb },
        { "user", base.with("url", "http://u@127.0.0.1:8123/"), "URLs containing credentials are not accepted. Use the website's sign-in flow.", ProviderFailure::invalidArgument },
        { "user and password", base.with("url", "https://u:p@localhost/"), "URLs containing credentials are not accepted. Use the website's sign-in flow.", ProviderFailure::invalidArgument },
        { "off loopback", base.with("url", "http://example.com/"), "QA runs require a loopback fixture URL." },
        { "loopback lookalike", base.with("url", "http://127.0.0.1.example.com/"), "QA runs require a loopback fixture URL." },
        { "relative outDir", base.with("outDir", "out"), badOutput },
        { "outDir with NUL", base.with("outDir", (folder / "out").string() + std::string("\0/x", 3)), badOutput },
        { "no id", withTarget(base, "id", nullptr), badOutput },
        { "empty id", withTarget(base, "id", ""), badOutput },
        { "dot id", withTarget(base, "id", "."), badOutput },
        { "dot-dot id", withTarget(base, "id", ".."), badOutput },
        { "id with space", withTarget(base, "id", "a b"), badOutput },
        { "id with slash", withTarget(base, "id", "a/b"), badOutput },
        { "id with newline", withTarget(base, "id", "a\n"), badOutput },
        { "id number", withTarget(base, "id", 1), badOutput },
        { "3873 square", withViewport(base, "current", 3873, 3873), badViewport },
        { "zero width", withViewport(base, "current", 0, 700), badViewport },
        { "negative height", withViewport(base, "current", 400, -1), badViewport },
        { "not a number", withViewport(base, "current", nan, 700), badViewport },
        { "collapsed large", withTarget(withViewport(base, "large", 8000, 7501), "toolbar", "collapsed"), badViewport },
        { "list not texts", base.with("analyticsBlocklist", JSON::array({ "a", 1 })), "analyticsBlocklist must contain URL regular expressions" },
        { "list text, blocking off", base.with("analyticsBlocklist", "x").with("blockAnalytics", false), "analyticsBlocklist must contain URL regular expressions" },
        { "list null", base.with("analyticsBlocklist", nullptr), "analyticsBlocklist must contain URL regular expressions" },
        // Several faults: the first in order is named.
        { "url then outDir", base.with("url", "ftp://x/").with("outDir", "out"), notWeb },
        { "agent then url", base.without("resolved").with("url", "http://u@127.0.0.1/"), "This browser has no user agent in the catalogue" },
        { "id then viewport", withTarget(withViewport(base, "current", 0, 0), "id", ""), badOutput },
    };
    // Both the message and the code of each refusal must match.
    for (const Case& c : cases) {
        ProviderFailure refused = failure(c.job, c.name);
        EXPECT_EQ(refused.message, c.message) << c.name;
        EXPECT_EQ(refused.code, c.code) << c.name;
    }
}

TEST_F(RenderJobCheck, AcceptedAddressesAndSizes)
{
    const JSON base = job();
    // Scheme and host match without regard to case, and the bracketed IPv6 loopback counts as
    // loopback. An id made only of dots passes as long as it is neither "." nor "..".
    const JSON accepted[] = {
        base.with("url", "HTTPS://127.0.0.1:8123/"),
        base.with("url", "http://LOCALHOST/x?y#z"),
        base.with("url", "http://[::1]:8123/"),
        withTarget(base, "id", "A-z_0.9"),
        withTarget(base, "id", "..."),
        // 3872 points square is 59,969,536 pixels at the capture density.
        withViewport(base, "current", 3872, 3872),
        base.with("analyticsBlocklist", JSON::array({})).with("blockAnalytics", false),
    };
    for (const JSON& given : accepted) {
        auto checked = RenderJob::check(given, environment);
        EXPECT_TRUE(checked) << given["url"].string() << " " << given["target"]["id"].string() << ": "
                             << (checked ? "" : checked.error().message);
    }

    // Outside test and QA runs any web host may be checked.
    RenderEnvironment anyHost = environment;
    // The loopback rule holds only while testOrQARun is set.
    anyHost.testOrQARun = false;
    EXPECT_TRUE(RenderJob::check(base.with("url", "https://example.com/"), anyHost));

    // Blocking off installs nothing, so the page is told of no filters; a given list is used as it is.
    auto off = RenderJob::check(base.with("analyticsBlocklist", JSON::array({ "a" })).with("blockAnalytics", false), environment);
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->blockAnalytics);
    EXPECT_TRUE(off->analyticsFilters.empty());
    // A non-boolean blockAnalytics leaves blocking on. The given list is used word for word, with
    // no check that "(" is a valid expression.
    auto own = RenderJob::check(base.with("analyticsBlocklist", JSON::array({ "tracker\\.test", "(" })).with("blockAnalytics", "no"), environment);
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->blockAnalytics);
    EXPECT_EQ(own->analyticsFilters, (std::vector<std::string> { "tracker\\.test", "(" }));
}

TEST_F(RenderJobCheck, OutputFolderIsMadePrivateAndFollowedToItsRealPlace)
{
    // Missing folders are made 0700, every one of them.
    auto nested = RenderJob::check(job().with("outDir", (folder / "out/a/b/").string()), environment);
    ASSERT_TRUE(nested) << nested.error().message;
    EXPECT_EQ(modeOf(folder / "out"), 0700u);
    EXPECT_EQ(modeOf(folder / "out/a"), 0700u);
    EXPECT_EQ(modeOf(folder / "out/a/b"), 0700u);
    EXPECT_EQ(nested->outputFolder, folder / "out/a/b");

    // A folder reached through a symbolic link (and "..") is used where it really is.
    std::filesystem::create_directories(folder / "real");
    std::filesystem::create_symlink(folder / "real", folder / "link");
    // "x" does not exist, yet "x/.." is resolved without creating it, and the output folder is
    // then given as folder/link.
    auto linked = RenderJob::check(job().with("outDir", (folder / "x/../link").string()), environment);
    ASSERT_TRUE(linked) << linked.error().message;
    EXPECT_EQ(linked->outputFolder, folder / "link");
    // The screenshot path, unlike the output folder, is the place the link points to.
    EXPECT_EQ(linked->screenshotPath, std::filesystem::canonical(folder / "real") / "t1.png");
    EXPECT_FALSE(std::filesystem::exists(folder / "x"));

    // A symbolic link where the screenshot goes is refused, dangling or not; its target is untouched.
    std::ofstream(folder / "elsewhere.png") << "keep";
    std::filesystem::create_symlink(folder / "elsewhere.png", folder / "real/t1.png");
    EXPECT_EQ(failure(job().with("outDir", (folder / "link").string())).message, "Screenshot destination cannot be a symbolic link");
    std::filesystem::create_symlink(folder / "nowhere.png", folder / "real/t2.png");
    EXPECT_EQ(failure(withTarget(job().with("outDir", (folder / "link").string()), "id", "t2")).message,
        "Screenshot destination cannot be a symbolic link");

    // A file where a folder must be: the file system's own description.
    std::ofstream(folder / "file") << "";
    ProviderFailure blocked = failure(job().with("outDir", (folder / "file/out").string()));
    EXPECT_NE(blocked.message.find("Not a directory"), std::string::npos) << blocked.message;
    EXPECT_EQ(blocked.code, ProviderFailure::providerFailed);
}

// The collector is refused when it lacks the LumoraCollector name, when it cannot be read (the
// message names the missing file) or when it is not UTF-8.
TEST_F(RenderJobCheck, CollectorMustBeReadableAndNameTheCollector)
{
    std::ofstream(folder / "other.js") << "var Something = {};\n";
    RenderEnvironment other = environment;
    other.collectorScript = folder / "other.js";
    auto refused = RenderJob::check(job(), other);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Bundled QC collector is invalid");

    other.collectorScript = folder / "missing.js";
    refused = RenderJob::check(job(), other);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("missing.js"), std::string::npos) << refused.error().message;
    EXPECT_EQ(refused.error().code, ProviderFailure::providerFailed);

    std::ofstream(folder / "latin1.js") << "var LumoraCollector = '\xe9';\n";
    other.collectorScript = folder / "latin1.js";
    refused = RenderJob::check(job(), other);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("not UTF-8"), std::string::npos) << refused.error().message;
}

TEST(RenderJob, CollectorIsTheGivenAbsolutePathOrTheRuntimeRootsOwn)
{
    // An absolute LUMORA_QC_COLLECTOR is used as it is. A relative, empty or missing value falls
    // back to qc/collector.js under the resources folder.
    const std::filesystem::path resources = "/opt/lumora/share/lumora";
    EXPECT_EQ(collectorScriptPath({ { "LUMORA_QC_COLLECTOR", "/fixtures/c.js" } }, resources), "/fixtures/c.js");
    EXPECT_EQ(collectorScriptPath({ { "LUMORA_QC_COLLECTOR", "collector.js" } }, resources), resources / "qc/collector.js");
    EXPECT_EQ(collectorScriptPath({ { "LUMORA_QC_COLLECTOR", "" } }, resources), resources / "qc/collector.js");
    EXPECT_EQ(collectorScriptPath({}, resources), resources / "qc/collector.js");
}

// Family matches case-sensitively, and an Android or iPadOS system, or a chrome-ios browser, alone
// marks a target mobile. iphone-se counts as a mobile device but my-iphone does not, and an empty
// target is not mobile.
TEST(RenderJob, MobileRenders)
{
    struct Case {
        JSON target;
        bool mobile;
    };
    const Case cases[] = {
        { JSON { { "family", "phone" } }, true },
        { JSON { { "family", "tablet" } }, true },
        { JSON { { "family", "foldable" } }, true },
        { JSON { { "family", "Phone" } }, false },
        { JSON { { "family", "laptop" }, { "os", "android" } }, true },
        { JSON { { "os", "ipados" } }, true },
        { JSON { { "os", "macos" }, { "browser", "chrome-ios" } }, true },
        { JSON { { "device", "iphone-se" } }, true },
        { JSON { { "device", "my-iphone" } }, false },
        { JSON { { "family", "laptop" }, { "os", "macos" }, { "browser", "safari-desktop" }, { "device", "mb-air-13" } }, false },
        { JSON::emptyObject(), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isMobileTarget(c.target), c.mobile) << c.target.encode();
}

TEST(RenderJob, WatchdogLimitIsAWholeNumberClamped)
{
    struct Case {
        JSON timeout;
        int milliseconds;
    };
    // A missing or non-integer value, such as a string, a fraction or a boolean, gives 30000.
    // Whole numbers are clamped to the range 1 to 120000, and ±1e300 counts as a whole number, so
    // it is clamped too.
    const Case cases[] = {
        { nullptr, 30000 },
        { 300, 300 },
        { 0, 1 },
        { -5, 1 },
        { 1, 1 },
        { 120000, 120000 },
        { 500000, 120000 },
        { 1e300, 120000 },
        { -1e300, 1 },
        { "5000", 30000 },
        { 1500.5, 30000 },
        { true, 30000 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderTimeoutMilliseconds(JSON { { "timeoutMs", c.timeout } }), c.milliseconds) << c.timeout.encode();
    // A job without timeoutMs also gets the 30000 default.
    EXPECT_EQ(renderTimeoutMilliseconds(JSON::emptyObject()), 30000);
}

TEST(RenderJob, TargetIDsAreFileNames)
{
    // Dots are allowed anywhere, even as the whole id, except for exactly "." and "..".
    for (const char* good : { "t1", "a", "A.Z-09_x", "...", ".hidden", "a..b" })
        EXPECT_TRUE(isValidTargetID(good)) << good;
    // Refused: empty, the two dot names, spaces, both slash kinds, a newline, non-ASCII bytes, an
    // embedded NUL and a colon.
    for (std::string_view bad : { std::string_view(""), std::string_view("."), std::string_view(".."), std::string_view("a b"),
             std::string_view("a/b"), std::string_view("a\\b"), std::string_view("t1\n"), std::string_view("\xc3\xa9"),
             std::string_view("a\0b", 3), std::string_view("a:b") })
        EXPECT_FALSE(isValidTargetID(bad)) << bad;
}

TEST(RenderErrorMap, EachErrorGetsItsCodeAndKeepsItsText)
{
    // The domain the engine uses for its own network errors, made here by name.
    const GQuark webKitNetwork = g_quark_from_static_string("WebKitNetworkError");
    struct Case {
        const char* name;
        RenderError error;
        std::string_view code;
    };
    // Code 302 on that domain maps to tlsError only when the flag marking raised certificate
    // errors is set; otherwise it is a general failure. The provider's own failures keep the code
    // they already carry.
    const Case cases[] = {
        { "refused", LoadError { G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "Could not connect to 127.0.0.1: Connection refused" }, ProviderFailure::connectionRefused },
        { "unknown host", LoadError { G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "Error resolving “nowhere.invalid”: Name or service not known" }, ProviderFailure::dnsFailed },
        { "resolver down", LoadError { G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, "Temporary failure in name resolution" }, ProviderFailure::dnsFailed },
        { "bad certificate", LoadError { G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, "Unacceptable TLS certificate" }, ProviderFailure::tlsError },
        { "handshake", LoadError { G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, "TLS handshake failed" }, ProviderFailure::tlsError },
        { "certificate errors raised", LoadError { webKitNetwork, 302, "Load request cancelled", true }, ProviderFailure::tlsError },
        { "timed out", LoadError { G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Socket I/O timed out" }, ProviderFailure::navigationTimeout },
        { "other socket error", LoadError { G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, "No route to host" }, ProviderFailure::providerFailed },
        { "cancelled", LoadError { webKitNetwork, 302, "Load request cancelled" }, ProviderFailure::providerFailed },
        { "own timeout", ProviderFailure { "The request timed out.", "navigation_timeout" }, ProviderFailure::navigationTimeout },
        { "own refusal", ProviderFailure { "URLs containing credentials are not accepted. Use the website's sign-in flow.", "invalid_argument" }, ProviderFailure::invalidArgument },
    };
    for (const Case& c : cases) {
        ProviderFailure mapped = providerFailure(c.error);
        EXPECT_EQ(mapped.code, c.code) << c.name;
        // Whichever kind the error holds, its text must reach the failure unchanged.
        std::string text = std::holds_alternative<LoadError>(c.error) ? std::get<LoadError>(c.error).message : std::get<ProviderFailure>(c.error).message;
        EXPECT_EQ(mapped.message, text) << c.name;
    }

    // A JSON parse error maps too; its text passes through and the code is provider_failed.
    auto parse = JSON::decode("");
    ASSERT_FALSE(parse);
    ProviderFailure parseFailure = providerFailure(parse.error());
    EXPECT_EQ(parseFailure.message, "unexpected end of input at byte 0");
    EXPECT_EQ(parseFailure.code, ProviderFailure::providerFailed);
}

TEST(RenderErrorMap, LoadErrorsAreCopiedFromTheEngine)
{
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "Could not connect to 127.0.0.1: Connection refused");
    // The copy keeps domain, code and message, so freeing the engine's error afterwards leaves it
    // intact.
    LoadError copied = LoadError::from(error);
    g_error_free(error);
    EXPECT_EQ(copied, (LoadError { G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "Could not connect to 127.0.0.1: Connection refused", false }));

    // No error at all still fails the render in words.
    ProviderFailure missing = providerFailure(LoadError::from(nullptr));
    EXPECT_EQ(missing.code, ProviderFailure::providerFailed);
    EXPECT_FALSE(missing.message.empty());
    EXPECT_EQ(providerFailure(LoadError::from(nullptr, true)).code, ProviderFailure::tlsError);
}
