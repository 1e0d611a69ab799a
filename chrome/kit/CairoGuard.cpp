/*
 * Implements the guards by mapping user-space numbers through the current matrix into device
 * space. Every mapped point must stay within kLargestDeviceCoordinate. A rectangle is tested at
 * its four corners and a path at its control bounds. translate and scale test the would-be matrix
 * before changing the context. fill and stroke first discard any pending path, then draw inside a
 * CairoGuard so their settings end with the call.
 */
#include "chrome/kit/CairoGuard.h"

#include "chrome/kit/Path.h"

#include <algorithm>

namespace lumora {

namespace {

bool withinReach(double deviceX, double deviceY)
{
    return allFinite(deviceX, deviceY) && std::abs(deviceX) <= kLargestDeviceCoordinate
        && std::abs(deviceY) <= kLargestDeviceCoordinate;
}

// The largest stretch a matrix may apply: beyond it one user unit spans more than the reach.
constexpr double kLargestScale = kLargestDeviceCoordinate;

}

// For example, the rectangle (0, 0, 10, 5) under a scale of 2 gives (0, 0, 20, 10); under a
// rotation, the extremes of the four corners give the axis-aligned box.
Rect transformedBounds(const cairo_matrix_t& matrix, const Rect& rect)
{
    double xs[4] = { rect.minX(), rect.maxX(), rect.minX(), rect.maxX() };
    double ys[4] = { rect.minY(), rect.minY(), rect.maxY(), rect.maxY() };
    for (int i = 0; i < 4; ++i)
        cairo_matrix_transform_point(&matrix, &xs[i], &ys[i]);
    double minX = *std::min_element(xs, xs + 4), minY = *std::min_element(ys, ys + 4);
    return { minX, minY, *std::max_element(xs, xs + 4) - minX, *std::max_element(ys, ys + 4) - minY };
}

bool drawable(cairo_t* cr, Point point)
{
    if (!allFinite(point.x, point.y))
        return false;
    double x = point.x, y = point.y;
    // The mapping includes the matrix's translation as well as its scale, so an origin pushed far
    // away fails even for small user coordinates.
    cairo_user_to_device(cr, &x, &y);
    return withinReach(x, y);
}

bool drawable(cairo_t* cr, const Rect& rect)
{
    // All four corners are tested because, under rotation or skew, any corner can be the one
    // mapped furthest out.
    return isFinite(rect) && drawable(cr, rect.origin()) && drawable(cr, Point { rect.maxX(), rect.minY() })
        && drawable(cr, Point { rect.minX(), rect.maxY() }) && drawable(cr, Point { rect.maxX(), rect.maxY() });
}

bool drawable(cairo_t* cr, const Path& path)
{
    if (!path.isFinite())
        return false;
    auto bounds = path.controlBounds();
    // A path with no control bounds, one that is empty, counts as drawable and simply draws
    // nothing.
    return !bounds || drawable(cr, *bounds);
}

bool translate(cairo_t* cr, double dx, double dy)
{
    if (!drawable(cr, Point { dx, dy }))
        return false;
    cairo_translate(cr, dx, dy);
    return true;
}

bool scale(cairo_t* cr, double sx, double sy)
{
    if (!allFinite(sx, sy) || sx == 0 || sy == 0)
        return false;
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    cairo_matrix_scale(&matrix, sx, sy);
    double stretch = std::max({ std::abs(matrix.xx), std::abs(matrix.xy), std::abs(matrix.yx), std::abs(matrix.yy) });
    // The negated comparison also rejects a NaN stretch, and a failed inversion rejects a singular
    // matrix such as one with only shear coefficients set to zero rows.
    if (!(stretch <= kLargestScale) || cairo_matrix_invert(&matrix) != CAIRO_STATUS_SUCCESS)
        return false;
    cairo_scale(cr, sx, sy);
    return true;
}

bool clip(cairo_t* cr, const Path& path)
{
    cairo_new_path(cr);
    if (!drawable(cr, path)) {
        // An empty rectangle leaves nothing visible and stays in force until the caller restores
        // the context.
        cairo_rectangle(cr, 0, 0, 0, 0);
        cairo_clip(cr);
        return false;
    }
    path.appendTo(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
    return true;
}

void fill(cairo_t* cr, const Path& path, cairo_fill_rule_t rule)
{
    cairo_new_path(cr);
    if (!drawable(cr, path))
        return;
    // The guard restores the fill rule, so the caller's rule is unchanged afterwards.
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
    if (!drawable(cr, path) || !allFinite(style.width, style.miterLimit) || style.width <= 0
        || !drawable(cr, Point { style.width, 0 }))
        return;
    CairoGuard guard(cr);
    path.appendTo(cr);
    cairo_set_line_width(cr, style.width);
    cairo_set_line_cap(cr, style.cap);
    cairo_set_line_join(cr, style.join);
    cairo_set_miter_limit(cr, style.miterLimit);
    // This clears any dash pattern left on the context, so every stroke is solid.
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
    // Going through Path gives the rectangle the same drawable check as any other fill.
    path.addRect(rect);
    fill(cr, path, color);
}

}
