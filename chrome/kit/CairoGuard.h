#pragma once

// Guards around a cairo_t. A Cairo context that once sees a non-finite number or a singular
// matrix stays in an error state and draws nothing more, so every value that comes from the
// catalogue, the page or arithmetic on them passes through these checks first. Cairo also keeps
// coordinates as 24.8 fixed-point numbers: a finite but huge one wraps round silently and lands
// somewhere on the picture. An element whose numbers are unusable therefore draws nothing, and
// the context stays usable for everything after it.

#include "chrome/kit/Color.h"
#include "chrome/kit/Geometry.h"

#include <cairo.h>

#include <cmath>

namespace lumora {

class Path;

// Saves the context's state on construction and restores it on destruction.
class CairoGuard {
public:
    explicit CairoGuard(cairo_t* cr)
        : m_cr(cr)
    {
        cairo_save(m_cr);
    }
    ~CairoGuard() { cairo_restore(m_cr); }
    CairoGuard(const CairoGuard&) = delete;
    CairoGuard& operator=(const CairoGuard&) = delete;

private:
    cairo_t* m_cr;
};

template<typename... Values>
bool allFinite(Values... values)
{
    return (std::isfinite(double(values)) && ...);
}

inline bool isFinite(const Rect& r)
{
    return allFinite(r.x, r.y, r.width, r.height);
}

// `value` when finite, else `fallback`.
inline double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// The largest coordinate, in device pixels, that anything is drawn at. Pictures are at most
// 16384 pixels across; this leaves room for shapes that reach far past their edges while staying
// well inside Cairo's fixed-point range.
constexpr double kLargestDeviceCoordinate = 1 << 21;

// Whether a point, rectangle or path of the current user space can be drawn: every number finite
// and every point, mapped to device space, inside ±kLargestDeviceCoordinate.
bool drawable(cairo_t* cr, Point point);
bool drawable(cairo_t* cr, const Rect& rect);
bool drawable(cairo_t* cr, const Path& path);

struct StrokeStyle {
    double width = 1;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
    cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
    double miterLimit = 10;

    // Round caps and joins: the line art of glyphs.
    static StrokeStyle round(double width) { return { width, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND, 10 }; }
    // Butt caps and miter joins: outlines and hairlines.
    static StrokeStyle butt(double width) { return { width, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER, 10 }; }
};

// Each returns false and leaves the context untouched when the arguments would break it
// (non-finite, a scale of zero that makes the matrix singular, an origin moved out of reach).
bool translate(cairo_t* cr, double dx, double dy);
bool scale(cairo_t* cr, double sx, double sy);

// Intersects the clip with `path`. A path that cannot be drawn clips everything away, so what
// was to be drawn inside it draws nothing; returns false then.
bool clip(cairo_t* cr, const Path& path);

// Fill or stroke `path` alone (the context's current path is replaced) with the context's
// current source, or with `color`. A path or stroke width that cannot be drawn draws nothing.
void fill(cairo_t* cr, const Path& path, cairo_fill_rule_t rule = CAIRO_FILL_RULE_WINDING);
void fill(cairo_t* cr, const Path& path, const Color& color, cairo_fill_rule_t rule = CAIRO_FILL_RULE_WINDING);
void stroke(cairo_t* cr, const Path& path, const StrokeStyle& style);
void stroke(cairo_t* cr, const Path& path, const StrokeStyle& style, const Color& color);
void fillRect(cairo_t* cr, const Rect& rect, const Color& color);

// The box around `rect` mapped through `matrix` (its four corners).
Rect transformedBounds(const cairo_matrix_t& matrix, const Rect& rect);

// True while the context can still draw.
inline bool healthy(cairo_t* cr)
{
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

}
