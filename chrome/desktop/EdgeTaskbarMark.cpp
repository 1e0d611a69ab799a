#include "chrome/desktop/EdgeTaskbarMark.h"

#include "chrome/kit/CairoGuard.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace lumora {

namespace {

// The sweep's colours, evenly spaced over one turn.
const std::array<Color, 4>& sweepStops()
{
    static const std::array<Color, 4> stops = { Color::hex("0AA5A0"), Color::hex("0878D0"), Color::hex("55D8AA"),
        Color::hex("0AA5A0") };
    return stops;
}

// Wedges per turn: a multiple of three, so that every colour stop falls on a wedge's edge.
constexpr int kWedges = 48;

}

Color EdgeTaskbarMark::sweepColor(double turns)
{
    const auto& stops = sweepStops();
    double t = std::isfinite(turns) ? std::clamp(turns, 0.0, 1.0) : 0;
    double position = t * double(stops.size() - 1);
    std::size_t index = std::min(std::size_t(position), stops.size() - 2);
    double f = position - double(index);
    const Color& a = stops[index];
    const Color& b = stops[index + 1];
    return { a.red + (b.red - a.red) * f, a.green + (b.green - a.green) * f, a.blue + (b.blue - a.blue) * f, 1 };
}

Path EdgeTaskbarMark::wave()
{
    Path p;
    p.moveTo({ 5, 13 });
    p.curveTo({ 11, 20 }, { 17, 18 }, { 22, 15 });
    p.curveTo({ 25, 2 }, { 6, 2 }, { 8, 10 });
    p.curveTo({ 9, 5 }, { 19, 7 }, { 20, 12 });
    p.lineTo({ 5, 13 });
    p.close();
    return p;
}

void EdgeTaskbarMark::draw(const DrawContext& ctx, const Rect& frame) const
{
    if (!(frame.width > 0 && frame.height > 0) || !drawable(ctx.cr, frame))
        return;
    CairoGuard guard(ctx.cr);
    Path circle;
    circle.addEllipse(frame);
    if (!clip(ctx.cr, circle))
        return;

    // Each wedge is a patch whose corners are the centre, the rim at its first angle, the rim at
    // its second angle and the centre again; the centre corners carry their edge's colour, so
    // the colour follows the angle alone. Angles grow clockwise on screen, from the +x side.
    Point centre = frame.centre();
    double rx = frame.width / 2 * 1.05, ry = frame.height / 2 * 1.05;
    double step = 2 * std::numbers::pi / kWedges;
    double k = 4.0 / 3 * std::tan(step / 4);
    cairo_pattern_t* mesh = cairo_pattern_create_mesh();
    for (int i = 0; i < kWedges; ++i) {
        double a0 = step * i, a1 = a0 + step;
        Point p0 { centre.x + rx * std::cos(a0), centre.y + ry * std::sin(a0) };
        Point p1 { centre.x + rx * std::cos(a1), centre.y + ry * std::sin(a1) };
        Color c0 = sweepColor(double(i) / kWedges), c1 = sweepColor(double(i + 1) / kWedges);
        cairo_mesh_pattern_begin_patch(mesh);
        cairo_mesh_pattern_move_to(mesh, centre.x, centre.y);
        cairo_mesh_pattern_line_to(mesh, p0.x, p0.y);
        cairo_mesh_pattern_curve_to(mesh, p0.x - k * rx * std::sin(a0), p0.y + k * ry * std::cos(a0),
            p1.x + k * rx * std::sin(a1), p1.y - k * ry * std::cos(a1), p1.x, p1.y);
        cairo_mesh_pattern_line_to(mesh, centre.x, centre.y);
        cairo_mesh_pattern_set_corner_color_rgb(mesh, 0, c0.red, c0.green, c0.blue);
        cairo_mesh_pattern_set_corner_color_rgb(mesh, 1, c0.red, c0.green, c0.blue);
        cairo_mesh_pattern_set_corner_color_rgb(mesh, 2, c1.red, c1.green, c1.blue);
        cairo_mesh_pattern_set_corner_color_rgb(mesh, 3, c1.red, c1.green, c1.blue);
        cairo_mesh_pattern_end_patch(mesh);
    }
    cairo_set_source(ctx.cr, mesh);
    cairo_pattern_destroy(mesh);
    cairo_paint(ctx.cr);

    Color paleInk = Color::hex("DCEBEE");
    fill(ctx.cr, wave().transformed(frame.width / designSide, frame.height / designSide, frame.x, frame.y), paleInk);
    ctx.record(ItemKind::Mark, "edge", frame, sweepColor(0));
}

}
