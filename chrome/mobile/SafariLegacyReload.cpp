/*
 * Builds the legacy reload arrow in its 20 × 24 design box and maps it uniformly into a given
 * rectangle.
 */
#include "chrome/mobile/SafariLegacyReload.h"

#include <algorithm>
#include <cmath>

namespace lumora {

Path SafariLegacyReload::path(const Rect& rect) const
{
    double s = std::min(rect.height / kDesignSize.height, rect.width / kDesignSize.width);
    if (!std::isfinite(s) || !(s > 0) || !std::isfinite(rect.midX()) || !std::isfinite(rect.midY()))
        return {};
    Path design;
    design.addArc({ 10, 14 }, 8, 0, 270);
    design.lineTo({ 15, 6 });
    design.addPolyline({ { 10, 1 }, { 15, 6 }, { 10, 11 } });
    // The design box's centre (10, 12) lands on the rectangle's centre.
    return design.transformed(s, s, rect.midX() - 10 * s, rect.midY() - 12 * s);
}

}
