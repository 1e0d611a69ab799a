#pragma once

// A vector path of the drawn chrome as a plain value: move, line, cubic curve and close elements
// in the coordinates they were built in. Glyphs and marks return one, callers transform, measure
// or hand it to Cairo. Building never fails; appending to Cairo refuses a non-finite path.

#include "chrome/kit/Geometry.h"
#include "core/resolver/Geometry.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <vector>

typedef struct _cairo cairo_t;

namespace lumora {

enum class CornerStyle {
    Circular,   // quarter circles
    Continuous, // curvature that eases in from the edges (a squircle corner)
};

// Corner radii are the core's `CornerRadii` (top-left, top-right, bottom-right, bottom-left), so
// that a resolved pane's corners reach the drawing unchanged.

class Path {
public:
    enum class Verb { Move, Line, Curve, Close };
    struct Element {
        Verb verb = Verb::Move;
        // Move and Line use points[0]; Curve uses control 1, control 2, end point; Close none.
        std::array<Point, 3> points {};
        bool operator==(const Element&) const = default;
    };

    bool isEmpty() const { return m_elements.empty(); }
    const std::vector<Element>& elements() const { return m_elements; }
    std::optional<Point> currentPoint() const { return m_current; }

    void moveTo(Point);
    // Without a current point a line (or curve) starts its own subpath at its first point.
    void lineTo(Point);
    void curveTo(Point control1, Point control2, Point to);
    // A quadratic curve to `to` with one control point, stored as the equivalent cubic.
    void quadTo(Point to, Point control);
    // Closes the subpath; the current point becomes the subpath's first point.
    void close();

    // Move to the first point, lines to the others.
    void addPolyline(std::initializer_list<Point>);
    // A polyline whose subpath is closed.
    void addPolygon(std::initializer_list<Point>);
    void addPolygon(const std::vector<Point>&);
    // A circular arc through increasing angles (degrees from +x towards +y, so clockwise on
    // screen) from `startDegrees` to `endDegrees`. With a current point, a straight segment joins
    // it to the arc's start, as the path libraries of every platform do.
    void addArc(Point centre, double radius, double startDegrees, double endDegrees);
    // Closed subpaths of their own, starting at a corner (rectangles), at 0° (ellipses) or on the
    // top edge just right of the top-left corner (rounded rectangles), drawn clockwise on screen.
    void addRect(const Rect&);
    void addEllipse(const Rect&);
    void addRoundedRect(const Rect&, double radius, CornerStyle);
    // Radii larger than the rectangle allows are scaled down together, as CSS does.
    void addRoundedRect(const Rect&, const CornerRadii&, CornerStyle);
    void addPath(const Path&);

    // Every point mapped to (x × sx + tx, y × sy + ty).
    Path transformed(double sx, double sy, double tx, double ty) const;
    // Every subpath as a polygon: lines kept, each curve replaced by `segmentsPerCurve` straight
    // segments (at least 1). A closed subpath does not repeat its first point.
    std::vector<std::vector<Point>> polygons(int segmentsPerCurve = 32) const;
    // The box around every point, control points included; nullopt for an empty path.
    std::optional<Rect> controlBounds() const;
    bool isFinite() const;

    // Adds the path to the current path of `cr`. A path holding a non-finite coordinate adds
    // nothing, so it can never put the context into an error state.
    void appendTo(cairo_t* cr) const;

    bool operator==(const Path&) const = default;

private:
    void ensureStart(Point);

    std::vector<Element> m_elements;
    std::optional<Point> m_current;
    std::optional<Point> m_subpathStart;
    bool m_closed = false;
};

}
