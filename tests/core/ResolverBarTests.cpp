// The chrome bars of a toolbar state: heights, positions, overlays, desktop and Android bars.
#include "core/resolver/Resolver.h"

#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::parseJSON;

namespace {

// Harness for barsForState. It builds an expanded-state request for a 390-wide iOS screen with a
// safe area of 47 top and 34 bottom, plus system bars of status 24, gesture nav 16 and
// three-button nav 48. Tests change request or pane fields before building.
struct Bars {
    Pane pane { "d", "p", "1", "b", "1", "l" };
    Resolver::BarRequest request;

    // screenHeight sets the screen's h, 844 by default; bottom bars stack up from this value.
    explicit Bars(const char* geometry, double screenHeight = 844)
    {
        request.state = "expanded";
        request.stateGeometry = parseJSON(geometry);
        request.safeArea = Insets(47, 0, 34, 0);
        request.systemBars = parseJSON(R"({"status":24,"navGesture":16,"nav3Button":48,"style":"dark"})");
        request.device = parseJSON(R"({"os":"ios"})");
        request.screen = JSON { { "w", 390 }, { "h", screenHeight } };
        request.pane = &pane;
    }

    Expected<JSON::Array, ResolverError> build()
    {
        // The pane pointer is set again on every build, because a copied harness would otherwise
        // still point at the original's pane.
        request.pane = &pane;
        return Resolver::barsForState(request);
    }
    // Returns the bars, or an empty array after recording a failure together with its error code.
    JSON::Array built()
    {
        auto bars = build();
        EXPECT_TRUE(bars) << (bars ? "" : bars.error().code);
        return bars ? *bars : JSON::Array {};
    }
};

// Collects each bar's y, so one expectation can compare all positions.
std::vector<double> ys(const JSON::Array& bars)
{
    std::vector<double> result;
    for (auto& bar : bars)
        result.push_back(bar["y"].number());
    return result;
}

}

// A bar height may be a non-negative number or a dotted reference into the safe area or the system
// bars. systemBars.nav picks navGesture (16) or nav3Button (48) by the pane's navigation mode.
// Negative numbers, bare safeArea, null, booleans and arrays all fail with invalid_combination.
TEST(BarHeights, NumbersAndReferences)
{
    Pane pane("d", "p", "1", "b", "1", "l");
    Insets safe(47, 1, 34, 2);
    JSON systemBars = parseJSON(R"({"status":24,"navGesture":16,"nav3Button":48})");
    struct Case {
        JSON height;
        const char* navigation;
        std::optional<double> expected;
    } cases[] = {
        { JSON(50), "gesture", 50 },
        { JSON(0), "gesture", 0 },
        { JSON(-1), "gesture", std::nullopt },
        { JSON("safeArea.top"), "gesture", 47 },
        { JSON("safeArea.right"), "gesture", 1 },
        { JSON("safeArea.bottom"), "gesture", 34 },
        { JSON("safeArea.left"), "gesture", 2 },
        { JSON("systemBars.status"), "gesture", 24 },
        { JSON("systemBars.nav"), "gesture", 16 },
        { JSON("systemBars.nav"), "3-button", 48 },
        { JSON("safeArea"), "gesture", std::nullopt },
        { JSON(), "gesture", std::nullopt },
        { JSON(true), "gesture", std::nullopt },
        { JSON::array({ 1 }), "gesture", std::nullopt },
    };
    for (auto& c : cases) {
        pane.navigationMode = c.navigation;
        auto height = Resolver::barHeight(c.height, safe, systemBars, pane);
        EXPECT_EQ(height ? std::optional(*height) : std::nullopt, c.expected) << c.height.encode() << " " << c.navigation;
        if (!height) {
            EXPECT_EQ(height.error(), ResolverError("invalid_combination"));
        }
    }
    // With no systemBars record, a status reference reads as 0 rather than failing.
    EXPECT_EQ(Resolver::barHeight(JSON("systemBars.status"), safe, JSON(), pane).value(), 0);
}

TEST(BarsForState, BottomBarsStackFromTheScreenBottom)
{
    // Bottom bars stack upward from the screen height. The home indicator of 34 sits at 844 - 34 =
    // 810, and the 50 toolbar sits above it at 760. Each bar defaults to tint default and no
    // overlay.
    Bars bars(R"({"expanded":{"bottom":[{"kind":"toolbar","height":50},{"kind":"home-indicator","height":34}]}})");
    auto built = bars.built();
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(ys(built), (std::vector<double> { 760, 810 }));
    EXPECT_EQ(built[0]["edge"].string(), "bottom");
    EXPECT_EQ(built[0]["tint"].string(), "default");
    EXPECT_FALSE(built[0]["overlay"].boolean());
    // The page viewport height is the screen height minus the bars that take room: 844 - 50 - 34 =
    // 760.
    EXPECT_EQ(Resolver::pageViewportForBars(built, 390, bars.request.screen), parseJSON(R"({"w":390,"h":760})"));

    Bars overlay(R"({"expanded":{"bottom":[{"kind":"toolbar","height":50},{"kind":"home-indicator","height":34,"overlay":true}]}})");
    // An overlay bar takes no room, so only the toolbar is subtracted: 844 - 50 = 794.
    EXPECT_EQ(Resolver::pageViewportForBars(overlay.built(), 390, overlay.request.screen)["h"].number(), 794);
    // A bar taller than the screen gives a height of 0 rather than 844 - 900.
    EXPECT_EQ(Resolver::pageViewportForBars(JSON::Array { JSON { { "height", 900 } } }, 1, JSON { { "h", 844 } })["h"].number(), 0);
}

TEST(BarsForState, TopBarsMenuBarAndTaskbar)
{
    Bars bars(R"({"expanded":{"top":[{"kind":"status","height":"safeArea.top","tint":"dark"},{"kind":"url","height":52}],"bottom":[]}})", 900);
    // A desktop menu bar of 24 is placed first and marked opaque, carrying the record's source.
    // The status bar then takes safeArea.top (47) at y 24, and the url bar sits at 24 + 47 = 71.
    bars.request.desktopSystem = parseJSON(R"({"menuBarHeight":24,"taskbarHeight":0,"source":{"kind":"doc"}})");
    auto built = bars.built();
    ASSERT_EQ(built.size(), 3u);
    EXPECT_EQ(built[0]["kind"].string(), "menu-bar");
    EXPECT_TRUE(built[0]["opaque"].boolean());
    EXPECT_EQ(built[0]["source"]["kind"].string(), "doc");
    EXPECT_EQ(ys(built), (std::vector<double> { 0, 24, 71 }));
    EXPECT_EQ(built[1]["tint"].string(), "dark");

    // With no menu bar and a taskbar of 48, the taskbar goes last at 900 - 48 = 852. The record
    // has no source, so the taskbar's source is null.
    bars.request.desktopSystem = parseJSON(R"({"menuBarHeight":0,"taskbarHeight":48})");
    built = bars.built();
    ASSERT_EQ(built.size(), 3u);
    EXPECT_EQ(built[2]["kind"].string(), "taskbar");
    EXPECT_EQ(built[2]["y"].number(), 852);
    EXPECT_TRUE(built[2]["source"].isNull());
}

TEST(BarsForState, OverlaysAndFloatingBars)
{
    // An edge-to-edge overlay counts as an overlay under gesture navigation. A floating bar's
    // radius is half its visual height: 56 gives 28, and visualHeight 50 gives 25. The floating
    // record overrides inset.side, and a null insetTop falls back to inset.top of 4. A non-number
    // visualHeight with a non-object floating gives all zeros.
    Bars bars(R"({"expanded":{"bottom":[
        {"kind":"nav","height":"systemBars.nav","overlay":"edge-to-edge"},
        {"kind":"floating-bar","height":56,"inset":{"side":8}},
        {"kind":"big-floating","height":84,"visualHeight":50,"inset":{"side":8,"bottom":20,"top":4},"floating":{"insetSide":12,"insetTop":null}},
        {"kind":"weird-floating","height":40,"visualHeight":"x","floating":7}]}})");
    auto built = bars.built();
    EXPECT_TRUE(built[0]["overlay"].boolean());
    EXPECT_EQ(built[1]["floating"], parseJSON(R"({"insetSide":8,"insetBottom":0,"radius":28})"));
    EXPECT_EQ(built[2]["floating"], parseJSON(R"({"insetSide":12,"insetBottom":20,"radius":25,"insetTop":4})"));
    EXPECT_EQ(built[3]["floating"], parseJSON(R"({"insetSide":0,"insetBottom":0,"radius":0})"));
    // Under three-button navigation the nav bar takes the height 48 and is no longer an overlay.
    bars.pane.navigationMode = "3-button";
    built = bars.built();
    EXPECT_FALSE(built[0]["overlay"].boolean());
    EXPECT_EQ(built[0]["height"].number(), 48);
}

TEST(BarsForState, KeyboardGeometryAndMissingStates)
{
    Bars bars(R"({"expanded":{"top":[],"bottom":[{"kind":"toolbar","height":50}]},"collapsed":{"bottom":[{"kind":"mini","height":20}]}})");
    // The profile's keyboard geometry replaces the state's bars only when the keyboard is open,
    // not marked unmeasured, and the profile has an entry for the current state. Otherwise the
    // state's own bars are used.
    bars.request.profile = parseJSON(R"({"keyboardGeometry":{"collapsed":{"bottom":[{"kind":"keyboard-bar","height":44}]}}})");
    bars.request.state = "collapsed";
    bars.request.keyboardOpen = true;
    EXPECT_EQ(bars.built()[0]["kind"].string(), "keyboard-bar");
    bars.request.keyboardUnmeasured = true;
    EXPECT_EQ(bars.built()[0]["kind"].string(), "mini");
    bars.request.keyboardUnmeasured = false;
    bars.request.state = "expanded"; // no keyboard geometry for this state
    EXPECT_EQ(bars.built()[0]["kind"].string(), "toolbar");

    // Each geometry is broken in one way: the expanded state is missing or null, a bar height is
    // negative or missing, or a bar is not an object. All of them fail with invalid_combination.
    for (const char* geometry : { R"({"collapsed":{}})", R"({"expanded":null})", R"({"expanded":{"top":[{"kind":"x","height":-1}]}})",
             R"({"expanded":{"top":[{"kind":"x"}]}})", R"({"expanded":{"bottom":["not an object"]}})" }) {
        Bars broken(geometry);
        auto result = broken.build();
        ASSERT_FALSE(result) << geometry;
        EXPECT_EQ(result.error(), ResolverError("invalid_combination"));
    }
}

TEST(BarsForState, AndroidPaintAndThreeButtonNavigation)
{
    const char* geometry = R"({"expanded":{
        "top":[{"kind":"status","height":"systemBars.status","fillRGB":[1,2,3],"fillRGBSource":"capture","tint":"red",
                "artwork":{"shapes":[{"id":"clock","glyphPaint":{"fillRGB":[9,9,9]}},{"id":"wifi","glyphPaint":"x"},{"id":"plain"}]}}],
        "bottom":[{"kind":"toolbar","height":56}]}})";
    // On iOS the captured fill and tint pass through as given.
    Bars ios(geometry, 915);
    auto kept = ios.built();
    EXPECT_EQ(kept[0]["fillRGB"], JSON::array({ 1, 2, 3 }));
    EXPECT_EQ(kept[0]["tint"].string(), "red");

    Bars android(geometry, 915);
    android.request.device = parseJSON(R"({"os":"android"})");
    // On Android with a page fill policy, the captured fill and its source are removed and the
    // tint resets to default. The bar is marked browser-default with the toolbar as default fill,
    // taking its style from the system bars. Glyph paint turns black under a contrast policy,
    // keeping any object fill as capturedFillRGB. A shape without glyph paint is left alone.
    android.request.navigationPaint = parseJSON(R"({"fillPolicy":"page","source":{"kind":"doc"}})");
    auto built = android.built();
    const JSON& status = built[0];
    EXPECT_FALSE(status["fillRGB"].exists());
    EXPECT_FALSE(status["fillRGBSource"].exists());
    EXPECT_EQ(status["tint"].string(), "default");
    EXPECT_EQ(status["paintPolicy"].string(), "browser-default");
    EXPECT_EQ(status["defaultFill"].string(), "toolbar");
    EXPECT_EQ(status["statusStyle"].string(), "dark");
    EXPECT_EQ(status["artwork"]["shapes"], parseJSON(R"([
        {"id":"clock","glyphPaint":{"capturedFillRGB":[9,9,9],"fillRGB":[0,0,0],"colourPolicy":"contrast"}},
        {"id":"wifi","glyphPaint":{"fillRGB":[0,0,0],"colourPolicy":"contrast"}},
        {"id":"plain"}])"));

    // Three-button navigation on the right: the bar is added, takes no height, and every
    // other bar stops at the navigation area's left edge.
    android.pane.navigationMode = "3-button";
    // The other bars' widths come from the rect's first value, 867. The toolbar sits at 915 - 56 =
    // 859, and the zero-height nav bar sits at 915.
    android.request.systemNavigation = parseJSON(R"({"placement":"right","thickness":48,"rect":[867,0,48,412],"fillPolicy":"opaque"})");
    built = android.built();
    ASSERT_EQ(built.size(), 3u);
    const JSON& nav = built[2];
    EXPECT_EQ(nav["kind"].string(), "nav");
    EXPECT_EQ(nav["height"].number(), 0);
    EXPECT_EQ(nav["paintPolicy"].string(), "opaque");
    EXPECT_EQ(nav["navigation"]["placement"].string(), "right");
    EXPECT_FALSE(nav["width"].exists());
    EXPECT_EQ(built[0]["width"].number(), 867);
    EXPECT_EQ(built[1]["width"].number(), 867);
    EXPECT_EQ(ys(built), (std::vector<double> { 0, 859, 915 }));

    // Below the page the navigation bar is as thick as its record says.
    android.request.systemNavigation = parseJSON(R"({"placement":"bottom","thickness":48,"rect":[0,867,412,48]})");
    // At the bottom the nav bar takes its thickness of 48, at 915 - 48 = 867, with the toolbar at
    // 867 - 56 = 811. No widths are set, and without a fillPolicy the paint policy is null.
    built = android.built();
    EXPECT_EQ(built[2]["height"].number(), 48);
    EXPECT_TRUE(built[2]["paintPolicy"].isNull());
    EXPECT_FALSE(built[0]["width"].exists());
    EXPECT_EQ(ys(built), (std::vector<double> { 0, 811, 867 }));

    // A navigation record without a thickness is refused like any other bar without a height.
    android.request.systemNavigation = parseJSON(R"({"placement":"bottom"})");
    auto refused = android.build();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ResolverError("invalid_combination"));
}
