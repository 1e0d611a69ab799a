#pragma once

// DesktopControlShape: the outline a recorded desktop control is filled in. A rounded rectangle
// with continuous corners, or Chrome's tab, whose top corners round off (radius at most 10, at
// most half the height) and whose feet flare 8 points out beyond both sides of the rectangle to
// meet the toolbar below it.

#include "chrome/kit/Path.h"

namespace lumora {

struct DesktopControlShape {
    bool chromeTab = false; // the flared Chrome tab
    double radius = 0;      // the corner radius of the rounded rectangle

    // The outline for `rect` (in the coordinates `rect` is given in).
    Path path(const Rect& rect) const;

    bool operator==(const DesktopControlShape&) const = default;
};

}
