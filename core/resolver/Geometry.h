#pragma once

// The geometry values of a resolved device pane: edge insets, a size, four corner radii, the
// drawn device body, a viewport rectangle and one browser or system bar.
//
// Every length is in CSS pixels of the emulated screen (the device pixel ratio is separate);
// the origin is the screen's top-left corner, x growing rightwards and y downwards. All types
// are plain values with public fields. Their field order is shared with the application and the
// provider program: do not add, remove or move fields.

#include "core/base/CodingError.h"
#include "core/base/Expected.h"
#include "core/base/JSON.h"

#include <optional>
#include <string>

namespace lumora {

// Distances from the four edges of a rectangle inwards (safe areas, bezels, content insets).
struct Insets {
    double top = 0;
    double right = 0;
    double bottom = 0;
    double left = 0;

    Insets() = default;
    Insets(double top, double right, double bottom, double left)
        : top(top)
        , right(right)
        , bottom(bottom)
        , left(left)
    {
    }
    // Each side is the number under "top", "right", "bottom", "left"; anything else reads 0.
    // Never fails.
    explicit Insets(const JSON& value);

    bool operator==(const Insets&) const = default;

    // {"top", "right", "bottom", "left"} as numbers.
    JSON toJSON() const;
    // Every member must be present and a number.
    static Expected<Insets, CodingError> fromJSON(const JSON& value);
};

struct Dimensions {
    double w = 0;
    double h = 0;

    bool operator==(const Dimensions&) const = default;

    JSON toJSON() const;
    static Expected<Dimensions, CodingError> fromJSON(const JSON& value);
};

// One radius per corner, clockwise from the top-left.
struct CornerRadii {
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;

    static CornerRadii uniform(double radius) { return { radius, radius, radius, radius }; }

    double minimum() const;
    bool isUniform() const;
    CornerRadii scaled(double factor) const;
    // No clamping: a negative amount can give negative radii.
    CornerRadii grown(double amount) const;

    bool operator==(const CornerRadii&) const = default;
};

// The drawn body of the device around its screen.
struct BodyGeometry {
    struct Circle {
        double cx = 0;
        double cy = 0;
        double d = 0;

        // No circle for a value that does not exist; otherwise the numbers under "cx", "cy"
        // and "d" (0 for each one missing), so an empty object is a circle of zeros.
        static std::optional<Circle> fromJSON(const JSON& value);
        bool operator==(const Circle&) const = default;
    };

    std::string style = "modern";
    Insets bezel;
    std::optional<std::string> hingeEdge; // "top", "right", "bottom" or "left"
    std::optional<CornerRadii> cornerRadii;
    std::optional<Circle> homeButton;
    std::optional<Circle> camera;

    bool operator==(const BodyGeometry&) const = default;
};

// A rectangle of the emulated screen in which the page is laid out or visible.
struct Viewport {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    bool operator==(const Viewport&) const = default;

    JSON toJSON() const;
    static Expected<Viewport, CodingError> fromJSON(const JSON& value);
};

// One browser or system bar drawn over or beside the page.
struct ChromeBar {
    std::string id;   // the edge, a hyphen and the bar's position on that edge: "top-0", "bottom-1"
    std::string kind; // what the bar is; the drawing code chooses a view by it
    std::string edge; // "top" or "bottom"
    double height = 0;
    double y = 0;     // top of the bar's band
    bool overlay = false; // floats over the page instead of taking room from it
    JSON spec;        // the bar's whole record of the resolved document

    // The height of the visible part: `spec`["visualHeight"] when it exists, else `height`.
    double visualHeight() const;
    // The top of the visible part. A bottom bar's visible part sits at the bottom of its band,
    // raised by the floating bottom inset; any other bar's starts at the top, lowered by the
    // floating top inset.
    double visualY() const;

    bool operator==(const ChromeBar&) const = default;
};

}
