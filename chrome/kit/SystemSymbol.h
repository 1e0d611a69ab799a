#pragma once

// Our drawings of the few platform symbol images the chrome shows ("arrow.clockwise",
// "lock.fill", "exclamationmark.triangle.fill", "mic.fill", "sidebar.left" ...). Like symbol
// images they are sized by the point size of the text they stand in, keep their aspect ratio and
// draw in the current ink.

#include "chrome/kit/Geometry.h"

#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;

namespace lumora {

struct SystemSymbol {
    std::string name;

    bool known() const;
    // The image size of the symbol set in a font of `pointSize`; zero for an unknown name.
    Size size(double pointSize) const;
    // Draws the symbol at the largest size of its aspect ratio that fits `frame`, centred, in
    // the context's current source. An unknown name draws nothing.
    void draw(cairo_t* cr, const Rect& frame) const;

    static const std::vector<std::string_view>& names();
};

}
