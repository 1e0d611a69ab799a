// The drawing of recorded desktop chrome: window buttons, shape controls with their outlines and
// texts, glyph controls, Safari's surfaces, divider and separator, and the slice a desktop bar
// shows. Whole panes through the render tool are in DesktopNativeRenderTests.cpp.

#include "chrome/composition/BrowserChromeView.h"
#include "chrome/desktop/DesktopChrome.h"
#include "chrome/desktop/GnomeWindowButtons.h"
#include "core/catalogue/CombinationMatrix.h"
#include "tests/chrome/DesktopNativeFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumora;
using test::drawNative;
using test::nativeWindow;
using test::NativeSetup;
using test::parse;
using test::pixelAt;

namespace {

// A JSON fragment spliced into every descriptor below. Its entries come back as hex in the pixel
// expectations: tabs 222, 225, 230 is DEE1E6, address 237, 240, 245 is EDF0F5, capsule 232, 234,
// 237 is E8EAED, and toolbar is FFFFFF.
const char* kPalette = R"("palette": {"toolbar": [255, 255, 255], "tabs": [222, 225, 230], "address": [237, 240, 245],
    "capsule": [232, 234, 237], "ink": [95, 99, 104]})";

// Builds a descriptor with resolved controls, a 60-high bar and no tab strip. `controls` is a
// comma-separated run of objects without brackets, and an empty string gives an empty controls
// array.
JSON descriptor(const std::string& controls, const std::string& more = {})
{
    // `more` is appended straight after the palette's closing brace, so it must begin with its own
    // comma, as every caller's fragment does.
    return parse(std::string(R"({"controlsResolved": true, "barHeight": 60, "tabStripHeight": 0, )") + kPalette + more
        + R"(, "controls": [)" + controls + "]}");
}

// The recorded items named `name` whose rectangle is `width` wide.
std::vector<DrawnItem> itemsOfWidth(const test::Recording& recording, const std::string& name, double width)
{
    std::vector<DrawnItem> found;
    for (const auto& item : recording.named(name)) {
        // Uses exact double equality. This tells the 15-wide traffic-light circles apart from the
        // descriptor's own 12- or 50-wide rectangles.
        if (item.rect.width == width)
            found.push_back(item);
    }
    // The items keep the order the recording holds them in. The vector is empty when no item of
    // that name has that width.
    return found;
}

}

// Every button rect is 12 square at y 10, so its centre is at rect x + 6 and y 16. The probes read
// those centres: 10 + 6 = 16, 30 + 6 = 36, and so on.
TEST(DesktopNativeDrawing, WindowButtonsAreTrafficLightsOrCaptionButtons)
{
    JSON window = descriptor(R"(
        {"id": "window-close", "role": "window", "rect": [10, 10, 12, 12]},
        {"id": "window-minimise", "role": "window", "rect": [30, 10, 12, 12]},
        {"id": "window-minimize", "role": "window", "rect": [50, 10, 12, 12]},
        {"id": "window-zoom", "role": "window", "rect": [70, 10, 12, 12]},
        {"id": "window-maximise", "role": "window", "rect": [90, 10, 12, 12]},
        {"id": "traffic-lights", "role": "window", "rect": [110, 10, 12, 12]})");
    // NativeSetup defaults to Chrome 160 on macOS at 1470 wide, and drawNative's picture is 1470 ×
    // 100.
    auto mac = drawNative(nativeWindow(window));
    struct Probe {
        int x;
        std::string colour;
    } probes[] = { { 16, "FF5F57" }, { 36, "FEBC2E" }, { 56, "FEBC2E" }, { 76, "28C840" }, { 96, "28C840" }, { 116, "FFFFFF" } };
    for (const Probe& p : probes)
        EXPECT_EQ(pixelAt(mac.surface.get(), p.x, 16), p.colour) << p.x;
    // 15-point circles, and no control view for any of them.
    EXPECT_EQ(itemsOfWidth(mac, "window-minimise", 15).size(), 1u);
    // The zoom button is recorded once.
    EXPECT_EQ(mac.named("window-zoom").size(), 1u);
    // The circle is 15 across and centred at y 16, so it reaches y 23.5. Row 22 is still green and
    // row 25 shows the toolbar.
    EXPECT_EQ(pixelAt(mac.surface.get(), 76, 22), "28C840");
    EXPECT_EQ(pixelAt(mac.surface.get(), 76, 25), "FFFFFF");

    // Windows draws its caption buttons at the top right instead, as high as the tab strip but
    // at least 32, in the ink that contrasts with the tab strip.
    for (double strip : { 24.0, 40.0 }) {
        // `with` replaces the strip height in a copy of the descriptor. Each pass draws the same
        // controls on Windows, on the full 1470-wide picture.
        auto windows = drawNative(nativeWindow(window.with("tabStripHeight", strip), { .platform = "windows" }), 1470, 60);
        for (const Probe& p : probes)
            EXPECT_EQ(pixelAt(windows.surface.get(), p.x, 16), "DEE1E6") << p.x << ": the tab strip";
        auto close = windows.first("close-tab");
        ASSERT_TRUE(close);
        // A 24-high strip gives max(24, 32) / 2 = 16 for the centre, and a 40-high strip gives 20.
        EXPECT_DOUBLE_EQ(close->rect.y + close->rect.height / 2, std::max(strip, 32.0) / 2);
        // The close button's centre sits 23 points in from the right edge, at 1447.
        EXPECT_DOUBLE_EQ(close->rect.x + close->rect.width / 2, 1470 - 23);
        EXPECT_EQ(close->ink, Color::black());
    }
}

// Each case gives a control JSON, the pane's browser and version, the expected shape and the
// expected fill. The fill is hex, or "clear" for a zero alpha.
TEST(DesktopNativeDrawing, ShapeControls)
{
    struct Case {
        std::string control, browser, version;
        bool chromeTab;
        double radius;
        std::string fill;
    } cases[] = {
        { R"({"id": "active-tab", "role": "tab"})", "desktop-chrome", "160", true, 9, "FFFFFF" },
        { R"({"id": "active-tab", "role": "tab"})", "safari-desktop", "26", false, 9, "FFFFFF" },
        { R"({"id": "active-tab", "role": "tab"})", "firefox-desktop", "157", false, 15, "FFFFFF" },
        { R"({"id": "active-tab", "role": "tab"})", "firefox-desktop", "144", false, 4, "FFFFFF" },
        { R"({"id": "address", "role": "field"})", "firefox-desktop", "144", false, 4, "EDF0F5" },
        { R"({"id": "address", "role": "field"})", "desktop-chrome", "160", false, 15, "EDF0F5" },
        { R"({"id": "profile", "role": "capsule"})", "desktop-chrome", "160", false, 15, "DEE1E6" },
        { R"({"id": "profile", "role": "capsule"})", "edge-desktop", "160", false, 15, "E8EAED" },
        { R"({"id": "vpn", "role": "capsule"})", "desktop-chrome", "160", false, 15, "clear" },
    };
    // Every case is placed in the same 100 × 30 rectangle. A radius of 15 is half its height.
    Rect placed { 10, 10, 100, 30 };
    for (const Case& c : cases) {
        // The descriptor has no controls, so shape and fill depend only on the control JSON and
        // the pane's browser and version.
        auto native = nativeWindow(descriptor(""), { .browser = c.browser, .version = c.version });
        JSON control = parse(c.control);
        // Both fields of the shape are compared at once.
        EXPECT_EQ(native.controlShape(control, placed), (DesktopControlShape { .chromeTab = c.chromeTab, .radius = c.radius })) << c.control << " " << c.browser;
        Color fill = native.controlFill(control);
        // Chrome's profile capsule takes the palette's tab colour (DEE1E6). Edge's takes the
        // capsule colour (E8EAED), and the address field takes the address colour (EDF0F5).
        EXPECT_EQ(fill.alpha == 0 ? "clear" : hexDigits(fill), c.fill) << c.control << " " << c.browser;
    }

    // Chrome's tab flares 8 points out on both sides at its foot.
    auto bounds = DesktopControlShape { true, 9 }.path({ 100, 0, 200, 36 }).controlBounds();
    ASSERT_TRUE(bounds);
    EXPECT_EQ(*bounds, (Rect { 92, 0, 216, 36 }));
    // A plain rounded rectangle stays inside the rectangle it was given.
    EXPECT_EQ((DesktopControlShape { false, 15 }.path({ 0, 0, 100, 30 }).controlBounds()), (Rect { 0, 0, 100, 30 }));

    // Hidden controls and window controls have no view; the rest are recorded by their role.
    JSON controls = descriptor(R"(
        {"id": "gone", "role": "capsule", "hidden": true, "rect": [0, 0, 50, 30]},
        {"id": "window-zoom", "role": "capsule", "rect": [0, 0, 50, 30]},
        {"id": "active-tab", "role": "tab", "rect": [100, 0, 200, 36]},
        {"id": "address", "role": "field", "rect": [400, 10, 500, 30]},
        {"id": "profile", "role": "capsule", "rect": [1000, 10, 100, 30]},
        {"id": "vpn", "role": "capsule", "rect": [1200, 10, 100, 30]})",
        R"(, "textPresentation": {"profile": {"label": "Work"}, "vpn": {"label": "VPN"}})");
    // Drawn as Chrome on macOS, on the default 1470 × 100 picture.
    auto drawn = drawNative(nativeWindow(controls));
    EXPECT_TRUE(drawn.named("gone").empty());
    // Filtering by width 50 means a 15-wide traffic-light circle under the same name does not
    // count against the check.
    EXPECT_TRUE(itemsOfWidth(drawn, "window-zoom", 50).empty());
    ASSERT_TRUE(drawn.first("active-tab"));
    EXPECT_EQ(drawn.first("active-tab")->kind, ItemKind::Tab);
    // The recorded id carries a label chosen by role: tab, field and capsule each give their own.
    EXPECT_EQ(drawn.first("active-tab")->id, "Browser tab");
    EXPECT_EQ(drawn.first("address")->id, "Browser address");
    EXPECT_EQ(drawn.first("profile")->id, "Browser controls");
    // The tab starts at x 100 and is 36 high. The pixel at 95, 35 lies in the 8-point flare of its
    // last row, inside the 92 to 100 span.
    EXPECT_EQ(pixelAt(drawn.surface.get(), 95, 35), "FFFFFF") << "the tab's foot";
    // The VPN capsule spans x 1200 to 1300. With a clear fill, the toolbar's white shows through
    // at 1210, 25.
    EXPECT_EQ(pixelAt(drawn.surface.get(), 1210, 25), "FFFFFF") << "the VPN button has no fill";
    EXPECT_TRUE(drawn.first("Work"));
    EXPECT_TRUE(drawn.first("VPN"));
    // The title comes from NativeSetup's default title.
    EXPECT_TRUE(drawn.first("Example")) << "the tab's title";
    auto edge = drawNative(nativeWindow(controls, { .browser = "edge-desktop" }));
    EXPECT_FALSE(edge.first("Work")) << "only Chrome labels its profile button";
}

TEST(DesktopNativeDrawing, TheHostIsDrawnInItsOwnInk)
{
    // The address field is 400 × 40. Its text presentation asks for the full URL, blue ink, red
    // host ink and a 10-point left inset.
    JSON field = descriptor(R"({"id": "address", "role": "field", "rect": [0, 0, 400, 40]})",
        R"(, "textPresentation": {"address": {"format": "full", "ink": [0, 0, 255], "hostInk": [255, 0, 0], "leftInset": 10}})");
    auto drawn = drawNative(nativeWindow(field, { .url = "https://example.com/abc" }), 400, 40);
    // The text run is recorded under the whole URL as its name.
    auto text = drawn.first("https://example.com/abc");
    ASSERT_TRUE(text);
    // Count the pixels inked mostly red and mostly blue.
    int red = 0, blue = 0;
    // Cairo image surfaces hold one 32-bit word per pixel, with alpha in the top byte and red,
    // green and blue below it.
    const unsigned char* data = cairo_image_surface_get_data(drawn.surface.get());
    int stride = cairo_image_surface_get_stride(drawn.surface.get());
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 400; ++x) {
            // Channels are read without unpremultiplying. The background is opaque and the
            // thresholds are loose, so that does not change which pixels count.
            std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
            int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
            // Each comparison adds 0 or 1, so these count pixels strongly red and strongly blue
            // respectively.
            red += r > 200 && g < 120 && b < 120;
            blue += b > 200 && g < 120 && r < 120;
        }
    }
    // More than 20 pixels of each colour shows that both inks were used in one run: red for the
    // host, blue for the rest.
    EXPECT_GT(red, 20);
    EXPECT_GT(blue, 20);
}

TEST(DesktopNativeDrawing, Outlines)
{
    // The descriptor is named after Safari, but each browser below draws the same three controls.
    JSON safari = descriptor(R"(
        {"id": "capsule", "role": "capsule", "rect": [100, 10, 400, 30]},
        {"id": "active-tab", "role": "tab", "rect": [600, 10, 200, 30]},
        {"id": "address", "role": "field", "rect": [900, 10, 400, 30]})");
    auto light = drawNative(nativeWindow(safari, { .browser = "safari-desktop" }));
    // The capsule spans x 100 to 500 with its top edge at y 10. The pixel 300, 10 is the middle of
    // its top border.
    EXPECT_EQ(pixelAt(light.surface.get(), 300, 10), "D4D4D4") << "the middle of the border";
    // At a rounded end the darker border lies over the lighter one (the curve leaves the pixel
    // a trace of it).
    std::string end = pixelAt(light.surface.get(), 100, 25);
    EXPECT_TRUE(end == "C1C1C1" || end == "C2C2C2") << end;
    // The tab spans x 600 to 800, and its top edge shows plain white.
    EXPECT_EQ(pixelAt(light.surface.get(), 700, 10), "FFFFFF") << "tabs have no border";
    auto dark = drawNative(nativeWindow(safari, { .browser = "safari-desktop", .theme = "dark" }));
    EXPECT_EQ(pixelAt(dark.surface.get(), 300, 10), "424242");
    // In dark appearance the middle and the end of the border are the same grey.
    EXPECT_EQ(pixelAt(dark.surface.get(), 100, 25), "424242");

    EXPECT_EQ(pixelAt(light.surface.get(), 1100, 10), "D4D4D4") << "the address field";

    // Firefox borders its address field in light appearance only; other families not at all.
    auto firefox = drawNative(nativeWindow(safari, { .browser = "firefox-desktop" }));
    EXPECT_EQ(pixelAt(firefox.surface.get(), 1100, 10), "D6D5DA");
    // Firefox's capsule shows its palette fill on its top edge, so it has no border.
    EXPECT_EQ(pixelAt(firefox.surface.get(), 300, 10), "E8EAED") << "a capsule";
    auto firefoxDark = drawNative(nativeWindow(safari, { .browser = "firefox-desktop", .theme = "dark" }));
    EXPECT_EQ(pixelAt(firefoxDark.surface.get(), 1100, 10), "42414D");
    auto chrome = drawNative(nativeWindow(safari));
    // Chrome's address field shows only its palette fill.
    EXPECT_EQ(pixelAt(chrome.surface.get(), 1100, 10), "EDF0F5");

    // Firefox 157 rings its tabs, purple at the leading end and orange at the trailing end.
    auto ringed = drawNative(nativeWindow(safari, { .browser = "firefox-desktop", .version = "157" }));
    auto plain = drawNative(nativeWindow(safari, { .browser = "firefox-desktop", .version = "156" }));
    // Version 156 leaves the tab's top edge white, so only 157 rings it.
    EXPECT_EQ(pixelAt(plain.surface.get(), 700, 10), "FFFFFF");
    // x 600 is the tab's first column and x 799 its last, both halfway down.
    std::string leading = pixelAt(ringed.surface.get(), 600, 25), trailing = pixelAt(ringed.surface.get(), 799, 25);
    EXPECT_NE(leading, "FFFFFF");
    EXPECT_NE(trailing, "FFFFFF");
    // Comparing the first two hex digits as strings compares the red channel. Both are two
    // uppercase hex digits, so string order matches numeric order.
    EXPECT_LT(leading.substr(0, 2), trailing.substr(0, 2)) << leading << " " << trailing << ": more red towards the end";
}

TEST(DesktopNativeDrawing, GlyphControls)
{
    // For `back`, `paths` fills rows 8 to 12 across the full width and `enabledPaths` fills
    // columns 8 to 12 down the full height. The tab-search recording is a solid red square.
    JSON ink = parse(R"({"chrome": {"glyphs": {
        "back": {"width": 20, "height": 20, "paths": [{"d": "M0 8h20v4h-20Z", "fill": "#000000"}],
                 "enabledPaths": [{"d": "M8 0h4v20h-4Z", "fill": "#000000"}]},
        "tab-search": {"width": 20, "height": 20, "paths": [{"d": "M0 0h20v20h-20Z", "fill": "#FF0000"}]}}}})");
    // The first resource is surfaces and is empty here. The second holds the glyph recordings.
    DesktopNativeResources resources { JSON(), ink };
    JSON controls = descriptor(R"(
        {"id": "back", "role": "glyph", "rect": [0, 0, 20, 20]},
        {"id": "tab-search", "role": "glyph", "rect": [100, 0, 28, 28]},
        {"id": "site-info", "role": "glyph", "rect": [200, 10, 16, 16]})");

    // canGoBack defaults to false, so `back` draws its plain paths, the horizontal bar.
    auto disabled = drawNative(nativeWindow(controls, {}, &resources), 300, 40);
    // Black at 0.35 over white gives 255 × 0.65 ≈ 166, which is A6.
    EXPECT_EQ(pixelAt(disabled.surface.get(), 2, 10), "A6A6A6") << "the recorded run at 0.35 over white";
    // The pixel 10, 2 lies above the horizontal bar, in the column the enabled recording would
    // fill.
    EXPECT_EQ(pixelAt(disabled.surface.get(), 10, 2), "FFFFFF");
    auto enabled = drawNative(nativeWindow(controls, { .canGoBack = true }, &resources), 300, 40);
    // With canGoBack set, the vertical bar from enabledPaths is drawn and the horizontal one is
    // not.
    EXPECT_EQ(pixelAt(enabled.surface.get(), 10, 2), "000000") << "the enabled recording";
    EXPECT_EQ(pixelAt(enabled.surface.get(), 2, 10), "FFFFFF");

    // The tab-search button is always the built-in one, never the recording.
    EXPECT_EQ(pixelAt(enabled.surface.get(), 102, 2), "FFFFFF");
    // An item named `down` is recorded for the built-in button.
    EXPECT_TRUE(enabled.first("down"));

    // Chrome's site information glyph sits on a circle of the toolbar's colour, here over the
    // address field.
    JSON field = descriptor(R"(
        {"id": "address", "role": "field", "rect": [150, 2, 300, 36]},
        {"id": "site-info", "role": "glyph", "rect": [200, 10, 16, 16]})");
    // The glyph covers x 200 to 216 and y 10 to 26, inside the address field.
    auto chrome = drawNative(nativeWindow(field), 300, 40);
    // Row 29 lies 3 points below the glyph but still shows the toolbar's white. The backdrop
    // circle therefore reaches past the glyph.
    EXPECT_EQ(pixelAt(chrome.surface.get(), 208, 29), "FFFFFF") << "the backdrop below the glyph";
    // Row 34 is beyond the circle and shows the field's fill.
    EXPECT_EQ(pixelAt(chrome.surface.get(), 208, 34), "EDF0F5");
    auto edge = drawNative(nativeWindow(field, { .browser = "edge-desktop" }), 300, 40);
    // Edge draws no backdrop, so the field's fill shows right under the glyph.
    EXPECT_EQ(pixelAt(edge.surface.get(), 208, 29), "EDF0F5");
}

TEST(DesktopNativeDrawing, SafariSurfacesDividerAndSeparator)
{
    // The surfaces resource holds Safari surfaces, one of them anchored right and one with only
    // three rect numbers, plus one Chrome surface. The last is used to check that it is ignored.
    JSON surfaces = parse(R"json({
        "safari": {"surfaces": [
            {"id": "badge", "rect": [300, 10, 20, 10], "anchor": "right", "paths": [{"d": "M0 0h20v10h-20Z", "fill": "rgb(10, 132, 255)"}]},
            {"id": "address", "rect": [400, 10, 20, 10], "paths": [{"d": "M0 0h20v10h-20Z", "fill": "#FF0000"}]},
            {"id": "history-capsule", "rect": [500, 10, 20, 10], "paths": [{"d": "M0 0h20v10h-20Z", "fill": "#FF0000"}]},
            {"id": "short", "rect": [600, 10, 20], "paths": [{"d": "M0 0h20v10h-20Z", "fill": "#FF0000"}]}]},
        "chrome": {"surfaces": [{"id": "badge", "rect": [300, 10, 20, 10], "paths": [{"d": "M0 0h20v10h-20Z", "fill": "#FF0000"}]}]}})json");
    DesktopNativeResources resources { surfaces, JSON() };
    // controlsResolved is false, and referenceSize gives the 1470 width the surfaces were recorded
    // at.
    JSON window = descriptor(R"({"id": "history-capsule", "role": "capsule", "rect": [700, 10, 73, 28]})").with("controlsResolved", false)
                      .with("referenceSize", parse(R"({"w": 1470})"));

    // The screen is 1270 wide, 200 narrower than the reference.
    auto safari = drawNative(nativeWindow(window, { .browser = "safari-desktop", .screenWidth = 1270 }, &resources), 1270, 60);
    // The right-anchored badge moves left by that 200, from x 300 to 100. At 105, 15 it shows its
    // fill rgb(10, 132, 255), which is 0A84FF.
    EXPECT_EQ(pixelAt(safari.surface.get(), 105, 15), "0A84FF") << "the badge, moved with its anchor";
    EXPECT_EQ(pixelAt(safari.surface.get(), 305, 15), "FFFFFF");
    // None of the address, history-capsule or short surfaces shows at its recorded place.
    for (int x : { 405, 505, 605 })
        EXPECT_EQ(pixelAt(safari.surface.get(), x, 15), "FFFFFF") << x;
    // The capsule spans x 700 to 773 and y 10 to 38. The divider is checked at x 736, near its
    // middle, and at y 24.
    EXPECT_EQ(pixelAt(safari.surface.get(), 736, 24), "BCBCBC") << "the capsule's divider";
    // Row 35, below the divider, shows the capsule's palette fill.
    EXPECT_EQ(pixelAt(safari.surface.get(), 736, 35), "E8EAED") << "below the divider";
    // Row 59 is the last row of the 60-high bar. The separator fills it and leaves row 58 white.
    EXPECT_EQ(pixelAt(safari.surface.get(), 600, 59), "E8E8E8") << "the bottom separator";
    EXPECT_EQ(pixelAt(safari.surface.get(), 600, 58), "FFFFFF");

    auto dark = drawNative(nativeWindow(window, { .browser = "safari-desktop", .theme = "dark", .screenWidth = 1270 }, &resources), 1270, 60);
    EXPECT_EQ(pixelAt(dark.surface.get(), 736, 24), "535353");
    EXPECT_EQ(pixelAt(dark.surface.get(), 600, 59), "424242");

    auto redraw = drawNative(nativeWindow(window.with("surfacePolicy", "redraw"), { .browser = "safari-desktop", .screenWidth = 1270 }, &resources),
        1270, 60);
    // The surface policy "redraw" keeps the recorded badge from being drawn.
    EXPECT_EQ(pixelAt(redraw.surface.get(), 105, 15), "FFFFFF");

    JSON noCapsule = descriptor("");
    // This pane has no history capsule and the screen keeps its default 1470 width.
    auto bare = drawNative(nativeWindow(noCapsule, { .browser = "safari-desktop" }, &resources), 1470, 60);
    // Without a capsule no divider is recorded, though the bottom separator is still drawn.
    EXPECT_FALSE(bare.first("history-divider"));
    EXPECT_EQ(pixelAt(bare.surface.get(), 600, 59), "E8E8E8");

    auto chrome = drawNative(nativeWindow(window, { .screenWidth = 1270 }, &resources), 1270, 60);
    EXPECT_EQ(pixelAt(chrome.surface.get(), 305, 15), "FFFFFF") << "no surfaces outside Safari";
    // Chrome draws neither surfaces nor the separator, even though its resources hold a badge
    // surface.
    EXPECT_EQ(pixelAt(chrome.surface.get(), 600, 59), "FFFFFF");
    EXPECT_FALSE(chrome.first("history-divider"));
}

TEST(DesktopNativeDrawing, EachBarShowsItsOwnSlice)
{
    // Safari has no tab strip: its toolbar bar still draws nothing outside its own frame.
    Pane pane = test::shippedCatalogue().defaultPane("mb-air-13", "safari-desktop");
    ResolvedPane resolved = test::resolve(pane);
    // Safari's pane has a tab strip 0 high.
    ASSERT_EQ(resolved.desktopChrome["tabStripHeight"].number(), 0);
    std::optional<ChromeBar> toolbar;
    // The toolbar is found by its id, top-1.
    for (const ChromeBar& bar : resolved.bars()) {
        if (bar.id == "top-1")
            toolbar = bar;
    }
    ASSERT_TRUE(toolbar);
    ASSERT_EQ(toolbar->kind, "toolbar");
    Rect frame { 0, toolbar->y, resolved.screen().w, toolbar->height };
    // The toolbar covers rows 37 to 88, 52 rows starting at 37, across the full 1470 width.
    ASSERT_EQ(frame, (Rect { 0, 37, 1470, 52 }));
    // The picture is 200 high so that rows above and below the frame can be checked too.
    auto drawn = test::record(1470, 200, [&](const DrawContext& ctx) {
        DesktopChrome { pane, resolved, *toolbar, "example.com", "New tab", false, false, &test::noNativeResources() }.draw(ctx, frame);
    });
    ASSERT_TRUE(drawn.healthy);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 1470; ++x) {
            bool inside = y >= 37 && y < 89;
            // A pixel has ink exactly when it lies in the frame's rows. So the bar covers every
            // pixel of its frame and draws nothing outside it, and the first mismatch stops the
            // test.
            ASSERT_EQ(test::alphaAt(drawn.surface.get(), x, y) > 0, inside) << x << "," << y;
        }
    }
}

TEST(DesktopNativeDrawing, TextsClearTheGlyphsInsideTheirControls)
{
    // The site information glyph at the field's start and the reload at its end push the address
    // text in; the favicon and the close button do the same for the tab's title. A glyph outside
    // the control, or one hidden, takes no room.
    JSON controls = descriptor(R"(
        {"id": "active-tab", "role": "tab", "rect": [78, 6, 240, 36]},
        {"id": "tab-favicon", "role": "glyph", "rect": [90, 16, 16, 16]},
        {"id": "tab-close", "role": "glyph", "rect": [294, 16, 16, 16]},
        {"id": "address", "role": "field", "rect": [400, 6, 600, 36]},
        {"id": "site-info", "role": "glyph", "rect": [408, 12, 24, 24]},
        {"id": "reload", "role": "glyph", "rect": [970, 12, 24, 24]},
        {"id": "share", "role": "glyph", "rect": [1010, 12, 24, 24]},
        {"id": "bookmark", "role": "glyph", "rect": [600, 12, 24, 24], "hidden": true})");
    DesktopNative native = nativeWindow(controls, { .url = "https://example.com/a/long/path/that/runs/on/and/on/past/the/end" });
    // The leading room is the favicon's right edge less the tab's left edge, plus 8: 106 − 78 + 8
    // = 36. The trailing room is the tab's right edge less the close button's left edge, plus 8:
    // 318 − 294 + 8 = 32.
    DesktopGlyphRoom tab = native.glyphRoom({ 78, 6, 240, 36 });
    EXPECT_EQ(tab.leading, 106 - 78 + 8);
    EXPECT_EQ(tab.trailing, 318 - 294 + 8);
    DesktopGlyphRoom field = native.glyphRoom({ 400, 6, 600, 36 });
    // site-info gives 432 − 400 + 8 = 40 and reload gives 1000 − 970 + 8 = 38. Share starts at
    // 1010, past the field's end at 1000, and the bookmark is hidden, so neither counts.
    EXPECT_EQ(field.leading, 432 - 400 + 8);
    EXPECT_EQ(field.trailing, 1000 - 970 + 8);

    // As this test uses them, the first flag asks for the address text and the second for the tab
    // title.
    auto address = native.controlText(true, false, false, false, { 400, 6, 600, 36 });
    ASSERT_TRUE(address);
    // The frame starts at 400 + 40 = 440 and is 600 − 40 − 38 = 522 wide.
    EXPECT_EQ(address->frame, (Rect { 440, 6, 600 - 40 - 38, 36 }));
    // A descriptor's own larger inset stays; a smaller one gives way to the glyph.
    JSON inset = descriptor(R"(
        {"id": "address", "role": "field", "rect": [400, 6, 600, 36]},
        {"id": "site-info", "role": "glyph", "rect": [408, 12, 24, 24]})",
        R"(, "textPresentation": {"address": {"leftInset": 60}})");
    // The 60-point inset is larger than the glyph's 40, so the text starts at 400 + 60 = 460.
    EXPECT_EQ(nativeWindow(inset).controlText(true, false, false, false, { 400, 6, 600, 36 })->frame.x, 460);
    auto title = native.controlText(false, true, false, false, { 78, 6, 240, 36 });
    ASSERT_TRUE(title);
    // The title starts at 78 + 36 = 114 and is 240 − 36 − 32 = 172 wide.
    EXPECT_EQ(title->frame, (Rect { 78 + 36, 6, 240 - 36 - 32, 36 }));

    // Safari centres its address unless the descriptor says otherwise; the others lead.
    JSON plain = descriptor(R"({"id": "address", "role": "field", "rect": [400, 6, 600, 36]})");
    // Each call dereferences the result, so it expects address text to be produced for every
    // descriptor given.
    auto alignment = [&](const JSON& d, const std::string& browser) {
        return nativeWindow(d, { .browser = browser }).controlText(true, false, false, false, { 400, 6, 600, 36 })->alignment;
    };
    EXPECT_EQ(alignment(plain, "safari-desktop"), TextAlignment::Centre);
    EXPECT_EQ(alignment(plain, "desktop-chrome"), TextAlignment::Leading);
    JSON leading = descriptor(R"({"id": "address", "role": "field", "rect": [400, 6, 600, 36]})",
        R"(, "textPresentation": {"address": {"alignment": "leading"}})");
    EXPECT_EQ(alignment(leading, "safari-desktop"), TextAlignment::Leading);
}

TEST(DesktopNativeDrawing, LinuxWindowsHaveGnomeButtonsAtTheStripsEnd)
{
    // The bar is 88 high with a 42-high tab strip. tab-list at y 9 lies in the strip, and menu at
    // y 49 lies in the toolbar below it.
    JSON controls = parse(std::string(R"({"controlsResolved": true, "barHeight": 88, "tabStripHeight": 42, )")
        + kPalette + R"(, "controls": [
        {"id": "window-close", "role": "window", "rect": [12, 15, 12, 12]},
        {"id": "window-zoom", "role": "window", "rect": [52, 15, 12, 12]},
        {"id": "active-tab", "role": "tab", "rect": [78, 6, 240, 36]},
        {"id": "tab-list", "role": "glyph", "rect": [1434, 9, 24, 24]},
        {"id": "menu", "role": "glyph", "rect": [1428, 49, 32, 32]}]})");
    // An empty platform leaves the device to decide.
    DesktopNative linux = nativeWindow(controls, { .device = "linux-laptop-fhd", .platform = "" });
    EXPECT_TRUE(linux.isLinux());
    // A device of another name is Linux when the resolver adapted its chrome to Linux.
    EXPECT_TRUE(nativeWindow(controls.with("platformLayout", "linux"), { .device = "framework-13", .platform = "" }).isLinux());
    EXPECT_FALSE(nativeWindow(controls, { .device = "framework-13", .platform = "" }).isLinux());
    auto drawn = drawNative(linux, 1470, 100);
    // Minimise, maximise and close at the trailing end of the strip, no traffic lights.
    for (const char* name : { "window-minimise", "window-maximise", "window-close" }) {
        auto button = drawn.first(name);
        ASSERT_TRUE(button) << name;
        // Each button starts within the last GnomeWindowButtons::width points of the 1470-wide
        // picture.
        EXPECT_GT(button->rect.minX(), 1470 - GnomeWindowButtons::width - 1) << name;
        // 21 is the middle of the 42-high strip.
        EXPECT_NEAR(button->rect.midY(), 21, 1e-9) << name;
    }
    EXPECT_TRUE(itemsOfWidth(drawn, "window-close", 15).empty()) << "no traffic lights";
    // The strip's trailing controls move clear of the buttons, its leading ones into the room
    // the traffic lights leave; the toolbar below stays.
    EXPECT_EQ(linux.placedRect(controls["controls"][3]).x, 1434 - GnomeWindowButtons::width);
    // Index 2 is the active tab, recorded at 78. It moves to 12, the x recorded for window-close.
    EXPECT_EQ(linux.placedRect(controls["controls"][2]).x, 12);
    // Index 4 is the toolbar's menu, which keeps its place.
    EXPECT_EQ(linux.placedRect(controls["controls"][4]).x, 1428);
    // A macOS window keeps its traffic lights and its controls where they are.
    DesktopNative mac = nativeWindow(controls);
    EXPECT_EQ(mac.placedRect(controls["controls"][3]).x, 1434);
    // 18, 21 is the centre of window-close's rect (12 + 6, 15 + 6), drawn as the red light.
    EXPECT_EQ(pixelAt(drawNative(mac, 1470, 100).surface.get(), 18, 21), "FF5F57");
}

TEST(DesktopNativeDrawing, SafarisTabOverviewIsDrawn)
{
    // In Safari the glyph for the tab-overview control is named "tabs".
    EXPECT_EQ(DesktopNative::glyphName("tab-overview", "safari"), "tabs");
    JSON controls = descriptor(R"({"id": "tab-overview", "role": "glyph", "rect": [100, 10, 28, 28]})");
    auto drawn = drawNative(nativeWindow(controls, { .browser = "safari-desktop" }), 300, 60);
    EXPECT_TRUE(drawn.first("tabs"));
    // The glyph left ink on the picture.
    EXPECT_GT(test::inkedPixels(drawn.surface.get()), 0);
}

// Every shipped desktop pane, drawn whole with a long page title and a long address: no text run
// of its browser chrome lies over a glyph, a symbol or a window button.
TEST(DesktopChromeComposition, NoTextOverAGlyphInAnyShippedDesktopPane)
{
    // Limits drawing to the bar-views layer of browser bars, so that only the browser chrome's
    // texts and glyphs are recorded.
    class BrowserBarsOnly : public ChromeDrawObserver {
    public:
        bool shouldDraw(ChromeLayer layer, const ChromeBar* bar) override
        {
            // A null bar, or one whose kind contains "menu" or "taskbar", is not drawn.
            return layer == ChromeLayer::BarViews && bar && bar->kind.find("menu") == std::string::npos
                && bar->kind.find("taskbar") == std::string::npos;
        }
    };
    const Catalogue& catalogue = test::shippedCatalogue();
    int panes = 0;
    for (const auto& combination : CombinationMatrix::enumerate(catalogue)) {
        const Pane& source = combination.pane;
        // Skips combinations that are unavailable, that have the keyboard open, that are
        // collapsed, or whose browser's platform is not desktop.
        if (!combination.available || source.keyboardOpen || source.collapsed()
            || catalogue.browser(source.browserId)["platform"].string() != "desktop")
            continue;
        // Each pane is drawn twice, in light and in dark.
        for (const char* theme : { "light", "dark" }) {
            Pane pane = source;
            pane.theme = theme;
            pane.url = "https://www.example.com/a/long/path/that/runs/on/and/on/well/past/the/end/of/the/field?with=a&query=too";
            auto resolved = Resolver::resolve(pane, catalogue);
            ASSERT_TRUE(resolved) << pane.deviceId << " " << pane.browserId;
            BrowserChromeView view { {}, pane, *resolved, Color::white() };
            view.pageTitle = "A page title long enough to run into the close button of its tab";
            Dimensions screen = resolved->screen();
            BrowserBarsOnly observer;
            // Each pane is recorded at its own screen width and 140 high.
            auto drawn = test::record(int(screen.w), 140, [&](const DrawContext& ctx) { view.draw(ctx.cr, ctx.recorder, &observer); });
            std::string what = pane.deviceId + " " + pane.browserId + " " + pane.browserVersion + " " + pane.layoutId + " " + theme;
            int texts = 0;
            for (const auto& text : drawn.items) {
                // The negated comparison also skips texts whose width is NaN.
                if (text.kind != ItemKind::Text || !(text.rect.width > 0))
                    continue;
                ++texts;
                for (const auto& glyph : drawn.items) {
                    // Text items never count as controls, so a text is not tested against itself.
                    bool control = glyph.kind == ItemKind::Glyph || glyph.kind == ItemKind::Symbol || glyph.name.starts_with("window-");
                    Rect a = text.rect, b = glyph.rect;
                    // The comparisons are strict, so rectangles that only touch at an edge do not
                    // overlap.
                    bool overlap = a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
                    EXPECT_FALSE(control && overlap) << what << ": \"" << text.name << "\" over " << glyph.name;
                }
            }
            // Each pane must record at least two texts with width.
            EXPECT_GE(texts, 2) << what;
            ++panes;
        }
    }
    // More than 50 pane-and-theme drawings are counted, so the loop cannot pass by skipping
    // everything.
    EXPECT_GT(panes, 50);
}
