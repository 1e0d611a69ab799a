#pragma once

// --desktop-placements: where the recorded desktop chrome of a pane puts each control and
// surface, one line each: "id x y w h" in the drawing's coordinates (points from the top-left
// corner of the window chrome), controls in the descriptor's order, then the family's surfaces.
// Nothing for a pane without a desktop-chrome descriptor.

#include "chrome/composition/BrowserChromeView.h"

#include <iosfwd>

namespace lumora::render {

void printDesktopPlacements(const BrowserChromeView&, std::ostream&);

}
