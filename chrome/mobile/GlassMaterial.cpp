#include "chrome/mobile/GlassMaterial.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/ImageFilters.h"
#include "chrome/kit/Path.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace lumora {

namespace {

// Paints the backdrop under `shape`, blurred, at `opacity`, clipped to the shape. False when
// there is nothing to paint (no usable picture, a shape that cannot be placed on it).
bool paintBlurredBackdrop(const DrawContext& ctx, const Path& shape, double opacity)
{
    const PlacedPicture& backdrop = *ctx.backdrop;
    cairo_surface_t* picture = backdrop.surface.get();
    if (!picture || cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS || cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    cairo_format_t format = cairo_image_surface_get_format(picture);
    int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
    if ((format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) || width <= 0 || height <= 0)
        return false;
    auto bounds = shape.controlBounds();
    cairo_matrix_t toPicture = backdrop.toDevice;
    if (!bounds || cairo_matrix_invert(&toPicture) != CAIRO_STATUS_SUCCESS)
        return false;

    // The shape's pixels of the picture, one to spare for the interpolation; a shape beyond the
    // picture takes its nearest edge pixels, as the picture extends them.
    cairo_matrix_t userToDevice;
    cairo_get_matrix(ctx.cr, &userToDevice);
    Rect onPicture = transformedBounds(toPicture, transformedBounds(userToDevice, *bounds));
    if (!isFinite(onPicture))
        return false;
    double x0 = std::clamp(std::floor(onPicture.minX()) - 1, 0.0, double(width - 1));
    double y0 = std::clamp(std::floor(onPicture.minY()) - 1, 0.0, double(height - 1));
    double x1 = std::clamp(std::ceil(onPicture.maxX()) + 1, x0 + 1, double(width));
    double y1 = std::clamp(std::ceil(onPicture.maxY()) + 1, y0 + 1, double(height));
    PixelRect region { int(x0), int(y0), int(x1 - x0), int(y1 - y0) };

    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> blurred(
        uninitialisedSurface(CAIRO_FORMAT_ARGB32, region.width, region.height), cairo_surface_destroy);
    if (!blurred || !fastBlurCopy(picture, region, blurred.get(), kGlassMaterialBlurPoints * backdrop.pixelsPerPoint))
        return false;
    if (format == CAIRO_FORMAT_RGB24) {
        // The picture's unused byte is not an opacity: the blurred copy is opaque.
        cairo_surface_flush(blurred.get());
        for (int y = 0; y < region.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(blurred.get()) + y * cairo_image_surface_get_stride(blurred.get()));
            for (int x = 0; x < region.width; ++x)
                row[x] |= 0xFF000000u;
        }
        cairo_surface_mark_dirty(blurred.get());
    }

    CairoGuard guard(ctx.cr);
    if (!clip(ctx.cr, shape))
        return true;
    cairo_identity_matrix(ctx.cr);
    // Device pixels to the blurred region's pixels.
    cairo_matrix_t toRegion;
    cairo_matrix_init_translate(&toRegion, -region.x, -region.y);
    cairo_matrix_t matrix;
    cairo_matrix_multiply(&matrix, &toPicture, &toRegion);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(blurred.get());
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(ctx.cr, pattern);
    cairo_pattern_destroy(pattern);
    cairo_paint_with_alpha(ctx.cr, opacity);
    return true;
}

}

Color GlassMaterial::color(ColorScheme scheme)
{
    return Color::hex(scheme == ColorScheme::Dark ? "1E1E1E" : "F2F2F2");
}

void GlassMaterial::draw(const DrawContext& ctx, const Path& shape, double opacity) const
{
    if (!(opacity > 0))
        return;
    opacity = std::min(opacity, 1.0);
    // The material is one layer at `opacity`: the blurred picture, the wash over it. Painted as
    // two, the picture's opacity is chosen so that what lay beneath keeps 1 − opacity.
    double wash = opacity * kGlassMaterialWash;
    if (ctx.backdrop && paintBlurredBackdrop(ctx, shape, opacity * (1 - kGlassMaterialWash) / (1 - wash))) {
        fill(ctx.cr, shape, color(ctx.scheme).opacity(wash));
        return;
    }
    fill(ctx.cr, shape, color(ctx.scheme).opacity(opacity));
}

}
