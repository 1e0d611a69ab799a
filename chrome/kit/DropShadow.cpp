#include "chrome/kit/DropShadow.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/GaussianBlur.h"
#include "chrome/kit/Path.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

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

struct DeviceBox {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

DeviceBox deviceBox(cairo_t* cr, const Rect& rect)
{
    double xs[4] = { rect.minX(), rect.maxX(), rect.minX(), rect.maxX() };
    double ys[4] = { rect.minY(), rect.minY(), rect.maxY(), rect.maxY() };
    for (int i = 0; i < 4; ++i)
        cairo_user_to_device(cr, &xs[i], &ys[i]);
    return { *std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
        *std::max_element(ys, ys + 4) };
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
    double sigma = std::max(style.radius, 0.0) / 2 * deviceScale;
    if (!std::isfinite(sigma))
        return;
    double reach = std::ceil(3 * std::min(sigma, kLargestBlurSigma)) + 1;

    // The shadow's picture: the moved shape's box grown by the blur's reach, cut down to the
    // part that can show (the clip, grown by the reach so that the blur there stays exact).
    DeviceBox shadow = deviceBox(cr, *bounds);
    double clipX1 = 0, clipY1 = 0, clipX2 = 0, clipY2 = 0;
    cairo_clip_extents(cr, &clipX1, &clipY1, &clipX2, &clipY2);
    DeviceBox visible = deviceBox(cr, { clipX1, clipY1, clipX2 - clipX1, clipY2 - clipY1 });
    double minX = std::floor(std::max(shadow.minX - reach, visible.minX - reach));
    double minY = std::floor(std::max(shadow.minY - reach, visible.minY - reach));
    double maxX = std::ceil(std::min(shadow.maxX + reach, visible.maxX + reach));
    double maxY = std::ceil(std::min(shadow.maxY + reach, visible.maxY + reach));
    double width = maxX - minX;
    double height = maxY - minY;
    if (!allFinite(width, height) || width < 1 || height < 1 || width > kLargestShadowSide || height > kLargestShadowSide
        || width * height > kLargestShadowArea)
        return;

    std::unique_ptr<cairo_surface_t, SurfaceDeleter> mask(cairo_image_surface_create(CAIRO_FORMAT_A8, int(width), int(height)));
    if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS)
        return;
    {
        std::unique_ptr<cairo_t, ContextDeleter> painter(cairo_create(mask.get()));
        cairo_matrix_t shifted = matrix;
        shifted.x0 -= minX;
        shifted.y0 -= minY;
        cairo_set_matrix(painter.get(), &shifted);
        cairo_set_source_rgba(painter.get(), 0, 0, 0, 1);
        fill(painter.get(), moved);
        if (cairo_status(painter.get()) != CAIRO_STATUS_SUCCESS)
            return;
    }
    if (!gaussianBlur(mask.get(), sigma))
        return;

    CairoGuard guard(cr);
    cairo_identity_matrix(cr);
    style.color.setSource(cr);
    cairo_mask_surface(cr, mask.get(), minX, minY);
}

}
