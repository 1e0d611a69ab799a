#pragma once

// Glass: the look of Safari's floating bars. `glassTint` derives a glass surface's colour from
// the page colour under it; `GlassShape` turns any content into a tinted glass capsule: a soft
// shadow beneath, the tint (a faint dark layer when recessed, the material unless composited),
// the content clipped to the rounded shape in the scheme's ink (white on dark, black on light),
// and a white hairline along the edge.

#include "chrome/kit/DrawContext.h"

#include <functional>
#include <string_view>

namespace lumora {

class Path;

// The opaque tint of a glass surface over `page`: in the dark scheme a darkened copy of the
// page colour; in the light scheme a lightened one, which a saturated page colour also pulls
// towards white and shifts slightly from blue towards green.
Color glassTint(const Color& page, ColorScheme);

struct GlassShape {
    Color tint;             // the page colour the glass is tinted from
    double radius = 0;      // corner radius, at most half the shorter side
    bool composited = false; // no material layer: only colours
    bool recessed = false;   // a faint dark layer over the tint

    // White in the dark scheme, black in the light one: the ink of everything inside glass.
    static Color ink(ColorScheme);

    // The glass outline within `frame`: a rounded rectangle with continuous corners.
    Path shape(const Rect& frame) const;

    // Draws the glass in `frame` with `content` inside it, clipped to the shape and given the
    // ink, and records it as a field named `field` (none when empty). A frame without area, or
    // one that cannot be drawn, draws and records nothing and runs no content.
    void draw(const DrawContext&, const Rect& frame, std::string_view field,
        const std::function<void(const Color& ink)>& content = {}) const;
};

}
