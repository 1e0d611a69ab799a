#pragma once

// The reload arrow of the address field of Safari before version 26: three quarters of a circle
// open at the upper right, with an arrowhead pointing right at its end. Designed in a 20 × 24
// box and scaled uniformly, centred, into the rectangle it is given.

#include "chrome/kit/Path.h"

namespace lumora {

struct SafariLegacyReload {
    // The outline for `rect`, meant to be stroked. A rectangle without area (a scale of 0) or
    // one with unusable numbers gives an empty path, so nothing is drawn.
    Path path(const Rect& rect) const;

    static constexpr Size kDesignSize { 20, 24 };
};

}
