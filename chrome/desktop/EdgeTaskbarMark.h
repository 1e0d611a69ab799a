#pragma once

// EdgeTaskbarMark: the Edge icon of the Windows taskbar. A circle swept once round, clockwise
// from its trailing side, through teal, blue, green and back to teal, with a pale wave over it.
// Cairo has no angular gradient, so the sweep is a mesh of thin wedges from the centre, each
// blending the colours of its two edges.

#include "chrome/kit/DrawContext.h"
#include "chrome/kit/Path.h"

namespace lumora {

struct EdgeTaskbarMark {
    // The side of the square the wave's coordinates are written for.
    static constexpr double designSide = 24;

    // The sweep's colour at `turns` (0 to 1) of the way round.
    static Color sweepColor(double turns);
    // The wave over the circle, in the 24 × 24 design square.
    static Path wave();

    // Draws the mark stretched to `frame`.
    void draw(const DrawContext&, const Rect& frame) const;
};

}
