// The glass of Safari's floating bars: its tint, the glass shape's layers and the soft shadow
// beneath it.

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/DropShadow.h"
#include "chrome/kit/GaussianBlur.h"
#include "chrome/kit/ItemRecorder.h"
#include "chrome/kit/Path.h"
#include "chrome/mobile/GlassMaterial.h"
#include "chrome/mobile/GlassShape.h"
#include "tests/chrome/BarCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>

using namespace lumora;
using lumora::test::BarCanvas;

namespace {

// The reference the fast shadow answers to: the moved shape drawn at full resolution, blurred
// with the exact Gaussian and painted through as a mask.
void exactShadow(cairo_t* cr, const Path& shape, const ShadowStyle& style)
{
    Path moved = shape.transformed(1, 1, style.offset.x, style.offset.y);
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    double sigma = style.radius / 2 * matrix.xx;
    double reach = std::ceil(3 * sigma) + 1;
    Rect bounds = *moved.controlBounds();
    double minX = std::floor(bounds.minX() * matrix.xx + matrix.x0 - reach), minY = std::floor(bounds.minY() * matrix.yy + matrix.y0 - reach);
    int width = int(std::ceil(bounds.maxX() * matrix.xx + matrix.x0 + reach) - minX);
    int height = int(std::ceil(bounds.maxY() * matrix.yy + matrix.y0 + reach) - minY);
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> mask(
        cairo_image_surface_create(CAIRO_FORMAT_A8, width, height), cairo_surface_destroy);
    cairo_t* painter = cairo_create(mask.get());
    cairo_matrix_t shifted = matrix;
    shifted.x0 -= minX;
    shifted.y0 -= minY;
    cairo_set_matrix(painter, &shifted);
    fill(painter, moved, Color::black());
    cairo_destroy(painter);
    ASSERT_TRUE(gaussianBlur(mask.get(), sigma));
    CairoGuard guard(cr);
    cairo_identity_matrix(cr);
    style.color.setSource(cr);
    cairo_mask_surface(cr, mask.get(), minX, minY);
}

struct Difference {
    double mean = 0;
    int largest = 0;
};

// Per channel, over the pixels that either picture changed from white.
Difference difference(cairo_t* a, cairo_t* b)
{
    cairo_surface_t* first = cairo_get_target(a);
    cairo_surface_t* second = cairo_get_target(b);
    cairo_surface_flush(first);
    cairo_surface_flush(second);
    int width = cairo_image_surface_get_width(first), height = cairo_image_surface_get_height(first);
    Difference result;
    double total = 0;
    long count = 0;
    for (int y = 0; y < height; ++y) {
        auto row = [y](cairo_surface_t* s) {
            return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        };
        const std::uint32_t* p = row(first);
        const std::uint32_t* q = row(second);
        for (int x = 0; x < width; ++x) {
            if (p[x] == 0xFFFFFFFFu && q[x] == 0xFFFFFFFFu)
                continue;
            for (int shift = 0; shift < 24; shift += 8) {
                int d = std::abs(int(p[x] >> shift & 0xFF) - int(q[x] >> shift & 0xFF));
                total += d;
                result.largest = std::max(result.largest, d);
                ++count;
            }
        }
    }
    result.mean = count ? total / double(count) : 0;
    return result;
}

}

TEST(GlassTint, LightensInTheLightSchemeAndDarkensInTheDark)
{
    struct Case {
        Color page;
        ColorScheme scheme;
        const char* tint;
    } cases[] = {
        { Color::white(), ColorScheme::Light, "FAFAFA" },
        { Color::black(), ColorScheme::Light, "808080" },
        { Color::rgb(0.5, 0.5, 0.5), ColorScheme::Light, "BDBDBD" },
        // Saturated colours pull towards white and from blue towards green.
        { Color::rgb(1, 0, 0), ColorScheme::Light, "FDD0BC" },
        { Color::rgb(0, 0, 1), ColorScheme::Light, "C6D0F3" },
        // A chroma of 0.2 or less: no whitening, no shift.
        { Color::rgb(0.6, 0.5, 0.5), ColorScheme::Light, "C9BDBD" },
        { Color::white(), ColorScheme::Dark, "D4D4D4" },
        { Color::black(), ColorScheme::Dark, "212121" },
        { Color::rgb(1, 0, 0), ColorScheme::Dark, "D42121" },
        // A colour that cannot be read counts as white.
        { Color::rgb(std::numeric_limits<double>::quiet_NaN(), 0, 0), ColorScheme::Light, "FAFAFA" },
    };
    for (const auto& c : cases) {
        Color tint = glassTint(c.page, c.scheme);
        EXPECT_EQ(hexDigits(tint), c.tint) << hexDigits(c.page) << (c.scheme == ColorScheme::Dark ? " dark" : " light");
        EXPECT_EQ(tint.alpha, 1);
    }
}

TEST(GlassShape, LayersTintRecessAndMaterialUnderTheSchemesInk)
{
    struct Case {
        ColorScheme scheme;
        bool composited, recessed;
        const char* centre; // tint (FAFAFA light, D4D4D4 dark) under the optional layers
    } cases[] = {
        { ColorScheme::Light, true, false, "FAFAFA" },
        { ColorScheme::Light, true, true, "EBEBEB" },  // 6 % black over FAFAFA
        { ColorScheme::Light, false, false, "F9F9F9" }, // 8 % of F2F2F2 over FAFAFA
        { ColorScheme::Dark, true, false, "D4D4D4" },
        { ColorScheme::Dark, false, true, "BABABA" },  // 6 % black, then 8 % of 1E1E1E
    };
    for (const auto& c : cases) {
        BarCanvas canvas(200, 100, 1, c.scheme);
        Color ink;
        GlassShape { Color::white(), 20, c.composited, c.recessed }.draw(canvas.context(), { 20, 20, 160, 40 }, "pill",
            [&](const Color& given) { ink = given; });
        EXPECT_EQ(canvas.pixel(100, 40), c.centre);
        EXPECT_EQ(ink, c.scheme == ColorScheme::Dark ? Color::white() : Color::black());
        ASSERT_EQ(canvas.named("pill").size(), 1u);
        EXPECT_EQ(canvas.named("pill")[0].kind, ItemKind::Field);
        EXPECT_EQ(canvas.named("pill")[0].rect, (Rect { 20, 20, 160, 40 }));
    }
}

TEST(GlassShape, ClipsItsContentAndCastsItsShadowDownwards)
{
    BarCanvas canvas(200, 120);
    GlassShape glass { Color::white(), 20, true, false };
    glass.draw(canvas.context(), { 20, 30, 160, 40 }, {}, [&](const Color&) {
        // Black over everything: only the capsule keeps it.
        fillRect(canvas.cr(), { 0, 0, 200, 120 }, Color::black());
    });
    EXPECT_EQ(canvas.pixel(100, 50), "000000");
    EXPECT_GT(canvas.channel(21, 31, 0), 240) << "the corner is rounded off (only the shadow shows there)";
    // The shadow (offset 4 down, blurred) darkens below the glass more than above it.
    EXPECT_LT(canvas.channel(100, 76, 0), canvas.channel(100, 24, 0));
    EXPECT_LT(canvas.channel(100, 76, 0), 255);
    // Far from the glass the page is untouched.
    EXPECT_EQ(canvas.pixel(100, 119), "FFFFFF");
    EXPECT_TRUE(canvas.healthy());
}

TEST(GlassShape, AShapeWithoutAreaDrawsNothingAndRunsNoContent)
{
    const double huge = 1e308, nan = std::numeric_limits<double>::quiet_NaN();
    Rect frames[] = { { 20, 20, 160, 0 }, { 20, 20, 0, 40 }, { 20, 20, -5, 40 }, { huge, 20, 160, 40 }, { 20, nan, 160, 40 },
        { -huge, -huge, huge, huge } };
    for (const Rect& frame : frames) {
        BarCanvas canvas(200, 100);
        bool ran = false;
        GlassShape { Color::rgb(1, 0, 0), huge, false, true }.draw(canvas.context(), frame, "pill", [&](const Color&) { ran = true; });
        EXPECT_FALSE(ran) << frame.x << " " << frame.height;
        EXPECT_TRUE(canvas.items().empty());
        EXPECT_TRUE(canvas.healthy());
        EXPECT_EQ(canvas.pixel(100, 40), "FFFFFF");
    }
    // A radius beyond half the shorter side makes a capsule, not square corners.
    BarCanvas canvas(200, 100);
    GlassShape { Color::black(), huge, true, false }.draw(canvas.context(), { 20, 20, 160, 40 }, {});
    EXPECT_GT(canvas.channel(21, 21, 0), 240);
    EXPECT_EQ(canvas.pixel(100, 40), "808080");
}

TEST(DropShadow, BlursByTheDeviceScaleAndRefusesWhatCannotBeDrawn)
{
    // The same shadow at 1× and 2×: the 2× picture is the 1× one, only finer.
    auto shadowAt = [](double scale, double x, double y) {
        BarCanvas canvas(100, 100, scale);
        Path square;
        square.addRect({ 30, 30, 40, 40 });
        dropShadow(canvas.cr(), square, { Color::black(), 8, { 0, 4 } });
        return canvas.channel(int(x * scale), int(y * scale), 0);
    };
    for (double y : { 20.0, 28.0, 50.0, 76.0, 82.0 })
        EXPECT_NEAR(shadowAt(1, 50, y), shadowAt(2, 50, y), 6) << y;
    EXPECT_EQ(shadowAt(1, 50, 50), 0) << "fully dark inside";
    EXPECT_LT(shadowAt(1, 50, 76), shadowAt(1, 50, 24)) << "moved down by the offset";

    const double nan = std::numeric_limits<double>::quiet_NaN();
    Path far;
    far.addRect({ 1e300, 0, 10, 10 });
    Path broken;
    broken.addRect({ nan, 0, 10, 10 });
    Path empty;
    for (const Path* path : { &far, &broken, &empty }) {
        for (double radius : { 8.0, nan, 1e300, -4.0 }) {
            BarCanvas canvas(50, 50);
            dropShadow(canvas.cr(), *path, { Color::black(), radius, { 0, 4 } });
            EXPECT_TRUE(canvas.healthy());
            EXPECT_EQ(canvas.pixel(25, 25), "FFFFFF");
        }
    }
}

// Every shadow the chrome casts, at every scale it is drawn at, against the exact Gaussian of
// the same shape: an opaque black shadow, so that every level of the mask shows. Wide blurs run
// on reduced pictures; narrow ones are exact.
TEST(DropShadow, StaysCloseToTheExactGaussian)
{
    struct Case {
        const char* name;
        Rect shape;
        double corner;
        ShadowStyle style;
    } cases[] = {
        { "glass pill", { 20.3, 30.6, 360, 50 }, 25, { Color::black(), 16, { 0, 4 } } },
        { "glass circle", { 20.5, 30.25, 48, 48 }, 24, { Color::black(), 16, { 0, 4 } } },
        { "Safari field", { 20.3, 20.6, 360, 36 }, 12, { Color::black(), 3, { 0, 1 } } },
        { "selected tab", { 20, 20, 120, 28 }, 8, { Color::black(), 1, { 0, 0.5 } } },
        { "wide panel", { 60.4, 60.2, 300, 200 }, 20, { Color::black(), 40, { 0, 4 } } },
    };
    for (const Case& c : cases) {
        for (double scale : { 1.0, 2.0, 3.0 }) {
            double margin = 2 * c.style.radius + 20;
            int width = int(c.shape.maxX() + margin), height = int(c.shape.maxY() + margin);
            Path path;
            path.addRoundedRect(c.shape, c.corner, CornerStyle::Continuous);
            BarCanvas fast(width, height, scale), exact(width, height, scale);
            dropShadow(fast.cr(), path, c.style);
            exactShadow(exact.cr(), path, c.style);
            Difference d = difference(fast.cr(), exact.cr());
            EXPECT_LE(d.mean, 1.0) << c.name << " at " << scale;
            EXPECT_LE(d.largest, 6) << c.name << " at " << scale;
            std::printf("%s at %g×: mean difference %.3f, largest %d\n", c.name, scale, d.mean, d.largest);
        }
    }
}

// The material blurs the picture under the glass (left half black, right half white here) and
// washes it with its colour; without a picture it is the wash alone.
TEST(GlassMaterial, BlursWhatLiesUnderTheGlassAndWashesIt)
{
    std::shared_ptr<cairo_surface_t> picture(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100), cairo_surface_destroy);
    {
        cairo_t* cr = cairo_create(picture.get());
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, 0, 0, 100, 100);
        cairo_fill(cr);
        cairo_destroy(cr);
    }
    Path pill;
    pill.addRoundedRect({ 20, 30, 160, 40 }, 20, CornerStyle::Continuous);
    const double scale = 2;
    // The picture stands for the canvas at one pixel per point.
    PlacedPicture placed { picture, {}, 1 };
    cairo_matrix_init_scale(&placed.toDevice, scale, scale);

    BarCanvas canvas(200, 100, scale);
    DrawContext ctx = canvas.context();
    ctx.backdrop = &placed;
    GlassMaterial {}.draw(ctx, pill, 1);
    int wash = 0xF2;
    auto red = [&](double x) { return canvas.channel(int(x * scale), int(50 * scale), 0); };
    // Far from the edge each side is its own colour under the wash; across it the blur (σ 10
    // points) makes a gradual step, half way at the edge.
    EXPECT_NEAR(red(30), (0 + wash) / 2, 3);
    EXPECT_NEAR(red(170), (255 + wash) / 2, 3);
    EXPECT_NEAR(red(100), (128 + wash) / 2, 6);
    EXPECT_GT(red(90), red(80));
    EXPECT_GT(red(110), red(100));
    EXPECT_LT(red(110), red(130));
    EXPECT_EQ(canvas.pixel(100, 10), "FFFFFF") << "nothing outside the shape";
    EXPECT_TRUE(canvas.healthy());

    // Without a picture: the wash alone.
    BarCanvas flat(200, 100, scale);
    GlassMaterial {}.draw(flat.context(), pill, 1);
    EXPECT_EQ(flat.pixel(int(30 * scale), int(50 * scale)), "F2F2F2");

    // A shape beyond the picture takes the picture's nearest edge.
    BarCanvas beyond(200, 140, scale);
    DrawContext beyondContext = beyond.context();
    beyondContext.backdrop = &placed;
    Path below;
    below.addRect({ 120, 110, 60, 20 });
    GlassMaterial {}.draw(beyondContext, below, 1);
    EXPECT_NEAR(beyond.channel(int(150 * scale), int(120 * scale), 0), (255 + wash) / 2, 3);
}
