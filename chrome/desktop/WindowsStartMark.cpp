/*
 * Builds the four-square logo as one path sized and spaced from the rectangle's width and height.
 */
#include "chrome/desktop/WindowsStartMark.h"

namespace lumora {

Path WindowsStartMark::path(const Rect& rect) const
{
    // For 24 × 24: squares of 10 at 0 and 12, leaving gaps of 2.
    double w = rect.width * 5 / 12;
    double h = rect.height * 5 / 12;
    Path p;
    p.addRect({ 0, 0, w, h });
    p.addRect({ 0, rect.height / 2, w, h });
    p.addRect({ rect.width / 2, 0, w, h });
    p.addRect({ rect.width / 2, rect.height / 2, w, h });
    return p;
}

}
