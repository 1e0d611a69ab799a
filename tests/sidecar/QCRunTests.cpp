// The rules of a QC run as tables: browsers for a device, the engine passed, the busy caption,
// target captions, which addresses may be checked, one target's command line and profile, and the
// summary and progress keys made from results.

#include "app/sidecar/QCRun.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Built once on first use and shared by every test: four devices (one, "nameless", with no name
// field) and four browsers on the ios, macos and desktop platforms, which the browser and caption
// tables below rely on.
const Catalogue& catalogue()
{
    static const Catalogue made = *Catalogue::fromDocument(*JSON::decode(R"({"schemaVersion":1,
        "devices":[{"id":"iphone-17","name":"iPhone 17","os":"ios"},{"id":"macbook","name":"MacBook Air","os":"macos"},
                   {"id":"watch","name":"Watch","os":"watchos"},{"id":"nameless","os":"ios"}],
        "browsers":[{"id":"safari-ios","name":"Safari","platform":"ios"},{"id":"chrome-ios","name":"Chrome","platform":"ios"},
                    {"id":"safari-mac","name":"Safari","platform":"macos"},{"id":"desktop-chrome","name":"Chrome","platform":"desktop"}]})"));
    return made;
}

// Dereferences the decoded result unchecked, so only well-formed literals are passed to it.
JSON parsed(const char* text)
{
    return *JSON::decode(text);
}

// Keeps the order of the entries, so the browser checks compare order as well as membership.
std::vector<std::string> ids(const JSON::Array& entries)
{
    std::vector<std::string> found;
    for (const JSON& entry : entries)
        found.push_back(entry["id"].string());
    return found;
}

Pane pane(const char* device, const char* browser, const char* theme = "light")
{
    Pane made(device, "default", "27", browser, "27", "compact");
    made.theme = theme;
    made.url = "http://127.0.0.1:8000/a";
    return made;
}

}

TEST(QCRun, BrowsersAndEngines)
{
    // Browsers come in catalogue order for the device's os; a device the catalogue lacks gets only
    // desktop-chrome.
    EXPECT_EQ(ids(QCRun::browsersFor(catalogue(), "iphone-17")), (std::vector<std::string> { "safari-ios", "chrome-ios" }));
    EXPECT_EQ(ids(QCRun::browsersFor(catalogue(), "macbook")), (std::vector<std::string> { "safari-mac", "desktop-chrome" }));
    EXPECT_EQ(ids(QCRun::browsersFor(catalogue(), "unknown")), (std::vector<std::string> { "desktop-chrome" }));
    // A browser that does not suit the device is swapped for the device's first one
    // (desktop-chrome on iphone-17 gives safari-ios), a suitable one is kept, and the watch, with
    // no watchos browsers, ends on desktop-chrome.
    EXPECT_EQ(QCRun::browserAfterChoosing(catalogue(), "iphone-17", "desktop-chrome"), "safari-ios");
    EXPECT_EQ(QCRun::browserAfterChoosing(catalogue(), "iphone-17", "chrome-ios"), "chrome-ios");
    EXPECT_EQ(QCRun::browserAfterChoosing(catalogue(), "watch", "safari-ios"), "desktop-chrome");

    // In chromiumOff, webkit's "available" is the string "yes", not true; the rows show it
    // counting as unavailable.
    JSON firefoxOnly = parsed(R"({"engines":[{"id":"chromium","available":false},{"id":"firefox","available":true}]})");
    JSON chromiumOff = parsed(R"({"engines":[{"id":"chromium","available":false},{"id":"webkit","available":"yes"}]})");
    struct Case {
        std::string chosen;
        JSON engines;
        std::string resolved;
        bool unavailable;
    };
    // "auto" stays "auto" when firefox is listed as available, but becomes system-webkit when the
    // listing has no engine whose available field is true, or when there is no listing at all. A
    // named engine is always passed through unchanged. It is flagged unavailable when the listing
    // marks it off or leaves it out, as webkit is left out of firefoxOnly. With an empty listing,
    // real-mobile and system-webkit are not flagged.
    const Case cases[] = {
        { "auto", firefoxOnly, "auto", false },
        { "auto", chromiumOff, "system-webkit", false },
        { "auto", JSON(), "system-webkit", false },
        { "webkit", chromiumOff, "webkit", true },
        { "webkit", parsed(R"({"engines":[{"id":"webkit","available":true}]})"), "webkit", false },
        { "webkit", firefoxOnly, "webkit", true },
        { "real-mobile", JSON(), "real-mobile", false },
        { "system-webkit", JSON(), "system-webkit", false },
        { "firefox", firefoxOnly, "firefox", false },
    };
    for (const Case& c : cases) {
        // The chosen id and the encoded listing are printed so a failing row can be told apart.
        EXPECT_EQ(QCRun::resolvedEngine(c.chosen, c.engines), c.resolved) << c.chosen << " " << c.engines.encode();
        EXPECT_EQ(QCRun::engineUnavailable(c.chosen, c.engines), c.unavailable) << c.chosen << " " << c.engines.encode();
    }
}

TEST(QCRun, Captions)
{
    // The board has no panes. When nothing is running the text ignores the board; when something
    // is running, a matching id names the board, and any other id or no id reads as another board.
    Board home("Home", {});
    EXPECT_EQ(QCRun::busyText(false, { home }, home.id), "Checking the board's devices and browsers…");
    EXPECT_EQ(QCRun::busyText(true, { home }, home.id), "QC is running on Home");
    EXPECT_EQ(QCRun::busyText(true, { home }, UUID::random()), "QC is running on another board");
    EXPECT_EQ(QCRun::busyText(true, { home }, std::nullopt), "QC is running on another board");

    // The fallback device, browser and theme used when a key matches neither a report target nor a
    // pane.
    QCRun::Choice options { "iphone-17", "safari-ios", "light" };
    JSON report = parsed(R"({"targets":[{"id":"a","device":"macbook","browser":"safari-mac","theme":"dark"},
                                        {"id":"x","device":"iphone-17","browser":"chrome-ios","theme":"dark mode"},
                                        {"id":"y","device":"unknown","browser":"chrome-ios","theme":"light"}]})");
    std::vector<Pane> panes { pane("macbook", "desktop-chrome", "dark") };
    struct Case {
        const char* key;
        JSON report;
        std::string caption;
    };
    // A key "n:id" picks the report target at position n, which "0:z" shows: the target at index 0
    // has no id, while z sits at index 1. Device and browser are named from the catalogue, and
    // theme words are capitalised ("dark mode" → "Dark Mode"). Parts that are missing or unknown
    // drop out, so y's unknown device leaves "Chrome · Light" and target 0's missing browser
    // leaves "iPhone 17 · Light". A "qc-device-browser" key with no report matches the pane and
    // takes its dark theme. An unmatched key falls back to the options.
    const Case cases[] = {
        { "1:x", report, "iPhone 17 · Chrome · Dark Mode" },
        { "2:y", report, "Chrome · Light" },
        { "qc-macbook-desktop-chrome", JSON(), "MacBook Air · Chrome · Dark" },
        { "nothing", JSON(), "iPhone 17 · Safari · Light" },
        { "0:z", parsed(R"({"targets":[{"device":"iphone-17","theme":"light"},{"id":"z","device":"macbook"}]})"), "iPhone 17 · Light" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(QCRun::targetCaption(c.key, c.report, panes, options, catalogue()), c.caption) << c.key;
    // With no report, no panes, and a device without a name plus empty browser and theme, every
    // part drops out, leaving no separators at all.
    EXPECT_EQ(QCRun::targetCaption("k", JSON(), {}, { "nameless", "", "" }, catalogue()), "");
}

TEST(QCRun, AddressesThatMayBeChecked)
{
    // Copied to strings so each row compares std::optional<std::string> values; nullopt means the
    // address is accepted.
    const std::string credentials(QCRun::credentialsText);
    const std::string notWeb(QCRun::notWebAddressText);
    // The scheme matches case-insensitively (HTTPS passes). Any user part, even without a
    // password, gives the credentials refusal. Other schemes, empty input, a leading dash, an
    // empty host and a scheme-relative address all get the not-web refusal.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        { "http://127.0.0.1:8000/a", std::nullopt },
        { "HTTPS://example.test/", std::nullopt },
        { "http://u:p@127.0.0.1/", credentials },
        { "https://user@example.test/", credentials },
        { "-x", notWeb },
        { "", notWeb },
        { "file:///etc/passwd", notWeb },
        { "javascript:alert(1)", notWeb },
        { "lumora:welcome", notWeb },
        { "http:///path", notWeb },
        { "//example.test/", notWeb },
    };
    for (const auto& [address, refusal] : cases)
        EXPECT_EQ(QCRun::addressRefusal(address), refusal) << address;
}

TEST(QCRun, ArgumentsOfOneTarget)
{
    QCRun::Context context { "http://127.0.0.1:9/a", "http://127.0.0.1:9/a", { "iphone-17", "safari-ios", "light" }, "system-webkit", "dark" };
    Pane first = pane("iphone-17", "safari-ios");
    first.osVersion = "26";
    first.browserVersion = "26";
    first.layoutId = "compact";
    first.postureId = "default";
    first.navigationMode = "gesture";
    // The pane's own http address (port 8000) wins over the context's (port 9). The pane supplies
    // device, browser and theme, while orientation and toolbar appear as portrait and expanded for
    // a pane that sets neither. The engine comes from the context, and the profile JSON lists its
    // keys alphabetically in this expected string.
    EXPECT_EQ(QCRun::targetArguments(&first, QCRun::targetAddress(&first, context), context),
        (std::vector<std::string> { "run", "http://127.0.0.1:8000/a", "--devices", "iphone-17", "--browsers", "safari-ios", "--themes", "light",
            "--orientations", "portrait", "--toolbar", "expanded", "--engine", "system-webkit", "--json", "--profile",
            R"({"layout":"compact","navigationMode":"gesture","os":"26","posture":"default","version":"26"})" }));

    Pane collapsed = pane("iphone-17", "safari-ios", "system");
    collapsed.toolbarState = "collapsed";
    collapsed.orientation = "landscape";
    collapsed.tabCount = 3;
    collapsed.url = "lumora:welcome";
    // Indexes into the fixed layout: 1 address, 7 theme, 9 orientation, 11 toolbar; the profile
    // stays last and here also carries tabCount 3.
    auto arguments = QCRun::targetArguments(&collapsed, QCRun::targetAddress(&collapsed, context), context);
    EXPECT_EQ(arguments[1], "http://127.0.0.1:9/a") << "a local page keeps the prepared address";
    EXPECT_EQ(arguments[7], "dark") << "system follows the appearance";
    EXPECT_EQ(arguments[9], "landscape");
    EXPECT_EQ(arguments[11], "collapsed");
    EXPECT_EQ((*JSON::decode(arguments.back()))["tabCount"], JSON(3));

    QCRun::Context typed = context;
    typed.url = "http://127.0.0.1:9/typed";
    // Changing url alone moves the target address, even for a pane whose own address is http.
    EXPECT_EQ(QCRun::targetAddress(&first, typed), "http://127.0.0.1:9/typed") << "a typed address applies to every target";

    QCRun::Context both = context;
    both.options.theme = "both";
    // With no pane the address is used as given, "both" expands to "light,dark", and nothing
    // follows --json because there is no profile.
    EXPECT_EQ(QCRun::targetArguments(nullptr, "http://127.0.0.1:9/a", both),
        (std::vector<std::string> { "run", "http://127.0.0.1:9/a", "--devices", "iphone-17", "--browsers", "safari-ios", "--themes",
            "light,dark", "--orientations", "portrait", "--toolbar", "expanded", "--engine", "system-webkit", "--json" }));
}

TEST(QCRun, ResultsAndFailures)
{
    JSON::Array targets = parsed(R"([{"id":"a","status":"fail"},{"id":"b","status":"fail"},{"id":"c","status":"pass"}])").array();
    // Counts come first ("3 targets"), then each status with its count, fail before pass here.
    EXPECT_EQ(QCRun::summary(targets), "3 targets · 2 fail · 1 pass");
    // Keys are "position:id", so equal ids at different positions stay apart.
    EXPECT_EQ(QCRun::progress(targets), (std::map<std::string, std::string> { { "0:a", "fail" }, { "1:b", "fail" }, { "2:c", "pass" } }));
    JSON::Array errors = parsed(R"([{"status":"error","error":{"message":"b"}},{"status":"error","error":{"message":"a"}},
                                    {"status":"error","error":{"message":"b"}},{"status":"warn"},{"id":7}])").array();
    // Only four of the five entries carry a status, so the status counts total 4. The repeated
    // message b is listed once, and the messages come out sorted (a before b).
    EXPECT_EQ(QCRun::summary(errors), "5 targets · 3 error · 1 warn · a · b");
    // An id that is not a string leaves an empty id part, giving "4:".
    EXPECT_EQ(QCRun::progress(errors).count("4:"), 1u);
    EXPECT_EQ(QCRun::summary(parsed(R"([{"status":"pass"}])").array()), "1 target · 1 pass");
    // "1 target" is singular above; with no targets the separator is still appended.
    EXPECT_EQ(QCRun::summary({}), "0 targets · ");

    // The last line holding an error message string wins ("boom", not "first"), and lines that are
    // not JSON are skipped.
    EXPECT_EQ(QCRun::failureMessage("{\"error\":{\"message\":\"first\"}}\nnoise\n{\"error\":{\"message\":\"boom\"}}\ntail\n"), "boom");
    // Output with no JSON error is trimmed and used as it stands.
    EXPECT_EQ(QCRun::failureMessage("  plain failure \n"), "plain failure");
    // A message that is not a string yields an empty text, not the raw line.
    EXPECT_EQ(QCRun::failureMessage("{\"error\":{\"message\":5}}"), "");
    EXPECT_EQ(QCRun::errorMessage("{\"error\":{}}"), std::nullopt);
}
