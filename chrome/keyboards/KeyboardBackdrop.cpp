#include "chrome/keyboards/KeyboardBackdrop.h"

#include "chrome/kit/ImageFilters.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace lumora {

using NativeChromeCapture::Failure;
using NativeChromeCapture::Image;



Expected<std::optional<Image>, Failure> keyboardBackdrop(const Image& page, const ResolvedPane& resolved, std::optional<Rect> region)
{
    const JSON& open = resolved.keyboard()["open"];
    if (!open.isBool() || !open.boolean())
        return std::optional<Image> {};
    cairo_surface_t* source = page.surface.get();
    if (!source || cairo_surface_status(source) != CAIRO_STATUS_SUCCESS || cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE)
        return std::optional<Image> {};
    cairo_format_t format = cairo_image_surface_get_format(source);
    int width = cairo_image_surface_get_width(source), height = cairo_image_surface_get_height(source);
    if ((format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) || width <= 0 || height <= 0)
        return std::optional<Image> {};
    Dimensions screen = resolved.screen();
    double s = double(width) / screen.w;
    double rowsPerPoint = double(height) / screen.h;
    // No pixel scale to blur by: no backdrop rather than a blur of nonsense.
    if (!std::isfinite(s) || !(s > 0) || !std::isfinite(rowsPerPoint) || !(rowsPerPoint > 0))
        return std::optional<Image> {};

    PixelRect pixels { 0, 0, width, height };
    if (region) {
        double x0 = std::floor(region->x * s), y0 = std::floor(region->y * rowsPerPoint);
        double x1 = std::ceil((region->x + region->width) * s), y1 = std::ceil((region->y + region->height) * rowsPerPoint);
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
            return std::optional<Image> {};
        x0 = std::clamp(x0, 0.0, double(width));
        x1 = std::clamp(x1, 0.0, double(width));
        y0 = std::clamp(y0, 0.0, double(height));
        y1 = std::clamp(y1, 0.0, double(height));
        pixels = PixelRect { int(x0), int(y0), int(std::max(x1 - x0, 0.0)), int(std::max(y1 - y0, 0.0)) };
    }

    cairo_surface_flush(source);
    cairo_surface_t* copy = uninitialisedSurface(format, width, height);
    auto result = NativeChromeCapture::adopt(copy, { screen.w, screen.h });
    if (!result)
        return Unexpected(Failure::NoImage);
    // The page as it is outside the region; the blur writes the region.
    cairo_surface_flush(copy);
    int fromStride = cairo_image_surface_get_stride(source), toStride = cairo_image_surface_get_stride(copy);
    const std::uint8_t* from = cairo_image_surface_get_data(source);
    std::uint8_t* to = cairo_image_surface_get_data(copy);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = from + std::ptrdiff_t(y) * fromStride;
        std::uint8_t* out = to + std::ptrdiff_t(y) * toStride;
        if (y < pixels.y || y >= pixels.y + pixels.height || pixels.width == 0) {
            std::memcpy(out, in, std::size_t(width) * 4);
            continue;
        }
        std::memcpy(out, in, std::size_t(pixels.x) * 4);
        std::size_t after = std::size_t(pixels.x + pixels.width) * 4;
        std::memcpy(out + after, in + after, std::size_t(width) * 4 - after);
    }
    cairo_surface_mark_dirty(copy);
    if (!fastBlurInto(source, copy, kKeyboardBackdropBlurPoints * s, pixels))
        return Unexpected(Failure::NoImage);
    return std::optional<Image>(std::move(*result));
}

}
