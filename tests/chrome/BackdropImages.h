#pragma once

// Pictures for the backdrop tests and benchmark: flat colours, and a page that looks like a web
// page to a blur (blocks of colour, rows of thin text strokes, a gradient, photographs of noise).

#include <cairo.h>

#include <cstdint>
#include <memory>

namespace lumora::test {

using SurfaceRef = std::shared_ptr<cairo_surface_t>;

inline SurfaceRef flatImage(int width, int height, std::uint32_t argb)
{
    SurfaceRef surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    cairo_surface_flush(surface.get());
    auto* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x)
            row[x] = argb;
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// A page of `width` × `height` pixels drawn at `scale` pixels per point.
inline SurfaceRef pageImage(int width, int height, double scale)
{
    SurfaceRef surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale, scale);
    double w = width / scale, h = height / scale;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // A header band with a gradient.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.1, 0.3, 0.8);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.8, 0.2, 0.4);
    cairo_set_source(cr, gradient);
    cairo_rectangle(cr, 0, 0, w, 120);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    // Paragraphs: rows of dark strokes of uneven length, like lines of text.
    cairo_set_source_rgb(cr, 0.13, 0.13, 0.15);
    for (double y = 140; y < h; y += 220) {
        for (int line = 0; line < 6; ++line) {
            for (double x = 16; x < w - 40; x += 9 + (int(x * 7 + line * 13) % 5)) {
                cairo_rectangle(cr, x, y + line * 20, 5 + (int(x + line) % 4), 11);
            }
        }
        cairo_fill(cr);
        // A coloured card below the paragraph.
        cairo_set_source_rgb(cr, 0.95, 0.6, 0.1);
        cairo_rectangle(cr, 16, y + 130, w / 2 - 24, 70);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.2, 0.6, 0.3);
        cairo_rectangle(cr, w / 2 + 8, y + 130, w / 2 - 24, 70);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.13, 0.13, 0.15);
    }
    cairo_destroy(cr);
    // A photograph: a patch of noise in the middle.
    cairo_surface_flush(surface.get());
    auto* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    std::uint32_t state = 12345;
    for (int y = height / 2; y < height / 2 + height / 10; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = width / 8; x < width - width / 8; ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = 0xFF000000u | (state >> 8 & 0xFFFFFFu);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

}
