#pragma once

// WindowsCaptionButtons: the minimise, maximise and close buttons at the trailing end of a
// Windows window's title row. Three cells 46 wide, 138 in all, each mark centred in its cell;
// no background and no hover or pressed state, since the chrome is a still picture.

#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"

namespace lumora {

struct WindowsCaptionButtons {
    static constexpr double buttonWidth = 46;
    static constexpr double width = 3 * buttonWidth;

    double height = 0; // the height of the button row

    Size size() const { return { width, height }; }
    // Draws the row with its top-left corner at `origin`, the marks in `ink`.
    void draw(const DrawContext&, Point origin, const Color& ink) const;
};

}
