/*
 * Builds vector paths as a list of move, line, cubic-curve and close elements, tracking the
 * current point, the start of the current subpath and whether that subpath was just closed. The
 * shape helpers are built only from moveTo, lineTo, curveTo and close, so that state stays
 * consistent, and quadratics are converted to cubics. A finished path can be transformed,
 * flattened into point lists, bounded by its control points or replayed into a Cairo context. The
 * context receives nothing if any point is not finite.
 */
#include "chrome/kit/Path.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumora {

namespace {

constexpr double kDegrees = std::numbers::pi / 180;

bool finite(Point p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool finite(const Rect& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// A rectangle with non-negative width and height covering the same area.
Rect standardised(Rect r)
{
    // A negative size moves the origin to the other edge: x 10 with width −4 becomes x 6 with
    // width 4.
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

double nonNegative(double value)
{
    // NaN, infinite and negative radii all become 0, which gives a square corner.
    return std::isfinite(value) && value > 0 ? value : 0;
}

// One corner of a rounded rectangle, as ten points (start, then three cubic curves) written as
// (distance back along the arriving edge, distance along the leaving edge) in units of the
// radius. The continuous corner eases its curvature in over 1.52866 radii of each edge; the
// circular corner is the same chain collapsed onto a quarter circle, so the two can be blended
// when a rectangle is too small for the full continuous corner.
struct CornerChain {
    std::array<Point, 10> points;
};

constexpr CornerChain kContinuousCorner { {
    Point { 1.52866483, 0 },
    Point { 1.08849323, 0 },
    Point { 0.86840689, 0 },
    Point { 0.66993427, 0.06549600 },
    Point { 0.37282392, 0.16906013 },
    Point { 0.16906013, 0.37282392 },
    Point { 0.06549600, 0.66993427 },
    Point { 0, 0.86840689 },
    Point { 0, 1.08849323 },
    Point { 0, 1.52866483 },
} };

constexpr double kCircleControl = 0.55228474983079334; // 4/3 (√2 − 1)
constexpr double kContinuousExtent = 1.52866483;

constexpr CornerChain kCircularCorner { {
    Point { 1, 0 },
    Point { 1, 0 },
    Point { 1, 0 },
    Point { 1, 0 },
    Point { 1 - kCircleControl, 0 },
    Point { 0, 1 - kCircleControl },
    Point { 0, 1 },
    Point { 0, 1 },
    Point { 0, 1 },
    Point { 0, 1 },
} };

struct Corner {
    Point at;     // the rectangle's corner
    Point arrive; // unit direction of travel along the edge that ends at the corner
    Point leave;  // unit direction of travel along the edge that starts at the corner
    double radius = 0;
    double blend = 0; // 1 for a full continuous corner, 0 for a circular one

    Point point(std::size_t index) const
    {
        Point s = kContinuousCorner.points[index];
        Point c = kCircularCorner.points[index];
        // Each offset is interpolated by blend between the circular and continuous tables and
        // scaled by the radius; back runs against the arriving direction and along follows the
        // leaving direction from the corner.
        double back = (c.x + (s.x - c.x) * blend) * radius;
        double along = (c.y + (s.y - c.y) * blend) * radius;
        return { at.x - arrive.x * back + leave.x * along, at.y - arrive.y * back + leave.y * along };
    }
};

}

void Path::ensureStart(Point p)
{
    // The first segment of an empty path starts its subpath at the point given, so curveTo and
    // quadTo with no current point begin at their first control point.
    if (!m_current) {
        moveTo(p);
    } else if (m_closed) {
        // After a close the next segment starts a new subpath at the closed one's first point.
        Point start = *m_current;
        m_elements.push_back({ Verb::Move, { start } });
        m_subpathStart = start;
        m_closed = false;
    }
}

void Path::moveTo(Point p)
{
    m_elements.push_back({ Verb::Move, { p } });
    m_current = p;
    m_subpathStart = p;
    m_closed = false;
}

void Path::lineTo(Point p)
{
    // With no current point the line has nowhere to start, so it becomes a move.
    if (!m_current) {
        moveTo(p);
        return;
    }
    ensureStart(p);
    m_elements.push_back({ Verb::Line, { p } });
    m_current = p;
}

void Path::curveTo(Point control1, Point control2, Point to)
{
    ensureStart(control1);
    m_elements.push_back({ Verb::Curve, { control1, control2, to } });
    m_current = to;
}

void Path::quadTo(Point to, Point control)
{
    ensureStart(control);
    Point from = *m_current;
    // The cubic controls lie two thirds of the way from each end point towards the quadratic
    // control. In this method's arguments the destination comes before the control.
    Point c1 { from.x + 2.0 / 3 * (control.x - from.x), from.y + 2.0 / 3 * (control.y - from.y) };
    Point c2 { to.x + 2.0 / 3 * (control.x - to.x), to.y + 2.0 / 3 * (control.y - to.y) };
    curveTo(c1, c2, to);
}

void Path::close()
{
    // Closing with no subpath, or twice in a row, adds nothing.
    if (!m_current || m_closed)
        return;
    m_elements.push_back({ Verb::Close, {} });
    // The pen returns to the subpath's start, which ensureStart reuses if another segment follows.
    m_current = m_subpathStart;
    m_closed = true;
}

void Path::addPolyline(std::initializer_list<Point> points)
{
    bool first = true;
    for (Point p : points) {
        // Unlike addPolygon, this starts a new subpath and leaves it open; an empty list adds
        // nothing.
        if (first)
            moveTo(p);
        else
            lineTo(p);
        first = false;
    }
}

void Path::addPolygon(std::initializer_list<Point> points)
{
    addPolygon(std::vector<Point>(points));
}

void Path::addPolygon(const std::vector<Point>& points)
{
    if (points.empty())
        return;
    moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        lineTo(points[i]);
    close();
}

void Path::addArc(Point centre, double radius, double startDegrees, double endDegrees)
{
    if (!finite(centre) || !std::isfinite(radius) || !std::isfinite(startDegrees) || !std::isfinite(endDegrees))
        return;
    // A zero or negative radius degenerates to a line to the centre, which keeps the path
    // connected.
    if (radius <= 0) {
        lineTo(centre);
        return;
    }
    double start = startDegrees * kDegrees;
    double end = endDegrees * kDegrees;
    // Increasing angles only: an end before the start goes round until it is reached.
    double sweep = end - start;
    if (sweep < 0)
        sweep = std::fmod(sweep, 2 * std::numbers::pi) + 2 * std::numbers::pi;
    auto at = [&](double angle) { return Point { centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle) }; };

    // Joins the arc to the current point with a line, or starts the path at the arc's first point.
    lineTo(at(start));
    // One cubic per quarter turn or less. The epsilon keeps an exact 90° sweep that rounds
    // slightly high from taking two curves, and a zero sweep still emits one zero-length curve.
    int segments = std::max(1, int(std::ceil(sweep / (std::numbers::pi / 2) - 1e-9)));
    double step = sweep / segments;
    // The control arm length for an arc of angle step; for a quarter turn it is 4/3 · tan(22.5°) ≈
    // 0.5523 times the radius, the same as kCircleControl.
    double k = 4.0 / 3 * std::tan(step / 4) * radius;
    for (int i = 0; i < segments; ++i) {
        double a0 = start + step * i;
        double a1 = a0 + step;
        Point p0 = at(a0);
        Point p1 = at(a1);
        // The controls lie on the tangents at each end, in the direction (−sin, cos) of increasing
        // angle.
        curveTo({ p0.x - k * std::sin(a0), p0.y + k * std::cos(a0) }, { p1.x + k * std::sin(a1), p1.y - k * std::cos(a1) }, p1);
    }
}

void Path::addRect(const Rect& rect)
{
    if (!finite(rect))
        return;
    Rect r = standardised(rect);
    // Corners go top-left, top-right, bottom-right, bottom-left, which is clockwise on screen
    // where y grows downwards.
    moveTo({ r.minX(), r.minY() });
    lineTo({ r.maxX(), r.minY() });
    lineTo({ r.maxX(), r.maxY() });
    lineTo({ r.minX(), r.maxY() });
    close();
}

void Path::addEllipse(const Rect& rect)
{
    if (!finite(rect))
        return;
    Rect r = standardised(rect);
    double rx = r.width / 2;
    double ry = r.height / 2;
    double kx = rx * kCircleControl;
    double ky = ry * kCircleControl;
    Point c = r.centre();
    // Starts at the rightmost point and runs through the bottom, left and top quarters. The last
    // curve ends on the start point, which polygons drops when the subpath closes.
    moveTo({ c.x + rx, c.y });
    curveTo({ c.x + rx, c.y + ky }, { c.x + kx, c.y + ry }, { c.x, c.y + ry });
    curveTo({ c.x - kx, c.y + ry }, { c.x - rx, c.y + ky }, { c.x - rx, c.y });
    curveTo({ c.x - rx, c.y - ky }, { c.x - kx, c.y - ry }, { c.x, c.y - ry });
    curveTo({ c.x + kx, c.y - ry }, { c.x + rx, c.y - ky }, { c.x + rx, c.y });
    close();
}

void Path::addRoundedRect(const Rect& rect, double radius, CornerStyle style)
{
    addRoundedRect(rect, CornerRadii::uniform(radius), style);
}

void Path::addRoundedRect(const Rect& rect, const CornerRadii& radii, CornerStyle style)
{
    if (!finite(rect))
        return;
    Rect r = standardised(rect);
    double tl = nonNegative(radii.topLeft);
    double tr = nonNegative(radii.topRight);
    double br = nonNegative(radii.bottomRight);
    double bl = nonNegative(radii.bottomLeft);

    // Radii that do not fit are scaled down together until every edge holds its two corners.
    double fit = 1;
    // The tightest edge sets the scale: width 100 with corners of 60 and 60 gives fit 100/120,
    // making both 50.
    auto limit = [&](double edge, double a, double b) {
        if (a + b > 0)
            fit = std::min(fit, edge / (a + b));
    };
    limit(r.width, tl, tr);
    limit(r.width, bl, br);
    limit(r.height, tl, bl);
    limit(r.height, tr, br);
    tl *= fit;
    tr *= fit;
    br *= fit;
    bl *= fit;

    // A continuous corner reaches 1.52866 radii into each edge; where its share of an edge is
    // shorter, the corner is blended towards the circular one so that it still fits.
    auto blend = [&](double radius, double horizontalShare, double verticalShare) {
        if (style == CornerStyle::Circular || radius <= 0)
            return 0.0;
        double extent = std::min({ kContinuousExtent * radius, horizontalShare, verticalShare });
        // Radius 40 in a 100 × 100 square: each corner's share of an edge is 50, so extent is
        // min(61.1, 50, 50) = 50 and blend is (50 − 40) / 21.1 ≈ 0.47. Radius 20 leaves room for
        // 30.6 and is fully continuous.
        return std::clamp((extent - radius) / ((kContinuousExtent - 1) * radius), 0.0, 1.0);
    };
    // Each edge is divided between its two corners in proportion to their radii.
    auto share = [](double edge, double mine, double other) { return mine + other > 0 ? edge * mine / (mine + other) : 0.0; };

    // Listed clockwise from top-right; arrive is the direction of the edge leading into the
    // corner, and leave the direction of the edge leading out of it.
    Corner corners[] = {
        { { r.maxX(), r.minY() }, { 1, 0 }, { 0, 1 }, tr, blend(tr, share(r.width, tr, tl), share(r.height, tr, br)) },
        { { r.maxX(), r.maxY() }, { 0, 1 }, { -1, 0 }, br, blend(br, share(r.width, br, bl), share(r.height, br, tr)) },
        { { r.minX(), r.maxY() }, { -1, 0 }, { 0, -1 }, bl, blend(bl, share(r.width, bl, br), share(r.height, bl, tl)) },
        { { r.minX(), r.minY() }, { 0, -1 }, { 1, 0 }, tl, blend(tl, share(r.width, tl, tr), share(r.height, tl, bl)) },
    };

    // The path starts where the top-left corner ends, on the top edge, so the loop's last corner
    // finishes exactly there before close.
    moveTo(corners[3].radius > 0 ? corners[3].point(9) : corners[3].at);
    for (const Corner& corner : corners) {
        if (corner.radius <= 0) {
            // A square corner is a line to the corner point itself.
            lineTo(corner.at);
            continue;
        }
        // In the circular table points 0 to 3 coincide, so for a circular corner this line already
        // reaches the middle curve's start.
        lineTo(corner.point(0));
        if (corner.blend <= 0) {
            // A circular corner is the middle curve alone; the others have no length.
            curveTo(corner.point(4), corner.point(5), corner.point(6));
            continue;
        }
        for (std::size_t i = 1; i < 10; i += 3)
            curveTo(corner.point(i), corner.point(i + 1), corner.point(i + 2));
    }
    close();
}

void Path::addPath(const Path& other)
{
    // Replayed through the public methods so that this path's current point and closed state
    // follow the appended elements; a Close closes whichever subpath is current here.
    for (const Element& e : other.m_elements) {
        switch (e.verb) {
        case Verb::Move:
            moveTo(e.points[0]);
            break;
        case Verb::Line:
            lineTo(e.points[0]);
            break;
        case Verb::Curve:
            curveTo(e.points[0], e.points[1], e.points[2]);
            break;
        case Verb::Close:
            close();
            break;
        }
    }
}

Path Path::transformed(double sx, double sy, double tx, double ty) const
{
    Path result = *this;
    // Only per-axis scale and translation are applied; a negative scale mirrors the path.
    auto map = [&](Point p) { return Point { p.x * sx + tx, p.y * sy + ty }; };
    for (Element& e : result.m_elements) {
        for (Point& p : e.points)
            p = map(p);
    }
    if (result.m_current)
        result.m_current = map(*result.m_current);
    if (result.m_subpathStart)
        result.m_subpathStart = map(*result.m_subpathStart);
    return result;
}

std::vector<std::vector<Point>> Path::polygons(int segmentsPerCurve) const
{
    int segments = std::max(1, segmentsPerCurve);
    std::vector<std::vector<Point>> all;
    Point current;
    for (const Element& e : m_elements) {
        switch (e.verb) {
        case Verb::Move:
            all.push_back({ e.points[0] });
            current = e.points[0];
            break;
        case Verb::Line:
            if (all.empty())
                all.push_back({ current });
            all.back().push_back(e.points[0]);
            current = e.points[0];
            break;
        case Verb::Curve: {
            if (all.empty())
                all.push_back({ current });
            Point p0 = current, p1 = e.points[0], p2 = e.points[1], p3 = e.points[2];
            // Samples t = 1/n through 1 on the cubic; t = 0 is the previous end point, already in
            // the list. With 4 segments, t is 0.25, 0.5, 0.75 and 1.
            for (int i = 1; i <= segments; ++i) {
                double t = double(i) / segments;
                double u = 1 - t;
                double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                all.back().push_back({ a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y });
            }
            current = p3;
            break;
        }
        case Verb::Close:
            // A subpath that returns to its first point, like an ellipse, loses the duplicate
            // closing point, and the next segment continues from that first point.
            if (!all.empty() && all.back().size() > 1 && all.back().back() == all.back().front())
                all.back().pop_back();
            if (!all.empty())
                current = all.back().front();
            break;
        }
    }
    return all;
}

std::optional<Rect> Path::controlBounds() const
{
    std::optional<Rect> bounds;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const Element& e : m_elements) {
        // Curves contribute all three points, moves and lines one, and closes none. A cubic lies
        // within its control points' convex hull, so the box holds every curve but can be larger
        // than the drawn shape.
        int count = e.verb == Verb::Curve ? 3 : e.verb == Verb::Close ? 0 : 1;
        for (int i = 0; i < count; ++i) {
            Point p = e.points[i];
            if (!bounds) {
                minX = maxX = p.x;
                minY = maxY = p.y;
                bounds = Rect {};
            }
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
    }
    // The result stays empty when the path has no points at all.
    if (bounds)
        bounds = Rect { minX, minY, maxX - minX, maxY - minY };
    return bounds;
}

bool Path::isFinite() const
{
    return std::all_of(m_elements.begin(), m_elements.end(),
        [](const Element& e) { return std::all_of(e.points.begin(), e.points.end(), [](Point p) { return finite(p); }); });
}

void Path::appendTo(cairo_t* cr) const
{
    // One non-finite point drops the whole path, so Cairo never receives NaN or infinite
    // coordinates.
    if (!isFinite())
        return;
    for (const Element& e : m_elements) {
        switch (e.verb) {
        case Verb::Move:
            cairo_move_to(cr, e.points[0].x, e.points[0].y);
            break;
        case Verb::Line:
            cairo_line_to(cr, e.points[0].x, e.points[0].y);
            break;
        case Verb::Curve:
            cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
            break;
        case Verb::Close:
            cairo_close_path(cr);
            break;
        }
    }
}

}
