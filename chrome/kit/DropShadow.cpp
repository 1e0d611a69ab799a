#include "chrome/kit/DropShadow.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/GaussianBlur.h"
#include "chrome/kit/ImageFilters.h"
#include "chrome/kit/Path.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumora {

namespace {

// A shadow picture larger than this (pixels) is not made: no screen shows one.
constexpr double kLargestShadowSide = 16384;
constexpr double kLargestShadowArea = 64.0 * 1024 * 1024;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using SurfacePointer = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// The shape's coverage, drawn with `matrix` (user space to the picture's pixels) into a new A8
// picture; null when it cannot be made.
SurfacePointer coverage(const Path& shape, const cairo_matrix_t& matrix, int width, int height)
{
    SurfacePointer mask(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
    if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    std::unique_ptr<cairo_t, ContextDeleter> painter(cairo_create(mask.get()));
    cairo_set_matrix(painter.get(), &matrix);
    cairo_set_source_rgba(painter.get(), 0, 0, 0, 1);
    fill(painter.get(), shape);
    if (cairo_status(painter.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_flush(mask.get());
    return mask;
}

}

void dropShadow(cairo_t* cr, const Path& shape, const ShadowStyle& style)
{
    if (shape.isEmpty() || !(style.color.alpha > 0) || !allFinite(style.radius, style.offset.x, style.offset.y))
        return;
    Path moved = shape.transformed(1, 1, style.offset.x, style.offset.y);
    auto bounds = moved.controlBounds();
    if (!bounds || !drawable(cr, moved))
        return;

    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    double deviceScale = std::sqrt(std::abs(matrix.xx * matrix.yy - matrix.xy * matrix.yx));
    double sigma = std::min(std::max(style.radius, 0.0) / 2 * deviceScale, kLargestBlurSigma);
    if (!std::isfinite(sigma))
        return;
    double reach = std::ceil(3 * sigma) + 1;

    // The shadow's picture: the moved shape's box grown by the blur's reach, cut down to the
    // part that can show (the clip, grown by the reach so that the blur there stays exact).
    Rect shadow = transformedBounds(matrix, *bounds);
    double clipX1 = 0, clipY1 = 0, clipX2 = 0, clipY2 = 0;
    cairo_clip_extents(cr, &clipX1, &clipY1, &clipX2, &clipY2);
    Rect visible = transformedBounds(matrix, { clipX1, clipY1, clipX2 - clipX1, clipY2 - clipY1 });
    double minX = std::floor(std::max(shadow.minX() - reach, visible.minX() - reach));
    double minY = std::floor(std::max(shadow.minY() - reach, visible.minY() - reach));
    double maxX = std::ceil(std::min(shadow.maxX() + reach, visible.maxX() + reach));
    double maxY = std::ceil(std::min(shadow.maxY() + reach, visible.maxY() + reach));
    double width = maxX - minX;
    double height = maxY - minY;
    if (!allFinite(width, height) || width < 1 || height < 1 || width > kLargestShadowSide || height > kLargestShadowSide
        || width * height > kLargestShadowArea)
        return;

    // The blur of a large shadow runs on a picture `step` times smaller in each direction.
    // Drawing the shape there averages each step × step block, a box of variance step² / 12;
    // stretching back interpolates linearly, which softens as much as a blur of variance
    // step² / 6 on average. The Gaussian on the small picture adds what is left of σ².
    int step = blurReduction(sigma);
    SurfacePointer mask;
    if (step == 1) {
        cairo_matrix_t shifted = matrix;
        shifted.x0 -= minX;
        shifted.y0 -= minY;
        mask = coverage(moved, shifted, int(width), int(height));
        if (!mask || !gaussianBlur(mask.get(), sigma))
            return;
    } else {
        // One reduced pixel of margin on every side, for the interpolation at the edges.
        int reducedWidth = int(std::ceil(width / step)) + 2, reducedHeight = int(std::ceil(height / step)) + 2;
        cairo_matrix_t reduced = matrix;
        reduced.x0 -= minX - step;
        reduced.y0 -= minY - step;
        cairo_matrix_t shrink;
        cairo_matrix_init_scale(&shrink, 1.0 / step, 1.0 / step);
        cairo_matrix_multiply(&reduced, &reduced, &shrink);
        SurfacePointer small = coverage(moved, reduced, reducedWidth, reducedHeight);
        double remaining = std::sqrt(std::max(sigma * sigma - double(step) * step / 4, 0.0)) / step;
        if (!small || !gaussianBlur(small.get(), remaining))
            return;
        // The reduced picture starts one of its pixels before the shadow's.
        mask.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, int(width), int(height)));
        if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS)
            return;
        cairo_surface_flush(mask.get());
        stretchLinear(cairo_image_surface_get_data(small.get()), reducedWidth, reducedHeight, cairo_image_surface_get_stride(small.get()), 1,
            step, step, step, cairo_image_surface_get_data(mask.get()), int(width), int(height), cairo_image_surface_get_stride(mask.get()));
        cairo_surface_mark_dirty(mask.get());
    }

    CairoGuard guard(cr);
    cairo_identity_matrix(cr);
    style.color.setSource(cr);
    cairo_mask_surface(cr, mask.get(), minX, minY);
}

}
