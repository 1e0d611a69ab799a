// One measured shape: its fill and ink by browser, role and id, the layout of its glyph row or
// column, glyph sizes and names, tab counters, and what its drawing records; and the measured
// navigation glyph's colour and paint.

#include "chrome/kit/ItemRecorder.h"
#include "chrome/measured/ControlAnchors.h"
#include "chrome/measured/MeasuredShape.h"
#include "chrome/measured/NativeNavigationInk.h"
#include "chrome/mobile/AndroidBars.h"
#include "tests/chrome/ChromeFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace lumora;
using test::parse;

namespace {

struct PaneSetup {
    std::string browser = "safari-ios";
    std::string device = "iphone-17";
    std::string version = "26";
    std::string theme = "light";
};

// Builds a shape from JSON text for the given pane. The pane's third argument is always "26",
// whatever the setup says; setup.version goes in separately as the browser version. The tint
// 336699 is the value that several expected fills and inks below fall back to, and "Title" is the
// text that tab-title glyphs draw.
MeasuredShape shapeOf(const std::string& shape, const PaneSetup& setup = {}, ColorScheme scheme = ColorScheme::Light)
{
    Pane pane(setup.device, "default", "26", setup.browser, setup.version, "compact");
    pane.theme = setup.theme;
    pane.url = "https://www.example.com/path";
    return MeasuredShape {
        .scheme = scheme,
        .pane = pane,
        .shape = parse(shape),
        .tint = Color::hex("336699"),
        .pageTitle = "Title",
    };
}

// What the shape drew, drawn at the origin of a fresh surface.
std::vector<DrawnItem> drawnItems(const MeasuredShape& shape, ControlAnchors* anchors = nullptr)
{
    // The items are copied out inside the paint callback because the recorder exists only there.
    // If painting fails, the EXPECT flags it and the caller gets an empty list.
    std::vector<DrawnItem> items;
    // A 400 × 100 surface is wide enough for every shape rect used in these tests, up to the
    // 360-wide tab strip.
    auto surface = test::makeSurface(400, 100, CAIRO_FORMAT_ARGB32);
    EXPECT_TRUE(test::paint(surface.get(), [&](cairo_t* cr) {
        ItemRecorder recorder(cr);
        shape.draw({ .cr = cr, .recorder = &recorder, .anchors = anchors });
        items = recorder.items();
    }));
    return items;
}

// Returns the first item with that exact name, or nullptr. The pointer is into the caller's vector
// and is valid only while that vector lives.
const DrawnItem* named(const std::vector<DrawnItem>& items, const std::string& name)
{
    for (const DrawnItem& item : items) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

}

// Each case fixes browser, scheme, replay and theme tint, and the expected hex is the first rule
// that matches. Safari's opaque address ignores fillRGB (F0F0F0 light, 2C2C2E dark) unless
// replaying. A replay whose fill has two channels falls back to the tint. A black theme tint gives
// a lightened 333333 for the address, the toolbar takes the tint itself, and other ids fall
// through to the next rule. A non-number channel reads as 0, so [9,"a",9] gives 090009.
TEST(MeasuredShape, FillByTheFirstRuleThatApplies)
{
    PaneSetup safari;
    PaneSetup chrome { .browser = "chrome-android", .device = "pixel-9", .version = "160" };
    PaneSetup firefox { .browser = "firefox-android", .device = "pixel-9", .version = "150" };
    PaneSetup tablet { .browser = "chrome-android", .device = "pixel-tablet", .version = "160" };
    const Color black = Color::hex("000000");
    struct Case {
        const char* name;
        std::string shape;
        PaneSetup setup;
        ColorScheme scheme = ColorScheme::Light;
        bool replay = false;
        std::optional<Color> themeTint {};
        std::string fill;
    } cases[] = {
        { "safari address, light", R"({"id":"address","role":"opaque","fillRGB":[1,2,3]})", safari, ColorScheme::Light, false, {}, "F0F0F0" },
        { "safari address, dark", R"({"id":"address","role":"opaque","fillRGB":[1,2,3]})", safari, ColorScheme::Dark, false, {}, "2C2C2E" },
        { "safari address, replay", R"({"id":"address","role":"opaque","fillRGB":[1,2,3]})", safari, ColorScheme::Dark, true, {}, "010203" },
        { "replay without a fill", R"({"id":"address","role":"opaque","fillRGB":[1,2]})", safari, ColorScheme::Light, true, {}, "336699" },
        { "safari toolbar, light", R"({"id":"toolbar","role":"opaque"})", safari, ColorScheme::Light, false, {}, "F7F7F7" },
        { "safari toolbar, dark", R"({"id":"toolbar","role":"opaque"})", safari, ColorScheme::Dark, false, {}, "1C1C1E" },
        { "safari glass", R"({"id":"x","fillRGB":[9,9,9]})", safari, ColorScheme::Light, false, {}, "090909" },
        { "theme: address lightened", R"({"id":"address","role":"opaque"})", chrome, ColorScheme::Light, false, black, "333333" },
        { "theme: toolbar itself", R"({"id":"browser-toolbar","role":"opaque"})", chrome, ColorScheme::Light, false, Color::hex("123456"), "123456" },
        { "theme: other ids go on", R"({"id":"strip","role":"opaque"})", chrome, ColorScheme::Light, false, black, "FFFFFF" },
        { "letterbox", R"({"id":"cutout-letterbox","fillRGB":[9,9,9]})", safari, ColorScheme::Light, false, {}, "000000" },
        { "navigation paint, chrome", R"({"id":"system-navigation-paint","role":"opaque"})", chrome, ColorScheme::Light, false, {}, "336699" },
        { "navigation paint, firefox", R"({"id":"system-navigation-paint","role":"opaque"})", firefox, ColorScheme::Light, false, {},
            hexDigits(androidToolbarColor(shapeOf("{}", firefox).pane, false)) },
        { "tab strip", R"({"id":"browser-tabstrip","role":"opaque","fillRGB":[9,9,9]})", chrome, ColorScheme::Dark, false, {}, "E7E7F3" },
        { "tab strip, dark theme", R"({"id":"browser-tabstrip"})", { .browser = "chrome-android", .device = "pixel-9", .theme = "dark" },
            ColorScheme::Light, false, {}, "1E1E24" },
        { "firefox toolbar", R"({"id":"toolbar","role":"opaque","fillRGB":[9,9,9]})", firefox, ColorScheme::Light, false, {},
            hexDigits(androidToolbarColor(shapeOf("{}", firefox).pane, false)) },
        { "android address", R"({"id":"address","fillRGB":[9,9,9]})", chrome, ColorScheme::Light, false, {},
            hexDigits(androidAddressFieldColor(shapeOf("{}", chrome).pane, false)) },
        { "tablet address", R"({"id":"address"})", tablet, ColorScheme::Light, false, {},
            hexDigits(androidAddressFieldColor(shapeOf("{}", tablet).pane, true)) },
        { "glass with two channels", R"({"id":"x","fillRGB":[9,9]})", chrome, ColorScheme::Light, false, {}, "336699" },
        { "glass, a non-number channel", R"({"id":"x","fillRGB":[9,"a",9]})", chrome, ColorScheme::Light, false, {}, "090009" },
    };
    // Replay and theme tint are set after construction because shapeOf takes neither.
    for (const auto& c : cases) {
        MeasuredShape shape = shapeOf(c.shape, c.setup, c.scheme);
        shape.nativePaintReplay = c.replay;
        shape.themeTint = c.themeTint;
        // The case name is streamed with a failure so the failing row is identifiable.
        EXPECT_EQ(hexDigits(shape.fill()), c.fill) << c.name;
    }
    // The Android tablet's alternate colours differ from the phone's, or the case above shows nothing.
    EXPECT_NE(androidAddressFieldColor(shapeOf("{}", tablet).pane, true), androidAddressFieldColor(shapeOf("{}", tablet).pane, false));
}

// In Safari a glyph region's ink follows the scheme alone: white in dark, black in light. An
// opaque address contrasts with its own fill, 2C2C2E being Safari's dark address fill. In Chrome a
// glyph region contrasts with the tint instead.
TEST(MeasuredShape, InkAndRole)
{
    EXPECT_EQ(shapeOf(R"({"role":"glyph-region"})", {}, ColorScheme::Dark).ink(), Color::white());
    EXPECT_EQ(shapeOf(R"({"role":"glyph-region"})", {}, ColorScheme::Light).ink(), Color::black());
    EXPECT_EQ(shapeOf(R"({"role":"opaque","id":"address"})", {}, ColorScheme::Dark).ink(), contrastingInk(Color::hex("2C2C2E")));
    EXPECT_EQ(shapeOf(R"({"role":"glyph-region"})", { .browser = "chrome-android" }).ink(), contrastingInk(Color::hex("336699")));
    // An absent role reads as "glass", while a role that is not a string reads as empty.
    EXPECT_EQ(shapeOf("{}").role(), "glass");
    EXPECT_EQ(shapeOf(R"({"role":3})").role(), "");

    // No role: glass behind the content; a glyph region: no background at all.
    const std::string rect = R"("rect":[0,0,100,40],"glyphs":["back"])";
    auto glass = drawnItems(shapeOf("{" + rect + "}"));
    auto region = drawnItems(shapeOf(R"({"role":"glyph-region",)" + rect + "}"));
    // Glass draws its background in addition to the back glyph, so it records more items than the
    // region, which records exactly one glyph.
    EXPECT_GT(glass.size(), region.size());
    ASSERT_EQ(region.size(), 1u);
    EXPECT_EQ(region[0].kind, ItemKind::Glyph);
}

TEST(MeasuredShape, RowAndColumnLayout)
{
    using Items = std::vector<MeasuredShape::Item>;
    // Only x and width are kept, with y and height zeroed, so the row cases compare horizontal
    // layout alone.
    auto frames = [](const std::string& shape) {
        std::vector<Rect> out;
        for (const auto& item : shapeOf(shape).items())
            out.push_back(Rect { item.frame.x, 0, item.frame.width, 0 });
        return out;
    };
    // The host row: padding 8 and 18-wide glyphs below 180, 4 and 16 below 100, 14 and 24 above.
    auto row150 = frames(R"({"rect":[0,0,150,36],"glyphs":["lock","host","reload"]})");
    // Worked at width 150: padding 8 puts lock at 8..26, host starts after an 8 gap at 34, reload
    // sits at 150 − 8 − 18 = 124, and host spans 34 to 124 − 8, a width of 82.
    EXPECT_EQ(row150, (std::vector<Rect> { { 8, 0, 18, 0 }, { 34, 0, 82, 0 }, { 124, 0, 18, 0 } }));
    auto row90 = frames(R"({"rect":[0,0,90,36],"glyphs":["lock","host","reload"]})");
    // At width 90 the padding is 4 and the glyphs are 16, with the gap still 8: reload at 90 − 4 −
    // 16 = 70, and host from 28 with width 70 − 8 − 28 = 34.
    EXPECT_EQ(row90, (std::vector<Rect> { { 4, 0, 16, 0 }, { 28, 0, 34, 0 }, { 70, 0, 16, 0 } }));
    auto row200 = frames(R"({"rect":[0,0,200,36],"glyphs":["url","reload"]})");
    // Above 180 the padding is 14 and the glyphs are 24: url spans 14..154 and reload starts at
    // 162, ending at 186 = 200 − 14.
    EXPECT_EQ(row200, (std::vector<Rect> { { 14, 0, 140, 0 }, { 162, 0, 24, 0 } }));
    // A lone host glyph gets no padding and fills the whole width.
    EXPECT_EQ(shapeOf(R"({"rect":[0,0,150,36],"glyphs":["host"]})").rowPadding(), 0);
    EXPECT_EQ(frames(R"({"rect":[0,0,150,36],"glyphs":["host"]})"), (std::vector<Rect> { { 0, 0, 150, 0 } }));

    // Without host text: a column when taller than wide, else a row of equal cells, no spacing.
    MeasuredShape tall = shapeOf(R"({"rect":[0,0,30,80],"glyphs":["a","b","c"]})");
    EXPECT_EQ(tall.content(), MeasuredShape::Content::Column);
    Items column = tall.items();
    ASSERT_EQ(column.size(), 3u);
    // Three cells share the height 80, so each is 80/3 tall and the third starts at 160/3.
    EXPECT_EQ(column[2].frame, (Rect { 0, 160.0 / 3, 30, 80.0 / 3 }));
    MeasuredShape wide = shapeOf(R"({"rect":[0,0,80,30],"glyphs":["a","b","c"]})");
    EXPECT_EQ(wide.content(), MeasuredShape::Content::Row);
    EXPECT_EQ(frames(R"({"rect":[0,0,80,30],"glyphs":["a","b","c"]})"),
        (std::vector<Rect> { { 0, 0, 80.0 / 3, 0 }, { 80.0 / 3, 0, 80.0 / 3, 0 }, { 160.0 / 3, 0, 80.0 / 3, 0 } }));

    // The tab-strip id gives TabStrip content only for safari-ipados; under the default Safari on
    // iOS the same shape is a plain Row.
    EXPECT_EQ(shapeOf(R"({"id":"tab-strip","glyphs":["host"]})", { .browser = "safari-ipados" }).content(), MeasuredShape::Content::TabStrip);
    EXPECT_EQ(shapeOf(R"({"id":"tab-strip","glyphs":["host"]})").content(), MeasuredShape::Content::Row);
    // A url glyph with a securityIcon is a secured address. A lock glyph is not host text, so a
    // taller-than-wide rect makes it a Column.
    EXPECT_EQ(shapeOf(R"({"glyphs":["url"],"securityIcon":{}})").content(), MeasuredShape::Content::SecuredAddress);
    EXPECT_EQ(shapeOf(R"({"glyphs":["lock"],"securityIcon":{},"rect":[0,0,10,20]})").content(), MeasuredShape::Content::Column);
}

TEST(MeasuredShape, GlyphLimitsNamesAndCounters)
{
    struct Limit {
        PaneSetup setup;
        std::string name;
        double limit;
    } limits[] = {
        { {}, "share", 30 },
        { {}, "reload", 18 },
        { {}, "unlisted", 24 },
        { { .browser = "chrome-android" }, "share", 20 },
        { { .browser = "firefox-android" }, "tracking-shield-off", 22 },
        { { .browser = "firefox-ios", .device = "iphone-duo" }, "share", 24 },
        { { .browser = "firefox-ios", .device = "iphone-duo" }, "tabs", 22 },
    };
    // All limits here use one 40 × 30 rect. The browser and device are streamed so a failure shows
    // which limit broke.
    for (const auto& c : limits)
        EXPECT_EQ(shapeOf(R"({"rect":[0,0,40,30]})", c.setup).glyphLimit(c.name), c.limit) << c.setup.browser << " " << c.name;
    // The same Firefox iOS setup yields 32 for bookmarks when the rect is 60 × 60.
    EXPECT_EQ(shapeOf(R"({"rect":[0,0,60,60]})", { .browser = "firefox-ios", .device = "iphone-duo" }).glyphLimit("bookmarks"), 32);

    // Outside a replay, Chrome on Android maps home to its outline form and Edge on iOS maps
    // update-menu to menu; a replay keeps both names. Firefox and Samsung on Android rename back
    // and forward to arrow forms, and the Firefox case shows this even in a replay.
    struct Name {
        std::string browser;
        bool replay;
        std::string in, out;
    } names[] = {
        { "chrome-android", false, "home", "home-outline" },
        { "chrome-android", true, "home", "home" },
        { "firefox-android", false, "home", "home" },
        { "edge-ios", false, "update-menu", "menu" },
        { "edge-ios", true, "update-menu", "update-menu" },
        { "firefox-android", true, "back", "arrow-back" },
        { "samsung-android", false, "forward", "arrow-forward" },
        { "edge-ios", false, "back", "back" },
    };
    for (const auto& c : names) {
        MeasuredShape shape = shapeOf("{}", { .browser = c.browser });
        shape.nativePaintReplay = c.replay;
        EXPECT_EQ(shape.chromeGlyphName(c.in), c.out) << c.browser << " " << c.in;
    }

    // Counters: "1" when unset outside a replay; in a replay the measured count, truncated, and
    // "0" for anything that is no count.
    const double inf = std::numeric_limits<double>::infinity();
    // tabCount wins outside a replay, while nativeTabCount wins inside one. A replay with neither
    // gives "". Fractions truncate toward zero (3.9 → "3", −2.5 → "−2"). Strings, infinities, NaN
    // and values beyond the 64-bit integer range (1e300, −1e19) all give "0".
    struct Counter {
        std::optional<std::int64_t> tabCount;
        bool replay;
        JSON nativeTabCount;
        std::string text;
    } counters[] = {
        { {}, false, JSON(), "1" },
        { 7, false, JSON(3.0), "7" },
        { {}, true, JSON(), "" },
        { 7, true, JSON(), "7" },
        { 7, true, JSON(3.9), "3" },
        { {}, true, JSON(-2.5), "-2" },
        { {}, true, JSON("5"), "0" },
        { {}, true, JSON(1e300), "0" },
        { {}, true, JSON(-1e19), "0" },
        { {}, true, JSON(inf), "0" },
        { {}, true, JSON(std::nan("")), "0" },
    };
    for (const auto& c : counters) {
        MeasuredShape shape = shapeOf("{}", { .browser = "chrome-android" });
        shape.pane.tabCount = c.tabCount;
        shape.nativePaintReplay = c.replay;
        shape.shape = JSON { { "nativeTabCount", c.nativeTabCount } };
        // When the JSON value does not exist, the key is left out entirely rather than stored as
        // an absent value.
        if (!c.nativeTabCount.exists())
            shape.shape = JSON::emptyObject();
        EXPECT_EQ(shape.tabCounterText(), c.text) << c.nativeTabCount.encode() << " " << c.replay;
    }
}

TEST(MeasuredShape, WhatEachGlyphDraws)
{
    // Disabled navigation: 0.35 in Safari, 0.3 elsewhere, 1 when enabled.
    for (auto [browser, opacity] : { std::pair { "safari-ios", 0.35 }, std::pair { "edge-ios", 0.3 } }) {
        // Only canGoForward is set, so back is drawn disabled and forward at full opacity.
        MeasuredShape shape = shapeOf(R"({"role":"glyph-region","rect":[0,0,80,40],"glyphs":["back","forward"]})", { .browser = browser });
        shape.canGoForward = true;
        auto items = drawnItems(shape);
        ASSERT_EQ(items.size(), 2u) << browser;
        EXPECT_DOUBLE_EQ(items[0].ink.alpha, opacity) << browser;
        EXPECT_DOUBLE_EQ(items[1].ink.alpha, 1) << browser;
    }

    // Safari's page menu follows the version; iPadOS 18 draws its glyphs in the system blue.
    auto pageMenu = [](const PaneSetup& setup, ColorScheme scheme = ColorScheme::Light) {
        auto items = drawnItems(shapeOf(R"({"role":"glyph-region","rect":[0,0,40,40],"glyphs":["page-menu"]})", setup, scheme));
        return items.empty() ? std::string() : items[0].name + " " + hexDigits(items[0].ink);
    };
    // Version 26 draws the page menu as page-format-display and version 27 as page-menu-lines;
    // both use ink contrasting with the tint.
    EXPECT_EQ(pageMenu({ .version = "26" }), "page-format-display " + hexDigits(contrastingInk(Color::hex("336699"))));
    EXPECT_EQ(pageMenu({ .version = "27" }), "page-menu-lines " + hexDigits(contrastingInk(Color::hex("336699"))));
    // Both glyphs on iPadOS 18 in dark mode take 0A84FF, and sidebar is renamed to sidebar.left.
    auto blue = drawnItems(shapeOf(R"({"role":"glyph-region","rect":[0,0,40,40],"glyphs":["share","sidebar"]})",
                               { .browser = "safari-ipados", .device = "ipad-pro-11", .version = "18" }, ColorScheme::Dark));
    ASSERT_EQ(blue.size(), 2u);
    EXPECT_EQ(hexDigits(blue[0].ink), "0A84FF");
    EXPECT_EQ(blue[1].name, "sidebar.left");
    EXPECT_EQ(hexDigits(blue[1].ink), "0A84FF");

    // Tab titles: at most 12 points, smaller in a lower shape.
    for (auto [height, size] : { std::pair { 10.0, 10.0 }, std::pair { 20.0, 12.0 } }) {
        // The JSON is built directly because the rect's height comes from the loop variable.
        JSON shape = JSON { { "role", "glyph-region" }, { "rect", JSON::array({ 0.0, 0.0, 200.0, height }) }, { "glyphs", JSON::array({ "tab-title" }) } };
        MeasuredShape view = shapeOf("{}");
        view.shape = shape;
        auto items = drawnItems(view);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].name, "Title");
        ASSERT_TRUE(items[0].font);
        // A 10-high shape gets a 10-point title, while a 20-high one is capped at 12.
        EXPECT_EQ(items[0].font->size, size);
    }

    // Chrome's microphone, its tab counter, and with glyph paint every other glyph by the
    // measured ink.
    MeasuredShape chrome = shapeOf(R"({"role":"glyph-region","rect":[0,0,120,40],"glyphs":["mic","tabs","back","host"],
        "glyphPaint":{"fillRGB":[1,2,3],"pixelClass":"filled-circle","style":"filled"}})",
        { .browser = "chrome-android", .device = "pixel-9" });
    std::vector<std::string> drawn;
    for (const DrawnItem& item : drawnItems(chrome))
        drawn.push_back(item.name);
    EXPECT_EQ(drawn, (std::vector<std::string> { "mic.fill", "tab-counter", "1", "filled-circle", "filled-circle" }));

    // The opaque tab strip carries the selected tab, 236 × 34 at (16, 6), except in a replay.
    MeasuredShape strip = shapeOf(R"({"id":"browser-tabstrip","role":"opaque","rect":[0,0,360,44]})", { .browser = "chrome-android" });
    auto stripItems = drawnItems(strip);
    const DrawnItem* tab = named(stripItems, "selected-tab");
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->rect, (Rect { 16, 6, 236, 34 }));
    EXPECT_EQ(hexDigits(tab->ink), "FAF8FF");
    strip.nativePaintReplay = true;
    auto replayed = drawnItems(strip);
    // In a replay the same strip draws no selected tab.
    EXPECT_FALSE(named(replayed, "selected-tab"));
}

TEST(MeasuredShape, ProbeReportsGlyphsAndHidesTheOmittedOne)
{
    // The omitted key follows the id/glyph/index form that the expected anchor keys also use.
    MeasuredControlProbe probe;
    probe.omitted = "address/host/1";
    MeasuredShape shape = shapeOf(R"({"id":"address","role":"opaque","rect":[0,0,150,36],"glyphs":["lock","host","reload","system-keyboard"]})");
    shape.probe = &probe;
    auto surface = test::makeSurface(10, 10, CAIRO_FORMAT_ARGB32);
    // This context exists only to construct the anchors and is destroyed before any drawing.
    cairo_t* layer = cairo_create(surface.get());
    ControlAnchors anchors(layer); // the layer's space: the surface's own
    cairo_destroy(layer);
    std::vector<DrawnItem> items = drawnItems(shape, &anchors);
    std::vector<std::string> keys;
    for (const auto& [key, rect] : anchors.rectangles())
        keys.push_back(key);
    // The keyboard glyph reports nothing; the omitted host is laid out and reported, not drawn.
    EXPECT_EQ(keys, (std::vector<std::string> { "address/host/1", "address/lock/0", "address/reload/2" }));
    // Neither the welcome text nor the host text is drawn, while the reload glyph still is.
    EXPECT_FALSE(named(items, "lumora:welcome"));
    EXPECT_FALSE(named(items, "www.example.com"));
    EXPECT_TRUE(named(items, "reload"));

    // Without a probe the closed dual-screen phone lowers its tab glyph by 2.
    auto tabsY = [](const MeasuredShape& s) {
        auto items = drawnItems(s);
        return items.empty() ? -1.0 : items[0].rect.y;
    };
    MeasuredShape duo = shapeOf(R"({"role":"glyph-region","rect":[0,0,44,44],"glyphs":["tabs"]})", { .device = "iphone-duo" });
    // open is copied before the posture is set, so the two shapes differ only in postureId.
    MeasuredShape open = duo;
    duo.pane.postureId = "closed";
    // The closed posture's tab glyph sits exactly 2 points lower than the open one's.
    EXPECT_EQ(tabsY(duo), tabsY(open) + 2);
}

TEST(NativeNavigationInk, ColourOverrideAndPolicy)
{
    const Color override = Color::hex("FF0000");
    // The colour is written as hex, "@", then opacity in %.2g form; std::nullopt means no colour
    // at all.
    struct Case {
        const char* name;
        std::string paint;
        std::optional<Color> inkOverride;
        std::optional<std::string> colour; // "RRGGBB@opacity"
    } cases[] = {
        { "captured first", R"({"capturedFillRGB":[1,2,3],"fillRGB":[4,5,6]})", {}, "010203@1" },
        { "override beats captured", R"({"capturedFillRGB":[1,2,3],"fillRGB":[4,5,6]})", override, "FF0000@1" },
        { "measured", R"({"fillRGB":[4,5,6],"capturedFillRGB":[1,2]})", {}, "040506@1" },
        { "override needs a usable fill", R"({"fillRGB":[4,5]})", override, std::nullopt },
        { "captured alone is enough", R"({"capturedFillRGB":[1,2,3]})", {}, "010203@1" },
        { "contrast dims an override", R"({"fillRGB":[4,5,6],"colourPolicy":"contrast"})", override, "FF0000@0.6" },
        { "contrast leaves the measured ink", R"({"fillRGB":[4,5,6],"colourPolicy":"contrast"})", {}, "040506@1" },
        { "policy is exact", R"({"fillRGB":[4,5,6],"colourPolicy":"Contrast"})", override, "FF0000@1" },
    };
    // Each case builds the ink from its paint JSON and optional override, then compares the
    // formatted colour.
    for (const auto& c : cases) {
        auto colour = NativeNavigationInk { parse(c.paint), c.inkOverride }.color();
        std::optional<std::string> text;
        if (colour) {
            char opacity[16];
            // %.2g prints an opacity of 1 as "1" and 0.6 as "0.6", matching the expected strings.
            std::snprintf(opacity, sizeof opacity, "%.2g", colour->alpha);
            text = hexDigits(*colour) + "@" + opacity;
        }
        // The order shown by the cases: an override beats everything, then a three-channel
        // capturedFillRGB, then fillRGB. A two-channel captured fill is passed over. An override
        // with no usable three-channel fill yields no colour. Only the exact lowercase "contrast"
        // policy dims an override, to 0.6, and it leaves measured ink at full opacity.
        EXPECT_EQ(text, c.colour) << c.name;
    }
}

TEST(NativeNavigationInk, PaintsFilledOrStrokedOnly)
{
    // Counts the inked pixels after painting into a 24 × 16 surface, with the frame defaulting to
    // (2, 2, 20, 12).
    auto painted = [](const std::string& paint, const Rect& frame = { 2, 2, 20, 12 }) {
        auto surface = test::makeSurface(24, 16, CAIRO_FORMAT_ARGB32);
        EXPECT_TRUE(test::paint(surface.get(), [&](cairo_t* cr) { NativeNavigationInk { parse(paint), std::nullopt }.draw({ .cr = cr }, frame); }));
        return test::inkedPixels(surface.get());
    };
    long filled = painted(R"({"fillRGB":[0,0,0],"pixelClass":"filled-capsule","style":"filled"})");
    long stroked = painted(R"({"fillRGB":[0,0,0],"pixelClass":"filled-capsule","style":"stroke"})");
    EXPECT_GT(filled, stroked);
    // A stroked capsule paints something, but less than a filled one.
    EXPECT_GT(stroked, 0);
    // A filled chevron fills the triangle its open line and the implied closing edge enclose.
    long chevron = painted(R"({"fillRGB":[0,0,0],"pixelClass":"chevron","style":"filled"})");
    // A filled chevron paints more pixels than a stroked one.
    EXPECT_GT(chevron, painted(R"({"fillRGB":[0,0,0],"pixelClass":"chevron","style":"stroke"})"));
    // Each of these paints nothing: a capitalised style, a missing style, a capitalised
    // pixelClass, or a two-channel fill.
    for (std::string paint : { R"({"fillRGB":[0,0,0],"pixelClass":"filled-capsule","style":"Filled"})",
             R"({"fillRGB":[0,0,0],"pixelClass":"filled-capsule"})", R"({"fillRGB":[0,0,0],"pixelClass":"Chevron","style":"stroke"})",
             R"({"fillRGB":[0,0],"pixelClass":"filled-capsule","style":"filled"})" })
        EXPECT_EQ(painted(paint), 0) << paint;
    // A frame with a NaN width paints no pixels.
    EXPECT_EQ(painted(R"({"fillRGB":[0,0,0],"pixelClass":"filled-capsule","style":"filled"})", { 0, 0, std::nan(""), 4 }), 0);
}
