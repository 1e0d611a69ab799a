// What the system-WebKit renderer decides without a web engine: the navigation policy, the waits
// of a job, the layout and its viewport units, the fidelity notes, the result record, the page
// scripts it hands to the engine and the diagnostics switch.

#include "providers/webkit/SystemWebKitRenderSteps.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace lumora;

TEST(RenderSteps, NavigationPolicyKeepsPagesOnTheWebAndFramesOnOrdinaryDocuments)
{
    // The three expectations are independent, so a URI such as about:blank may be navigated to yet
    // is not a page the main frame may hold.
    struct Case {
        const char* uri;
        bool navigate;         // outside test runs
        bool navigateInTests;  // in test and QA runs
        bool web;              // a page the main frame may hold
    };
    const Case cases[] = {
        { "http://example.com/", true, false, true },
        { "HTTPS://Example.com/a", true, false, true },
        { "http://127.0.0.1:8080/", true, true, true },
        { "http://localhost/x", true, true, true },
        { "http://[::1]:80/", true, true, true },
        { "http://127.0.0.2/", true, false, true },
        { "about:blank", true, true, false },
        { "about:srcdoc", true, true, false },
        { "about:blank#top", true, true, false },
        { "about:config", false, false, false },
        { "data:text/html,<p>x</p>", true, true, false },
        { "blob:http://127.0.0.1/5c1e", true, true, false },
        { "file:///etc/hostname", false, false, false },
        { "ftp://127.0.0.1/", false, false, false },
        { "javascript:alert(1)", false, false, false },
        { "lumora-x://y", false, false, false },
        { "", false, false, false },
        { "no-scheme-here", false, false, false },
        { ":http", false, false, false },
    };
    // Each URI is streamed into the failure message so that a failing row names itself.
    for (const Case& c : cases) {
        EXPECT_EQ(RenderSteps::mayNavigate(c.uri, false), c.navigate) << c.uri;
        EXPECT_EQ(RenderSteps::mayNavigate(c.uri, true), c.navigateInTests) << c.uri;
        EXPECT_EQ(RenderSteps::isWebURI(c.uri), c.web) << c.uri;
    }
}

// Values of the wrong type fall back to defaults rather than failing the read: a string "true", an
// empty selector, a fractional 1.5 ms and a string timeout all read as absent, which leaves the
// 30000 ms selector timeout.
TEST(RenderSteps, WaitsAreReadAsTheJobGivesThem)
{
    struct Case {
        const char* job;
        bool networkIdle;
        std::optional<std::string> selector;
        std::optional<double> milliseconds;
        double selectorTimeout;
    };
    // Rows five and six expect integers to be kept exactly as given, even when negative (-1, -20)
    // or large (60001), so these reads apply no clamping.
    const Case cases[] = {
        { R"({})", false, std::nullopt, std::nullopt, 30000 },
        { R"({"waitFor":"soon"})", false, std::nullopt, std::nullopt, 30000 },
        { R"({"waitFor":{"network_idle":true,"selector":"#a","ms":250},"timeoutMs":5000})", true, "#a", 250, 5000 },
        { R"({"waitFor":{"network_idle":"true","selector":"","ms":1.5},"timeoutMs":"9"})", false, std::nullopt, std::nullopt, 30000 },
        { R"({"waitFor":{"ms":-1},"timeoutMs":-20})", false, std::nullopt, -1, -20 },
        { R"({"waitFor":{"ms":60001,"selector":7}})", false, std::nullopt, 60001, 30000 },
    };
    for (const Case& c : cases) {
        // Every job in the table is valid JSON, so the decoded optional is dereferenced without a
        // check.
        RenderSteps::Waits waits = RenderSteps::waits(*JSON::decode(c.job));
        EXPECT_EQ(waits.networkIdle, c.networkIdle) << c.job;
        EXPECT_EQ(waits.selector, c.selector) << c.job;
        EXPECT_EQ(waits.milliseconds, c.milliseconds) << c.job;
        EXPECT_EQ(waits.selectorTimeoutMilliseconds, c.selectorTimeout) << c.job;
    }
}

// The selector is placed as the only element of a JSON array literal and taken back with [0], so
// quotes, backslashes and newlines are escaped by JSON encoding rather than by hand.
TEST(RenderSteps, SelectorTravelsAsAJSONStringLiteral)
{
    EXPECT_EQ(RenderSteps::selectorScript("#a"), R"(!!document.querySelector(["#a"][0]))");
    // Worked example: p[title="x\y"] appears inside the literal as "p[title=\"x\\y\"]".
    EXPECT_EQ(RenderSteps::selectorScript(R"(p[title="x\y"])"), R"(!!document.querySelector(["p[title=\"x\\y\"]"][0]))");
    // A selector that tries to end the string and the call stays one string.
    EXPECT_EQ(RenderSteps::selectorScript("a\"]);alert(1);//\n"), R"(!!document.querySelector(["a\"]);alert(1);//\n"][0]))");
}

// Matching ignores case and the spaces around '=', and a value that begins with cover, such as
// "\tcoverage", still counts. A viewport-fit=cover is found even after an earlier
// viewport-fit=contain.
TEST(RenderSteps, ViewportFitCoverIsFoundAsThePageWritesIt)
{
    for (const char* meta : { "width=device-width, viewport-fit=cover", "viewport-fit = cover", "VIEWPORT-FIT=COVER",
             "viewport-fit=\tcoverage", "initial-scale=1,viewport-fit=contain,viewport-fit=cover" })
        EXPECT_TRUE(RenderSteps::asksForCover(meta)) << meta;
    // A ':' separator, an empty value and a bare key do not ask for cover.
    for (const char* meta : { "", "width=device-width", "viewport-fit=contain", "viewport-fit:cover", "viewport-fit=", "viewport-fit" })
        EXPECT_FALSE(RenderSteps::asksForCover(meta)) << meta;
}

// The four values are a frame of 402 by 716, a layout width of 980 and a smaller height of 654,
// which only svh uses.
TEST(RenderSteps, LayoutScalesTheFrameToTheLayoutWidth)
{
    // iPhone 17 without a viewport meta: 980 CSS pixels across a 402-point frame.
    RenderSteps::Layout layout { 402, 716, 980, 654 };
    // Height scales by layout width over frame width: 716 × 980 / 402 ≈ 1745.47, and the allocated
    // height comes out as the whole number 1745.
    EXPECT_DOUBLE_EQ(layout.layoutHeight(), 716.0 * 980 / 402);
    EXPECT_EQ(layout.allocatedWidth(), 980);
    EXPECT_EQ(layout.allocatedHeight(), 1745);
    PageBridge::Values units = layout.units();
    // svh is the one unit taken from the fourth value; vh, lvh and dvh all equal the scaled layout
    // height.
    EXPECT_DOUBLE_EQ(units["svh"], 654.0 * 980 / 402);
    EXPECT_DOUBLE_EQ(units["vh"], layout.layoutHeight());
    EXPECT_DOUBLE_EQ(units["lvh"], layout.layoutHeight());
    EXPECT_DOUBLE_EQ(units["dvh"], layout.layoutHeight());

    // When the layout width equals the frame width the scale is 1, so the allocated height is the
    // frame height unchanged.
    RenderSteps::Layout same { 402, 716, 402, 716 };
    EXPECT_EQ(same.allocatedHeight(), 716);

    // A frame that fits the work area less 12 points a side keeps its size; a larger one shrinks.
    EXPECT_EQ(RenderSteps::displayScale(1470, 837, 1920, 1080), 1);
    // 1896 × 1056 is exactly the 1920 × 1080 work area less 24 points each way, the largest frame
    // that still keeps scale 1.
    EXPECT_EQ(RenderSteps::displayScale(1896, 1056, 1920, 1080), 1);
    // A frame the full size of the work area is limited by its height: (1080 − 24) / 1080 =
    // 1056/1080.
    EXPECT_DOUBLE_EQ(RenderSteps::displayScale(1920, 1080, 1920, 1080), 1056.0 / 1080);
    // Here the width limits: (1920 − 24) / 3792 = 1896 / 3792 = 0.5.
    EXPECT_DOUBLE_EQ(RenderSteps::displayScale(3792, 500, 1920, 1080), 0.5);
    // Even a work area smaller than its own margins must yield a positive scale.
    EXPECT_GT(RenderSteps::displayScale(402, 716, 10, 10), 0);
}

// Passing false for both flags yields seven notes; passing true for both yields eleven, among them
// the analytics note and two viewport meta notes.
TEST(RenderSteps, NotesFollowBlockingAndTheMobileLayout)
{
    std::vector<std::string> desktop = RenderSteps::initialNotes(false, false, 1470);
    ASSERT_EQ(desktop.size(), 7u);
    EXPECT_EQ(desktop.front(), "Shipping WebKitGTK; catalogue frame, user agent and GTK colour scheme applied.");

    std::vector<std::string> mobile = RenderSteps::initialNotes(true, true, 402.75);
    ASSERT_EQ(mobile.size(), 11u);
    EXPECT_EQ(mobile[7], "Analytics requests were blocked");
    // The layout width 402.75 appears as 402, so the fraction is dropped rather than rounded up.
    EXPECT_EQ(mobile[9], "Viewport meta applied by Lumora (layout width 402); mobile scrollbars consume no layout width.");
    EXPECT_EQ(mobile[10], "Viewport meta initial-scale other than 1 and user-scalable are not emulated.");

    // With 20 steps and false as the second argument, the note reports that the 20-step cap was
    // reached.
    EXPECT_EQ(RenderSteps::warmUpNote(20, false),
        "Capture warm-up: 20 viewport-height scroll steps at 80 ms, 20-step cap reached, returned to top and waited 300 ms.");
}

// A whole height gives no note. A fractional one quotes innerHeight and dvh from the collected
// metrics, and says unavailable for both when metrics is not an object.
TEST(RenderSteps, FractionalHeightNoteCarriesWhatTheCollectorSaw)
{
    EXPECT_EQ(RenderSteps::fractionalHeightNote(844, JSON::emptyObject()), std::nullopt);
    EXPECT_EQ(RenderSteps::fractionalHeightNote(812.5, *JSON::decode(R"({"metrics":{"innerHeight":813,"dvh":"812.5px"}})")),
        "Fractional web view frame height 812.5 is rounded to 813 by GTK: observed innerHeight 813, dvh 812.5px. "
        "These page values are not shimmed.");
    EXPECT_EQ(RenderSteps::fractionalHeightNote(1745.4726368159204, *JSON::decode(R"({"metrics":[1]})")),
        "Fractional web view frame height 1745.4726368159204 is rounded to 1745 by GTK: observed innerHeight unavailable, "
        "dvh unavailable. These page values are not shimmed.");
}

// result merges the job with the outcome. Status 404 becomes an http_404 error, fullPage true adds
// fullPageUnavailable, a fidelity note and a viewportScreenshot copy of the path, a null
// failedRequests becomes an empty array, and inFlight is left out.
TEST(RenderSteps, ResultRecordHasItsKeysErrorAndNotes)
{
    const JSON job = *JSON::decode(R"({"url":"http://127.0.0.1:9/x","fullPage":true})");
    RenderSteps::Outcome outcome {
        .screenshotPath = "/T/out/t1.png",
        .httpStatus = 404,
        .finalURL = "http://127.0.0.1:9/x",
        .loadMilliseconds = 1234.5,
        .collected = *JSON::decode(R"({"a":1})"),
        .tracker = *JSON::decode(R"({"console":[{"type":"error"}],"failedRequests":null,"inFlight":0})"),
        .notes = { "first" },
    };
    JSON record = RenderSteps::result(job, outcome);
    EXPECT_EQ(record, *JSON::decode(R"({
        "analyticsBlockedRequests": 0, "collected": {"a": 1}, "console": [{"type": "error"}],
        "error": {"code": "http_404", "message": "HTTP 404 loading http://127.0.0.1:9/x"},
        "failedRequests": [], "fidelityNotes": ["first",
            "Full-page capture is not available on system-webkit; the viewport screenshot is attached."],
        "finalUrl": "http://127.0.0.1:9/x", "fullPageUnavailable": true, "httpStatus": 404, "loadMs": 1234.5,
        "screenshot": "/T/out/t1.png", "viewportLayoutFollowsFrame": true, "viewportScreenshot": "/T/out/t1.png"})"));

    // 399 is no error; no status is null; "fullPage" must be the boolean true.
    outcome.httpStatus = 399;
    // The string "true" is not the boolean, so no fullPageUnavailable key or note is added, and
    // status 399 stays below the error range.
    JSON plain = RenderSteps::result(job.with("fullPage", "true"), outcome);
    EXPECT_FALSE(plain["error"].exists());
    EXPECT_FALSE(plain.object().contains("fullPageUnavailable"));
    EXPECT_EQ(plain["fidelityNotes"], JSON::array({ "first" }));
    // With no status the httpStatus key is still written, as null, and no error is made.
    outcome.httpStatus.reset();
    JSON unknown = RenderSteps::result(job.without("fullPage"), outcome);
    EXPECT_TRUE(unknown.object().contains("httpStatus"));
    EXPECT_TRUE(unknown["httpStatus"].isNull());
    EXPECT_FALSE(unknown["error"].exists());
}

// Whole numbers print without a fraction, negative zero prints as 0, and fractions keep all their
// digits.
TEST(RenderSteps, NumbersAndRectanglesInDiagnostics)
{
    EXPECT_EQ(RenderSteps::number(402), "402");
    EXPECT_EQ(RenderSteps::number(0.01), "0.01");
    EXPECT_EQ(RenderSteps::number(-0.0), "0");
    EXPECT_EQ(RenderSteps::number(1745.4726368159204), "1745.4726368159204");
    EXPECT_EQ(RenderSteps::rectangle(12, 12, 402, 716.5), "{{12, 12}, {402, 716.5}}");
}

// Only the exact value "1" turns the output on; "true", "0" and an empty value all stay silent.
TEST(RenderSteps, DiagnosticsAreWrittenOnlyWhenAskedForWithOne)
{
    for (const char* value : { "1", "true", "0", "" }) {
        ::setenv("LUMORA_PROVIDER_DIAGNOSTICS", value, 1);
        // stderr is captured around a single call so that the comparison sees only that one line.
        testing::internal::CaptureStderr();
        providerDiagnostic("navigation started");
        std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, std::string(value) == "1" ? "system-webkit: navigation started\n" : "") << value;
    }
    ::unsetenv("LUMORA_PROVIDER_DIAGNOSTICS");
}

// Each generated script is written to a file and passed to node --check, which parses without
// running it, so escaping that breaks the syntax fails here.
TEST(RenderSteps, PageScriptsParse)
{
    std::string node = test::findOnPath("node");
    ASSERT_FALSE(node.empty()) << "node is needed to check the page scripts";
    // The process id in the folder name keeps runs that happen at the same time apart.
    auto folder = std::filesystem::temp_directory_path() / ("lumora-render-scripts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The tracker cases include a filter holding a quote and an empty filter list, the edges of
    // its escaping.
    const std::pair<std::string, std::string> scripts[] = {
        { "tracker", RenderSteps::trackerScript({ "google-analytics\\.com", "a\"b" }) },
        { "tracker-empty", RenderSteps::trackerScript({}) },
        { "selector", RenderSteps::selectorScript("p[title=\"x\"]") },
        { "step", std::string(RenderSteps::warmUpStepScript) },
        { "bottom", std::string(RenderSteps::bottomReachedScript) },
        { "top", std::string(RenderSteps::returnToTopScript) },
        { "toolbar", RenderSteps::toolbarScrollScript(true) },
        { "idle", std::string(RenderSteps::networkIdleScript) },
        { "meta", std::string(RenderSteps::viewportMetaScript) },
        { "collector", RenderSteps::collectorRunScript("var LumoraCollector = { collect() { return {}; } };") },
    };
    for (const auto& [name, text] : scripts) {
        auto file = folder / (name + ".js");
        std::ofstream(file) << text;
        auto result = test::runProcess(node, { "--check", file.string() });
        EXPECT_EQ(result.exitCode, 0) << name << ":\n" << result.err;
    }
    // The filters open the script as a JSON array assigned to a global, before any other code.
    EXPECT_TRUE(RenderSteps::trackerScript({ "x" }).starts_with("window.__lmAnalyticsFilters = [\"x\"];\n"));
    // Cleanup errors are ignored so that a leftover folder cannot fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Chrome is drawn unless the job gives exactly the boolean false; "no" and 0 still draw it.
TEST(RenderSteps, ChromeUnderlayAndThemeColourAreReadAsTheJobAndPageGiveThem)
{
    EXPECT_TRUE(RenderSteps::drawsChrome(JSON::emptyObject()));
    EXPECT_TRUE(RenderSteps::drawsChrome(JSON { { "chrome", "no" } }));
    EXPECT_TRUE(RenderSteps::drawsChrome(JSON { { "chrome", 0 } }));
    EXPECT_FALSE(RenderSteps::drawsChrome(JSON { { "chrome", false } }));

    // The underlay is wanted only for the lowercase names safari-ios and safari-ipados;
    // "Safari-ios" does not match.
    for (auto [browser, underlay] : { std::pair { "safari-ios", true }, { "safari-ipados", true }, { "safari-desktop", false },
             { "chrome-android", false }, { "Safari-ios", false } })
        EXPECT_EQ(RenderSteps::wantsUnderlay(browser), underlay) << browser;

    // The helper wraps a themeColors value in a collected object, the shape themeColorText reads.
    auto collected = [](const char* themeColors) { return JSON { { "themeColors", *JSON::decode(themeColors) } }; };
    // The first entry whose matches is exactly true decides; the earlier entry with matches false
    // is passed over.
    EXPECT_EQ(RenderSteps::themeColorText(collected(R"([{"matches":false,"content":"red"},{"matches":true,"content":"blue"}])")), "blue");
    EXPECT_EQ(RenderSteps::themeColorText(collected(R"([{"matches":"true","content":"red"}])")), std::nullopt);
    // When the first matching entry has content that is not a string, no colour is given, even
    // though a later entry has red.
    EXPECT_EQ(RenderSteps::themeColorText(collected(R"([{"matches":true,"content":7},{"matches":true,"content":"red"}])")), std::nullopt);
    // A themeColors value that is not an array gives no colour.
    EXPECT_EQ(RenderSteps::themeColorText(collected(R"({"matches":true,"content":"red"})")), std::nullopt);

    // The page's text travels as one JSON string; without a body the script answers null.
    std::string script = RenderSteps::themeColorScript("red';alert(1);'\"");
    // The page text is embedded as ["..."][0], as the selector is, so its quotes cannot close the
    // string.
    EXPECT_NE(script.find(R"(p.style.color=["red';alert(1);'\""][0];)"), std::string::npos) << script;
    // The script returns before it touches document.body.
    EXPECT_TRUE(script.starts_with("(()=>{if(!document.body)return null;")) << script;
}

// The disposition type is the token before ';', trimmed and compared without case; "attachment"
// inside a filename or as the start of "attachments" does not count.
TEST(RenderSteps, AttachmentsAreKnownByTheirDispositionType)
{
    struct Case {
        std::string_view disposition;
        bool attachment;
    };
    for (Case c : {
             Case { "attachment", true },
             Case { "Attachment; filename=\"a.zip\"", true },
             Case { "  ATTACHMENT ;filename=a", true },
             Case { "inline", false },
             Case { "inline; filename=\"attachment.txt\"", false },
             Case { "attachments", false },
             Case { "", false },
         })
        EXPECT_EQ(RenderSteps::isAttachment(c.disposition), c.attachment) << c.disposition;
}

// mark records the time between one mark and the one before it: toolkit ends 300 ms after start,
// and load at 1250 gives 1250 − 300 = 950 ms. Work listed with beside stays out of that chain, is
// rounded (12.4 to 12) and follows a semicolon.
TEST(RenderSteps, PhasesFollowEachOtherAndWorkBesideThemIsListedApart)
{
    RenderPhases::Clock::time_point start {};
    RenderPhases phases(start);
    phases.mark("toolkit", start + std::chrono::milliseconds(300));
    phases.mark("load", start + std::chrono::milliseconds(1250));
    EXPECT_EQ(phases.line(), "timings: toolkit 300 ms, load 950 ms");
    phases.beside("png screenshot", 12.4);
    EXPECT_EQ(phases.line(), "timings: toolkit 300 ms, load 950 ms; beside: png screenshot 12 ms");
}
