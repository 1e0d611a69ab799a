#pragma once

// A small picture to draw one chrome view into, at a scale, with a recorder of the items drawn,
// and its pixels read back as "RRGGBB" (un-premultiplied; "@alpha" appended when not opaque).

#include "chrome/kit/DrawContext.h"
#include "chrome/kit/ItemRecorder.h"

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace lumora::test {

class BarCanvas {
public:
    BarCanvas(int width, int height, double scale = 1, ColorScheme scheme = ColorScheme::Light,
        std::optional<Color> background = Color::white())
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width * scale), int(height * scale)))
        , m_cr(cairo_create(m_surface))
        , m_scale(scale)
    {
        cairo_scale(m_cr, scale, scale);
        if (background) {
            background->setSource(m_cr);
            cairo_paint(m_cr);
        }
        m_recorder.emplace(m_cr);
        m_context = { m_cr, scheme, &*m_recorder };
    }
    ~BarCanvas()
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    BarCanvas(const BarCanvas&) = delete;
    BarCanvas& operator=(const BarCanvas&) = delete;

    const DrawContext& context() const { return m_context; }
    cairo_t* cr() const { return m_cr; }
    bool healthy() const { return cairo_status(m_cr) == CAIRO_STATUS_SUCCESS; }
    const std::vector<DrawnItem>& items() const { return m_recorder->items(); }

    // The items named (or, for texts, reading) `name`.
    std::vector<DrawnItem> named(const std::string& name) const
    {
        std::vector<DrawnItem> found;
        for (const DrawnItem& item : items()) {
            if (item.name == name)
                found.push_back(item);
        }
        return found;
    }
    std::vector<std::string> names(ItemKind kind) const
    {
        std::vector<std::string> found;
        for (const DrawnItem& item : items()) {
            if (item.kind == kind)
                found.push_back(item.name);
        }
        return found;
    }

    // The pixel at (x, y) of the picture (device pixels).
    std::string pixel(int x, int y) const
    {
        cairo_surface_flush(m_surface);
        int width = cairo_image_surface_get_width(m_surface), height = cairo_image_surface_get_height(m_surface);
        if (x < 0 || y < 0 || x >= width || y >= height)
            return "outside";
        const unsigned char* data = cairo_image_surface_get_data(m_surface);
        std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(m_surface))[x];
        int a = int(p >> 24);
        if (a == 0)
            return "transparent";
        auto channel = [&](int shift) { return (int((p >> shift) & 255) * 255 + a / 2) / a; };
        char text[16];
        std::snprintf(text, sizeof text, "%02X%02X%02X", channel(16), channel(8), channel(0));
        return a == 255 ? std::string(text) : std::string(text) + "@" + std::to_string(a);
    }
    // One channel (0 red, 1 green, 2 blue) of the opaque pixel at (x, y).
    int channel(int x, int y, int which) const { return std::stoi(pixel(x, y).substr(std::size_t(which) * 2, 2), nullptr, 16); }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
    double m_scale;
    std::optional<ItemRecorder> m_recorder;
    DrawContext m_context;
};

}
