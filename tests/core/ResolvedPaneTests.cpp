/*
 * Checks how ResolvedPane reads a resolved pane record: screen and body geometry, bars, viewport
 * rectangles, keyboard heights, engine labels and CSS viewport units. The records come from JSON
 * fixtures under resolved/ or from small inline records. Every pane is built by paneOf with the
 * same device name and an empty trailing JSON, so each case varies only the record and, where
 * needed, the browser name. adaptingViewportFit is tested as a pure transform: it returns a new
 * pane, leaves the receiver unchanged, and applying it to its own result changes nothing.
 */
#include "core/resolver/ResolvedPane.h"

#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::fixtureJSON;
using lumora::test::parseJSON;

namespace {

// Wraps a raw record in a pane. The browser name defaults to Safari, and the engine tests pass
// Chrome so that the name shows up in engineDetail.
ResolvedPane paneOf(const JSON& raw, std::string browserName = "Safari")
{
    return ResolvedPane(raw, "Device", std::move(browserName), JSON());
}

// Loads the named fixture from the resolved/ folder and wraps it with paneOf, so fixture panes
// always use the Safari default.
ResolvedPane fixturePane(const char* name)
{
    return paneOf(fixtureJSON(std::string("resolved/") + name));
}

}

TEST(ResolvedPaneAccessors, ScreenCornersAndBody)
{
    // Each case pairs a screen record with the expected single radius, per-corner radii (topLeft,
    // topRight, bottomRight, bottomLeft) and hinge edge. The hinge radius goes on the two corners
    // of the hinge edge: left in portrait, bottom in landscape, or whatever body.hingeEdge names.
    // An empty hingeEdge keeps the left corners but reports no edge. Without a hinge value those
    // corners read 0. In the fifth case the explicit topLeft of 20 wins, and bottomLeft still
    // takes cornerRadius 40.
    struct Case {
        const char* raw;
        double cornerRadius;
        CornerRadii corners;
        std::optional<std::string> hingeEdge;
    } cases[] = {
        { R"({"screen":{"cornerRadius":55}})", 55, CornerRadii::uniform(55), std::nullopt },
        { R"({"screen":{"cornerRadii":{"outer":30,"hinge":6}},"selection":{"orientation":"portrait"}})", 30, { 6, 30, 30, 6 }, "left" },
        { R"({"screen":{"cornerRadii":{"outer":30,"hinge":6}},"selection":{"orientation":"landscape"}})", 30, { 30, 30, 6, 6 }, "bottom" },
        { R"({"screen":{"cornerRadii":{"outer":30}}})", 30, { 0, 30, 30, 0 }, std::nullopt },
        { R"({"screen":{"cornerRadius":40,"cornerRadii":{"topLeft":20,"hinge":1}}})", 40, { 20, 40, 40, 40 }, "left" },
        { R"({"screen":{"cornerRadii":{"outer":30,"hinge":6}},"body":{"hingeEdge":"right"}})", 30, { 30, 6, 6, 30 }, "right" },
        { R"({"screen":{"cornerRadii":{"outer":30,"hinge":6}},"body":{"hingeEdge":""}})", 30, { 6, 30, 30, 6 }, std::nullopt },
        { R"({"screen":{"cornerRadii":{"outer":30,"hinge":6}},"body":{"hingeEdge":"top"}})", 30, { 6, 6, 30, 30 }, "top" },
        { R"({"screen":{"cornerRadius":"x","cornerRadii":{}}})", 0, CornerRadii::uniform(0), std::nullopt },
    };
    // Each expectation streams the raw record, so a failure names its case.
    for (auto& c : cases) {
        auto pane = paneOf(parseJSON(c.raw));
        EXPECT_EQ(pane.cornerRadius(), c.cornerRadius) << c.raw;
        EXPECT_EQ(pane.screenCorners(), c.corners) << c.raw;
        EXPECT_EQ(pane.body().hingeEdge, c.hingeEdge) << c.raw;
    }

    // An empty record gives the default body: style modern, a bezel of 10 on every side, and none
    // of the optional parts.
    BodyGeometry none = paneOf(parseJSON("{}")).body();
    EXPECT_EQ(none.style, "modern");
    EXPECT_EQ(none.bezel, Insets(10, 10, 10, 10));
    EXPECT_FALSE(none.cornerRadii || none.homeButton || none.camera || none.hingeEdge);
    // An unknown style still gets the default bezel. A non-string style reads as empty, and a
    // non-object cornerRadii reads as all zeros.
    EXPECT_EQ(paneOf(parseJSON(R"({"body":{"style":"x"}})")).body().bezel, Insets(10, 10, 10, 10));
    EXPECT_EQ(paneOf(parseJSON(R"({"body":{"style":3}})")).body().style, "");
    EXPECT_EQ(paneOf(parseJSON(R"({"body":{"cornerRadii":5}})")).body().cornerRadii, (CornerRadii { 0, 0, 0, 0 }));

    BodyGeometry body = fixturePane("phone-landscape.json").body();
    EXPECT_EQ(body.bezel, Insets(12, 14, 12, 14));
    EXPECT_EQ(body.camera, (BodyGeometry::Circle { 20, 0, 0 }));
    EXPECT_FALSE(body.homeButton); // null reads as missing

    // bezelCorners adds the bezel to each screen corner, so 40 + 12 = 52 on all four. In the
    // foldable fixture the two left corners stay at 6 while the others come out at 42.
    EXPECT_EQ(paneOf(parseJSON(R"({"screen":{"cornerRadius":40}})")).bezelCorners(12), CornerRadii::uniform(52));
    EXPECT_EQ(fixturePane("foldable-portrait.json").bezelCorners(12), (CornerRadii { 6, 42, 42, 6 }));
}

TEST(ResolvedPaneAccessors, BarsAndViewportRectangles)
{
    auto phone = fixturePane("phone-landscape.json");
    auto bars = phone.bars();
    ASSERT_EQ(bars.size(), 3u); // the "left" bar is dropped
    EXPECT_EQ(bars[0].id, "top-0");
    EXPECT_EQ(bars[0].kind, "status");
    EXPECT_EQ(bars[1].id, "bottom-0");
    EXPECT_EQ(bars[1].kind, "home-indicator");
    EXPECT_TRUE(bars[1].overlay);
    EXPECT_EQ(bars[2].id, "bottom-1");
    // The visual y of the second bottom bar is checked against a sum of fixture values rather than
    // a single literal.
    EXPECT_EQ(bars[2].visualY(), 303 + 66 - 8 - 44);

    // Only the first letterbox shape counts: x 0.5 is not at the edge, 430 is not narrow.
    EXPECT_EQ(phone.small(), (Viewport { 59, 0, 844, 324 }));
    // The layout rectangle keeps the small viewport's x and height but takes the layout width of
    // 980. The visual rectangle matches small here.
    EXPECT_EQ(phone.layout(), (Viewport { 59, 0, 980, 324 }));
    EXPECT_EQ(phone.visual(), (Viewport { 59, 0, 844, 324 }));

    auto fold = fixturePane("foldable-portrait.json");
    // Overlay top bars take no room: y is 40 + 56.
    EXPECT_EQ(fold.current(), (Viewport { 0, 96, 700, 744 }));
    EXPECT_EQ(fold.layout(), fold.small()); // no layout record
    EXPECT_EQ(fold.visual().h, 444);
    // A record with a current size but no visual entry gives a visual height of 0, not the current
    // height of 6.
    EXPECT_EQ(paneOf(parseJSON(R"({"viewport":{"current":{"w":5,"h":6}}})")).visual().h, 0);

    auto inset = fixturePane("android-inset.json");
    EXPECT_EQ(inset.current().x, 44);
    // An explicit viewport x of 3 takes precedence over insetX 44 for the small rectangle.
    EXPECT_EQ(paneOf(parseJSON(R"({"viewport":{"x":3,"insetX":44}})")).small().x, 3);
}

TEST(ResolvedPaneAccessors, KeyboardSourcesAndEngine)
{
    auto phone = fixturePane("phone-landscape.json");
    // The landscape phone reports no keyboard height but an accessory height of 45, so the two
    // values are read separately.
    EXPECT_EQ(phone.keyboardHeight(), 0);
    EXPECT_EQ(phone.accessoryHeight(), 45);
    EXPECT_EQ(fixturePane("foldable-portrait.json").keyboardHeight(), 291);
    EXPECT_EQ(fixturePane("android-inset.json").keyboardHeight(), 0);
    // A negative height reads as 0, and a non-object accessoryBar does not stop the height from
    // being read.
    EXPECT_EQ(paneOf(parseJSON(R"({"keyboard":{"height":-4}})")).keyboardHeight(), 0);
    EXPECT_EQ(paneOf(parseJSON(R"({"keyboard":{"height":300,"accessoryBar":"x"}})")).keyboardHeight(), 300);

    // The warnings list keeps its empty string entry instead of dropping it.
    EXPECT_EQ(phone.warnings(), (std::vector<std::string> { "Exact user agent not verified.", "" }));
    EXPECT_EQ(phone.sources().size(), 2u);
    EXPECT_EQ(phone.ua(), "Mozilla/5.0 (iPhone; CPU iPhone OS 18_2 like Mac OS X)");

    // Each case gives a fixture, whether it counts as a real engine, the expected browser version
    // label, and whether engineDetail claims a full match for Chrome.
    struct Case {
        const char* name;
        bool real;
        const char* label;
        bool matches;
    } cases[] = {
        { "phone-landscape.json", true, "18.2", false },      // viewport measured, chrome seed
        { "foldable-portrait.json", false, "140.0.7339", false }, // the chrome section is measured
        { "android-inset.json", false, "141", false },         // nothing measured: the selection
        { "desktop.json", false, "140", true },                 // measured, but no version recorded
    };
    for (auto& c : cases) {
        auto pane = paneOf(fixtureJSON(std::string("resolved/") + c.name), "Chrome");
        EXPECT_EQ(pane.realEngine(), c.real) << c.name;
        // The badge always names WebKit; only the choice between real engine and layout match
        // changes.
        EXPECT_EQ(pane.engineBadge(), c.real ? "Real engine · WebKit" : "Layout match · drawn by WebKit") << c.name;
        EXPECT_EQ(pane.browserVersionLabel(), c.label) << c.name;
        EXPECT_EQ(pane.engineDetail(),
            std::string(c.matches ? "Bars, viewport, safe areas and user agent match Chrome."
                                  : "Browser bars and device layout are not yet verified for this selection.")
                + " The page is rendered by WebKit.")
            << c.name;
    }
    // An inline record with the chromium engine on ios counts as a real engine.
    EXPECT_TRUE(paneOf(parseJSON(R"({"engine":"chromium","platform":"ios"})")).realEngine());

    auto desktop = fixturePane("desktop.json");
    // Setting artworkChromeSource replaces only the chrome entry of source(). The viewport entry
    // keeps its measured kind, and this alone stops engineDetail from claiming a match.
    desktop.artworkChromeSource = JSON { { "kind", "seed" } };
    EXPECT_EQ(desktop.source()["chrome"]["kind"].string(), "seed");
    EXPECT_EQ(desktop.source()["viewport"]["kind"].string(), "measured");
    EXPECT_FALSE(desktop.engineDetail().starts_with("Bars"));
    // The fifth constructor argument supplies the chrome source when the record has none, and
    // source() then holds only that chrome entry.
    ResolvedPane bare(parseJSON("{}"), "", "", JSON(), JSON { { "kind", "doc" } });
    EXPECT_EQ(bare.source(), parseJSON(R"({"chrome":{"kind":"doc"}})"));
}

TEST(ViewportFitAdaptation, AutomaticContentInsets)
{
    // The phone fixture gets a viewport with no x, a null visual and a cssUnits block, so the test
    // can show which fields the adaptation rewrites.
    JSON raw = fixtureJSON("resolved/phone-landscape.json").without("viewport").with("viewport", parseJSON(R"({
        "small": {"w": 844, "h": 324}, "large": {"w": 844, "h": 390}, "current": {"w": 844, "h": 324},
        "layout": {"w": 980, "h": 324}, "visual": null, "cssUnits": {"svh": 3}})"));
    // A letterbox shape would move x; keep the bars simple so x starts at 0.
    raw = raw.with("bars", JSON::array({}));
    auto pane = paneOf(raw);
    // With viewport-fit auto in landscape, the left and right safe-area insets of 59 are taken off
    // every width. Current, small and large become 844 - 118 = 726, layout becomes 980 - 118 =
    // 862, and x moves to 59.
    auto adapted = pane.adaptingViewportFit(false);
    const JSON& viewport = adapted.raw["viewport"];
    EXPECT_EQ(viewport["x"].number(), 59);
    EXPECT_EQ(viewport["current"]["w"].number(), 726);
    EXPECT_EQ(viewport["small"]["w"].number(), 726);
    EXPECT_EQ(viewport["large"]["w"].number(), 726);
    EXPECT_EQ(viewport["layout"]["w"].number(), 862);
    // The null visual entry is dropped rather than adapted, and cssUnits is carried over
    // unchanged.
    EXPECT_FALSE(viewport["visual"].exists());
    EXPECT_EQ(viewport["cssUnits"], raw["viewport"]["cssUnits"]);
    // The applied insets are recorded in autoContentInsets and removed from the safe area, which
    // leaves only the bottom 21.
    EXPECT_EQ(adapted.raw["autoContentInsets"], parseJSON(R"({"left":59,"right":59})"));
    EXPECT_EQ(adapted.safeArea(), Insets(0, 0, 21, 0));
    // The viewport source becomes a seed measured on browser version 18.2, with a note describing
    // the adaptation.
    EXPECT_EQ(adapted.raw["source"]["viewport"]["kind"].string(), "seed");
    EXPECT_EQ(adapted.raw["source"]["viewport"]["measuredOn"]["browserVersion"].string(), "18.2");
    EXPECT_TRUE(adapted.raw["source"]["viewport"]["note"].string().starts_with("Landscape viewport-fit=auto"));
    EXPECT_EQ(adapted.current(), (Viewport { 59, 0, 726, 324 }));
    EXPECT_EQ(adapted.adaptingViewportFit(false), adapted);
    EXPECT_EQ(pane.raw, raw); // the receiver is untouched

    // Each record differs from the adaptable one in a single way that blocks the adaptation, so
    // each must come back unchanged. In the narrow case, a width of 100 cannot lose 118 of insets.
    struct Unchanged {
        const char* why;
        JSON raw;
        bool cover;
    } unchanged[] = {
        { "cover", raw, true },
        { "portrait", raw.with("selection", raw["selection"].with("orientation", "portrait")), false },
        { "android browser", raw.with("selection", raw["selection"].with("browser", "chrome-android")), false },
        { "no side insets", raw.with("safeArea", parseJSON(R"({"top":0,"right":0,"bottom":21,"left":0})")), false },
        { "too narrow", raw.with("viewport", raw["viewport"].with("current", parseJSON(R"({"w":100,"h":1})"))), false },
        { "already adapted", raw.with("autoContentInsets", JSON::emptyObject()), false },
    };
    for (auto& c : unchanged)
        EXPECT_EQ(paneOf(c.raw).adaptingViewportFit(c.cover).raw, c.raw) << c.why;
}

TEST(ViewportFitAdaptation, AppliedInsetIsSubtractedOnce)
{
    JSON raw = fixtureJSON("resolved/android-inset.json");
    // Under both fit modes, one adaptation of the inset fixture leaves a left safe area of 15. A
    // second adaptation keeps 15 and equals the first.
    for (bool cover : { false, true }) {
        auto once = paneOf(raw).adaptingViewportFit(cover);
        EXPECT_EQ(once.safeArea().left, 15) << cover;
        // Adapting the adapted pane again must not subtract the inset a second time.
        auto twice = once.adaptingViewportFit(cover);
        EXPECT_EQ(twice.safeArea().left, 15) << cover;
        EXPECT_EQ(twice, once);
    }
    // With insetX raised to 80, the adapted left safe area reads 0.
    JSON wide = raw.with("viewport", raw["viewport"].with("insetX", 80));
    EXPECT_EQ(paneOf(wide).adaptingViewportFit(false).safeArea().left, 0);
    // With insetX 0 and a left safe area already at 15 there is nothing to subtract, so the record
    // comes back as given.
    JSON already = raw.with("viewport", raw["viewport"].with("insetX", 0)).with("safeArea", parseJSON(R"({"left":15})"));
    EXPECT_EQ(paneOf(already).adaptingViewportFit(false).raw, already);
}

TEST(CSSViewportUnits, FromUnitsOrViewportHeights)
{
    // cssUnit reads the named unit. In the landscape phone svh and dvh give 324, while lvh, vh and
    // vmax give 390.
    auto phone = fixturePane("phone-landscape.json");
    EXPECT_EQ(phone.cssUnit("svh"), 324);
    EXPECT_EQ(phone.cssUnit("dvh"), 324);
    EXPECT_EQ(phone.cssUnit("lvh"), 390);
    EXPECT_EQ(phone.cssUnit("vh"), 390);
    EXPECT_EQ(phone.cssUnit("vmax"), 390);
    auto fold = fixturePane("foldable-portrait.json");
    EXPECT_EQ(fold.cssUnit("svh"), 700);
    EXPECT_EQ(fold.cssUnit("lvh"), 800); // null falls back to the large viewport
    EXPECT_EQ(fold.cssUnit("dvh"), 0);   // present but not a number
}
