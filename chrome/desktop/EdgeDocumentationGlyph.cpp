/*
 * Paints Edge's assistant glyph from four fixed outlines and six gradient layers. outline builds
 * the outlines once, in function statics on its first call, and returns references to them. draw
 * maps the 48-unit design square onto the frame, clips to it, and fills the layers in order, each
 * over the ones before. Outlines C and D are each filled twice: first a base gradient, then a
 * highlight that fades to transparent. Each gradient is held in a unique_ptr whose deleter
 * destroys it when the layer array goes out of scope.
 */
#include "chrome/desktop/EdgeDocumentationGlyph.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Color.h"

#include <cairo.h>

#include <initializer_list>
#include <memory>

namespace lumora {

namespace {

// Every outline is closed and built of lines and cubic curves whose control points stay inside
// the outline's box, and each edge of the box is touched by a point on the curve: the box is the
// outline's extent exactly.

Path capA()
{
    Path p;
    p.moveTo({ 26, 4 });
    p.lineTo({ 33, 4 });
    p.curveTo({ 37.5, 4 }, { 40.82, 7.5 }, { 40.82, 11.5 });
    p.lineTo({ 40.82, 16 });
    p.curveTo({ 40.82, 18.5 }, { 39, 20.41 }, { 36.5, 20.41 });
    p.lineTo({ 30, 20.41 });
    p.curveTo({ 27, 20.41 }, { 25.5, 18.8 }, { 24.6, 16.2 });
    p.curveTo({ 23.5, 13 }, { 21.48, 10 }, { 21.48, 8 });
    p.curveTo({ 21.48, 5.8 }, { 23.5, 4 }, { 26, 4 });
    p.close();
    return p;
}

Path capB()
{
    Path p;
    p.moveTo({ 12, 27.33 });
    p.lineTo({ 16, 27.33 });
    p.curveTo({ 18.5, 27.33 }, { 20, 28.6 }, { 20.8, 31 });
    p.lineTo({ 25.9, 38.6 });
    p.curveTo({ 26.3, 39.4 }, { 26.59, 40.2 }, { 26.59, 41 });
    p.curveTo({ 26.59, 42.7 }, { 25.3, 44 }, { 23.6, 44 });
    p.lineTo({ 12, 44 });
    p.curveTo({ 9.6, 44 }, { 7.69, 42.1 }, { 7.69, 39.7 });
    p.lineTo({ 7.69, 31.6 });
    p.curveTo({ 7.69, 29.2 }, { 9.6, 27.33 }, { 12, 27.33 });
    p.close();
    return p;
}

// The left ribbon: a bar along the top that turns down into a leg slanting to the lower left.
Path ribbonC()
{
    Path p;
    p.moveTo({ 14, 4 });
    p.lineTo({ 25.5, 4 });
    p.curveTo({ 27.7, 4 }, { 29.5, 5.8 }, { 29.5, 8 });
    p.curveTo({ 29.5, 10.2 }, { 27.7, 12 }, { 25.5, 12 });
    p.lineTo({ 19, 12 });
    p.curveTo({ 16.8, 12 }, { 15.4, 13.2 }, { 14.8, 15.3 });
    p.lineTo({ 10.6, 29.5 });
    p.curveTo({ 10, 31.5 }, { 8.3, 32.89 }, { 6.2, 32.89 });
    p.lineTo({ 3.3, 32.89 });
    p.curveTo({ 0.9, 32.89 }, { -0.72, 30.8 }, { -0.72, 28.5 });
    p.curveTo({ -0.72, 28 }, { -0.62, 27.4 }, { -0.45, 26.9 });
    p.lineTo({ 5.9, 8.9 });
    p.curveTo({ 6.9, 6 }, { 10, 4 }, { 14, 4 });
    p.close();
    return p;
}

// The right ribbon is the left one turned half round, fitted to its own box.
Path ribbonD()
{
    // The mirror is worked out from both boxes. sx = −30.21 / 30.22 ≈ −0.99967 and tx ≈ 47.99, so
    // C's x 29.5 lands on 18.5 and −0.72 lands on 48.71. The y scale of −1 with an offset of 48
    // turns y 4…32.89 into 44…15.11.
    constexpr double leftMin = -0.72, leftMax = 29.5, rightMin = 18.5, rightMax = 48.71;
    constexpr double sx = -(rightMax - rightMin) / (leftMax - leftMin);
    constexpr double tx = rightMin - sx * leftMax;
    return ribbonC().transformed(sx, -1, tx, 48);
}

// Opacity defaults to 1. A stop given 0 lets a highlight fade out.
struct Stop {
    double offset;
    const char* hex;
    double opacity = 1;
};

struct PatternDeleter {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
using Pattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// Takes ownership of the pattern. PAD extends the end colours beyond the outer offsets, so C's
// base layer shows its 0.156 colour over 0…0.156 and its 0.937 colour over 0.937…1.
Pattern withStops(cairo_pattern_t* pattern, std::initializer_list<Stop> stops)
{
    for (const Stop& stop : stops) {
        Color c = Color::hex(stop.hex);
        cairo_pattern_add_color_stop_rgba(pattern, stop.offset, c.red, c.green, c.blue, stop.opacity);
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    return Pattern(pattern);
}

Pattern radial(Point centre, double radius, std::initializer_list<Stop> stops)
{
    // The gradient runs from a zero-radius circle at the centre out to `radius`.
    return withStops(cairo_pattern_create_radial(centre.x, centre.y, 0, centre.x, centre.y, radius), stops);
}

Pattern linear(Point from, Point to, std::initializer_list<Stop> stops)
{
    return withStops(cairo_pattern_create_linear(from.x, from.y, to.x, to.y), stops);
}

}

const Path& EdgeDocumentationGlyph::outline(Outline which)
{
    // Function-local statics are built once, on first use; C++11 makes that initialisation
    // thread-safe.
    static const Path a = capA(), b = capB(), c = ribbonC(), d = ribbonD();
    switch (which) {
    case Outline::A:
        return a;
    case Outline::B:
        return b;
    case Outline::C:
        return c;
    case Outline::D:
        // D breaks out of the switch and returns after it. That way every path returns, and a
        // value outside the enum also yields D.
        break;
    }
    return d;
}

void EdgeDocumentationGlyph::draw(cairo_t* cr, const Rect& frame) const
{
    // Frames that are non-finite, of zero or negative size, or undrawable are turned away before
    // any state is touched.
    if (!isFinite(frame) || !(frame.width > 0) || !(frame.height > 0) || !drawable(cr, frame))
        return;
    CairoGuard guard(cr);
    // A 24 × 24 canvas, for example, scales the design by 0.5 both ways.
    if (!translate(cr, frame.x, frame.y) || !scale(cr, frame.width / designSide, frame.height / designSide))
        return;
    // The clip trims the slivers of ribbon C (down to x −0.72) and ribbon D (up to 48.71) that
    // reach outside the design square.
    cairo_rectangle(cr, 0, 0, designSide, designSide);
    cairo_clip(cr);

    struct Layer {
        Outline outline;
        Pattern shading;
    };
    const Layer layers[] = {
        { Outline::A, radial({ 38, 20.5 }, 17.3, { { 0, "00AEFF" }, { 0.5, "2253CE" }, { 1, "0736C4" } }) },
        { Outline::B, radial({ 11.1, 32.8 }, 16, { { 0, "FFB657" }, { 0.5, "FF5F3D" }, { 1, "C02B3C" } }) },
        { Outline::C,
            linear({ 12.5, 7.5 }, { 14.8, 34 },
                { { 0.156, "0D91E1" }, { 0.487, "52B471" }, { 0.652, "98BD42" }, { 0.937, "FFC800" } }) },
        { Outline::C, linear({ 14.5, 4 }, { 15.75, 32.9 }, { { 0, "3DCBFF" }, { 0.247, "0588F7", 0 } }) },
        { Outline::D, radial({ 41.3, 12.3 }, 38.4, { { 0.066, "8C48FF" }, { 0.5, "F2598A" }, { 0.896, "FFB152" } }) },
        { Outline::D, linear({ 42.6, 13.35 }, { 42.57, 21.2 }, { { 0.058, "F8ADFA" }, { 0.708, "A86EDD", 0 } }) },
    };
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    for (const Layer& layer : layers) {
        cairo_set_source(cr, layer.shading.get());
        fill(cr, outline(layer.outline), CAIRO_FILL_RULE_WINDING);
    }
}

}
