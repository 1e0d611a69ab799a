// The outlines of navigation glyphs (measured pixel classes and our drawn ones), the Copilot
// glyph and the shield symbol of Firefox's address field.

#include "chrome/desktop/EdgeDocumentationGlyph.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/SystemSymbol.h"
#include "chrome/measured/NativeNavigationPath.h"
#include "chrome/mobile/AndroidSystemNavigation.h"
#include "tests/chrome/Raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace lumora;
using lumora::test::alphaAt;
using lumora::test::inkOf;
using lumora::test::makeSurface;
using lumora::test::paint;

namespace {

std::vector<Point> points(const Path& path)
{
    std::vector<Point> out;
    for (const auto& element : path.elements()) {
        if (element.verb == Path::Verb::Move || element.verb == Path::Verb::Line)
            out.push_back(element.points[0]);
    }
    return out;
}

bool closes(const Path& path)
{
    return !path.isEmpty() && path.elements().back().verb == Path::Verb::Close;
}

Path roundedRect(const Rect& rect, double radius)
{
    Path p;
    p.addRoundedRect(rect, radius, CornerStyle::Continuous);
    return p;
}

struct Pixel {
    int red, green, blue, alpha;
};

Pixel pixelAt(cairo_surface_t* surface, int x, int y)
{
    auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
    std::uint32_t p = row[x];
    return { int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255), int(p >> 24) };
}

}

TEST(NativeNavigationPath, OutlinesByClass)
{
    using P = std::vector<Point>;
    struct Case {
        std::string pixelClass;
        Rect rect;
        P points; // the move and line points, in order
        bool closed;
    } cases[] = {
        { "chevron", { 0, 0, 10, 6 }, P { { 0.8, 0.8 }, { 5, 5.2 }, { 9.2, 0.8 } }, false },
        { "filled-left-triangle", { 0, 0, 6, 10 }, P { { 0, 5 }, { 6, 0 }, { 6, 10 } }, true },
        { "filled-down-triangle", { 2, 4, 6, 10 }, P { { 2, 4 }, { 8, 4 }, { 5, 14 } }, true },
    };
    for (const auto& c : cases) {
        Path path = NativeNavigationPath { c.pixelClass }.path(c.rect);
        auto found = points(path);
        ASSERT_EQ(found.size(), c.points.size()) << c.pixelClass;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].x, c.points[i].x, 1e-12) << c.pixelClass << " point " << i;
            EXPECT_NEAR(found[i].y, c.points[i].y, 1e-12) << c.pixelClass << " point " << i;
        }
        EXPECT_EQ(closes(path), c.closed) << c.pixelClass;
    }

    // Corners: a fifth of the shorter side for the rounded square, half the height for the capsule.
    EXPECT_EQ(NativeNavigationPath { "filled-rounded-square" }.path({ 0, 0, 20, 10 }), roundedRect({ 0, 0, 20, 10 }, 2));
    EXPECT_EQ(NativeNavigationPath { "filled-capsule" }.path({ 0, 0, 20, 8 }), roundedRect({ 0, 0, 20, 8 }, 4));
    Path circle;
    circle.addEllipse({ 1, 2, 8, 6 });
    EXPECT_EQ(NativeNavigationPath { "filled-circle" }.path({ 1, 2, 8, 6 }), circle);

    // Classes are exact; unknown and unusable input gives nothing.
    for (std::string unknown : { "Filled-Circle", "filled-circle ", "back", "home", "recents", "" })
        EXPECT_TRUE(NativeNavigationPath { unknown }.path({ 0, 0, 24, 24 }).isEmpty()) << unknown;
    EXPECT_TRUE(NativeNavigationPath { "filled-circle" }.path({ 0, 0, std::nan(""), 24 }).isEmpty());
    EXPECT_TRUE(NativeNavigationPath { "filled-circle" }.path({ 0, 0, -4, 24 }).isEmpty());
    for (auto name : NativeNavigationPath::classes())
        EXPECT_FALSE(NativeNavigationPath { std::string(name) }.path({ 0, 0, 24, 24 }).isEmpty()) << name;
}

TEST(AndroidNavigationGlyph, ScalesUniformlyAndCentres)
{
    // In a 32 × 16 rectangle the 16 × 16 design keeps scale 1 and moves 8 to the right.
    auto back = points(AndroidNavigationGlyph { "back" }.path({ 0, 0, 32, 16 }));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], (Point { 9, 8 }));
    EXPECT_EQ(back[1], (Point { 23, 0 }));
    EXPECT_EQ(back[2], (Point { 23, 16 }));
    // At twice the size, around a centre off the origin.
    auto oneUIBack = points(AndroidNavigationGlyph { "one-ui-back" }.path({ 10, 10, 32, 32 }));
    ASSERT_EQ(oneUIBack.size(), 6u);
    EXPECT_EQ(oneUIBack[0], (Point { 32, 10 }));
    EXPECT_EQ(oneUIBack[5], (Point { 16, 26 }));

    for (auto name : AndroidNavigationGlyph::names())
        EXPECT_GT(inkOf(AndroidNavigationGlyph { std::string(name) }.path({ 0, 0, 32, 32 })), 60) << name;
    // A rectangle without area, or an unknown name, has nothing to draw.
    for (Rect rect : { Rect { 0, 0, 0, 24 }, Rect { 0, 0, 24, 0 }, Rect { 0, 0, -24, 24 }, Rect { 0, 0, 24, std::nan("") } })
        EXPECT_TRUE(AndroidNavigationGlyph { "home" }.path(rect).isEmpty());
    EXPECT_TRUE(AndroidNavigationGlyph { "One-UI-Home" }.path({ 0, 0, 24, 24 }).isEmpty());
}

TEST(AndroidNavigationGlyph, OneUIHomeIsARingUnderTheEvenOddRule)
{
    auto surface = makeSurface(32, 32);
    paint(surface.get(), [](cairo_t* cr) {
        fill(cr, AndroidNavigationGlyph { "one-ui-home" }.path({ 0, 0, 32, 32 }), CAIRO_FILL_RULE_EVEN_ODD);
    });
    EXPECT_EQ(alphaAt(surface.get(), 16, 16), 0);  // the hole
    EXPECT_EQ(alphaAt(surface.get(), 1, 16), 255); // the ring, 3.6 wide at this size
}

TEST(EdgeDocumentationGlyph, OutlinesSpanTheirBoxes)
{
    using O = EdgeDocumentationGlyph::Outline;
    struct Case {
        O outline;
        Rect span;
    } cases[] = {
        { O::A, { 21.48, 4, 40.82 - 21.48, 20.41 - 4 } },
        { O::B, { 7.69, 27.33, 26.59 - 7.69, 44 - 27.33 } },
        { O::C, { -0.72, 4, 29.5 + 0.72, 32.89 - 4 } },
        { O::D, { 18.5, 15.11, 48.71 - 18.5, 44 - 15.11 } },
    };
    for (const auto& c : cases) {
        const Path& outline = EdgeDocumentationGlyph::outline(c.outline);
        // Control points never leave the box and every edge is touched, so the box is the extent.
        auto bounds = outline.controlBounds();
        ASSERT_TRUE(bounds) << int(c.outline);
        EXPECT_NEAR(bounds->x, c.span.x, 1e-9) << int(c.outline);
        EXPECT_NEAR(bounds->y, c.span.y, 1e-9) << int(c.outline);
        EXPECT_NEAR(bounds->maxX(), c.span.maxX(), 1e-9) << int(c.outline);
        EXPECT_NEAR(bounds->maxY(), c.span.maxY(), 1e-9) << int(c.outline);
        EXPECT_TRUE(closes(outline)) << int(c.outline);
    }
}

TEST(EdgeDocumentationGlyph, DrawsItsOwnColoursIntoTheFrame)
{
    auto surface = makeSurface(40, 40, CAIRO_FORMAT_ARGB32);
    bool healthy = paint(surface.get(), [](cairo_t* cr) { EdgeDocumentationGlyph {}.draw(cr, { 8, 8, 24, 24 }); });
    EXPECT_TRUE(healthy);
    bool blue = false, warm = false, outside = false;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            Pixel p = pixelAt(surface.get(), x, y);
            if (p.alpha == 0)
                continue;
            outside = outside || x < 8 || y < 8 || x >= 32 || y >= 32;
            blue = blue || (p.alpha == 255 && p.blue > p.red + 60);
            warm = warm || (p.alpha == 255 && p.red > p.blue + 60);
        }
    }
    EXPECT_TRUE(blue);
    EXPECT_TRUE(warm);
    EXPECT_FALSE(outside) << "the glyph is clipped to its frame";

    // A frame that cannot be drawn leaves nothing and the context usable.
    auto empty = makeSurface(40, 40, CAIRO_FORMAT_ARGB32);
    EXPECT_TRUE(paint(empty.get(), [](cairo_t* cr) {
        EdgeDocumentationGlyph {}.draw(cr, { 8, 8, 0, 24 });
        EdgeDocumentationGlyph {}.draw(cr, { 8, 8, std::nan(""), 24 });
        EdgeDocumentationGlyph {}.draw(cr, { 1e30, 8, 24, 24 });
    }));
    EXPECT_EQ(lumora::test::inkedPixels(empty.get()), 0);
}

TEST(SystemSymbol, CheckmarkShieldCutsItsMarkOutOfTheShieldOnly)
{
    SystemSymbol shield { "checkmark.shield.fill" };
    ASSERT_TRUE(shield.known());
    Size size = shield.size(16);
    EXPECT_GT(size.height, size.width);

    // Drawn in black over red: the shield is black, the check mark shows the red beneath.
    auto surface = makeSurface(40, 46, CAIRO_FORMAT_ARGB32);
    paint(surface.get(), [&](cairo_t* cr) {
        fillRect(cr, { 0, 0, 40, 46 }, Color::rgb(1, 0, 0));
        cairo_set_source_rgb(cr, 0, 0, 0);
        shield.draw(cr, { 0, 0, 40, 46 });
    });
    // The design box is 20 × 23, drawn at twice its size: (8.8, 14.5) is the check's corner,
    // (10, 19) the shield's body below it.
    Pixel check = pixelAt(surface.get(), 17, 28);
    Pixel body = pixelAt(surface.get(), 20, 38);
    EXPECT_EQ(check.alpha, 255);
    EXPECT_GT(check.red, 200);
    EXPECT_LT(body.red, 30);
}
