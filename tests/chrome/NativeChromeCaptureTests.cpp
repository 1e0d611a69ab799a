// The native-chrome drawing core: bitmap sizes, placing images, the chrome-region copy of an
// underlay, the composition of page strips and the glass sampler.
#include "chrome/composition/NativeChromeCapture.h"
#include "tests/chrome/BackdropImages.h"
#include "tests/chrome/ChromeFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace lumora;
using namespace lumora::test;
namespace Capture = lumora::NativeChromeCapture;

namespace {

std::uint32_t pixelAt(const Capture::Image& image, int x, int y)
{
    cairo_surface_t* surface = image.surface.get();
    cairo_surface_flush(surface);
    auto* data = cairo_image_surface_get_data(surface);
    return reinterpret_cast<std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x];
}

// The split page of the glass fixture: a viewport of 360 × 700 points, left half 0000FF, right
// half FFFFFF, at `scale` pixels per point.
Capture::Image splitPage(double scale = 1)
{
    auto image = Capture::render({ 360, 700 }, scale, [](cairo_t* cr) {
        fillRect(cr, { 0, 0, 180, 700 }, Color::hex("0000FF"));
        fillRect(cr, { 180, 0, 180, 700 }, Color::white());
    });
    EXPECT_TRUE(image);
    return *image;
}

ResolvedPane glassFixture()
{
    std::ifstream file(std::string(LUMORA_SOURCE_DIR) + "/tests/fixtures/resolved/glass-split.json");
    std::stringstream text;
    text << file.rdbuf();
    return ResolvedPane(parse(text.str()), "", "", JSON());
}

std::string hex(const std::map<std::string, Color>& colours, const std::string& id)
{
    auto found = colours.find(id);
    return found == colours.end() ? "none" : hexDigits(found->second);
}

}

TEST(NativeChromeCapture, RenderMakesClearedBitmapsOfRoundedSizes)
{
    struct Case {
        Size size;
        double scale;
        int width, height; // 0: refused
    } cases[] = {
        { { 100, 50 }, 3, 300, 150 },
        { { 100.25, 10 }, 2, 201, 20 }, // 200.5 rounds away from zero
        { { 0, 0 }, 2, 0, 0 },
        { { 0.2, 10 }, 2, 0, 0 },
        { { std::nan(""), 10 }, 2, 0, 0 },
        { { 10, 10 }, std::numeric_limits<double>::infinity(), 0, 0 },
        { { 40000, 10 }, 1, 0, 0 },
    };
    for (const Case& c : cases) {
        bool drew = false;
        auto image = Capture::render(c.size, c.scale, [&](cairo_t*) { drew = true; });
        if (c.width == 0) {
            EXPECT_FALSE(image) << c.size.width;
            EXPECT_FALSE(drew);
            continue;
        }
        ASSERT_TRUE(image) << c.size.width;
        EXPECT_TRUE(drew);
        EXPECT_EQ(image->pixelWidth(), c.width);
        EXPECT_EQ(image->pixelHeight(), c.height);
        EXPECT_EQ(image->size, c.size);
        EXPECT_EQ(pixelAt(*image, 0, 0), 0u);
    }
    // Drawing is in points from the top-left corner.
    auto marked = Capture::render({ 10, 10 }, 2, [](cairo_t* cr) { fillRect(cr, { 0, 0, 1, 1 }, Color::white()); });
    ASSERT_TRUE(marked);
    EXPECT_EQ(pixelAt(*marked, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(*marked, 2, 2), 0u);
}

TEST(NativeChromeCapture, PlacesImagesWithoutInterpolation)
{
    // A 2 × 1 image, red then blue, stretched over a 10 × 4 rectangle at (5, 2) of a 20 × 10
    // picture: hard halves, nothing outside.
    auto source = Capture::render({ 2, 1 }, 1, [](cairo_t* cr) {
        fillRect(cr, { 0, 0, 1, 1 }, Color::hex("FF0000"));
        fillRect(cr, { 1, 0, 1, 1 }, Color::hex("0000FF"));
    });
    ASSERT_TRUE(source);
    auto placed = Capture::renderPlaced(*source, { 5, 2, 10, 4 }, { 20, 10 }, 1);
    ASSERT_TRUE(placed);
    EXPECT_EQ(pixelAt(*placed, 5, 2), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(*placed, 9, 5), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(*placed, 10, 2), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(*placed, 14, 5), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(*placed, 4, 2), 0u);
    EXPECT_EQ(pixelAt(*placed, 15, 2), 0u);
    EXPECT_EQ(pixelAt(*placed, 5, 6), 0u);
    // An empty rectangle draws nothing.
    auto empty = Capture::renderPlaced(*source, { 5, 2, 0, 4 }, { 20, 10 }, 1);
    ASSERT_TRUE(empty);
    EXPECT_EQ(pixelAt(*empty, 5, 3), 0u);

    // A surface that declares its own device scale (as web view snapshots do) is placed by its
    // point size all the same.
    auto snapshot = Capture::render({ 2, 1 }, 3, [](cairo_t* cr) { fillRect(cr, { 0, 0, 1, 1 }, Color::hex("FF0000")); });
    ASSERT_TRUE(snapshot);
    cairo_surface_set_device_scale(snapshot->surface.get(), 3, 3);
    auto scaled = Capture::renderImage(*snapshot, { 20, 10 }, { 20, 10 }, 1);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(pixelAt(*scaled, 2, 5), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(*scaled, 17, 5), 0u);
}

TEST(NativeChromeCapture, UnderlayFillsOnlyTheChromeRegions)
{
    // A screen of 400 × 800 with an overlaid status bar at the top (0–40) and the page from y 100
    // to 700: the underlay shows above and below the page, and over the page's columns where
    // the overlaid status bar lies.
    ResolvedPane resolved(parse(R"({"screen":{"w":400,"h":800},"bars":[
        {"edge":"top","kind":"status","y":0,"height":40,"overlay":true},
        {"edge":"top","kind":"status","y":40,"height":20,"overlay":false},
        {"edge":"bottom","kind":"status","y":760,"height":40,"overlay":true}]})"),
        "", "", JSON());
    Capture::Image underlay { flatImage(400, 800, 0xFF336699), { 400, 800 } };
    auto result = Capture::renderUnderlay(underlay, resolved, { 400, 800 }, 1, { 40, 100, 320, 600 });
    ASSERT_TRUE(result);
    struct Case {
        int x, y;
        bool filled;
    } cases[] = {
        { 0, 0, true }, { 399, 99, true },    // the rows above
        { 0, 700, true }, { 399, 799, true }, // the rows below
        { 20, 300, false }, { 200, 300, false }, { 380, 300, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixelAt(*result, c.x, c.y), c.filled ? 0xFF336699u : 0u) << c.x << "," << c.y;

    // With the page reaching the top, only the overlaid status bar over the page's columns.
    auto top = Capture::renderUnderlay(underlay, resolved, { 400, 800 }, 1, { 40, 0, 320, 800 });
    ASSERT_TRUE(top);
    EXPECT_EQ(pixelAt(*top, 200, 10), 0xFF336699u);
    EXPECT_EQ(pixelAt(*top, 20, 10), 0u);
    EXPECT_EQ(pixelAt(*top, 200, 50), 0u);  // not overlaid
    EXPECT_EQ(pixelAt(*top, 200, 780), 0u); // not at the top
}

TEST(NativeChromeCapture, ComposesStripsEdgeColoursAndFixedElements)
{
    // Screen 400 × 800, viewport (40, 50, 360, 700): 50 rows above, 50 below.
    ResolvedPane resolved = glassFixture();
    Color edge = Color::hex("E0E0E0"), top = Color::hex("102030"), column = Color::hex("405060");
    Capture::Image page { flatImage(360, 700, 0xFF0000FF), { 360, 700 } };
    auto strip = Capture::render({ 360, 700 }, 1, [](cairo_t* cr) {
        fillRect(cr, { 0, 0, 360, 700 }, Color::hex("00FF00"));
        fillRect(cr, { 0, 0, 360, 10 }, Color::hex("FF00FF"));   // the first rows of the strip above
        fillRect(cr, { 0, 690, 360, 10 }, Color::hex("FFFF00")); // the last rows of the strip below
    });
    ASSERT_TRUE(strip);
    Capture::UnderlayStrips strips {
        .below = *strip,
        .belowHeight = 20,
        .above = *strip,
        .aboveHeight = 30,
        .fixed = { { -10, 60, Color::hex("AA0000") }, { 300, 100, std::nullopt }, { 100, 0, Color::black() } },
    };
    auto result = Capture::composeUnderlay(page, resolved, strips, edge, top, column, 1);
    ASSERT_TRUE(result);
    struct Case {
        const char* what;
        int x, y;
        std::uint32_t argb;
    } cases[] = {
        { "column beside the page", 20, 400, 0xFF405060 },
        { "page", 200, 400, 0xFF0000FF },
        { "top band above the strip", 200, 10, 0xFF102030 },
        { "strip above: its first rows", 200, 20, 0xFFFF00FF },
        { "strip above", 200, 45, 0xFF00FF00 },
        { "column above the page", 20, 10, 0xFF405060 },
        { "strip below", 200, 752, 0xFF00FF00 },
        { "strip below: its last rows", 200, 765, 0xFFFFFF00 },
        { "bottom band under the strip", 200, 785, 0xFFE0E0E0 },
        { "fixed element from the page's left edge", 45, 785, 0xFFAA0000 },
        { "fixed element: its full width from there", 95, 785, 0xFFAA0000 },
        { "after the fixed element", 105, 785, 0xFFE0E0E0 },
        { "fixed element without plain background", 350, 790, 0xFFE0E0E0 },
        { "fixed element cut at the viewport's right", 399, 790, 0xFFE0E0E0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixelAt(*result, c.x, c.y), c.argb) << c.what;
}

TEST(NativeChromeCapture, GlassSamplerReadsPageEdgeColoursAndUnderlay)
{
    ResolvedPane resolved = glassFixture();
    Color top = Color::hex("FF8800"), side = Color::hex("00AA00");
    auto colours = Capture::sampleGlassUnderlays(splitPage(), resolved, side, top, std::nullopt);
    EXPECT_EQ(hex(colours, "left-glass"), "0000FF");
    EXPECT_EQ(hex(colours, "right-glass"), "FFFFFF"); // the later shape of the id
    EXPECT_EQ(hex(colours, "top-glass"), "FF8800");
    EXPECT_EQ(hex(colours, "column-glass"), "00AA00");
    EXPECT_EQ(colours.size(), 4u); // opaque, numbered and three-number shapes are not glass

    // The page's pixel density does not matter.
    EXPECT_EQ(Capture::sampleGlassUnderlays(splitPage(3), resolved, side, top, std::nullopt), colours);

    // Keyboard open: the top bar's glass is sampled (the page's top rows, clamped).
    ResolvedPane keyboard = withDocument(resolved, JSON { { "keyboard", JSON { { "open", true } } } });
    EXPECT_EQ(hex(Capture::sampleGlassUnderlays(splitPage(), keyboard, side, top, std::nullopt), "top-glass"), "0000FF");
    // Without the edge colours, the shapes are sampled too.
    auto unsampled = Capture::sampleGlassUnderlays(splitPage(), resolved, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(hex(unsampled, "top-glass"), "0000FF");
    EXPECT_EQ(hex(unsampled, "column-glass"), "0000FF");

    // An underlay replaces the page where it is opaque enough; the top edge rule no longer holds.
    auto underlay = Capture::render({ 400, 800 }, 1, [](cairo_t* cr) {
        fillRect(cr, { 0, 0, 400, 50 }, Color::hex("123456"));
        fillRect(cr, { 0, 690, 400, 110 }, Color::hex("FEDCBA").opacity(0.45));
    });
    ASSERT_TRUE(underlay);
    auto withUnderlay = Capture::sampleGlassUnderlays(splitPage(), resolved, side, top, *underlay);
    EXPECT_EQ(hex(withUnderlay, "top-glass"), "123456");
    EXPECT_EQ(hex(withUnderlay, "left-glass"), "0000FF"); // too transparent to count

    // A viewport without width or height gives no sample positions: no colour, no crash.
    ResolvedPane flat = withDocument(resolved, JSON { { "viewport", JSON { { "current", JSON { { "w", 0 }, { "h", 0 } } } } } });
    auto none = Capture::sampleGlassUnderlays(splitPage(), flat, side, top, std::nullopt);
    EXPECT_EQ(hex(none, "left-glass"), "none");
    EXPECT_EQ(hex(none, "top-glass"), "FF8800");
    EXPECT_TRUE(Capture::sampleGlassUnderlays({}, resolved, side, top, std::nullopt).empty());
}
