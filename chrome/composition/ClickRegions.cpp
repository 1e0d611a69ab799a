/*
 * Turns a pane's resolved chrome bars into two lists of click-taking rectangles and answers which
 * list a point falls in. compute first collects the collapsed bars, then the address shapes from
 * every bar's artwork. Only when no such shape exists on an Android selection does it fall back to
 * inset toolbar bands. Because hit checks the mini list before the address list, a point inside
 * both counts as Mini.
 */
#include "chrome/composition/ClickRegions.h"

#include <algorithm>

namespace lumora {

namespace {

// The Android fallback keeps the back button and the menu on either side of the field.
constexpr double kAndroidFieldInset = 60;

}

bool rectContains(const Rect& rect, Point point)
{
    // Zero, negative or NaN sizes all fail here, since any comparison with NaN is false.
    if (!(rect.width > 0) || !(rect.height > 0))
        return false;
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

ClickRegions ClickRegions::compute(const ResolvedPane& chrome, const Viewport& current, const Pane& pane)
{
    ClickRegions regions;
    std::vector<ChromeBar> bars = chrome.bars();
    for (const ChromeBar& bar : bars) {
        // Where the composition draws the bar: from the viewport's x, not from the screen's edge.
        if (bar.kind.find("mini") != std::string::npos)
            regions.mini.push_back({ current.x, bar.y, current.w, bar.height });
    }

    for (const ChromeBar& bar : bars) {
        for (const JSON& shape : bar.spec["artwork"]["shapes"].array()) {
            if (!shape["id"].isString() || shape["id"].string() != "address")
                continue;
            const JSON& rect = shape["rect"];
            if (rect.array().size() != 4)
                continue;
            regions.address.push_back({ rect[0].number(), rect[1].number(), rect[2].number(), rect[3].number() });
        }
    }
    if (regions.address.empty() && pane.browserId.find("android") != std::string::npos) {
        for (const ChromeBar& bar : bars) {
            if (bar.kind == "address" || bar.kind == "toolbar") {
                // Example: a 400-wide viewport at x 0 gives a field from x 60, 280 wide. A
                // viewport narrower than 120 clamps to width 0, which rectContains treats as
                // empty.
                regions.address.push_back({ current.x + kAndroidFieldInset, bar.y, std::max(0.0, current.w - 2 * kAndroidFieldInset),
                    bar.height });
            }
        }
    }
    return regions;
}

ClickTarget ClickRegions::hit(Point point) const
{
    auto holds = [&](const Rect& rect) { return rectContains(rect, point); };
    if (std::any_of(mini.begin(), mini.end(), holds))
        return ClickTarget::Mini;
    if (std::any_of(address.begin(), address.end(), holds))
        return ClickTarget::Address;
    return ClickTarget::None;
}

}
