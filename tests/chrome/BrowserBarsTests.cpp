// The Android and other iOS browser bars: their palettes, the controls their toolbars show, the
// geometry of the iOS address field, and bars too small for their parts. What the bars draw on
// real panes is checked through the render tool (BrowserBarsRenderTests.cpp).

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/ItemRecorder.h"
#include "chrome/mobile/AndroidBars.h"
#include "chrome/mobile/IOSBrowserBars.h"
#include "tests/chrome/Raster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumora;
using lumora::test::makeSurface;
using lumora::test::paint;

namespace {

// Decodes test JSON. A parse failure is recorded against the test along with the text, and an
// empty JSON is returned so the test carries on.
JSON json(const std::string& text)
{
    auto decoded = JSON::decode(text);
    EXPECT_TRUE(decoded.has_value()) << text;
    return decoded ? *decoded : JSON();
}

// Builds a Pixel 9 pane on OS "16" with the given browser, version and layout. The theme is
// assigned after construction, and an empty theme is kept as is.
Pane pane(std::string browser, std::string theme = "light", std::string version = "160", std::string layout = "toolbar-top")
{
    Pane p("pixel-9", "default", "16", std::move(browser), std::move(version), std::move(layout));
    p.theme = std::move(theme);
    return p;
}

std::string hex(const Color& c)
{
    return hexDigits(c);
}

// Every bar made here has id "top-0" and the default y. Tests that need a position set y
// themselves.
ChromeBar bar(std::string kind, double height, const std::string& spec = "{}")
{
    ChromeBar b;
    b.id = "top-0";
    b.kind = std::move(kind);
    b.height = height;
    b.spec = json(spec);
    return b;
}

// Only the current viewport is given: the width passed in and a height of 700. The device name
// matters below, where it changes the gesture pill's width.
ResolvedPane resolved(double width, std::string deviceName = "Pixel 9")
{
    return ResolvedPane(JSON { { "viewport", JSON { { "current", JSON { { "w", width }, { "h", 700 } } } } } }, std::move(deviceName),
        "Browser", JSON());
}

using Names = std::vector<std::string>;

// Draws into a fresh surface with a recorder and returns what was recorded; the context must
// stay healthy.
template<typename Draw>
std::vector<DrawnItem> recorded(Draw draw)
{
    auto surface = makeSurface(420, 120, CAIRO_FORMAT_ARGB32);
    std::vector<DrawnItem> items;
    bool healthy = paint(surface.get(), [&](cairo_t* cr) {
        ItemRecorder recorder(cr);
        // Items are copied out of the recorder inside the paint callback, while the recorder is
        // still alive.
        draw(DrawContext { cr, ColorScheme::Light, &recorder });
        items = recorder.items();
    });
    // paint reports whether the cairo context ended healthy. The oversized-bar cases below rely on
    // this check, since they inspect nothing else.
    EXPECT_TRUE(healthy);
    return items;
}

// Returns the first item with that name, or nullptr. The pointer is valid only while the vector
// lives.
const DrawnItem* find(const std::vector<DrawnItem>& items, const std::string& name)
{
    for (const auto& item : items) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

}

TEST(AndroidPalettes, ToolbarAndAddressFieldColours)
{
    // Each case calls both colour functions with the pane and the flag. The flag turns light
    // Chrome from FFFFFF/EDF1F7 to FAF8FF/E5E5F2 but leaves Edge unchanged, and an empty theme
    // matches light.
    struct Case {
        Pane pane;
        bool flag;
        std::string toolbar, field;
    } cases[] = {
        { pane("chrome-android"), false, "FFFFFF", "EDF1F7" },
        { pane("chrome-android"), true, "FAF8FF", "E5E5F2" },
        { pane("chrome-android", "dark"), true, "202124", "303134" },
        { pane("chrome-android", ""), false, "FFFFFF", "EDF1F7" },
        { pane("firefox-android"), false, "F7F6FB", "E3E2E7" },
        { pane("firefox-android", "light", "157"), false, "F9F9FB", "F0F0F4" },
        { pane("firefox-android", "dark"), false, "1C1B22", "42414D" },
        { pane("firefox-ios", "dark"), false, "2B2A33", "3A3944" },
        { pane("firefox-ios"), false, "F0F0F4", "CFCFD8" },
        { pane("firefox-ios", "light", "160", "toolbar-bottom"), false, "F0F0F4", "FFFFFF" },
        { pane("firefox-ios", "dark", "160", "toolbar-bottom"), false, "2B2A33", "1C1B22" },
        { pane("chrome-ios", "dark"), false, "202124", "3C4043" },
        { pane("samsung-internet"), true, "FCFCFC", "F1F3F4" },
        { pane("samsung-internet", "dark"), false, "171717", "3C4043" },
        { pane("edge-android"), false, "FFFFFF", "F1F3F4" },
        // The lavender-white behind the system navigation is Chrome's; Edge's strip stays white.
        { pane("edge-android"), true, "FFFFFF", "F1F3F4" },
        { pane("opera-android"), false, "FFFFFF", "EDF1F7" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(androidToolbarColor(c.pane, c.flag)), c.toolbar) << c.pane.browserId << " " << c.pane.theme << " " << c.flag;
        EXPECT_EQ(hex(androidAddressFieldColor(c.pane, c.flag)), c.field) << c.pane.browserId << " " << c.pane.theme << " " << c.flag;
    }
}

TEST(AndroidBars, ToolbarControlsMappedOrDefault)
{
    // The cases pin the mapping. An empty or non-list "controls" falls back to the browser's
    // defaults. "counted-tabs" becomes "tabs" and "star" becomes "bookmark". "menu" becomes
    // "hamburger" for Samsung and Edge but stays "menu" for Firefox. Non-string entries become
    // empty names.
    struct Case {
        std::string browser;
        std::string spec;
        Names controls;
    } cases[] = {
        { "chrome-android", "{}", { "back", "forward", "plus", "tabs", "menu" } },
        { "chrome-android", R"({"ui":{"controls":[]}})", { "back", "forward", "plus", "tabs", "menu" } },
        { "samsung-internet", R"({"ui":{"controls":"back"}})", { "back", "forward", "home", "bookmark", "tabs", "hamburger" } },
        { "edge-android", "{}", { "back", "forward", "copilot", "tabs", "hamburger" } },
        { "samsung-internet", R"({"ui":{"controls":["counted-tabs","star","menu"]}})", { "tabs", "bookmark", "hamburger" } },
        { "edge-android", R"({"ui":{"controls":["menu"]}})", { "hamburger" } },
        { "firefox-android", R"({"ui":{"controls":["menu","star"]}})", { "menu", "bookmark" } },
        { "chrome-android", R"({"ui":{"controls":[1,null,"plus"]}})", { "", "", "plus" } },
    };
    for (const auto& c : cases) {
        AndroidBars bars { pane(c.browser), resolved(360), bar("toolbar", 52, c.spec), "example.com", Color::white() };
        EXPECT_EQ(bars.toolbarControls(), c.controls) << c.browser << " " << c.spec;
    }
}

TEST(AndroidBars, ToolbarCellsShareTheWidthAndDimOnlyWhatCannotBeUsed)
{
    // At 360 wide with five controls the cells are 72 wide. Back's 24 box at x 24 centres in the
    // first cell (36), and menu's at x 312 centres in the last (324 = 4.5 × 72). Both sit at y 13
    // = (50 − 24)/2.
    AndroidBars bars { pane("chrome-android"), resolved(360), bar("toolbar", 50), "example.com", Color::white(), false, true };
    auto items = recorded([&](const DrawContext& ctx) { bars.draw(ctx); });
    const DrawnItem* back = find(items, "arrow-back");
    const DrawnItem* forward = find(items, "arrow-forward");
    const DrawnItem* menu = find(items, "menu");
    ASSERT_TRUE(back && forward && menu);
    EXPECT_EQ(back->rect, (Rect { 24, 13, 24, 24 }));
    EXPECT_EQ(menu->rect, (Rect { 312, 13, 24, 24 }));
    // Only back is dimmed to 0.3 alpha while forward stays opaque. The hex digits compare only the
    // colour, not the alpha.
    EXPECT_DOUBLE_EQ(back->ink.alpha, 0.3);
    EXPECT_DOUBLE_EQ(forward->ink.alpha, 1);
    EXPECT_EQ(hexDigits(back->ink), "5F6368");

    // Empty names keep their cells: three controls, the third in the last third.
    AndroidBars sparse { pane("chrome-android"), resolved(360), bar("toolbar", 50, R"({"ui":{"controls":[1,2,"plus"]}})"), "", Color::white() };
    auto few = recorded([&](const DrawContext& ctx) { sparse.draw(ctx); });
    ASSERT_TRUE(find(few, "plus"));
    // With three 120-wide cells, the third is centred at 2.5 × 120 = 300.
    EXPECT_EQ(find(few, "plus")->rect.midX(), 300);
}

TEST(AndroidBars, TabletTabStripDrawsOneTabAndTheNewTabButton)
{
    // A "tabs" bar is a tab strip, not a second address bar: the strip in the tab-strip colour,
    // one selected tab in the bar's fill titled with the host, its favicon and close button, and
    // the new-tab button after it.
    AndroidBars strip { pane("chrome-android"), resolved(400, "Pixel Tablet"), bar("tabs", 40), "example.com", Color::hex("FAF8FF") };
    auto items = recorded([&](const DrawContext& ctx) { strip.draw(ctx); });
    const DrawnItem* background = find(items, "tab-strip");
    const DrawnItem* tab = find(items, "tab");
    const DrawnItem* title = find(items, "example.com");
    ASSERT_TRUE(background && tab && title);
    EXPECT_EQ(hexDigits(background->ink), "E7E7F3");
    EXPECT_EQ(hexDigits(tab->ink), "FAF8FF");
    // The tab starts 12 in and 6 down and is 34 high, so it reaches the 40-high strip's bottom
    // edge.
    EXPECT_EQ(tab->rect, (Rect { 12, 6, 240, 34 }));
    EXPECT_EQ(tab->kind, ItemKind::Tab);
    const DrawnItem* favicon = find(items, "favicon");
    const DrawnItem* close = find(items, "close-tab");
    const DrawnItem* plus = find(items, "plus");
    ASSERT_TRUE(favicon && close && plus);
    // The title must sit between the favicon and the close button, and the plus must lie right of
    // the tab.
    EXPECT_GE(title->rect.minX(), favicon->rect.maxX());
    EXPECT_LE(title->rect.maxX(), close->rect.minX());
    EXPECT_GT(plus->rect.minX(), tab->rect.maxX());
    EXPECT_FALSE(find(items, "address-field"));
    EXPECT_EQ(hex(androidTabStripColor(pane("chrome-android", "dark"))), "1E1E24");
}

TEST(AndroidBars, ControlsStandBesideCameraCirclesInTheBar)
{
    // A cover screen's cameras at the bottom left reach into the toolbar: the cells share the
    // width right of them; a bar they do not reach keeps its whole width.
    JSON raw = json(R"({"viewport":{"current":{"w":474,"h":400}},"cutout":{"type":"camera-cluster",
        "circles":[{"cx":60,"cy":470,"d":46},{"cx":124,"cy":470,"d":46}]}})");
    // The two 46-wide camera circles centre at y 470, so they span 447 to 493. The toolbar at y
    // 448, 52 high, spans 448 to 500 and so meets them.
    ResolvedPane cover(raw, "Galaxy Z Flip7", "Browser", JSON());
    ChromeBar toolbar = bar("toolbar", 52);
    toolbar.y = 448;
    AndroidBars bars { pane("samsung-internet"), cover, toolbar, "example.com", Color::white() };
    // The cells start 8 right of the second circle's edge: 124 + 23 + 8 = 155, leaving 474 − 155 =
    // 319 of width. The frame's y is 0 even though the bar sits at 448.
    EXPECT_EQ(bars.contentFrame(), (Rect { 124 + 23 + 8, 0, 474 - 155, 52 }));
    auto items = recorded([&](const DrawContext& ctx) { bars.draw(ctx); });
    const DrawnItem* back = find(items, "back");
    ASSERT_TRUE(back);
    EXPECT_GE(back->rect.minX(), 155);
    ChromeBar top = bar("address", 56);
    top.y = 24;
    // An address bar from 24 to 80 is clear of the circles and keeps the full 474.
    EXPECT_EQ((AndroidBars { pane("samsung-internet"), cover, top, "example.com", Color::white() }.contentFrame()), (Rect { 0, 0, 474, 56 }));
}

TEST(AndroidBars, BarsTooNarrowForTheirFieldDrawTheRest)
{
    // Chrome's field needs more than 160: narrower, there is no field but the counter and the
    // menu still show, and the context stays usable.
    for (double width : { 160.0, 100.0, 0.0 }) {
        // At these widths Chrome draws no field and no host, but the menu is still centred 28 from
        // the right edge. For a zero width that puts it at −28.
        AndroidBars bars { pane("chrome-android"), resolved(width), bar("address", 56), "example.com", Color::white() };
        auto items = recorded([&](const DrawContext& ctx) { bars.draw(ctx); });
        EXPECT_FALSE(find(items, "address-field")) << width;
        EXPECT_FALSE(find(items, "example.com")) << width;
        ASSERT_TRUE(find(items, "menu")) << width;
        EXPECT_EQ(find(items, "menu")->rect.midX(), width - 28) << width;
    }
    // Firefox at 100 and Samsung at 20 also drop their fields.
    AndroidBars firefox { pane("firefox-android"), resolved(100), bar("address", 56), "example.com", Color::white() };
    EXPECT_FALSE(find(recorded([&](const DrawContext& ctx) { firefox.draw(ctx); }), "address-field"));
    AndroidBars samsung { pane("samsung-internet"), resolved(20), bar("address", 56), "example.com", Color::white() };
    EXPECT_FALSE(find(recorded([&](const DrawContext& ctx) { samsung.draw(ctx); }), "address-field"));

    // Widths and heights past anything drawable draw what they can; the context stays usable.
    for (std::string browser : { "chrome-android", "firefox-android", "samsung-internet", "edge-android" }) {
        for (std::string kind : { "address", "toolbar", "nav" }) {
            // The 1e300 widths and heights only check that drawing finishes with a healthy
            // context; nothing drawn is inspected.
            AndroidBars wide { pane(browser), resolved(1e300), bar(kind, 56), "example.com", Color::white() };
            recorded([&](const DrawContext& ctx) { wide.draw(ctx); });
            AndroidBars tall { pane(browser), resolved(360), bar(kind, 1e300), "example.com", Color::white() };
            recorded([&](const DrawContext& ctx) { tall.draw(ctx); });
        }
    }
}

TEST(AndroidBars, NavigationBarDrawsButtonsOrAPill)
{
    // The device name is matched case-sensitively: "Pixel Tablet" gets a 220-wide pill, while
    // "pixel tablet" gets the phone's 108. The 3-button pill width is unused since no pill is
    // drawn.
    struct Case {
        std::string mode, deviceName;
        Names shapes;
        double pillWidth;
    } cases[] = {
        { "gesture", "Pixel 9", { "background", "gesture-pill" }, 108 },
        { "gesture", "Pixel Tablet", { "background", "gesture-pill" }, 220 },
        { "gesture", "pixel tablet", { "background", "gesture-pill" }, 108 },
        { "3-button", "Pixel 9", { "background", "navigation-bar", "triangle", "circle", "square" }, 0 },
    };
    for (const auto& c : cases) {
        Pane p = pane("chrome-android");
        p.navigationMode = c.mode;
        // The bar is 400 wide and 24 high, so the pill and the home circle both centre on
        // (200,12).
        AndroidBars bars { p, resolved(400, c.deviceName), bar("nav", 24), "", Color::white() };
        auto items = recorded([&](const DrawContext& ctx) { bars.draw(ctx); });
        Names names;
        for (const auto& item : items)
            names.push_back(item.name);
        EXPECT_EQ(names, c.shapes) << c.mode << " " << c.deviceName;
        if (const DrawnItem* pill = find(items, "gesture-pill")) {
            EXPECT_EQ(pill->rect, Rect::centred({ 200, 12 }, { c.pillWidth, 4 }));
            EXPECT_DOUBLE_EQ(pill->ink.alpha, 0.6);
        }
        if (const DrawnItem* circle = find(items, "circle")) {
            EXPECT_EQ(circle->rect.centre(), (Point { 200, 12 }));
        }
    }
}

TEST(IOSBrowserBars, ToolbarControlsFromUIControlsOrButtons)
{
    // A "ui" "controls" of null is treated as absent, so "buttons" is read instead. There "menu"
    // becomes "more" for Chrome and "hamburger" for Firefox. A non-string entry yields an empty
    // name, and Edge keeps "star" as is.
    struct Case {
        std::string browser;
        std::string spec;
        Names controls;
    } cases[] = {
        { "chrome-ios", "{}", { "back", "forward", "new-tab", "tabs", "more" } },
        { "firefox-ios", "{}", { "back", "forward", "plus", "dots-horizontal", "tabs" } },
        { "edge-ios", "{}", { "back", "forward", "copilot", "tabs", "hamburger" } },
        // "ui" "controls" present but empty, or not a list: the defaults, and "buttons" is not read.
        { "chrome-ios", R"({"ui":{"controls":[]},"buttons":["plus"]})", { "back", "forward", "new-tab", "tabs", "more" } },
        { "chrome-ios", R"({"ui":{"controls":7},"buttons":["plus"]})", { "back", "forward", "new-tab", "tabs", "more" } },
        { "chrome-ios", R"({"ui":{"controls":null},"buttons":["menu","counted-tabs"]})", { "more", "tabs" } },
        { "firefox-ios", R"({"buttons":["menu",false]})", { "hamburger", "" } },
        { "edge-ios", R"({"ui":{"controls":["menu","star"]}})", { "hamburger", "star" } },
    };
    for (const auto& c : cases) {
        IOSBrowserBars bars { pane(c.browser), resolved(402), bar("toolbar", 50, c.spec), "example.com" };
        EXPECT_EQ(bars.toolbarControls(), c.controls) << c.browser << " " << c.spec;
    }
}

TEST(IOSBrowserBars, FieldGeometryFromTheBarOrItsRecord)
{
    using G = IOSBrowserBars::FieldGeometry;
    // The three geometry numbers are compared whole. The cases show "height" setting the first and
    // "insetSide" the third. String values give 0 for either, null keeps Firefox's default 8, and
    // Firefox's 44, 22, 8 hold at any bar height.
    struct Case {
        std::string browser;
        double height;
        std::string spec;
        G geometry;
    } cases[] = {
        { "chrome-ios", 40, "{}", { 28, 19, 16 } },
        { "edge-ios", 20, "{}", { 20, 19, 16 } },
        { "chrome-ios", 60, "{}", { 38, 19, 16 } },
        { "firefox-ios", 20, "{}", { 44, 22, 8 } },
        { "chrome-ios", 52, R"({"ui":{"field":{"height":40,"insetSide":4}}})", { 40, 19, 4 } },
        { "chrome-ios", 52, R"({"ui":{"field":{"height":"40","insetSide":"4"}}})", { 0, 19, 0 } },
        { "firefox-ios", 52, R"({"ui":{"field":{"insetSide":null}}})", { 44, 22, 8 } },
    };
    for (const auto& c : cases) {
        IOSBrowserBars bars { pane(c.browser), resolved(402), bar("address", c.height, c.spec), "example.com" };
        EXPECT_EQ(bars.fieldGeometry(), c.geometry) << c.browser << " " << c.height << " " << c.spec;
    }
}

TEST(IOSBrowserBars, ShareKeepsItsProportions)
{
    // Firefox's share sits in a 31 × 28 frame but keeps the square design of the glyph.
    Pane firefox("iphone-17", "default", "27", "firefox-ios", "160", "toolbar-top");
    IOSBrowserBars bars { firefox, resolved(402), bar("address", 56), "example.com" };
    auto items = recorded([&](const DrawContext& ctx) { bars.draw(ctx, { 402, 56 }); });
    const DrawnItem* share = find(items, "share");
    ASSERT_TRUE(share);
    // The share glyph's rect is square, 28 on a side, even though its frame is 31 wide.
    EXPECT_EQ(share->rect.width, share->rect.height);
    EXPECT_EQ(share->rect.height, 28);
}

TEST(IOSBrowserBars, FieldWithoutAreaDrawsNothingOfIt)
{
    // A string height gives the field zero height, as in the geometry cases. An inset of 300 per
    // side leaves no width on 402. Either way only the bar background, in the light Firefox
    // toolbar colour, is drawn.
    for (std::string spec : { R"({"ui":{"field":{"height":"40"}}})", R"({"ui":{"field":{"insetSide":300}}})" }) {
        IOSBrowserBars bars { pane("firefox-ios"), resolved(402), bar("address", 52, spec), "example.com" };
        auto items = recorded([&](const DrawContext& ctx) { bars.draw(ctx, { 402, 52 }); });
        ASSERT_EQ(items.size(), 1u) << spec;
        EXPECT_EQ(items[0].name, "background") << spec;
        EXPECT_EQ(hexDigits(items[0].ink), "F0F0F4") << spec;
    }
    // A host too long for the room is cut to it, centred between the groups.
    IOSBrowserBars bars { pane("chrome-ios"), resolved(402), bar("address", 52), std::string(200, 'w') };
    auto items = recorded([&](const DrawContext& ctx) { bars.draw(ctx, { 402, 52 }); });
    ASSERT_TRUE(find(items, std::string(200, 'w')));
    Rect text = find(items, std::string(200, 'w'))->rect;
    // The cut text starts at least 16 of inset plus 12 from the left.
    EXPECT_GE(text.x, 16 + 12);
    // It ends by 402 − 16 − 12 − 31 − 10 = 333, with 1e-9 allowed for rounding.
    EXPECT_LE(text.maxX(), 402 - 16 - 12 - 31 - 10 + 1e-9);
}
