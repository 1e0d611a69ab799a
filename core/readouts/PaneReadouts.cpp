#include "core/readouts/PaneReadouts.h"

#include "core/linking/PageMetrics.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace lumora {

namespace {

// The readouts show whole pixels; a height that cannot be written as one counts as absent.
std::optional<std::string> roundedText(double value)
{
    auto whole = roundedWhole(value);
    if (!whole)
        return std::nullopt;
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, *whole).ptr;
    return std::string(buffer, end);
}

// A count of style sources, clamped to 0…999 so that a hostile page cannot make the sentence
// absurd.
int styleCount(const JSON& metrics, std::string_view key)
{
    auto value = metricNumber(metrics, key);
    if (!value)
        return 0;
    return static_cast<int>(std::trunc(std::clamp(*value, 0.0, 999.0)));
}

std::string countText(int count)
{
    char buffer[8];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, count).ptr;
    return std::string(buffer, end);
}

// The "safe" metric when it is a list of finite numbers, else an empty list.
std::vector<double> seenInsets(const JSON& metrics)
{
    std::vector<double> values;
    for (auto& element : metrics["safe"].array()) {
        if (!element.isNumber() || !std::isfinite(element.number()))
            return {};
        values.push_back(element.number());
    }
    return values;
}

}

std::string shortNumberText(double value)
{
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6).ptr;
    return std::string(buffer, end);
}

std::optional<std::string> safeAreaReadout(const ResolvedPane& resolved, const JSON& metrics)
{
    Insets expected = resolved.safeArea();
    const std::array<double, 4> sides { expected.top, expected.right, expected.bottom, expected.left };
    if (std::none_of(sides.begin(), sides.end(), [](double side) { return side > 0; }))
        return std::nullopt;

    std::string text;
    for (double side : sides) {
        if (!text.empty())
            text += "/";
        text += shortNumberText(side);
    }

    std::vector<double> seen = seenInsets(metrics);
    bool matching = seen.size() == 4;
    for (std::size_t i = 0; matching && i < 4; ++i)
        matching = std::abs(seen[i] - sides[i]) <= 0.05;
    if (!matching)
        return "Safe-area env() unsupported · expected T/R/B/L " + text + " px. Page receives WebKitGTK insets.";

    int unreadable = styleCount(metrics, "envUnreadable");
    int unemulated = styleCount(metrics, "envUnemulated");
    std::vector<std::string> parts;
    if (unreadable >= 1)
        parts.push_back(countText(unreadable) + " cross-origin stylesheet" + (unreadable == 1 ? "" : "s"));
    if (unemulated > 0) {
        const char* plural = unemulated == 1 ? "" : "s";
        parts.push_back(countText(unemulated) + " CSS rule" + plural + " or inline style" + plural + " left as written");
    }
    if (parts.empty())
        return std::nullopt;
    std::string joined = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i)
        joined += " and " + parts[i];
    return "Safe-area env() emulated (T/R/B/L " + text + " px) except in " + joined + "; those rules see 0.";
}

std::optional<std::string> keyboardReadout(const ResolvedPane& resolved, const JSON&)
{
    const JSON& keyboard = resolved.keyboard();
    if (!keyboard["open"].boolean() || keyboard["resize"].string() != "resizes-visual")
        return std::nullopt;
    // With obscured insets the visual viewport could shrink while the layout viewport stays;
    // WebKitGTK has none, so the keyboard's layout can never be checked against the page.
    return "Keyboard viewport unsupported · not available in WebKitGTK";
}

std::optional<std::string> toolbarCollapseReadout(const ResolvedPane& resolved, const JSON& metrics)
{
    double layoutHeight = resolved.layout().h;
    if (!(resolved.current().h - layoutHeight >= 1))
        return std::nullopt;
    auto clientHeight = metricNumber(metrics, "clientHeight");
    if (!clientHeight || !(std::abs(*clientHeight - layoutHeight) >= 1))
        return std::nullopt;
    auto measured = roundedText(*clientHeight);
    auto expected = roundedText(layoutHeight);
    if (!measured || !expected)
        return std::nullopt;
    return "Toolbar collapse unsupported · layout " + *measured + " px (expected " + *expected + " px)";
}

std::optional<std::string> addressEditingReadout(const ResolvedPane& resolved)
{
    if (resolved.behaviour()["platform"].string() == "android"
        || resolved.selection()["browser"].string().find("android") != std::string::npos)
        return "Address editing not simulated · tapping the address bar opens no editing screen. Use the board address bar.";
    return std::nullopt;
}

std::optional<std::string> keyboardInferenceReadout(const ResolvedPane& resolved)
{
    const JSON& keyboard = resolved.keyboard();
    if (!keyboard["open"].boolean() || keyboard["measurementStatus"].string() != "inferred")
        return std::nullopt;
    if (keyboard["source"]["inferred"].boolean()) {
        std::string basis = resolved.selection()["layout"].string() == "separate"
            ? "calculated from this iPad's Compact four-tab measurement"
            : "from this iPad's Compact four-tab measurement";
        return "Software keyboard inferred · " + basis + "; no native capture in the Default tab context (medium confidence).";
    }
    return "Software keyboard preview inferred from this iPad's Compact geometry.";
}

}
