// The short texts of a pane card: status caption and dot, provenance note, page readout,
// viewport readout and its tooltip, browser line and screen size, for live panes and saved
// screenshots, with page metrics that are missing, of another kind or not numbers.

#include "app/workspace/PaneCaptions.h"
#include "tests/workspace/WorkspaceFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumora;
using namespace lumora::test;

namespace {

// Resolves the pane against the shipped catalogue and records a test failure when resolution gives
// nothing, so each test sees a failed resolve as a failed expectation.
ResolvedPane resolve(const Pane& pane)
{
    auto resolved = Resolver::resolve(pane, shippedCatalogue(), 0);
    EXPECT_TRUE(resolved);
    return *resolved;
}

// Passes the one resolved pane as both resolved arguments of make. The default board name "Board"
// is not "Safari layouts", so browser lines built here never carry the layout name.
PaneCaptions captionsOf(const Pane& pane, const JSON& metrics, std::string_view board = "Board")
{
    ResolvedPane resolved = resolve(pane);
    return PaneCaptions::make(pane, resolved, resolved, metrics, board);
}

// Builds a JSON object from name and value pairs. Values may be strings or NaN as well as numbers,
// which lets the cases feed metrics of the wrong kind.
JSON metricsOf(std::initializer_list<std::pair<std::string, JSON>> members)
{
    return JSON(JSON::Object(members));
}

}

// The WebKit engine counts as real for the iPhone pane but only as a layout match for the Pixel
// pane. With empty metrics there is no vh or lvh to compare, so no viewport readout appears.
TEST(PaneCaptions, LivePaneOfTheRealEngineAndOfAnotherBrowser)
{
    PaneCaptions iphone = captionsOf(paneOf("iphone-17"), JSON::emptyObject());
    EXPECT_TRUE(iphone.engineIsReal);
    EXPECT_EQ(iphone.engineCaption, "Real engine · WebKit");
    EXPECT_EQ(iphone.browserLine, "Safari 27 · Light");
    EXPECT_EQ(iphone.screenSize, "402 × 874");
    EXPECT_FALSE(iphone.viewportReadout);

    PaneCaptions android = captionsOf(paneOf("pixel-9"), JSON::emptyObject());
    EXPECT_FALSE(android.engineIsReal);
    EXPECT_EQ(android.engineCaption, "Layout match · drawn by WebKit");
    EXPECT_EQ(android.browserLine, "Chrome 160 · Light");
    EXPECT_EQ(android.screenSize, "360 × 808");
}

TEST(PaneCaptions, PageReadoutFromTheMetrics)
{
    // NaN is a double, so it passes any "is a number" kind check and must be rejected by the value
    // check.
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    Pane pane = paneOf("iphone-17");
    Pane collapsed = pane;
    collapsed.toolbarState = "collapsed";
    Pane none = pane;
    none.toolbarState = "none";
    struct Case {
        const Pane& pane;
        JSON metrics;
        const char* expected;
    };
    // Both dimensions and progress are truncated, not rounded: 390.4 × 663.9 gives 390 × 663,
    // 0.257 gives 25% and 0.999 gives 99%. A toolbar state of "none" reads as expanded. A width
    // that is zero, missing, a string or NaN gives the loading text. A bad height or progress only
    // falls back to 0, and so does 1e300.
    const Case cases[] = {
        { pane, metricsOf({ { "width", 390.4 }, { "height", 663.9 }, { "progress", 0.257 } }), "Page 390 × 663 · expanded · 25%" },
        { collapsed, metricsOf({ { "width", 390 }, { "height", 700 } }), "Page 390 × 700 · collapsed · 0%" },
        { none, metricsOf({ { "width", 390 }, { "height", 700 }, { "progress", 0.999 } }), "Page 390 × 700 · expanded · 99%" },
        // The width passes the test, then loses its fraction.
        { pane, metricsOf({ { "width", 0.5 }, { "height", 10 } }), "Page 0 × 10 · expanded · 0%" },
        { pane, metricsOf({ { "width", 0 }, { "height", 700 }, { "progress", 0.5 } }), "Loading page metrics…" },
        { pane, metricsOf({ { "height", 700 } }), "Loading page metrics…" },
        { pane, metricsOf({ { "width", "390" }, { "height", 700 } }), "Loading page metrics…" },
        { pane, metricsOf({ { "width", notANumber }, { "height", 700 } }), "Loading page metrics…" },
        // A height or progress that is no number counts as missing.
        { pane, metricsOf({ { "width", 390 }, { "height", "x" }, { "progress", notANumber } }), "Page 390 × 0 · expanded · 0%" },
        { pane, metricsOf({ { "width", 390 }, { "height", 1e300 }, { "progress", 1e300 } }), "Page 390 × 0 · expanded · 0%" },
        { pane, JSON(), "Loading page metrics…" },
    };
    // The encoded metrics are streamed into the failure message, so a failure shows which case
    // broke.
    for (const Case& c : cases)
        EXPECT_EQ(captionsOf(c.pane, c.metrics).pageReadout, c.expected) << c.metrics.encode();
}

// A readout appears only when the measured vh differs from the pane's own vh by at least one CSS
// pixel. An offset of 0.8 gives nothing, while an offset of 1 gives "100vh <measured> · Safari
// <expected>", with both values rounded to whole pixels.
TEST(PaneCaptions, ViewportReadoutFromOneCSSPixelOn)
{
    Pane pane = paneOf("iphone-17");
    ResolvedPane resolved = resolve(pane);
    const double vh = resolved.cssUnit("vh");
    const double lvh = resolved.cssUnit("lvh");
    // Keeps one resolved pane so that vh and lvh above and the readouts below come from the same
    // resolution.
    auto readout = [&](JSON metrics) { return PaneCaptions::make(pane, resolved, resolved, metrics, "Board").viewportReadout; };
    auto rounded = [](double value) { return std::to_string(std::llround(value)); };

    EXPECT_FALSE(readout(metricsOf({ { "vh", vh + 0.8 }, { "lvh", lvh } })));
    EXPECT_EQ(readout(metricsOf({ { "vh", vh + 1 }, { "lvh", lvh } })),
        "100vh " + rounded(vh + 1) + " · Safari " + rounded(vh));
    // Only lvh differs: the readout still reports the vh pair.
    EXPECT_EQ(readout(metricsOf({ { "vh", vh }, { "lvh", lvh - 2 } })), "100vh " + rounded(vh) + " · Safari " + rounded(vh));
    // An lvh that is missing or not a number suppresses the readout, even when vh is 50 pixels
    // off.
    EXPECT_FALSE(readout(metricsOf({ { "vh", vh + 50 } }))) << "no lvh, no readout";
    EXPECT_FALSE(readout(metricsOf({ { "vh", vh + 50 }, { "lvh", "x" } })));

    // The tooltip embeds the expected vh rounded to whole pixels, the same figure as the readout's
    // Safari value.
    PaneCaptions captions = PaneCaptions::make(pane, resolved, resolved, metricsOf({ { "vh", vh + 1 }, { "lvh", lvh } }), "Board");
    EXPECT_EQ(captions.viewportReadoutHelp,
        "WebKitGTK CSS viewport differs from Safari. Zariz Ozod checks against Safari's " + rounded(vh) + " px.");
}

// Setting a capture path makes the pane a saved screenshot. Its captions then come from the
// capture's engine and fidelity rather than from the live page.
TEST(PaneCaptions, SavedScreenshotReadsTheCapture)
{
    Pane pane = paneOf("iphone-17");
    pane.capturePath = "/nowhere/shot.png";
    pane.captureEngine = "webkit";
    struct Case {
        std::optional<std::string> fidelity;
        bool dot;
        const char* caption;
        const char* detail;
    };
    // Only "real-mobile" and "real-engine" light the dot. Any other fidelity, or none at all,
    // keeps the "Real engine · WebKit" caption but no dot. The detail line always ends with the
    // fidelity, and ends empty when there is none.
    const Case cases[] = {
        { "real-mobile", true, "Real device software · iOS Simulator", "QC capture · webkit · real-mobile" },
        { "real-engine", true, "Real engine · WebKit", "QC capture · webkit · real-engine" },
        { "layout-match", false, "Real engine · WebKit", "QC capture · webkit · layout-match" },
        { std::nullopt, false, "Real engine · WebKit", "QC capture · webkit · " },
    };
    for (const Case& c : cases) {
        // The same pane is reused across the cases, so only the fidelity changes from one case to
        // the next.
        pane.captureFidelity = c.fidelity;
        // Metrics of a live page do not count for a saved screenshot.
        PaneCaptions captions = captionsOf(pane, metricsOf({ { "width", 390 }, { "vh", 1 }, { "lvh", 1 } }));
        EXPECT_EQ(captions.engineIsReal, c.dot) << c.detail;
        EXPECT_EQ(captions.engineCaption, c.caption);
        EXPECT_EQ(captions.detailLine, c.detail);
        EXPECT_EQ(captions.pageReadout, "Saved QC screenshot");
        EXPECT_FALSE(captions.viewportReadout);
    }
}

// The layout name is added only when the board name is exactly "Safari layouts". A trailing space
// is enough to drop it.
TEST(PaneCaptions, BrowserLineNamesTheLayoutOnlyOnSafariLayouts)
{
    Pane pane = paneOf("iphone-17");
    pane.theme = "dark";
    ResolvedPane resolved = resolve(pane);
    const std::string layout = PaneCaptions::capitalized(pane.layoutId);
    EXPECT_EQ(PaneCaptions::make(pane, resolved, resolved, JSON(), "Safari layouts").browserLine, "Safari 27 · " + layout + " · Dark");
    EXPECT_EQ(PaneCaptions::make(pane, resolved, resolved, JSON(), "Safari layouts ").browserLine, "Safari 27 · Dark");
    EXPECT_EQ(PaneCaptions::make(pane, resolved, resolved, JSON(), "Board").browserLine, "Safari 27 · Dark");

    // capitalized upper-cases the first letter after the start, a space or a hyphen, and leaves an
    // empty string empty.
    EXPECT_EQ(PaneCaptions::capitalized("compact"), "Compact");
    EXPECT_EQ(PaneCaptions::capitalized("bottom tabs"), "Bottom Tabs");
    EXPECT_EQ(PaneCaptions::capitalized("top-bar"), "Top-Bar");
    EXPECT_EQ(PaneCaptions::capitalized(""), "");
}
