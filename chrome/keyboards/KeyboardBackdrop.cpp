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

// Pixels to spare around the region: a backdrop stretched over a screen of another density is
// filtered, and the region's outermost pixels must not mix with what lies beyond the band.
constexpr int kSparePixels = 2;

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

// `rect` grown by `by` pixels on every side, cut to `width` × `height`.
PixelRect grown(const PixelRect& rect, int by, int width, int height)
{
    int x0 = std::max(rect.x - by, 0), y0 = std::max(rect.y - by, 0);
    int x1 = std::min(rect.x + rect.width + by, width), y1 = std::min(rect.y + rect.height + by, height);
    return { x0, y0, x1 - x0, y1 - y0 };
}

// A new ARGB32 picture of `rect` of the screen with the page placed at (left, top) on it, its
// edge pixels repeated beyond its sides; null when it cannot be made.
cairo_surface_t* extendedPage(cairo_surface_t* page, int left, int top, const PixelRect& rect)
{
    cairo_surface_t* target = uninitialisedSurface(CAIRO_FORMAT_ARGB32, rect.width, rect.height);
    if (!target)
        return nullptr;
    int pageWidth = cairo_image_surface_get_width(page), pageHeight = cairo_image_surface_get_height(page);
    int pageStride = cairo_image_surface_get_stride(page), targetStride = cairo_image_surface_get_stride(target);
    const std::uint8_t* from = cairo_image_surface_get_data(page);
    std::uint8_t* to = cairo_image_surface_get_data(target);
    std::uint32_t alpha = cairo_image_surface_get_format(page) == CAIRO_FORMAT_RGB24 ? 0xFF000000u : 0;
    // The columns of the target that come from inside the page; the others repeat its first or
    // last column.
    int inside0 = std::clamp(left - rect.x, 0, rect.width);
    int inside1 = std::clamp(left + pageWidth - rect.x, inside0, rect.width);
    for (int y = 0; y < rect.height; ++y) {
        int row = std::clamp(rect.y + y - top, 0, pageHeight - 1);
        const auto* in = reinterpret_cast<const std::uint32_t*>(from + std::ptrdiff_t(row) * pageStride);
        auto* out = reinterpret_cast<std::uint32_t*>(to + std::ptrdiff_t(y) * targetStride);
        std::fill(out, out + inside0, in[0] | alpha);
        const std::uint32_t* inside = in + (rect.x + inside0 - left);
        if (alpha) {
            for (int x = inside0; x < inside1; ++x)
                out[x] = inside[x - inside0] | alpha;
        } else if (inside1 > inside0) {
            std::memcpy(out + inside0, inside, std::size_t(inside1 - inside0) * 4);
        }
        std::fill(out + inside1, out + rect.width, in[pageWidth - 1] | alpha);
    }
    cairo_surface_mark_dirty(target);
    return target;
}

}

Expected<std::optional<KeyboardBackdrop>, Failure> keyboardBackdrop(const Image& page, const ResolvedPane& resolved,
    std::optional<Rect> region, std::optional<Rect> pageFrame)
{
    const JSON& open = resolved.keyboard()["open"];
    if (!open.isBool() || !open.boolean())
        return std::optional<KeyboardBackdrop> {};
    cairo_surface_t* source = page.surface.get();
    if (!source || cairo_surface_status(source) != CAIRO_STATUS_SUCCESS || cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE)
        return std::optional<KeyboardBackdrop> {};
    cairo_format_t format = cairo_image_surface_get_format(source);
    int pageWidth = cairo_image_surface_get_width(source), pageHeight = cairo_image_surface_get_height(source);
    if ((format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) || pageWidth <= 0 || pageHeight <= 0)
        return std::optional<KeyboardBackdrop> {};
    Dimensions screen = resolved.screen();
    Rect frame = pageFrame.value_or(Rect { 0, 0, screen.w, screen.h });
    double s = double(pageWidth) / frame.width;
    double rowsPerPoint = double(pageHeight) / frame.height;
    // No pixel scale to blur by: no backdrop rather than a blur of nonsense.
    if (!std::isfinite(s) || !(s > 0) || !std::isfinite(rowsPerPoint) || !(rowsPerPoint > 0))
        return std::optional<KeyboardBackdrop> {};
    // The screen at the page's density, and where the page lies on it.
    auto width = NativeChromeCapture::pixelLength(screen.w, s);
    auto height = NativeChromeCapture::pixelLength(screen.h, rowsPerPoint);
    double left = std::round(frame.x * s), top = std::round(frame.y * rowsPerPoint);
    if (!width || !height || !(std::abs(left) <= *width) || !(std::abs(top) <= *height))
        return std::optional<KeyboardBackdrop> {};
    auto wanted = pixelsOf(region.value_or(Rect { 0, 0, screen.w, screen.h }), s, rowsPerPoint, *width, *height);
    if (!wanted || wanted->width == 0 || wanted->height == 0)
        return std::optional<KeyboardBackdrop> {};
    PixelRect band = grown(*wanted, kSparePixels, *width, *height);

    double sigma = kKeyboardBackdropBlurPoints * s;
    auto result = NativeChromeCapture::adopt(uninitialisedSurface(CAIRO_FORMAT_ARGB32, band.width, band.height), { screen.w, screen.h });
    if (!result)
        return Unexpected(Failure::NoImage);
    cairo_surface_flush(source);
    // The band and the blur's reach around it: straight from the page when the page covers it,
    // else from the page extended past its edges.
    PixelRect reach = grown(band, int(std::ceil(3 * sigma)), *width, *height);
    bool covered = reach.x >= left && reach.y >= top && reach.x + reach.width <= left + pageWidth
        && reach.y + reach.height <= top + pageHeight;
    Expected<void, std::string> blurred;
    if (covered && format == CAIRO_FORMAT_ARGB32) {
        blurred = fastBlurCopy(source, { band.x - int(left), band.y - int(top), band.width, band.height }, result->surface.get(), sigma);
    } else {
        auto extended = NativeChromeCapture::adopt(extendedPage(source, int(left), int(top), reach), { 1, 1 });
        if (!extended)
            return Unexpected(Failure::NoImage);
        blurred = fastBlurCopy(extended->surface.get(), { band.x - reach.x, band.y - reach.y, band.width, band.height },
            result->surface.get(), sigma);
    }
    if (!blurred)
        return Unexpected(Failure::NoImage);
    return std::optional<KeyboardBackdrop>(KeyboardBackdrop {
        result->surface, { screen.w, screen.h }, Rect { band.x / s, band.y / rowsPerPoint, band.width / s, band.height / rowsPerPoint } });
}

}
