// The fold band, and panes whose numbers are out of reach: such an element draws nothing and
// everything after it still draws.

#include "chrome/mobile/FoldBand.h"
#include "tests/chrome/ChromeFixture.h"
#include "tests/chrome/PaneRender.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::parse;

TEST(FoldBand, BandFromTheResolvedFold)
{
    struct Case {
        const char* what;
        const char* doc;
        std::optional<Rect> band;
    } cases[] = {
        { "iOS, vertical", R"({"fold":{"band":[420,428],"axis":"vertical"}})", Rect { 420, 0, 8, 900 } },
        { "Android, clamped to 2", R"({"fold":{"band":[420,428],"axis":"vertical"},"behaviour":{"platform":"android"}})", Rect { 423, 0, 2, 900 } },
        { "Android, at least 1", R"({"fold":{"band":[420,420.5],"axis":"vertical"},"behaviour":{"platform":"android"}})",
            Rect { 419.75, 0, 1, 900 } },
        { "reversed on iOS", R"({"fold":{"band":[428,420],"axis":"vertical"}})", Rect { 424, 0, 0, 900 } },
        { "start not a number", R"({"fold":{"band":["x",1.5],"axis":"vertical"},"behaviour":{"platform":"android"}})", Rect { 0, 0, 1.5, 900 } },
        { "horizontal", R"({"fold":{"band":[418,422],"axis":"horizontal"}})", Rect { 0, 418, 800, 4 } },
        { "axis missing", R"({"fold":{"band":[418,422]}})", Rect { 0, 418, 800, 4 } },
        { "axis in capitals", R"({"fold":{"band":[418,422],"axis":"Vertical"}})", Rect { 0, 418, 800, 4 } },
        { "one element", R"({"fold":{"band":[418]}})", std::nullopt },
        { "three elements", R"({"fold":{"band":[1,2,3]}})", std::nullopt },
        { "no band", R"({"fold":{}})", std::nullopt },
    };
    // The cases work out this way. Android narrows an 8-wide band to 2 about its centre 424,
    // giving 423. A band of 0.5 widens to 1 about 420.25, giving 419.75. A reversed band on iOS
    // collapses to width 0 at 424. A start that is not a number counts as 0. An axis that is
    // missing or not exactly "vertical" gives a horizontal band across the width. Bands with one
    // or three elements give none.
    for (const auto& c : cases) {
        // The screen of 800 by 900 fixes the band's full length on the cross axis.
        JSON doc = parse(c.doc).merged(parse(R"({"screen":{"w":800,"h":900}})"));
        EXPECT_EQ(FoldBand { ResolvedPane(doc, "", "", JSON()) }.band(), c.band) << c.what;
    }
}

TEST(FoldBand, DrawsOnItsScreenPlaceInsideTheViewport)
{
    // The page starts 80 below the top (status and address bars): the band stays at 419 on the
    // screen, and nothing of it shows above the page.
    auto light = test::renderPane({ "--device", "galaxy-z-flip7", "--only", "fold" });
    ASSERT_EQ(light.exitCode, 0) << light.err;
    EXPECT_EQ(light.pixel(180, 419), "D1D1D1");
    EXPECT_EQ(light.pixel(180, 420), "D1D1D1");
    EXPECT_EQ(light.pixel(180, 339), "FFFFFF");
    // The band item is recorded with opacity 0.18.
    EXPECT_EQ(light.item("name", "fold-band")["opacity"].number(), 0.18);

    // In landscape the band becomes a vertical strip at x 420, clear of the area near the top.
    auto turned = test::renderPane({ "--device", "galaxy-z-flip7", "--orientation", "landscape", "--only", "fold", "--no-bezel" });
    EXPECT_EQ(turned.pixel(420, 200), "D1D1D1");
    EXPECT_EQ(turned.pixel(396, 200), "FFFFFF");
    EXPECT_EQ(turned.pixel(420, 40), "FFFFFF");

    // The dark theme on a black page draws the band 2E2E2E.
    auto dark = test::renderPane({ "--device", "galaxy-z-flip7", "--theme", "dark", "--page", "000000", "--only", "fold", "--no-bezel" });
    EXPECT_EQ(dark.pixel(180, 419), "2E2E2E");
    // A pane whose theme follows the system takes the application's scheme.
    auto system = test::renderPane({ "--device", "galaxy-z-flip7", "--theme", "system", "--scheme", "dark", "--page", "000000", "--only",
        "fold", "--no-bezel" });
    EXPECT_EQ(system.pixel(180, 419), "2E2E2E");
}

TEST(PaneRenderTool, ValuesOutOfReachDrawNothingAndSpoilNothingElse)
{
    // The device resolved by lumora-core, then overwritten with 1e308 values for the notch, the
    // fold and the clock's centre.
    auto resolved = test::runLumoraCore({ "resolve", "--device", "galaxy-z-flip7" });
    ASSERT_EQ(resolved.exitCode, 0) << resolved.err;
    JSON doc = parse(resolved.out).merged(parse(R"({
        "cutout": {"type": "notch", "rect": [0, 0, 0, 0], "topWidth": 1e308},
        "fold": {"band": [1e308, 1e308]},
        "statusBar": {"time": {"cx": 1e308}}
    })"));
    // The merged document goes to the tool through --resolved -, and only these four elements are
    // drawn.
    auto r = test::renderPane({ "--resolved", "-", "--only", "status,cutouts,fold,bezel" }, doc.encode());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The other status marks and the battery's "100" still draw.
    for (const char* mark : { "wifi", "one-ui-signal", "battery" })
        EXPECT_TRUE(r.item("name", mark).exists()) << mark;
    EXPECT_TRUE(r.item("text", "100").exists());
    EXPECT_FALSE(r.item("text", "9:30").exists()); // the clock out of reach is not drawn
    EXPECT_FALSE(r.item("name", "notch").exists());
    EXPECT_FALSE(r.item("name", "fold-band").exists());
    // The bezel is still drawn at the screen's edge, and the inside stays white.
    EXPECT_EQ(r.pixel(5, 420), "202124"); // the bezel, drawn last, is still there
    EXPECT_EQ(r.pixel(100, 300), "FFFFFF");
}
