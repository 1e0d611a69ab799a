#include "chrome/keyboards/KeyboardBackdrop.h"

#include "chrome/kit/ImageFilters.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lumora {

using NativeChromeCapture::Failure;
using NativeChromeCapture::Image;

namespace {

// The pixel rectangle of `rect` (points) at `across` × `down` pixels per point, grown to whole
// pixels and cut to `width` × `height`; nothing when a number is not finite.
std::optional<PixelRect> pixelsOf(const Rect& rect, double across, double down, int width, int height)
{
    double x0 = std::floor(rect.x * across), y0 = std::floor(rect.y * down);
    double x1 = std::ceil((rect.x + rect.width) * across), y1 = std::ceil((rect.y + rect.height) * down);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return std::nullopt;
    x0 = std::clamp(x0, 0.0, double(width));
    x1 = std::clamp(x1, x0, double(width));
    y0 = std::clamp(y0, 0.0, double(height));
    y1 = std::clamp(y1, y0, double(height));
    return PixelRect { int(x0), int(y0), int(x1 - x0), int(y1 - y0) };
}

// Writes into `target` (ARGB32) the pixels `rect` of the page placed with its top-left pixel at
// (left, top) of the target, the page's edge pixels repeated beyond its sides.
void placeExtended(cairo_surface_t* page, int left, int top, cairo_surface_t* target, const PixelRect& rect)
{
    int pageWidth = cairo_image_surface_get_width(page), pageHeight = cairo_image_surface_get_height(page);
    int pageStride = cairo_image_surface_get_stride(page), targetStride = cairo_image_surface_get_stride(target);
    const std::uint8_t* from = cairo_image_surface_get_data(page);
    std::uint8_t* to = cairo_image_surface_get_data(target);
    bool opaque = cairo_image_surface_get_format(page) == CAIRO_FORMAT_RGB24;
    // The columns that come from inside the page; the rest repeat its first or last column.
    int inside0 = std::clamp(left, rect.x, rect.x + rect.width);
    int inside1 = std::clamp(left + pageWidth, inside0, rect.x + rect.width);
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        int row = std::clamp(y - top, 0, pageHeight - 1);
        const auto* in = reinterpret_cast<const std::uint32_t*>(from + std::ptrdiff_t(row) * pageStride);
        auto* out = reinterpret_cast<std::uint32_t*>(to + std::ptrdiff_t(y) * targetStride);
        std::uint32_t first = in[0], last = in[pageWidth - 1];
        if (opaque) {
            first |= 0xFF000000u;
            last |= 0xFF000000u;
        }
        std::fill(out + rect.x, out + inside0, first);
        if (opaque) {
            for (int x = inside0; x < inside1; ++x)
                out[x] = in[x - left] | 0xFF000000u;
        } else if (inside1 > inside0) {
            std::memcpy(out + inside0, in + (inside0 - left), std::size_t(inside1 - inside0) * 4);
        }
        std::fill(out + inside1, out + rect.x + rect.width, last);
    }
}

}

Expected<std::optional<Image>, Failure> keyboardBackdrop(const Image& page, const ResolvedPane& resolved, std::optional<Rect> region,
    std::optional<Rect> pageFrame)
{
    const JSON& open = resolved.keyboard()["open"];
    if (!open.isBool() || !open.boolean())
        return std::optional<Image> {};
    cairo_surface_t* source = page.surface.get();
    if (!source || cairo_surface_status(source) != CAIRO_STATUS_SUCCESS || cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE)
        return std::optional<Image> {};
    cairo_format_t format = cairo_image_surface_get_format(source);
    int pageWidth = cairo_image_surface_get_width(source), pageHeight = cairo_image_surface_get_height(source);
    if ((format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) || pageWidth <= 0 || pageHeight <= 0)
        return std::optional<Image> {};
    Dimensions screen = resolved.screen();
    Rect frame = pageFrame.value_or(Rect { 0, 0, screen.w, screen.h });
    double s = double(pageWidth) / frame.width;
    double rowsPerPoint = double(pageHeight) / frame.height;
    // No pixel scale to blur by: no backdrop rather than a blur of nonsense.
    if (!std::isfinite(s) || !(s > 0) || !std::isfinite(rowsPerPoint) || !(rowsPerPoint > 0))
        return std::optional<Image> {};
    auto width = NativeChromeCapture::pixelLength(screen.w, s);
    auto height = NativeChromeCapture::pixelLength(screen.h, rowsPerPoint);
    double left = std::round(frame.x * s), top = std::round(frame.y * rowsPerPoint);
    if (!width || !height || !std::isfinite(left) || !std::isfinite(top) || std::abs(left) > *width || std::abs(top) > *height)
        return std::optional<Image> {};
    auto pixels = pixelsOf(region.value_or(Rect { 0, 0, screen.w, screen.h }), s, rowsPerPoint, *width, *height);
    if (!pixels)
        return std::optional<Image> {};
    // One pixel more on every side: a backdrop stretched over a finer screen is interpolated,
    // and the region's outermost pixels must not mix with the clear ones beyond.
    if (pixels->width > 0 && pixels->height > 0) {
        int x0 = std::max(pixels->x - 1, 0), y0 = std::max(pixels->y - 1, 0);
        int x1 = std::min(pixels->x + pixels->width + 1, *width), y1 = std::min(pixels->y + pixels->height + 1, *height);
        pixels = PixelRect { x0, y0, x1 - x0, y1 - y0 };
    }

    // A new image is clear, and its pages cost nothing until they are written: only the band
    // the blur reads and writes is ever touched.
    auto result = NativeChromeCapture::adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, *width, *height), { screen.w, screen.h });
    if (!result)
        return Unexpected(Failure::NoImage);
    if (pixels->width == 0 || pixels->height == 0)
        return std::optional<Image>(std::move(*result));
    cairo_surface_t* target = result->surface.get();
    double sigma = kKeyboardBackdropBlurPoints * s;
    // The page, extended past its edges, under the region and the blur's reach around it.
    int reach = int(std::ceil(3 * sigma));
    int x0 = std::max(pixels->x - reach, 0), y0 = std::max(pixels->y - reach, 0);
    int x1 = std::min(pixels->x + pixels->width + reach, *width), y1 = std::min(pixels->y + pixels->height + reach, *height);
    PixelRect work { x0, y0, x1 - x0, y1 - y0 };
    cairo_surface_flush(source);
    cairo_surface_flush(target);
    placeExtended(source, int(left), int(top), target, work);
    cairo_surface_mark_dirty(target);
    if (!fastBlur(target, sigma, *pixels))
        return Unexpected(Failure::NoImage);
    // The reach around the region goes back to clear: the backdrop holds only what it shows.
    cairo_surface_flush(target);
    std::uint8_t* data = cairo_image_surface_get_data(target);
    int stride = cairo_image_surface_get_stride(target);
    for (int y = work.y; y < work.y + work.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        if (y < pixels->y || y >= pixels->y + pixels->height) {
            std::fill(row + work.x, row + work.x + work.width, 0u);
            continue;
        }
        std::fill(row + work.x, row + pixels->x, 0u);
        std::fill(row + pixels->x + pixels->width, row + work.x + work.width, 0u);
    }
    cairo_surface_mark_dirty(target);
    return std::optional<Image>(std::move(*result));
}

}
