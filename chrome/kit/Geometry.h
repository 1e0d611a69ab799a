#pragma once

// Points, sizes and rectangles of the drawn chrome. Lengths are CSS pixels of the pane's screen
// (or design units of a glyph box); the origin is the top-left corner and y grows downwards.

#include <algorithm>

namespace lumora {

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    static Rect of(Point origin, Size size) { return { origin.x, origin.y, size.width, size.height }; }
    // The rectangle of `size` whose centre is `centre`.
    static Rect centred(Point centre, Size size)
    {
        return { centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height };
    }

    double minX() const { return x; }
    double minY() const { return y; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    Point origin() const { return { x, y }; }
    Point centre() const { return { midX(), midY() }; }
    Size size() const { return { width, height }; }

    Rect offsetBy(double dx, double dy) const { return { x + dx, y + dy, width, height }; }
    Rect insetBy(double dx, double dy) const { return { x + dx, y + dy, width - 2 * dx, height - 2 * dy }; }

    bool operator==(const Rect&) const = default;
};

}
