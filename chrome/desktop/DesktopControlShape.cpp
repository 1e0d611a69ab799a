/*
 * Builds the outline, either as a plain continuous rounded rectangle or, when chromeTab is set, as
 * a path that runs up from the left foot, across the top and down to the right foot.
 */
#include "chrome/desktop/DesktopControlShape.h"

#include <algorithm>

namespace lumora {

Path DesktopControlShape::path(const Rect& rect) const
{
    Path p;
    if (!chromeTab) {
        p.addRoundedRect(rect, radius, CornerStyle::Continuous);
        return p;
    }
    double x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    // r = min(h/2, 10): a 14-point-high tab gets 7, a 32-point one gets 10.
    double r = std::min(h * 0.5, 10.0);
    auto at = [&](double dx, double dy) { return Point { x + dx, y + dy }; };
    p.moveTo(at(-8, h));
    p.quadTo(at(0, h - 8), at(0, h));
    p.lineTo(at(0, r));
    p.quadTo(at(r, 0), at(0, 0));
    p.lineTo(at(w - r, 0));
    p.quadTo(at(w, r), at(w, 0));
    p.lineTo(at(w, h - 8));
    p.quadTo(at(w + 8, h), at(w, h));
    p.close();
    return p;
}

}
