// Screen, safe area, viewport width and the viewports of each toolbar state.
#include "core/resolver/Resolver.h"

#include "tests/core/MiniCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumora;
using lumora::test::fixtureCatalogue;
using lumora::test::MiniCatalogue;
using lumora::test::parseJSON;
using lumora::test::warningsOf;

namespace {

using Strings = std::vector<std::string>;

// Checks the geometry the resolver derives for a pane: screen size and rotation, desktop window
// rectangles, viewport width under landscape insets and navigation bars, and the small, large,
// current, layout and visual viewports. It also covers when a measured profile certifies those
// viewports, the safe area for each toolbar and scroll state, and the portrait chrome fallback.
// Tests either change a MiniCatalogue record or resolve against the fixture catalogue through this
// helper. The helper passes scrollY through so that scroll-dependent safe areas can be checked,
// fails the test on a resolve error and then returns an empty JSON.
JSON resolveFixture(Pane pane, double scrollY = 0)
{
    auto resolved = Resolver::resolve(pane, fixtureCatalogue(), scrollY);
    EXPECT_TRUE(resolved) << (resolved ? "" : resolved.error().toJSON().encode());
    return resolved ? resolved->raw : JSON();
}

// Builds a Pixel 9 Chrome pane in the given orientation and navigation mode, the device used for
// the Android width cases.
Pane pixel(const char* orientation, const char* navigation = "gesture")
{
    Pane pane("pixel-9", "default", "16", "chrome-android", "140", "top");
    pane.orientation = orientation;
    pane.navigationMode = navigation;
    return pane;
}

// Whole-string match against a warning list.
bool contains(const Strings& list, std::string_view text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

}

// MiniCatalogue's portrait screen of 393 x 852 is swapped to 852 x 393 in landscape. Its portrait
// insets, top 59 and bottom 34, turn into left 59 and right 34, and both landscape fallbacks warn.
TEST(ResolverScreen, LandscapeSwapsAndRotatesPortraitInsets)
{
    MiniCatalogue mini;
    JSON landscape = mini.resolve(MiniCatalogue::pane("landscape"));
    EXPECT_EQ(landscape["screen"], parseJSON(R"({"w":852,"h":393,"dpr":3})"));
    EXPECT_EQ(landscape["safeArea"], parseJSON(R"({"top":0,"right":34,"bottom":0,"left":59})"));
    EXPECT_EQ(warningsOf(landscape), (Strings { "Landscape safe area is rotated from portrait; not measured.",
                                         "Landscape chrome falls back to portrait; not measured.",
                                         "Exact user agent not verified." }));

    // A landscape record of its own, or a measured profile screen, is not turned.
    MiniCatalogue ownScreen;
    // A landscape screen record is used as it stands, extra member included, rather than being
    // rotated from portrait.
    ownScreen.posture = ownScreen.posture.merged(parseJSON(R"({"screenByOrientation":{"landscape":{"w":852,"h":393,"dpr":3,"extra":1}}})"));
    EXPECT_EQ(ownScreen.resolve(MiniCatalogue::pane("landscape"))["screen"]["extra"].number(), 1);
    MiniCatalogue profiled;
    // A landscape profile's screen replaces width and height while dpr 3 is kept from the posture.
    // Its safe area gives only left, so the other sides read 0.
    profiled.profiles.push_back(MiniCatalogue::profile(R"("orientation":"landscape","screen":{"w":800,"h":390},"safeArea":{"left":50})"));
    JSON measured = profiled.resolve(MiniCatalogue::pane("landscape"));
    EXPECT_EQ(measured["screen"], parseJSON(R"({"w":800,"h":390,"dpr":3})"));
    // The profile's state safe area is measured: no rotation warning, and it is what the page sees.
    EXPECT_FALSE(contains(warningsOf(measured), "Landscape safe area is rotated from portrait; not measured."));
    EXPECT_EQ(measured["safeArea"], parseJSON(R"({"top":0,"right":0,"bottom":0,"left":50})"));

    MiniCatalogue flat;
    // A zero or non-numeric screen width refuses the combination instead of resolving it.
    flat.posture = flat.posture.with("screen", parseJSON(R"({"w":0,"h":852})"));
    EXPECT_EQ(flat.refuse(MiniCatalogue::pane()), ResolverError("invalid_combination"));
    flat.posture = flat.posture.with("screen", parseJSON(R"({"w":"393","h":852})"));
    EXPECT_EQ(flat.refuse(MiniCatalogue::pane()), ResolverError("invalid_combination"));
}

// Desktop screens keep their size. On macOS the window starts under a 24-point menu bar, which
// also comes first in bars. On Windows the window starts at y 0 and the selection reports
// landscape, and a phone gets no desktopSystem member.
TEST(ResolverScreen, DesktopWindowBelowTheMenuBar)
{
    JSON laptop = resolveFixture(fixtureCatalogue().defaultPane("mb-air-13"));
    EXPECT_EQ(laptop["screen"]["w"].number(), 1440); // never turned
    EXPECT_EQ(laptop["desktopSystem"]["windowRect"], parseJSON(R"({"x":0,"y":24,"w":1440,"h":876})"));
    EXPECT_EQ(laptop["bars"][0]["kind"].string(), "menu-bar");
    EXPECT_EQ(laptop["bars"][1]["y"].number(), 24);
    JSON windows = resolveFixture(fixtureCatalogue().defaultPane("win-laptop"));
    EXPECT_EQ(windows["desktopSystem"]["windowRect"], parseJSON(R"({"x":0,"y":0,"w":1536,"h":816})"));
    EXPECT_EQ(windows["selection"]["orientation"].string(), "landscape");
    EXPECT_FALSE(resolveFixture(fixtureCatalogue().defaultPane("iphone-17"))["desktopSystem"].exists());
}

// The Android landscape screen is 915 wide. Without cover, the left safe area of 48 is taken off
// (867) and reported as insetX, while cover keeps all 915. A three-button bar on the right takes a
// further 48 in both cases: 867 with cover and 915 - 48 - 48 = 819 without. Portrait keeps the
// full 412 and has no insetX.
TEST(ResolverViewportWidth, LandscapeInsetsAndNavigationBars)
{
    struct Case {
        const char* what;
        Pane pane;
        std::optional<std::string> viewportFit;
        double width;
        std::optional<double> insetX;
    } cases[] = {
        { "android landscape: inset by the left safe area", pixel("landscape"), std::nullopt, 867, 48 },
        { "android with viewport-fit cover: no inset", pixel("landscape"), "cover", 915, std::nullopt },
        { "android three-button bar on the right, cover", pixel("landscape", "3-button"), "cover", 867, std::nullopt },
        { "android three-button bar on the right, inset", pixel("landscape", "3-button"), std::nullopt, 819, 48 },
        { "portrait: no inset", pixel("portrait"), std::nullopt, 412, std::nullopt },
    };
    for (auto& c : cases) {
        Pane pane = c.pane;
        pane.viewportFit = c.viewportFit;
        JSON document = resolveFixture(pane);
        EXPECT_EQ(document["viewport"]["small"]["w"].number(), c.width) << c.what;
        EXPECT_EQ(document["viewport"]["current"]["w"].number(), c.width) << c.what;
        const JSON& inset = document["viewport"]["insetX"];
        // Compares presence as well as value, so an insetX in the cover or portrait cases fails.
        EXPECT_EQ(inset.exists() ? std::optional(inset.number()) : std::nullopt, c.insetX) << c.what;
    }

    // iOS insets a landscape page only for an explicit viewport-fit=auto on a phone.
    MiniCatalogue mini;
    // With landscape insets of 59 on both sides, the default keeps the full 852. viewport-fit=auto
    // takes both off, 852 - 59 - 59 = 734, and leaves the page a zero safe area.
    mini.posture = mini.posture.merged(parseJSON(R"({"safeArea":{"landscape":{"top":0,"right":59,"bottom":21,"left":59}}})"));
    Pane pane = MiniCatalogue::pane("landscape");
    EXPECT_EQ(mini.resolve(pane)["viewport"]["small"]["w"].number(), 852);
    pane.viewportFit = "auto";
    JSON fitted = mini.resolve(pane);
    EXPECT_EQ(fitted["viewport"]["small"]["w"].number(), 734);
    EXPECT_EQ(fitted["viewport"]["insetX"].number(), 59);
    EXPECT_EQ(fitted["safeArea"], parseJSON(R"({"top":0,"right":0,"bottom":0,"left":0})")); // auto: no safe area

    // A profile viewportWidth must be positive and no wider than the 393 screen, so 400, 0 and -1
    // are all refused, while 380 is accepted as the large width.
    for (double width : { 400.0, 0.0, -1.0 }) {
        MiniCatalogue wide;
        wide.profiles.push_back(MiniCatalogue::profile(R"("viewportWidth":)" + JSON(width).encode()));
        EXPECT_EQ(wide.refuse(MiniCatalogue::pane()), ResolverError("invalid_combination")) << width;
    }
    MiniCatalogue narrower;
    narrower.profiles.push_back(MiniCatalogue::profile(R"("viewportWidth":380)"));
    EXPECT_EQ(narrower.resolve(MiniCatalogue::pane())["viewport"]["large"]["w"].number(), 380);
}

// With the default expanded toolbar, the small, current, layout and visual viewports share 393 x
// 743, and only large is taller at 793. Collapsing moves current to 793 and leaves one bar.
TEST(ResolverViewports, SmallLargeCurrentAndLayout)
{
    MiniCatalogue mini;
    JSON document = mini.resolve(MiniCatalogue::pane());
    EXPECT_EQ(document["viewport"], parseJSON(R"({"small":{"w":393,"h":743},"large":{"w":393,"h":793},
        "current":{"w":393,"h":743},"layout":{"w":393,"h":743},"visual":{"w":393,"h":743}})"));
    Pane collapsed = MiniCatalogue::pane();
    collapsed.setCollapsed(true);
    JSON folded = mini.resolve(collapsed);
    EXPECT_EQ(folded["viewport"]["current"]["h"].number(), 793);
    EXPECT_EQ(folded["selection"]["toolbar"].string(), "collapsed");
    EXPECT_EQ(folded["bars"].array().size(), 1u);

    // A layout viewport needs a measured profile and a positive size.
    MiniCatalogue seeded;
    // A layout viewport from a seed profile, or one missing h, refuses the combination. A measured
    // one with both sides replaces the layout size.
    seeded.profiles.push_back(MiniCatalogue::profile(R"("source":{"kind":"seed"},"layoutViewport":{"w":980,"h":743})"));
    EXPECT_EQ(seeded.refuse(MiniCatalogue::pane()), ResolverError("invalid_combination"));
    MiniCatalogue measured;
    measured.profiles.push_back(MiniCatalogue::profile(R"("source":{"kind":"measured"},"layoutViewport":{"w":980,"h":743})"));
    EXPECT_EQ(measured.resolve(MiniCatalogue::pane())["viewport"]["layout"]["w"].number(), 980);
    MiniCatalogue empty;
    empty.profiles.push_back(MiniCatalogue::profile(R"("source":{"kind":"measured"},"layoutViewport":{"w":980})"));
    EXPECT_EQ(empty.refuse(MiniCatalogue::pane()), ResolverError("invalid_combination"));
    MiniCatalogue tall;
    // A 900-point top bar on an 852-point screen leaves no small height, which is refused.
    tall.layout = tall.layout.with("portrait", parseJSON(R"({"expanded":{"top":[{"kind":"x","height":900}]},"collapsed":{}})"));
    EXPECT_EQ(tall.refuse(MiniCatalogue::pane()), ResolverError("invalid_combination")); // small height 0
}

// A measured profile certifies the viewport only when its state safe area exists and its observed
// inner width and expanded and collapsed inner heights equal the resolved 393, 743 and 793.
// certifiesFullViewport must also not be false. Then cssUnits and the per-state inner, layout and
// visual viewports are used, layout keeps the resolved height of 743 because its record has only
// w, and the viewport source reads measured.
TEST(ResolverViewports, CertifiedMeasuredStates)
{
    const char* certifying = R"("source":{"kind":"measured"},"safeArea":{"top":59,"right":0,"bottom":34,"left":0},
        "observed":{"innerWidth":393,"expandedInnerHeight":743,"collapsedInnerHeight":793},
        "cssUnitsByState":{"expanded":{"svh":743,"lvh":793,"dvh":743}},
        "innerViewportByState":{"expanded":{"h":741,"offsetTop":2}},
        "layoutViewportByState":{"expanded":{"w":980}},
        "visualViewportByState":{"expanded":{"w":393,"h":741,"scale":1}})";
    MiniCatalogue mini;
    mini.profiles.push_back(MiniCatalogue::profile(certifying));
    JSON certified = mini.resolve(MiniCatalogue::pane());
    EXPECT_EQ(certified["viewport"]["cssUnits"], parseJSON(R"({"svh":743,"lvh":793,"dvh":743})"));
    EXPECT_EQ(certified["viewport"]["current"], parseJSON(R"({"w":393,"h":741,"offsetTop":2})"));
    EXPECT_EQ(certified["viewport"]["layout"], parseJSON(R"({"w":980,"h":743})"));
    EXPECT_EQ(certified["viewport"]["visual"]["scale"].number(), 1);
    EXPECT_EQ(certified["source"]["viewport"], parseJSON(R"({"kind":"measured"})"));

    struct Case {
        const char* what;
        JSON profile;
    } uncertified[] = {
        { "inner width off by half a point",
            MiniCatalogue::profile(certifying).with("observed", parseJSON(R"({"innerWidth":393.5,"expandedInnerHeight":743,"collapsedInnerHeight":793})")) },
        { "certification withdrawn", MiniCatalogue::profile(certifying).with("certifiesFullViewport", false) },
        { "no state safe area", MiniCatalogue::profile(certifying).without("safeArea") },
        { "not measured", MiniCatalogue::profile(certifying).with("source", parseJSON(R"({"kind":"doc"})")) },
        { "collapsed height differs",
            MiniCatalogue::profile(certifying).with("observed", parseJSON(R"({"innerWidth":393,"expandedInnerHeight":743,"collapsedInnerHeight":792})")) },
    };
    // Each uncertified case falls back to the seeded 393 x 743 current viewport, with no cssUnits
    // and a seed viewport source.
    for (auto& c : uncertified) {
        MiniCatalogue other;
        other.profiles.push_back(c.profile);
        JSON document = other.resolve(MiniCatalogue::pane());
        EXPECT_FALSE(document["viewport"]["cssUnits"].exists()) << c.what;
        EXPECT_EQ(document["viewport"]["current"], parseJSON(R"({"w":393,"h":743})")) << c.what;
        EXPECT_EQ(document["source"]["viewport"]["kind"].string(), "seed") << c.what;
    }

    // Without per-state values the observed unit heights are compared instead.
    MiniCatalogue units;
    // Here certification rests on the observed svh of 743 and lvh of 793 matching the small and
    // large heights.
    units.profiles.push_back(MiniCatalogue::profile(R"("source":{"kind":"measured"},"safeArea":{"top":59},
        "observed":{"innerWidth":393,"svh":743,"lvh":793})"));
    EXPECT_EQ(units.resolve(MiniCatalogue::pane())["source"]["viewport"]["kind"].string(), "measured");

    // An override of the pane withdraws certification.
    Pane overridden = MiniCatalogue::pane();
    // An interactive-widget override on the pane drops cssUnits even with the certifying profile.
    overridden.interactiveWidget = "overlays-content";
    EXPECT_FALSE(mini.resolve(overridden)["viewport"]["cssUnits"].exists());
}

// For this iPhone Safari pane the bottom inset of 34 holds only at scroll 0 in the expanded
// toolbar. Scrolling by 10 gives a measured 0, and the collapsed toolbar gives 0 at any scroll.
TEST(ResolverSafeArea, StateRecordsAndScrollPosition)
{
    Pane pane("iphone-17", "default", "27", "safari-ios", "27", "bottom");
    EXPECT_EQ(resolveFixture(pane, 0)["safeArea"]["bottom"].number(), 34);
    EXPECT_EQ(resolveFixture(pane, 10)["safeArea"]["bottom"].number(), 0);
    EXPECT_EQ(resolveFixture(pane, 10)["source"]["safeArea"]["kind"].string(), "measured");
    pane.setCollapsed(true);
    EXPECT_EQ(resolveFixture(pane, 0)["safeArea"]["bottom"].number(), 0);
    EXPECT_EQ(resolveFixture(pane, 0)["safeArea"], resolveFixture(pane, 10)["safeArea"]);

    // Without a state record the posture's safe area holds, with per-side overrides of the
    // chrome geometry; bars still use the posture's.
    MiniCatalogue mini;
    // The state safeArea sets bottom to 0 and nulls left, so left reads 0 in the result. The home
    // bar's height of "safeArea.bottom" still resolves to the posture's 34.
    mini.layout = mini.layout.with("portrait", mini.layout["portrait"].merged(parseJSON(R"({"expanded":{"safeArea":{"bottom":0,"left":null},
        "bottom":[{"kind":"home","height":"safeArea.bottom"}]}})")));
    JSON document = mini.resolve(MiniCatalogue::pane());
    EXPECT_EQ(document["safeArea"], parseJSON(R"({"top":59,"right":0,"bottom":0,"left":0})"));
    EXPECT_EQ(document["bars"][1]["height"].number(), 34);
}

// A profile geometry with only an expanded state is not used, so the layout's two portrait bars
// appear. The fallback warning is given only in landscape, and it stops once the layout has a
// landscape entry.
TEST(ResolverChrome, PortraitFallbackWarnsOnlyInLandscape)
{
    // A profile geometry without both states falls back to the layout's portrait geometry.
    MiniCatalogue mini;
    mini.profiles.push_back(MiniCatalogue::profile(R"("geometry":{"expanded":{"top":[],"bottom":[]}},"warning":"")"));
    JSON portrait = mini.resolve(MiniCatalogue::pane());
    EXPECT_EQ(portrait["bars"].array().size(), 2u); // the layout's portrait bars
    for (auto& warning : warningsOf(portrait))
        EXPECT_NE(warning, "Landscape chrome falls back to portrait; not measured.");

    MiniCatalogue landscape;
    EXPECT_TRUE(contains(warningsOf(landscape.resolve(MiniCatalogue::pane("landscape"))),
        "Landscape chrome falls back to portrait; not measured."));
    landscape.layout = landscape.layout.with("landscape", landscape.layout["portrait"]);
    EXPECT_FALSE(contains(warningsOf(landscape.resolve(MiniCatalogue::pane("landscape"))),
        "Landscape chrome falls back to portrait; not measured."));
}
