/*
 * Texts, symbols and zoom steps for the board header, the menus, the status line and the sidebar,
 * each computed only from its arguments. The zoom steps add or subtract one step and clamp to a
 * bound without rounding. The labels map known keys to display text and pass any other key
 * through. The device filter compares names after ICU case folding of their UTF-8 text.
 */
#include "app/workspace/BoardControls.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumora::BoardControls {

std::string subtitle(const Board& board)
{
    std::size_t count = board.panes.size();
    return std::to_string(count) + (count == 1 ? " pane" : " panes") + " · "
        + (board.linking ? "Linked by scroll progress" : "Independent navigation");
}

std::string zoomLabel(double zoom)
{
    // Truncates towards zero: a zoom of 0.657 gives 65.7 and reads "65% zoom".
    double percent = std::trunc(zoom * 100);
    // A zoom is always a small finite number; anything else reads 0.
    long long whole = std::isfinite(percent) && std::abs(percent) < 1e9 ? static_cast<long long>(percent) : 0;
    return std::to_string(whole) + "% zoom";
}

double zoomedOut(double zoom)
{
    // Zoom 0.3 steps to 0.2 and is clamped to 0.25.
    return std::max(zoom - zoomStep, smallestZoom);
}

double headerZoomedIn(double zoom)
{
    // Zoom 1.45 steps to 1.55 and is clamped to 1.5.
    return std::min(zoom + zoomStep, largestHeaderZoom);
}

double menuZoomedIn(double zoom)
{
    return std::min(zoom + zoomStep, largestMenuZoom);
}

std::string_view linkingText(bool linking)
{
    return linking ? "Scroll, navigation and reload are linked" : "Panes move independently";
}

std::string statusText(const std::optional<std::filesystem::path>& captureURL, const std::optional<std::string>& notice)
{
    // A shown capture takes precedence over any notice.
    if (captureURL)
        return std::string(captureSaved);
    if (notice)
        return *notice;
    return std::string(engineStatus);
}

std::string_view deviceSymbol(const JSON& device)
{
    const std::string& family = device["family"].string();
    if (family == "foldable")
        return "rectangle-split-2x1";
    if (family == "tablet")
        return "ipad";
    // Any family other than "foldable" or "tablet" gets the phone symbol.
    return "iphone";
}

std::string_view boardSymbol(const Board& board)
{
    // An exact match on the name, so a board with any other name gets the grid symbol.
    return board.name == "Light + Dark" ? "circle-lefthalf-filled" : "square-grid-2x2";
}

std::string platformLabel(std::string_view platform)
{
    static constexpr std::pair<std::string_view, std::string_view> labels[] = { { "ios", "iOS" }, { "ipados", "iPadOS" },
        { "android", "Android" }, { "macos", "macOS" }, { "windows", "Windows" }, { "linux", "Linux" }, { "desktop", "Desktop" } };
    // Keys match exactly and are case-sensitive, so "iOS" itself is not in the table and comes
    // back unchanged.
    for (auto [key, label] : labels) {
        if (platform == key)
            return std::string(label);
    }
    return std::string(platform);
}

namespace {

icu::UnicodeString folded(std::string_view text)
{
    // Both the name and the search go through this, so "É" in a name matches a search for "é".
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.foldCase();
    return unicode;
}

}

std::string_view toggledToolbarState(std::string_view toolbarState)
{
    // Every state other than "collapsed" toggles to "collapsed".
    return toolbarState == "collapsed" ? "expanded" : "collapsed";
}

bool deviceNameMatches(std::string_view name, std::string_view search)
{
    // An empty search matches without folding; indexOf is negative when the folded search is
    // absent.
    return search.empty() || folded(name).indexOf(folded(search)) >= 0;
}

std::vector<JSON> filteredDevices(const JSON::Array& devices, std::string_view search)
{
    std::vector<JSON> result;
    for (const JSON& device : devices) {
        if (deviceNameMatches(device["name"].string(), search))
            result.push_back(device);
    }
    return result;
}

std::optional<std::string> browserDevice(const JSON& browser)
{
    const std::string& platform = browser["platform"].string();
    // Every other platform gets no device.
    if (platform == "android")
        return "pixel-10";
    if (platform == "ios")
        return "iphone-17";
    return std::nullopt;
}

}
