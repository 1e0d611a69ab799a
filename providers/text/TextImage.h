#pragma once

// Text drawn into a transparent bitmap: what the system-webkit text command turns into PNG files.
// The coordinate system is the usual one for such images, y growing upwards from the bottom-left
// corner: the text's line box sits 2 points from the left edge and 2 points above the bottom edge.

#include "chrome/kit/Color.h"
#include "chrome/kit/Geometry.h"
#include "chrome/kit/Text.h"
#include "core/base/Expected.h"

#include <memory>
#include <optional>
#include <string_view>

typedef struct _cairo_surface cairo_surface_t;

namespace lumora {

class TextImage {
public:
    enum class Failure { NoImage };

    // Distance of the text's line box from the left and the bottom edge, in points.
    static constexpr double inset = 2;

    // Draws `text` in `color` into a bitmap of `size` points at `scale` pixels per point, every
    // other pixel fully transparent. The pixel size is size × scale, each rounded to the nearest
    // whole number with halves away from zero. NoImage when that size is not a bitmap Cairo can
    // make (not finite, negative, too large) or the drawing fails.
    // With `wrapWidth`, the text's lines wrap at that width (Text::drawWrapped) and the block of
    // lines sits where the one line would.
    static Expected<TextImage, Failure> render(const Text& text, const Color& color, Size size, double scale,
        std::optional<double> wrapWidth = std::nullopt);

    // Cairo's largest image side, in pixels.
    static constexpr double largestSide = 32767;

    static std::string_view describe(Failure);

    // ARGB32, premultiplied alpha.
    cairo_surface_t* surface() const { return m_surface.get(); }
    // The size in points; the surface's pixels are this × the scale it was drawn at.
    Size size() const { return m_size; }
    int pixelWidth() const;
    int pixelHeight() const;

private:
    struct SurfaceDeleter {
        void operator()(cairo_surface_t*) const;
    };

    TextImage(cairo_surface_t* surface, Size size)
        : m_surface(surface)
        , m_size(size)
    {
    }

    std::unique_ptr<cairo_surface_t, SurfaceDeleter> m_surface;
    Size m_size;
};

}
