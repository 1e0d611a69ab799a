/*
 * Draws text into a transparent ARGB32 Cairo surface that a TextImage owns through its deleter.
 * render turns the point size into whole pixels, refuses sizes Cairo cannot allocate, clears the
 * surface, scales it to pixels per point, draws one line or a wrapped block, then flushes the
 * surface.
 */
#include "providers/text/TextImage.h"

#include <cairo.h>

#include <cmath>

namespace lumora {

void TextImage::SurfaceDeleter::operator()(cairo_surface_t* surface) const
{
    cairo_surface_destroy(surface);
}

std::string_view TextImage::describe(Failure)
{
    return "Could not render native text";
}

int TextImage::pixelWidth() const
{
    return cairo_image_surface_get_width(m_surface.get());
}

int TextImage::pixelHeight() const
{
    return cairo_image_surface_get_height(m_surface.get());
}

Expected<TextImage, TextImage::Failure> TextImage::render(const Text& text, const Color& color, Size size, double scale,
    std::optional<double> wrapWidth)
{
    // std::round rounds halves away from zero.
    double width = std::round(size.width * scale);
    double height = std::round(size.height * scale);
    // The negated comparison also refuses a NaN scale; for example, 10.5 points at scale 1 round
    // to 11 pixels.
    if (!std::isfinite(width) || !std::isfinite(height) || !(scale > 0) || width < 0 || height < 0
        || width > largestSide || height > largestSide)
        return Unexpected(Failure::NoImage);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
    // The image takes ownership before the status check, so the failure path destroys the surface
    // too.
    TextImage image(surface, size);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return Unexpected(Failure::NoImage);

    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    color.setSource(cr);
    // Text draws from the top-left corner of its line box; measured y-up from the bottom edge,
    // that box's bottom-left corner is at (inset, inset).
    if (wrapWidth) {
        double blockHeight = text.wrappedSize(*wrapWidth).height;
        // The top is placed so that the block ends inset above the bottom edge: a height of 40 and
        // a block of 36 give 2.
        text.drawWrapped(cr, Point { inset, size.height - inset - blockHeight }, *wrapWidth);
    } else {
        double lineHeight = text.idealSize().height;
        text.draw(cr, Point { inset, size.height - inset - lineHeight });
    }
    // The status is read here because cairo_destroy frees the context.
    bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!drawn)
        return Unexpected(Failure::NoImage);
    cairo_surface_flush(surface);
    return image;
}

}
