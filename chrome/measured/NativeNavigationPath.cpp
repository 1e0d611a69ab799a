/*
 * Turns a measured outline class name into a path inside a given rectangle, matching the class
 * exactly through a chain of tests. classes() lists the same names in the chain's order. Any other
 * name, or a rectangle that is non-finite or has a negative side, leaves the path empty.
 */
#include "chrome/measured/NativeNavigationPath.h"

#include "chrome/kit/CairoGuard.h"

#include <algorithm>

namespace lumora {

namespace {

// How far the chevron's line stays inside the rectangle's edges.
constexpr double kChevronInset = 0.8;

}

const std::vector<std::string_view>& NativeNavigationPath::classes()
{
    static const std::vector<std::string_view> all = { "chevron", "filled-capsule", "filled-circle", "filled-rounded-square",
        "filled-left-triangle", "filled-down-triangle" };
    return all;
}

Path NativeNavigationPath::path(const Rect& rect) const
{
    Path p;
    if (!isFinite(rect) || rect.width < 0 || rect.height < 0)
        return p;
    if (pixelClass == "chevron") {
        // The chevron points down. The rectangle {0, 0, 10, 6} gives the points (0.8, 0.8), (5,
        // 5.2) and (9.2, 0.8).
        p.addPolyline({ { rect.minX() + kChevronInset, rect.minY() + kChevronInset }, { rect.midX(), rect.maxY() - kChevronInset },
            { rect.maxX() - kChevronInset, rect.minY() + kChevronInset } });
    } else if (pixelClass == "filled-capsule") {
        p.addRoundedRect(rect, rect.height / 2, CornerStyle::Continuous);
    } else if (pixelClass == "filled-circle") {
        p.addEllipse(rect);
    } else if (pixelClass == "filled-rounded-square") {
        // The corner radius is a fifth of the shorter side, so a 20×10 rectangle gets a radius of
        // 2.
        p.addRoundedRect(rect, std::min(rect.width, rect.height) / 5, CornerStyle::Continuous);
    } else if (pixelClass == "filled-left-triangle") {
        p.addPolygon({ { rect.minX(), rect.midY() }, { rect.maxX(), rect.minY() }, { rect.maxX(), rect.maxY() } });
    } else if (pixelClass == "filled-down-triangle") {
        p.addPolygon({ { rect.minX(), rect.minY() }, { rect.maxX(), rect.minY() }, { rect.midX(), rect.maxY() } });
    }
    return p;
}

}
