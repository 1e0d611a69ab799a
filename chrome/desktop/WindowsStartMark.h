#pragma once

// WindowsStartMark: the start button's logo, four squares in a two-by-two grid. Each square is
// 5/12 of the rectangle's width and height, set at (0, 0), (0, h/2), (w/2, 0) and (w/2, h/2) from
// the local origin, so the mark is drawn in a frame of its own with the origin at its corner; the
// gaps between the squares are 1/12 of the sides.

#include "chrome/kit/Path.h"

namespace lumora {

struct WindowsStartMark {
    // The four squares for a rectangle of `rect`'s size. Only the size counts: the squares are
    // placed from (0, 0), not from the rectangle's corner.
    Path path(const Rect& rect) const;
};

}
