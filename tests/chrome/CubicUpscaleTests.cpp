// Page pixels scaled up in two passes against Cairo's own best filter: the same pixels (within a
// step of a channel), over the whole picture and with the edge pixels repeated.
#include "chrome/composition/NativeChromeComposite.h"
#include "chrome/kit/CubicUpscale.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

using namespace lumora;

namespace {

using Surface = std::shared_ptr<cairo_surface_t>;

Surface surfaceOf(cairo_surface_t* surface)
{
    return Surface(surface, cairo_surface_destroy);
}

// A page of what upscaling shows up: 1-px lines, a checkerboard, hard and soft edges, a
// translucent patch (premultiplied values) and glyph-like strokes.
Surface fixturePage(int width, int height)
{
    Surface page = surfaceOf(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_t* cr = cairo_create(page.get());
    cairo_set_source_rgb(cr, 0.98, 0.98, 0.98);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.08, 0.24, 0.47);
    cairo_rectangle(cr, 0, 0, width, 20);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int x = 5; x < width; x += 7) {
        cairo_rectangle(cr, x, 30, 1, 40);
        cairo_fill(cr);
    }
    for (int y = 80; y < 120; ++y) {
        for (int x = 0; x < 40; ++x) {
            if ((x + y) % 2) {
                cairo_rectangle(cr, x, y, 1, 1);
                cairo_fill(cr);
            }
        }
    }
    cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, width, 0);
    cairo_pattern_add_color_stop_rgb(ramp, 0, 1, 0, 0);
    cairo_pattern_add_color_stop_rgb(ramp, 1, 0, 0, 1);
    cairo_set_source(cr, ramp);
    cairo_rectangle(cr, 0, 130, width, 20);
    cairo_fill(cr);
    cairo_pattern_destroy(ramp);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0.2, 0.8, 0.3, 0.5);
    cairo_rectangle(cr, 50, 80, 30, 30);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_rectangle(cr, width - 10, height - 10, 10, 10);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 1.3);
    cairo_arc(cr, 70, 170, 9, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, 90, 160);
    cairo_line_to(cr, 97, 180);
    cairo_line_to(cr, 104, 160);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(page.get());
    return page;
}

// Cairo's best filter drawing `page` over `rect` of a `scale`× picture, as the capture drew it.
void drawWithCairo(cairo_t* cr, cairo_surface_t* page, const Rect& rect)
{
    int width = cairo_image_surface_get_width(page), height = cairo_image_surface_get_height(page);
    cairo_save(cr);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(page);
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, width / rect.width, 0, 0, height / rect.height, -rect.x * width / rect.width, -rect.y * height / rect.height);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BEST);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
    cairo_restore(cr);
}

struct Difference {
    int largest = 0;
    long differing = 0;
};

Difference compare(cairo_surface_t* a, cairo_surface_t* b)
{
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    Difference difference;
    int width = cairo_image_surface_get_width(a), height = cairo_image_surface_get_height(a);
    for (int y = 0; y < height; ++y) {
        const unsigned char* rowA = cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a);
        const unsigned char* rowB = cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b);
        for (int x = 0; x < width * 4; ++x) {
            int delta = std::abs(int(rowA[x]) - int(rowB[x]));
            difference.largest = std::max(difference.largest, delta);
            difference.differing += delta != 0;
        }
    }
    return difference;
}

}

// The capture's drawing of page pixels at twice their size, with and without a rounded clip and
// at a viewport below a status bar, against Cairo's: the same pixels, at most one step apart in
// a few of them.
TEST(CubicUpscale, DrawsWhatCairosBestFilterDraws)
{
    constexpr int width = 201, height = 217;
    Surface page = fixturePage(width, height);
    NativeChromeCapture::Image image { page, { double(width), double(height) } };
    struct Case {
        double top;
        bool clip;
    } cases[] = { { 0, false }, { 31, false }, { 31, true } };
    for (const Case& c : cases) {
        int pixelWidth = 2 * width, pixelHeight = 2 * (height + int(c.top));
        Surface ours = surfaceOf(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight));
        Surface cairos = surfaceOf(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight));
        Rect rect { 0, c.top, double(width), double(height) };
        for (auto [target, fast] : { std::pair { ours.get(), true }, std::pair { cairos.get(), false } }) {
            cairo_t* cr = cairo_create(target);
            cairo_scale(cr, 2, 2);
            if (c.clip) {
                cairo_arc(cr, width / 2.0, (height + c.top) / 2, width / 2.0, 0, 2 * M_PI);
                cairo_clip(cr);
            }
            if (fast)
                drawUpscaled(cr, image, rect);
            else
                drawWithCairo(cr, page.get(), rect);
            cairo_destroy(cr);
        }
        Difference difference = compare(ours.get(), cairos.get());
        EXPECT_LE(difference.largest, 1) << "top " << c.top << ", clip " << c.clip;
        EXPECT_LT(difference.differing, long(pixelWidth) * pixelHeight * 4 / 1000) << "top " << c.top << ", clip " << c.clip;
    }
}

// The two-pass path takes only what it draws as Cairo does: a step exact in 16.16 fixed point,
// growing. Elsewhere it makes nothing, and the capture draws with Cairo itself.
TEST(CubicUpscale, TakesOnlyExactSteps)
{
    Surface page = fixturePage(201, 217);
    struct Case {
        int width, height;
        bool made;
    } cases[] = {
        { 402, 434, true },   // twice
        { 804, 868, true },   // four times
        { 402, 217, true },   // twice across only
        { 603, 651, false },  // three times: 1/3 is not exact
        { 528, 570, false },  // 2.625 times
        { 201, 217, false },  // the same size
        { 100, 434, false },  // narrower
    };
    for (const Case& c : cases) {
        Surface larger = surfaceOf(upscaleBest(page.get(), c.width, c.height));
        EXPECT_EQ(bool(larger), c.made) << c.width << " × " << c.height;
        if (larger) {
            EXPECT_EQ(cairo_image_surface_get_width(larger.get()), c.width);
            EXPECT_EQ(cairo_image_surface_get_height(larger.get()), c.height);
        }
    }
}
