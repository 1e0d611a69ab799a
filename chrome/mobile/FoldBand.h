#pragma once

// FoldBand: the fold of a foldable's inner screen, a faint straight band across the page where
// the two halves of the display meet. Drawn from the resolved "fold" member: "band" (the start
// and end of the fold across its axis, screen CSS pixels) and "axis" ("vertical" for a fold
// from top to bottom). Android folds are drawn thin (1 to 2 pixels) on the middle of the range.
//
// The band is drawn in screen coordinates and clipped to the current viewport, so it lands on
// its place of the screen wherever the page starts (a page below an address bar included).

#include "chrome/kit/DrawContext.h"
#include "core/resolver/ResolvedPane.h"

#include <optional>

namespace lumora {

struct FoldBand {
    ResolvedPane resolved;

    // The band's rectangle in screen coordinates before clipping, or nothing when "band" is not
    // an array of two elements. May be empty or out of reach; drawing then shows nothing.
    std::optional<Rect> band() const;

    // Draws over the screen, its top-left corner at the current origin, in the context's
    // scheme: black at 0.18 on light, white at 0.18 on dark.
    void draw(const DrawContext&) const;
};

}
