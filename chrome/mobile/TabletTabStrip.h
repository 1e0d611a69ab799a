#pragma once

// TabletTabStrip: the row of tabs of Safari on an iPad-sized screen. Every tab takes an equal
// share of the strip and shows the same title; the first is the selected tab (filled, with a
// close glyph and a faint shadow), the second has no divider beside the selected one, every
// later tab a hairline divider at its left. The strip is a faint wash of the ink.
//
// Identifiers for whoever reads the chrome: "tablet-tab-strip" on the strip and
// "tab-strip-tab-" followed by the index on each tab.

#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"

#include <cstdint>
#include <string>

namespace lumora {

struct TabletTabStrip {
    std::int64_t count = 1; // below 2 draws one tab
    std::string title;
    Color fill;         // the selected tab
    double radius = 8;  // corners of the strip and of the selected tab

    // The number of tabs drawn.
    int tabs() const;

    // Draws the strip into `frame` with `ink` as its primary style.
    void draw(const DrawContext&, const Rect& frame, const Color& ink) const;
};

}
