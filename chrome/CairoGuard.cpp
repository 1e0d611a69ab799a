#include "chrome/CairoGuard.h"

#include "chrome/Path.h"

namespace lumora {

bool translate(cairo_t* cr, double dx, double dy)
{
    if (!allFinite(dx, dy))
        return false;
    cairo_translate(cr, dx, dy);
    return true;
}

bool scale(cairo_t* cr, double sx, double sy)
{
    if (!allFinite(sx, sy) || sx == 0 || sy == 0)
        return false;
    cairo_scale(cr, sx, sy);
    return true;
}

void fill(cairo_t* cr, const Path& path, cairo_fill_rule_t rule)
{
    cairo_new_path(cr);
    if (!path.isFinite())
        return;
    CairoGuard guard(cr);
    path.appendTo(cr);
    cairo_set_fill_rule(cr, rule);
    cairo_fill(cr);
}

void fill(cairo_t* cr, const Path& path, const Color& color, cairo_fill_rule_t rule)
{
    CairoGuard guard(cr);
    color.setSource(cr);
    fill(cr, path, rule);
}

void stroke(cairo_t* cr, const Path& path, const StrokeStyle& style)
{
    cairo_new_path(cr);
    if (!path.isFinite() || !allFinite(style.width, style.miterLimit) || style.width <= 0)
        return;
    CairoGuard guard(cr);
    path.appendTo(cr);
    cairo_set_line_width(cr, style.width);
    cairo_set_line_cap(cr, style.cap);
    cairo_set_line_join(cr, style.join);
    cairo_set_miter_limit(cr, style.miterLimit);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_stroke(cr);
}

void stroke(cairo_t* cr, const Path& path, const StrokeStyle& style, const Color& color)
{
    CairoGuard guard(cr);
    color.setSource(cr);
    stroke(cr, path, style);
}

void fillRect(cairo_t* cr, const Rect& rect, const Color& color)
{
    Path path;
    path.addRect(rect);
    fill(cr, path, color);
}

}
