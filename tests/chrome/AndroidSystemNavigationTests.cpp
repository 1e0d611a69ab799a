// The Android system navigation bar: its fill, the ink of its glyphs, the shape each control is
// drawn with, the receipts taken from measured artwork, and how it draws.

#include "chrome/kit/CairoGuard.h"
#include "chrome/measured/NativeNavigationPath.h"
#include "chrome/mobile/AndroidSystemNavigation.h"
#include "tests/chrome/Raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace lumora;
using lumora::test::makeSurface;
using lumora::test::paint;

namespace {

// Decodes a JSON literal. Bad text fails the test and yields null JSON.
JSON json(const std::string& text)
{
    auto decoded = JSON::decode(text);
    EXPECT_TRUE(decoded.has_value()) << text;
    return decoded ? *decoded : JSON();
}

// Builds a pane for the given device, OS, browser and theme. The posture, browser version and
// layout are fixed.
Pane pane(std::string device = "pixel-9", std::string os = "16", std::string browser = "chrome-android", std::string theme = "light")
{
    Pane p(std::move(device), "default", std::move(os), std::move(browser), "160", "toolbar-top");
    p.theme = std::move(theme);
    return p;
}

AndroidSystemNavigation navigation(Pane p, const std::string& spec, Color page = Color::white(), NavigationReceipts receipts = {})
{
    return { std::move(p), json(spec), page, std::move(receipts) };
}

// Rounds each colour channel to the nearest byte as "RRGGBB", dropping alpha. The ink test
// therefore checks alpha on its own.
std::string hex(const Color& c)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X%02X", int(c.red * 255 + 0.5), int(c.green * 255 + 0.5), int(c.blue * 255 + 0.5));
    return text;
}

// The colour of an ARGB32 pixel, un-premultiplied, as "RRGGBB", or "clear".
std::string pixel(cairo_surface_t* surface, int x, int y)
{
    // Rows are addressed by stride, not by width × 4.
    auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
    std::uint32_t p = row[x];
    int a = int(p >> 24);
    // A fully transparent pixel is reported as "clear", since un-premultiplying it would divide by
    // zero.
    if (a == 0)
        return "clear";
    // Un-premultiplies with rounding. A stored channel of 40 at alpha 128 gives (40 × 255 + 64) /
    // 128 = 80.
    auto channel = [&](int shift) { return (int((p >> shift) & 255) * 255 + a / 2) / a; };
    char text[24];
    // A partly transparent pixel gets its alpha appended as "@a".
    std::snprintf(text, sizeof text, a == 255 ? "%02X%02X%02X" : "%02X%02X%02X@%d", channel(16), channel(8), channel(0), a);
    return text;
}

// Wraps a JSON array of bars as {"bars":…} in a resolved pane, so navigationReceipts can read its
// artwork shapes.
ResolvedPane resolvedWithShapes(const std::string& shapesPerBar)
{
    return ResolvedPane(json(R"({"bars":)" + shapesPerBar + "}"), "Pixel 9", "Chrome", JSON());
}

}

// The fill follows fillPolicy. "surface" uses the palette entry for the theme only when it holds
// three numbers, otherwise the page. "toolbar" takes the browser's toolbar colour for the theme.
// "page" or a non-string policy shows the page. Theme matching is case-sensitive.
TEST(AndroidSystemNavigation, FillFollowsThePolicy)
{
    struct Case {
        Pane pane;
        std::string spec;
        std::string fill;
    } cases[] = {
        { pane("pixel-9", "16", "chrome-android", "dark"), R"({"fillPolicy":"surface","palette":{"darkRGB":[18,18,18]}})", "121212" },
        // No light palette: the page shows.
        { pane(), R"({"fillPolicy":"surface","palette":{"darkRGB":[18,18,18]}})", "ABCDEF" },
        { pane(), R"({"fillPolicy":"surface","palette":{"lightRGB":[1,2]}})", "ABCDEF" },
        { pane(), R"({"fillPolicy":"toolbar"})", "FAF8FF" },
        { pane("galaxy-s24", "16", "samsung-internet", "dark"), R"({"fillPolicy":"toolbar"})", "171717" },
        { pane(), R"({"fillPolicy":"page","palette":{"lightRGB":[1,2,3]}})", "ABCDEF" },
        { pane(), R"({"fillPolicy":7})", "ABCDEF" },
        // Only "dark" is dark.
        { pane("pixel-9", "16", "chrome-android", "Dark"), R"({"fillPolicy":"surface","palette":{"darkRGB":[18,18,18],"lightRGB":[250,250,250]}})", "FAFAFA" },
    };
    // The page colour ABCDEF is distinctive, so each fallback to the page shows in the result.
    for (const auto& c : cases)
        EXPECT_EQ(hex(navigation(c.pane, c.spec, Color::hex("ABCDEF")).fill()), c.fill) << c.spec << " " << c.pane.theme;
}

// Ink comes from a receipt when the fill is within 8 of the receipt's strip. Otherwise the cases
// give the grey 44464F at full opacity for pixel-9 on Android 15 on white, and black or white at
// 0.6 elsewhere. A numeric inkOpacity replaces 0.6, a string gives 0, and null keeps 0.6.
TEST(AndroidSystemNavigation, InkFromReceiptThenPixelGreyThenContrast)
{
    NavigationReceipts receipts { { "back", { { 10, 20, 30 }, { 250, 250, 250 } } } };
    JSON back = json(R"({"glyph":"back"})");
    JSON home = json(R"({"glyph":"home"})");
    Color white = Color::white();
    struct Case {
        Pane pane;
        std::string spec;
        JSON control;
        Color fill;
        std::string ink;
        double opacity;
    } cases[] = {
        // A receipt counts while the fill is within 8 of its strip in every channel.
        { pane(), "{}", back, Color::bytes(255, 242, 258), "0A141E", 1 },
        { pane(), "{}", back, Color::bytes(241, 250, 250), "000000", 0.6 },
        { pane(), "{}", home, white, "000000", 0.6 },
        { pane("pixel-9", "15"), "{}", home, white, "44464F", 1 },
        { pane("pixel-9", "15"), "{}", back, Color::bytes(241, 250, 250), "44464F", 1 },
        { pane("pixel-9", "15"), "{}", home, Color::hex("202124"), "FFFFFF", 0.6 },
        { pane("pixel-10", "15"), "{}", home, white, "000000", 0.6 },
        { pane(), R"({"inkOpacity":0.4})", home, white, "000000", 0.4 },
        { pane(), R"({"inkOpacity":"0.4"})", home, white, "000000", 0 },
        { pane(), R"({"inkOpacity":null})", home, white, "000000", 0.6 },
    };
    // The colour and the alpha are checked separately, because hex() drops alpha.
    for (const auto& c : cases) {
        Color ink = navigation(c.pane, c.spec, white, receipts).ink(c.control, c.fill);
        EXPECT_EQ(hex(ink), c.ink) << c.spec << " " << c.control.encode() << " " << hex(c.fill);
        EXPECT_DOUBLE_EQ(ink.alpha, c.opacity) << c.spec << " " << c.control.encode() << " " << hex(c.fill);
    }

    // A strip of fewer channels compares only those it has.
    NavigationReceipts red { { "back", { { 1, 2, 3 }, { 255 } } } };
    // The strip holds only red 255. A fill of red 250 is within 8 on that channel, so the receipt
    // applies even though green and blue are 0.
    EXPECT_EQ(hex(navigation(pane(), "{}", white, red).ink(back, Color::bytes(250, 0, 0))), "010203");
}

// With the one-ui style, a filled-circle control draws its One UI glyph even-odd and a
// filled-capsule control draws the native capsule. Without that style the pixelClass alone picks
// the native path, drawn winding. A non-string pixelClass gives an empty path.
TEST(AndroidSystemNavigation, ShapeByPixelClassOrOneUIGlyph)
{
    Rect frame { 0, 0, 24, 24 };
    auto oneUI = navigation(pane(), R"({"style":"one-ui"})");
    auto plain = navigation(pane(), R"({"nativeArtwork":true})");
    JSON capsule = json(R"({"glyph":"one-ui-home","pixelClass":"filled-capsule"})");
    JSON ring = json(R"({"glyph":"one-ui-home","pixelClass":"filled-circle"})");

    auto shape = oneUI.shape(capsule, frame);
    EXPECT_EQ(shape.path, NativeNavigationPath { "filled-capsule" }.path(frame));
    EXPECT_EQ(shape.rule, CAIRO_FILL_RULE_WINDING);
    shape = oneUI.shape(ring, frame);
    EXPECT_EQ(shape.path, AndroidNavigationGlyph { "one-ui-home" }.path(frame));
    EXPECT_EQ(shape.rule, CAIRO_FILL_RULE_EVEN_ODD);
    shape = plain.shape(ring, frame);
    EXPECT_EQ(shape.path, NativeNavigationPath { "filled-circle" }.path(frame));
    EXPECT_EQ(shape.rule, CAIRO_FILL_RULE_WINDING);
    EXPECT_TRUE(plain.shape(json(R"({"pixelClass":7})"), frame).path.isEmpty());
}

// A seed record draws inside a smaller glyph box. In a 28 frame a circle is 14 wide at 7, and the
// left triangle is 14 by 16.8, offset by 7 and 5.6. A 56 × 28 control centres the square at (56 −
// 14) / 2 = 21.
TEST(AndroidSystemNavigation, SeedGlyphsTakeAndroidsProportionsInTheirFrame)
{
    // Measured artwork fills its frame, the glyph's measured size; a seed record gives the
    // control's frame, in which Android draws its icons in a 28-unit box.
    Rect frame { 0, 0, 28, 28 };
    auto seed = navigation(pane(), R"({"nativeArtwork":false})");
    struct Case {
        const char* pixelClass;
        Rect glyph;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "filled-left-triangle", { 7, 5.6, 14, 16.8 } },
             { "filled-circle", { 7, 7, 14, 14 } },
             { "filled-rounded-square", { 8, 8, 12, 12 } },
             { "filled-capsule", frame },
         }) {
        // The control record carries only a pixelClass, and the native path must be drawn in the
        // glyph box, not the frame.
        auto shape = seed.shape(json(std::string(R"({"pixelClass":")") + c.pixelClass + R"("})"), frame);
        EXPECT_EQ(shape.frame, c.glyph) << c.pixelClass;
        EXPECT_EQ(shape.path, NativeNavigationPath { c.pixelClass }.path(c.glyph)) << c.pixelClass;
    }
    // A wide control keeps the glyph square to its height.
    EXPECT_EQ(AndroidSystemNavigation::seedGlyphFrame("filled-circle", { 0, 0, 56, 28 }), (Rect { 21, 7, 14, 14 }));
}

// Receipts pair each glyph's paint with the strip colour found in any bar. capturedFillRGB beats
// fillRGB. A later "home" replaces the earlier one, its "x" channel reading as 0. "recents" with
// two numbers is dropped, and the numeric id 7 becomes the empty key.
TEST(NavigationReceipts, PairGlyphPaintWithTheStripColour)
{
    // The strip comes from "system-navigation-paint" wherever it sits; captured colours win over
    // measured ones; a later shape with the same id replaces an earlier one.
    auto receipts = navigationReceipts(resolvedWithShapes(R"([
        {"edge":"top","artwork":{"shapes":[{"id":"back","glyphPaint":{"fillRGB":[1,2,3],"capturedFillRGB":[4,5,6]}}]}},
        {"edge":"bottom","artwork":{"shapes":[
            {"id":"home","glyphPaint":{"fillRGB":[7,8,9]}},
            {"id":"recents","glyphPaint":{"fillRGB":[7,8]}},
            {"id":"system-navigation-paint","fillRGB":[240,241,242]},
            {"id":"home","glyphPaint":{"capturedFillRGB":null,"fillRGB":[10,11,"x"]}},
            {"id":7,"glyphPaint":{"fillRGB":[1,1,1]}}]}}])"));
    NavigationReceipts expected {
        { "back", { { 4, 5, 6 }, { 240, 241, 242 } } },
        { "home", { { 10, 11, 0 }, { 240, 241, 242 } } },
        { "", { { 1, 1, 1 }, { 240, 241, 242 } } },
    };
    EXPECT_EQ(receipts, expected);

    // Without the strip shape, or with a strip that is not three numbers, there are none.
    EXPECT_TRUE(navigationReceipts(resolvedWithShapes(
        R"([{"edge":"bottom","artwork":{"shapes":[{"id":"home","glyphPaint":{"fillRGB":[7,8,9]}}]}}])")).empty());
    // The strip has only two numbers, so no receipt is made even though "home" has a full paint.
    EXPECT_TRUE(navigationReceipts(resolvedWithShapes(R"([{"edge":"bottom","artwork":{"shapes":[
        {"id":"system-navigation-paint","fillRGB":[1,2]},{"id":"home","glyphPaint":{"fillRGB":[7,8,9]}}]}}])")).empty());
}

// The bar rect [x, y, w, h] = [0, 40, 60, 20] fills rows 40 to 59 with the 200 grey. Controls with
// area get black ink at 0.6 on top, and a zero-width one draws nothing.
TEST(AndroidSystemNavigation, DrawsTheBarAndItsControlsInScreenCoordinates)
{
    std::string spec = R"({"rect":[0,40,60,20],"nativeArtwork":true,"fillPolicy":"surface","palette":{"lightRGB":[200,200,200]},"controls":[
        {"glyph":"back","pixelClass":"filled-left-triangle","cx":10,"cy":50,"width":12,"height":12},
        {"glyph":"home","pixelClass":"filled-circle","cx":30,"cy":50,"width":0,"height":12},
        {"glyph":"recents","pixelClass":"filled-rounded-square","cx":50,"cy":50,"width":12,"height":12}]})";
    // The surface is taller than the bar, so the rows above it can be checked as clear.
    auto surface = makeSurface(60, 64, CAIRO_FORMAT_ARGB32);
    ItemRecorder* none = nullptr;
    EXPECT_TRUE(paint(surface.get(), [&](cairo_t* cr) { navigation(pane(), spec).draw({ cr, ColorScheme::Light, none }); }));
    EXPECT_EQ(pixel(surface.get(), 2, 39), "clear");
    EXPECT_EQ(pixel(surface.get(), 2, 42), "C8C8C8");
    EXPECT_EQ(pixel(surface.get(), 30, 50), "C8C8C8"); // the control without area drew nothing
    // Black at 0.6 on the grey: 200 × 0.4 = 80.
    EXPECT_EQ(pixel(surface.get(), 13, 50), "505050");
    EXPECT_EQ(pixel(surface.get(), 50, 50), "505050");
}

// Each of these rects is rejected, so nothing is drawn: wrong element count, a string, negative
// width, zero height, null. A string element inside an array reads as 0.
TEST(AndroidSystemNavigation, UnusableRectDrawsNothingAndTheBarEdgeIsSharp)
{
    for (std::string rect : { "[0,0,40]", "[0,0,40,20,1]", "\"0 0 40 20\"", "[0,0,-40,20]", "[0,0,40,0]", "null" }) {
        auto surface = makeSurface(40, 40, CAIRO_FORMAT_ARGB32);
        auto nav = navigation(pane(), R"({"rect":)" + rect + "}");
        EXPECT_TRUE(paint(surface.get(), [&](cairo_t* cr) { nav.draw({ cr, ColorScheme::Light, nullptr }); })) << rect;
        EXPECT_EQ(lumora::test::inkedPixels(surface.get()), 0) << rect;
    }
    // A string element reads as 0.
    EXPECT_EQ(navigation(pane(), R"({"rect":["x",10,40,20]})").rect(), (Rect { 0, 10, 40, 20 }));

    // The clip is not antialiased: a bar on half pixels has no half-covered edge pixels.
    auto surface = makeSurface(40, 40, CAIRO_FORMAT_ARGB32);
    // The bar starts at 4.5. Row 4 and column 4 must be either clear or fully white, proving that
    // the clip leaves no partly covered pixels.
    paint(surface.get(), [&](cairo_t* cr) { navigation(pane(), R"({"rect":[4.5,4.5,20,20]})").draw({ cr, ColorScheme::Light, nullptr }); });
    for (int i = 0; i < 40; ++i) {
        std::string edge = pixel(surface.get(), i, 4), inside = pixel(surface.get(), 4, i);
        EXPECT_TRUE(edge == "clear" || edge == "FFFFFF") << i << " " << edge;
        EXPECT_TRUE(inside == "clear" || inside == "FFFFFF") << i << " " << inside;
    }
}
