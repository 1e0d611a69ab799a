#pragma once

// Small rasterising helpers for the chrome tests: draw into an A8 or ARGB32 image and count
// or read what was painted.

#include "chrome/kit/Path.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

namespace lumora::test {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

inline Surface makeSurface(int width, int height, cairo_format_t format = CAIRO_FORMAT_A8)
{
    return Surface(cairo_image_surface_create(format, width, height));
}

// Runs `draw` on a fresh context of `surface` (black ink, opaque) and reports whether the
// context stayed healthy.
inline bool paint(cairo_surface_t* surface, const std::function<void(cairo_t*)>& draw)
{
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    draw(cr);
    bool healthy = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return healthy;
}

// Coverage 0–255 of an A8 pixel, or the alpha of an ARGB32 one.
inline int alphaAt(cairo_surface_t* surface, int x, int y)
{
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8)
        return data[y * stride + x];
    auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    return int(row[x] >> 24);
}

inline long inkedPixels(cairo_surface_t* surface)
{
    long count = 0;
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
            count += alphaAt(surface, x, y) > 0;
    }
    return count;
}

// The box around every pixel with any ink, as (x, y, width, height); zero size when none.
struct PixelBox {
    int x = 0, y = 0, width = 0, height = 0;
};
inline PixelBox inkBox(cairo_surface_t* surface)
{
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) {
            if (alphaAt(surface, x, y) > 0) {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < 0)
        return {};
    return { minX, minY, maxX - minX + 1, maxY - minY + 1 };
}

inline long inkOf(const Path& path, int width = 64, int height = 64)
{
    auto surface = makeSurface(width, height);
    paint(surface.get(), [&](cairo_t* cr) {
        path.appendTo(cr);
        cairo_fill(cr);
    });
    return inkedPixels(surface.get());
}

}
