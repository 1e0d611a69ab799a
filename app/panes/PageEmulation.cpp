/*
 * Derives, from a pane and its resolved geometry, the values a pane's configuration hands to its
 * page scripts and to the toolbar machine. Every function is stateless and stands alone, but they
 * chain: `isMobileBrowser` decides the `mobile` flag that gates `emulationValues` and
 * `layoutWidth`, and the layout width then feeds the geometry key and both bottom insets.
 */
#include "app/panes/PageEmulation.h"

#include <charconv>
#include <cmath>

namespace lumora {

bool PageEmulation::isMobileBrowser(const Catalogue* catalogue, std::string_view browserID)
{
    // With no catalogue there is no platform to consult, so the browser is taken as mobile.
    if (!catalogue)
        return true;
    return catalogue->browser(browserID)["platform"].string() != "desktop";
}

EmulationValues PageEmulation::emulationValues(const ResolvedPane& resolved, bool mobile)
{
    EmulationValues values;
    if (!mobile) {
        values.insets = { { "top", 0.0 }, { "right", 0.0 }, { "bottom", 0.0 }, { "left", 0.0 } };
        return values;
    }
    // Mobile panes take the resolved safe area edge by edge, in the same four keys as the desktop
    // zeros.
    Insets safe(resolved.raw["safeArea"]);
    values.insets = { { "top", safe.top }, { "right", safe.right }, { "bottom", safe.bottom }, { "left", safe.left } };
    double height = resolved.current().h;
    // A unit is emulated only where the browser's own value would differ: with a current height of
    // 844, a vh of 844.3 (off by 0.3) is left out, while an lvh of 900 is kept.
    for (std::string_view unit : { "vh", "svh", "lvh" }) {
        double length = resolved.cssUnit(unit);
        if (length > 0 && std::fabs(length - height) > unitTolerance)
            values.units.emplace(std::string(unit), length);
    }
    return values;
}

std::string PageEmulation::orientationCall(const ScreenOrientation& orientation)
{
    return "window.__lmSetOrientation?.('" + orientation.type + "'," + std::to_string(orientation.angle) + ")";
}

std::string PageEmulation::orientationKey(const ScreenOrientation& orientation)
{
    return orientation.type + "|" + std::to_string(orientation.angle);
}

double PageEmulation::layoutWidth(const ResolvedPane& resolved, bool mobile, bool hasViewportMetaReport,
    const std::optional<std::string>& viewportMeta)
{
    double width = resolved.current().w;
    // Until the page has reported its viewport meta, the current width stands, so a page is not
    // laid out at the no-meta width before it has spoken.
    if (!mobile || !hasViewportMetaReport)
        return width;
    std::optional<std::string_view> meta;
    if (viewportMeta)
        meta = *viewportMeta;
    return PageBridge::mobileLayoutWidth(meta, width, resolved.behaviour()["viewportMeta"]["noMetaLayoutWidth"].number());
}

std::string PageEmulation::viewportGeometryKey(const ResolvedPane& resolved, double layoutWidth)
{
    std::string key;
    // Each viewport adds four numbers with commas and a closing '|', then the layout width, as in
    // "0,0,390,844,|0,0,390,500,|980".
    for (const Viewport& v : { resolved.current(), resolved.visual() }) {
        for (double n : { v.x, v.y, v.w, v.h }) {
            key += PageBridge::scriptNumber(n);
            key += ',';
        }
        key += '|';
    }
    key += PageBridge::scriptNumber(layoutWidth);
    return key;
}

double PageEmulation::viewportBottomInset(const Viewport& current, const Viewport& small, double layoutWidth)
{
    double scale = layoutWidth / current.w;
    // Example: layout 980 over current width 390 gives a scale of about 2.513; heights 844 and 750
    // scale and round to 2121 and 1885, an inset of 236. A zero current width makes the result
    // non-finite, and a small height above the current one makes it negative; both give 0.
    double inset = scale == 1 ? current.h - small.h : std::round(current.h * scale) - std::round(small.h * scale);
    return std::isfinite(inset) && inset > 0 ? inset : 0;
}

double PageEmulation::obscuredBottomInset(const Viewport& current, const Viewport& visual, double layoutWidth)
{
    double scale = layoutWidth / current.w;
    // The height difference is clamped at 0 before scaling; a zero current width still yields a
    // non-finite product, reported as 0.
    double obscured = scale * std::max(current.h - visual.h, 0.0);
    return std::isfinite(obscured) ? obscured : 0;
}

ToolbarMachine::Config PageEmulation::toolbarConfig(const Pane& pane, const ResolvedPane& resolved)
{
    std::vector<std::string> expandOn;
    // Each reason in the resolved "expandOn" list is taken as its string.
    for (const JSON& reason : resolved.behaviour()["collapseOnScroll"]["expandOn"].array())
        expandOn.push_back(reason.string());
    return ToolbarMachine::Config(resolved.small().h, resolved.large().h, pane.toolbar, pane.standalone, pane.keyboardOpen,
        std::move(expandOn));
}

ToolbarMachine::State PageEmulation::requestedToolbarState(const Pane& pane)
{
    if (pane.standalone)
        return ToolbarMachine::State::None;
    if (pane.keyboardOpen)
        return ToolbarMachine::State::Expanded;
    if (pane.toolbar == "collapsed")
        return ToolbarMachine::State::Collapsed;
    return ToolbarMachine::State::Expanded;
}

std::optional<std::string> PageEmulation::pageEdgeColor(const JSON& probe, const JSON& selection, std::string_view key,
    std::string_view fixedKey)
{
    const std::string& browser = selection["browser"].string();
    const std::string& version = selection["version"].string();
    double number = 0;
    // The version counts only when the whole text parses as a number: "26.1" reads as 26.1, while
    // "26 beta" or an empty text fall back to 0 and so take the other browsers' path.
    auto read = std::from_chars(version.data(), version.data() + version.size(), number);
    if (read.ec != std::errc() || read.ptr != version.data() + version.size() || version.empty())
        number = 0;
    if ((browser == "safari-ios" || browser == "safari-ipados") && number >= 26) {
        const JSON& fixed = probe[fixedKey];
        if (fixed.isString() && !fixed.string().empty())
            return fixed.string();
        // A Safari 26+ probe with no entries at all yields no colour instead of falling through to
        // `key`.
        if (probe.object().empty())
            return std::nullopt;
        // A `pageEdge` that is not a string falls through to the edge's own `key`.
        if (probe["pageEdge"].isString())
            return probe["pageEdge"].string();
    }
    if (probe[key].isString())
        return probe[key].string();
    return std::nullopt;
}

}
