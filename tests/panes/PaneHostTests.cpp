// Pane runtimes in real web views, driven through lumora-pane-host against the loopback
// fixture server: emulation as the page measures it, the navigation rules, frames and
// responses, analytics blocking and teardown.
#include "core/catalogue/Catalogue.h"
#include "core/resolver/Resolver.h"
#include "tests/panes/PaneHost.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

using namespace lumora;
using namespace lumora::test;

namespace {

// The last probe the page posted before `before` (every probe when nothing).
JSON lastProbe(const PaneHostRun& run, int pane, std::optional<double> before = std::nullopt)
{
    // Starts null, so a pane that posted no qualifying probe yields null. Each later probe
    // overwrites it, so the newest one wins. With probes at t=100 and t=250 and `before` 250, the
    // strict comparison keeps only the one at 100.
    JSON found;
    for (const auto& line : run.events("message", pane)) {
        if (line["message"]["type"].string() == "probe" && (!before || line["t"].number() < *before))
            found = line["message"];
    }
    return found;
}

// Leaves `linking` unset, so these runs pass no board and the panes stay separate.
PaneHostOptions options(JSON steps, std::vector<std::string> arguments, std::vector<std::string> environment = {},
    std::optional<std::string> filterStore = std::nullopt)
{
    PaneHostOptions result;
    result.steps = std::move(steps);
    result.arguments = std::move(arguments);
    result.environment = std::move(environment);
    result.filterStore = std::move(filterStore);
    return result;
}

// Each test gets its own fixture server. A fatal assertion in SetUp makes gtest skip the test
// body, so no pane host is started without a server.
class PaneHostTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.running()) << "the fixture server did not start"; }
    // Appends the path as given to the base URL, so callers pass paths that begin with a slash.
    std::string url(const std::string& path) const { return m_server.baseURL() + path; }
    FixtureServer m_server;
};

}

TEST_F(PaneHostTest, PageSeesTheEmulatedDeviceAndThemeChangesWithoutReload)
{
    // Three panes on the same page: pane 0 starts dark, pane 1 already starts in landscape, and
    // pane 2 is a desktop device. Pane 1's later configure therefore asks for the orientation it
    // already has.
    std::string page = url("/device-width.html");
    JSON portrait = devicePane("iphone-17", page, JSON { { "theme", "dark" } });
    JSON landscape = devicePane("iphone-17", page, JSON { { "orientation", "landscape" } });
    JSON laptop = devicePane("mb-air-13", page);
    JSON steps = parse(R"J([
      {"pane":0,"do":"eval","label":"portrait","script":"return [screen.orientation.type, screen.orientation.angle]"},
      {"pane":1,"do":"eval","label":"landscape","script":"return [screen.orientation.type, screen.orientation.angle]"},
      {"pane":2,"do":"eval","label":"laptop","script":"return [screen.orientation.type, screen.orientation.angle, !!document.getElementById('__lumoraMobileScrollbars')]"},
      {"pane":0,"do":"configure","theme":"light"},
      {"after":300,"pane":0,"do":"eval","label":"light","script":"return matchMedia('(prefers-color-scheme: dark)').matches"},
      {"pane":1,"do":"configure","fields":{"orientation":"landscape"}},
      {"after":300,"pane":2,"do":"stop"},
      {"after":2000,"pane":2,"do":"eval","label":"stopped","script":"return document.documentElement.outerHTML"}])J");
    // Pane indexes in the steps and in every check below follow the order of this vector.
    auto run = runPaneHost({ portrait, landscape, laptop }, options(steps, { "--no-live-underlay", "--trace-scripts", "--run", "1500" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    auto catalogue = Catalogue::sharedBundled();
    ASSERT_TRUE(catalogue.has_value());
    // Resolves the portrait pane against the bundled catalogue only to get the user agent the page
    // should report.
    auto resolved = Resolver::resolve(*Pane::decode(portrait), *catalogue);
    ASSERT_TRUE(resolved.has_value());

    // The only updatePane call on pane 0 comes from the configure step that switches to light.
    // Probes stamped before it were taken while the page was still dark.
    auto themeChange = run.firstTime("session", 0, "updatePane");
    ASSERT_TRUE(themeChange.has_value()) << run.describe();
    JSON dark = lastProbe(run, 0, themeChange);
    EXPECT_TRUE(dark["dark"].boolean()) << dark.encode();
    // The final metrics are taken after the switch to light, so `dark` must now be false. `svh`
    // equals the layout height (716), while `vh` and `lvh` both report the taller 748.
    JSON phone = run.final(0)["metrics"];
    EXPECT_EQ(phone["width"], JSON(402)) << phone.encode();
    EXPECT_EQ(phone["height"], JSON(716));
    EXPECT_EQ(phone["svh"], JSON(716));
    EXPECT_EQ(phone["vh"], JSON(748));
    EXPECT_EQ(phone["lvh"], JSON(748));
    EXPECT_EQ(phone["ua"], JSON(resolved->ua()));
    EXPECT_FALSE(phone["dark"].boolean());
    EXPECT_EQ(run.result("portrait"), JSON::array({ "portrait-primary", 0 }));
    EXPECT_EQ(run.final(0)["layoutWidth"], JSON(402));

    // The page asks for no viewport-fit: the sides next to the cutout are left out of its viewport.
    JSON turned = run.final(1)["metrics"];
    // The landscape pane reports its width and its safe-area insets as a four-value array.
    EXPECT_EQ(turned["width"], JSON(750)) << turned.encode();
    EXPECT_EQ(turned["safe"], JSON::array({ 0, 0, 21, 0 }));
    EXPECT_EQ(run.result("landscape"), JSON::array({ "landscape-primary", 90 }));

    // The laptop pane has no probe cutoff, so this is its newest probe. Its eval also checks that
    // no mobile scrollbar element was injected.
    JSON laptopProbe = lastProbe(run, 2);
    EXPECT_EQ(laptopProbe["width"], JSON(1470)) << laptopProbe.encode();
    EXPECT_EQ(laptopProbe["height"], JSON(837));
    EXPECT_EQ(laptopProbe["safe"], JSON::array({ 0, 0, 0, 0 }));
    EXPECT_EQ(run.result("laptop"), JSON::array({ "landscape-primary", 0, false }));

    // The theme flips in the page already shown: no new navigation.
    EXPECT_EQ(run.result("light"), JSON(false));
    // Every navigation event of pane 0 must come before the theme change, which proves the flip
    // happened in place.
    for (const auto& nav : run.events("nav", 0))
        EXPECT_LT(nav["t"].number(), *themeChange) << nav.encode();

    // A configuration that changes nothing runs nothing in the page.
    std::optional<double> unchanged;
    // The loop overwrites on each match, so it keeps the time of the last updatePane call on pane
    // 1, the one from the configure step.
    for (const auto& line : run.events("session", 1)) {
        if (line["call"].string() == "updatePane")
            unchanged = line["t"].number();
    }
    ASSERT_TRUE(unchanged.has_value());
    // Every traced script on pane 1 must come before that update, so the no-op configuration
    // evaluated nothing.
    for (const auto& script : run.events("script", 1))
        EXPECT_LT(script["t"].number(), *unchanged) << script.encode();

    // A stopped pane hears nothing more from its page and shows an empty document. The stopped
    // pane reports no events to wait on, and the empty document can take a while to commit on a
    // loaded machine, so the look comes 2 s after the stop.
    auto stoppedAt = run.result("stopped");
    // The stopped pane must be left with a blank document, not the fixture page.
    EXPECT_EQ(stoppedAt, JSON("<html><head></head><body></body></html>"));
    // Stays 0 when no "stopped" result line exists, which makes every message check below fail.
    // Otherwise it backs the eval's 2000 ms delay out of its result time: a result at t=4300 gives
    // 2300.
    double stopTime = 0;
    for (const auto& line : run.events("result", 2)) {
        if (line["label"].string() == "stopped")
            stopTime = line["t"].number() - 2000;
    }
    // Any message pane 2 posted after the stop fails this check.
    for (const auto& message : run.events("message", 2))
        EXPECT_LT(message["t"].number(), stopTime) << message.encode();
}

TEST_F(PaneHostTest, AddressesAreCheckedBeforeAnythingLoads)
{
    // A null error means the address must load without error.
    struct Case {
        std::string address;
        std::optional<std::string> error;
    };
    // Each case becomes its own pane, so case i is checked as pane i.
    const std::vector<Case> cases {
        { "http://example.com/", "QA runs require a loopback fixture URL." },
        { "ftp://127.0.0.1/x", "Enter an http or https URL." },
        { "127.0.0.1/x", "Enter an http or https URL." },
        { "http://u:p@127.0.0.1:" + std::to_string(m_server.port()) + "/", "Enter a URL without credentials. Sign in using the website's prompt." },
        { "lumora:welcome", std::nullopt },
    };
    std::vector<JSON> panes;
    for (const auto& c : cases)
        panes.push_back(devicePane("iphone-17", c.address));
    // Null steps: the panes only load. Three hundred is passed as the `--run` value.
    auto run = runPaneHost(panes, options(JSON(), { "--run", "300" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        int pane = static_cast<int>(i);
        JSON final = run.final(pane);
        // An expected null error is compared against an empty JSON value, so an error on the
        // welcome pane also fails.
        EXPECT_EQ(final["error"], cases[i].error ? JSON(*cases[i].error) : JSON()) << cases[i].address;
        EXPECT_FALSE(final["loading"].boolean()) << cases[i].address;
        if (cases[i].error) {
            // Rejected addresses must produce no navigation events at all, showing they were
            // refused before loading.
            EXPECT_TRUE(run.events("nav", pane).empty()) << cases[i].address << "\n" << run.describe();
        }
    }
    // The welcome page comes from the resources while the pane keeps its own address.
    JSON welcome = run.final(4);
    EXPECT_EQ(welcome["currentURL"], JSON("lumora:welcome"));
    auto navs = run.events("nav", 4);
    ASSERT_FALSE(navs.empty());
    // The navigation goes to the welcome page file under the shared resources folder, while
    // `currentURL` above keeps the pane's own address.
    EXPECT_TRUE(navs.front()["uri"].string().ends_with("/share/lumora/pages/Welcome.html")) << navs.front().encode();
    EXPECT_EQ(lastProbe(run, 4)["width"], JSON(402));
    // Passes when pane 4 logged no session calls, or when none of them is didCommitNavigation. The
    // `||` skips the lambda in the first case.
    EXPECT_TRUE(run.events("session", 4).empty() || [&] {
        for (const auto& line : run.events("session", 4))
            if (line["call"].string() == "didCommitNavigation")
                return false;
        return true;
    }());
}

TEST_F(PaneHostTest, FramesResponsesAndPageNavigations)
{
    // Pane 0 polls `__filled` every 20 ms until it holds four entries or 3 s pass. The set is
    // sorted so the comparison does not depend on load order.
    JSON steps = parse(R"J([
      {"pane":0,"do":"eval","label":"frames","script":"const t0 = performance.now(); while (window.__filled.size < 4 && performance.now() - t0 < 3000) await new Promise((r) => setTimeout(r, 20)); return [...window.__filled].sort()"},
      {"pane":1,"do":"eval","label":"click","script":"document.getElementById('blank').click(); return true"},
      {"pane":1,"do":"eval","label":"landed","waitFor":"finish","script":"return location.pathname"},
      {"pane":2,"do":"eval","label":"body","script":"return document.getElementById('status').textContent"},
      {"pane":3,"do":"eval","label":"ftp","script":"document.getElementById('ftp').click(); return true"},
      {"pane":4,"do":"eval","label":"data","script":"document.getElementById('data').click(); return true"},
      {"pane":5,"do":"eval","label":"credentials","script":"document.getElementById('credentials').click(); return true"},
      {"pane":6,"do":"eval","label":"about","script":"document.getElementById('about').click(); return true"},
      {"pane":7,"do":"eval","label":"open","script":"document.getElementById('open').click(); return true"},
      {"pane":7,"do":"eval","label":"opened","waitFor":"finish","script":"return location.search"}])J");
    // Panes 3 to 6 share one page, and each clicks a different link (ftp, data, credentials,
    // about). Pane 7 uses the `open` element on the same page.
    std::vector<JSON> panes {
        devicePane("iphone-17", url("/frame-kinds.html")),
        devicePane("iphone-17", url("/frame-kinds.html")),
        devicePane("iphone-17", url("/status/404/page")),
        devicePane("iphone-17", url("/navigate-away.html")),
        devicePane("iphone-17", url("/navigate-away.html")),
        devicePane("iphone-17", url("/navigate-away.html")),
        devicePane("iphone-17", url("/navigate-away.html")),
        devicePane("iphone-17", url("/navigate-away.html")),
    };
    auto run = runPaneHost(panes, options(steps, { "--run", "1000" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    // Frames of every kind show their documents; the failing frame marks nothing.
    EXPECT_EQ(run.result("frames"), JSON::array({ "about", "blob", "data", "srcdoc" })) << run.describe();
    EXPECT_EQ(run.final(0)["error"], JSON());
    EXPECT_EQ(run.final(0)["httpStatus"], JSON());

    // New windows open in place, from a link and from a script.
    EXPECT_EQ(run.final(1)["currentURL"], JSON(url("/landing.html"))) << run.describe();
    EXPECT_EQ(run.final(1)["error"], JSON());
    EXPECT_EQ(run.final(7)["currentURL"], JSON(url("/landing.html?opened")));
    EXPECT_EQ(run.final(7)["error"], JSON());

    // A main-frame error status marks the pane and still shows the page.
    EXPECT_EQ(run.final(2)["httpStatus"], JSON(404));
    EXPECT_EQ(run.final(2)["error"], JSON("HTTP 404: This page could not be loaded."));
    EXPECT_EQ(run.result("body"), JSON("status 404"));

    // Navigations the page starts to anything but an http(s) page without credentials.
    for (int pane : { 3, 4, 5, 6 }) {
        JSON final = run.final(pane);
        EXPECT_EQ(final["error"], JSON("Only http and https navigation is allowed.")) << pane << "\n" << run.describe();
        EXPECT_EQ(final["currentURL"], JSON(url("/navigate-away.html"))) << pane;
        EXPECT_FALSE(final["loading"].boolean()) << pane;
    }
}

TEST_F(PaneHostTest, TestRunsKeepSubresourcesOnLoopback)
{
    // A second server on another loopback address, whose port the page receives in its query
    // string.
    FixtureServer other("127.0.0.2");
    ASSERT_TRUE(other.running());
    JSON pane = devicePane("iphone-17", url("/offhost.html?port=" + std::to_string(other.port())));
    auto guarded = runPaneHost({ pane }, options(JSON(), { "--run", "800" }));
    ASSERT_EQ(guarded.exitCode, 0) << guarded.describe();
    EXPECT_EQ(guarded.final(0)["error"], JSON());
    // With the default environment, the page's requests to the other address never reach it.
    EXPECT_TRUE(other.requests().empty()) << other.requests().size();

    // Same pane, run again with LUMORA_TEST_RUN set empty. The other server must then see both the
    // image and the beacon request.
    auto open = runPaneHost({ pane }, options(JSON(), { "--run", "800" }, { "LUMORA_TEST_RUN=" }));
    ASSERT_EQ(open.exitCode, 0) << open.describe();
    EXPECT_TRUE(other.served("/pixel.gif")) << open.describe();
    EXPECT_TRUE(other.served("/beacon/fetch"));
}

TEST_F(PaneHostTest, AnalyticsRulesAreCompiledOnceIntoTheStore)
{
    // Both panes use one store inside a private folder, so exactly one compiled list is expected
    // after the first run.
    std::string folder = privateFolder("lumora-rules");
    std::string store = folder + "/content-rules";
    JSON pane = devicePane("iphone-17", url("/device-width.html"));
    auto analyticsFiles = [&] {
        std::vector<std::filesystem::path> found;
        // The static regex is built once and reused by every call of the lambda. It matches whole
        // file names only, with a 64-digit hex suffix.
        static const std::regex name("ContentRuleList-lumora-analytics-r27-[0-9a-f]{64}");
        for (const auto& entry : std::filesystem::directory_iterator(store)) {
            if (std::regex_match(entry.path().filename().string(), name))
                found.push_back(entry.path());
        }
        return found;
    };
    // The same pane is passed twice, so both panes need the rules, yet only one file may appear.
    auto first = runPaneHost({ pane, pane }, options(JSON(), { "--run", "0" }, {}, store));
    ASSERT_EQ(first.exitCode, 0) << first.describe();
    auto files = analyticsFiles();
    ASSERT_EQ(files.size(), 1u);
    struct stat before {};
    ASSERT_EQ(::stat(files[0].c_str(), &before), 0);
    // The compiled file must be readable and writable by its owner alone.
    EXPECT_EQ(before.st_mode & 0777, 0600u);

    // Second run on the same store: the same inode and an unchanged modification time, to the
    // nanosecond, show the file was reused rather than written again.
    auto second = runPaneHost({ pane, pane }, options(JSON(), { "--run", "0" }, {}, store));
    ASSERT_EQ(second.exitCode, 0) << second.describe();
    struct stat after {};
    ASSERT_EQ(::stat(files[0].c_str(), &after), 0);
    EXPECT_EQ(analyticsFiles(), files);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    for (const PaneHostRun* run : { &first, &second }) {
        EXPECT_EQ(run->final(0)["error"], JSON());
        EXPECT_EQ(run->final(1)["error"], JSON());
    }
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing at the end of the test.
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(PaneHostTest, UnusableRuleStoreLoadsNothing)
{
    std::string folder = privateFolder("lumora-rules");
    std::string file = folder + "/not-a-folder";
    // The temporary stream writes "x" and closes at the end of the statement. Placing the store
    // path under this plain file means its directories cannot be created.
    std::ofstream(file) << "x";
    JSON pane = devicePane("iphone-17", url("/device-width.html"));
    auto run = runPaneHost({ pane, pane }, options(JSON(), { "--run", "0" }, {}, file + "/content-rules"));
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    for (int i : { 0, 1 }) {
        // Both panes must fail with this message prefix and must not navigate.
        EXPECT_TRUE(run.final(i)["error"].string().starts_with("Analytics protection could not start: ")) << run.describe();
        EXPECT_TRUE(run.events("nav", i).empty());
    }
    // One compilation was retried, once, for both panes.
    std::size_t retries = 0;
    // Each search restarts one character past the last hit, so every occurrence is counted exactly
    // once.
    for (std::size_t at = run.errorOutput.find("Analytics rule compilation failed ("); at != std::string::npos;
         at = run.errorOutput.find("Analytics rule compilation failed (", at + 1))
        ++retries;
    EXPECT_EQ(retries, 1u) << run.errorOutput;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(PaneHostTest, CrashedWebProcessRecoversOnce)
{
    // The second end comes once the reloaded page has finished.
    JSON steps = parse(R"J([{"pane":0,"do":"crash"},{"pane":0,"do":"crash","waitFor":"finish"}])J");
    auto run = runPaneHost({ devicePane("iphone-17", url("/device-width.html")) },
        options(steps, { "--run", "800" }, { "LUMORA_NAVIGATION_DIAGNOSTICS=1" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    std::vector<std::string> errors;
    for (const auto& line : run.events("state", 0)) {
        // Only string values are collected, so error states reset to null are skipped.
        if (line["property"].string() == "error" && line["value"].isString())
            errors.push_back(line["value"].string());
    }
    EXPECT_EQ(errors, (std::vector<std::string> { "Web content process restarted.", "Web content stopped. Reload to try again." }))
        << run.describe();
    // The first end reloads the page; the second does not.
    std::vector<std::string> navs;
    for (const auto& line : run.events("nav", 0))
        navs.push_back(line["nav"].string());
    // Two full start, commit, finish cycles each end in process-ended, with no third start: only
    // one recovery is made.
    EXPECT_EQ(navs, (std::vector<std::string> { "start", "commit", "finish", "process-ended", "start", "commit", "finish", "process-ended" }));
    EXPECT_NE(run.errorOutput.find(" commit " + url("/device-width.html") + " loading="), std::string::npos) << run.errorOutput;
}

TEST(PaneHostCommandLine, UsageAndFailures)
{
    // Uses a plain TEST because no fixture server is needed. Usage errors exit with 64.
    auto usage = runProcess(binaryPath("lumora-pane-host"), {});
    EXPECT_EQ(usage.exitCode, 64);
    EXPECT_NE(usage.err.find("usage: lumora-pane-host"), std::string::npos);
    // Combining `--pane` with `--board`, a non-numeric `--run` and a `--snapshot` of 0 each exit
    // with 64 rather than the 1 of an unreadable file.
    EXPECT_EQ(runProcess(binaryPath("lumora-pane-host"), { "--pane", "a.json", "--board", "b.json" }).exitCode, 64);
    EXPECT_EQ(runProcess(binaryPath("lumora-pane-host"), { "--pane", "a.json", "--run", "soon" }).exitCode, 64);
    EXPECT_EQ(runProcess(binaryPath("lumora-pane-host"), { "--pane", "a.json", "--snapshot", "0" }).exitCode, 64);
    // A pane file that cannot be read exits with 1 and names the path.
    auto missing = runProcess(binaryPath("lumora-pane-host"), { "--pane", "/nonexistent/pane.json" });
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot read /nonexistent/pane.json"), std::string::npos) << missing.err;
}

TEST_F(PaneHostTest, FixedHomeKeepsEveryPaneInOnePersistentStore)
{
    // Both environment variables point into one private folder, so the store's location is known.
    std::string home = privateFolder("lumora-fixed-home");
    JSON steps = parse(R"J([
      {"pane":0,"do":"eval","label":"set","script":"document.cookie = 'shared=yes; path=/'; return document.cookie"},
      {"pane":1,"do":"eval","label":"get","script":"return document.cookie"}])J");
    JSON pane = devicePane("iphone-17", url("/device-width.html"));
    // Pane 1 can read the cookie pane 0 set only if both panes share one website-data store.
    auto run = runPaneHost({ pane, pane }, options(steps, { "--run", "0" }, { "CFFIXED_USER_HOME=" + home, "LUMORA_DATA_DIR=" + home + "/data" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(run.result("get"), JSON("shared=yes"));
    // The store folder has a fixed name under data/website-data. It must be private to its owner
    // (0700) and contain a `data` entry.
    auto store = std::filesystem::path(home) / "data" / "website-data" / "B7B65883-03F8-43D2-AC67-32C4B7C16C2A";
    struct stat info {};
    ASSERT_EQ(::stat(store.c_str(), &info), 0) << store;
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::exists(store / "data"));
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

TEST_F(PaneHostTest, ATestRunWritesNothingIntoTheUsersDataFolder)
{
    // An empty XDG_DATA_HOME counts as unset: the user's folder would be HOME/.local/share.
    std::string home = privateFolder("lumora-empty-home");
    // Writes both local storage and a cookie, so any website data a run persists is produced.
    JSON steps = parse(R"J([{"pane":0,"do":"eval","label":"set","script":"localStorage.setItem('k', 'v'); document.cookie = 'c=1'; return 1"}])J");
    auto run = runPaneHost({ devicePane("iphone-17", url("/device-width.html")) },
        options(steps, { "--run", "0" }, { "HOME=" + home, "XDG_DATA_HOME=" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(run.result("set"), JSON(1));
    // After the run, nothing may exist at HOME/.local/share.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(home) / ".local" / "share"))
        << "website data goes to the run's own data folder";
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

// The live underlay in real web views: the strip capture of a Safari pane gives the page back
// where it was, a Safari pane with its keyboard open gets the blurred page behind its keys, and
// a Chrome pane takes no strips.
TEST_F(PaneHostTest, LiveUnderlayReachesTheChrome)
{
    std::string page = url("/long.html");
    JSON safari = devicePane("iphone-17", page, JSON { { "browserId", "safari-ios" } });
    JSON keyboard = devicePane("iphone-17", page, JSON { { "browserId", "safari-ios" }, { "keyboardOpen", true } });
    JSON chrome = devicePane("pixel-9", page, JSON { { "browserId", "chrome-android" } });
    // Late in the run, once no capture owns the Safari pane's page, the page is where it was.
    JSON steps = parse(R"J([
      {"after":2500,"pane":0,"do":"eval","label":"given back","script":"const t0 = performance.now(); while (window.__lumoraChromeCapture !== undefined && performance.now() - t0 < 4000) await new Promise((r) => setTimeout(r, 5)); return [window.__lumoraChromeCapture === undefined, scrollY, document.documentElement.hasAttribute('style')]"}])J");
    auto run = runPaneHost({ safari, keyboard, chrome }, options(steps, { "--run", "1500" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    // Each strip capture shows the placed snapshot first, then the underlay rendered from the
    // strips (or nothing, when it failed).
    auto underlays = [&](int pane) {
        std::vector<JSON> values;
        for (const JSON& line : run.events("state", pane)) {
            if (line["property"].string() == "chromeUnderlay")
                values.push_back(line["value"]);
        }
        return values;
    };
    auto published = [&](int pane, const std::string& property) {
        for (const JSON& line : run.events("state", pane)) {
            if (line["property"].string() == property && !line["value"].isNull())
                return line["value"];
        }
        return JSON();
    };
    JSON screen = JSON { { "height", 874 }, { "width", 402 } };
    auto safariUnderlays = underlays(0);
    bool rendered = false;
    for (std::size_t i = 0; i + 1 < safariUnderlays.size(); ++i)
        rendered = rendered || (safariUnderlays[i] == screen && safariUnderlays[i + 1] == screen);
    EXPECT_TRUE(rendered) << run.describe();
    EXPECT_EQ(published(0, "keyboardBackdrop"), JSON());
    EXPECT_EQ(published(1, "keyboardBackdrop"), screen) << run.describe();
    EXPECT_EQ(published(1, "chromeUnderlay"), JSON());
    EXPECT_EQ(published(2, "chromeUnderlay"), JSON());
    EXPECT_EQ(run.result("given back"), JSON::array({ true, 0, false })) << run.describe();
}
