/*
 * Builds the pane readout sentences from a resolved pane and, for some of them, the page's probe
 * metrics. Helpers in the anonymous namespace turn raw metric values into text: whole-pixel
 * heights, clamped style-source counts, the "safe" inset list, the names of what a cross-origin
 * sheet uses, and shortened sheet addresses. Each public function checks only its own condition
 * and returns nullopt when it has nothing to say. None keeps state between calls, so callers may
 * use them in any order.
 */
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
    // to_chars writes no terminator, so the string is built from the buffer start up to the
    // returned end pointer.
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
    // Clamping before the cast keeps the value inside int range; for example 2.7 gives 2, -5 gives
    // 0 and 1e9 gives 999.
    return static_cast<int>(std::trunc(std::clamp(*value, 0.0, 999.0)));
}

std::string countText(int count)
{
    // Every caller passes a value already clamped to 0…999, which fits in eight bytes.
    char buffer[8];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, count).ptr;
    return std::string(buffer, end);
}

// The "safe" metric when it is a list of finite numbers, else an empty list.
std::vector<double> seenInsets(const JSON& metrics)
{
    std::vector<double> values;
    // One element that is not a finite number discards the whole list, so a partial list can never
    // compare as matching.
    for (auto& element : metrics["safe"].array()) {
        if (!element.isNumber() || !std::isfinite(element.number()))
            return {};
        values.push_back(element.number());
    }
    return values;
}

// What a cross-origin sheet leaves as written, from the probe's use tags in their order
// ("safe-area env(), vh and svh units and prefers-color-scheme media"); nothing when no tag is
// known.
std::optional<std::string> sheetUsesText(const JSON& uses)
{
    // Scans the whole uses array on each call; entries that are not strings never match a tag.
    auto has = [&](std::string_view tag) {
        const auto& list = uses.array();
        return std::any_of(list.begin(), list.end(), [&](const JSON& use) { return use.isString() && use.string() == tag; });
    };
    // Joins with commas and a final "and": ["a"] gives "a", ["a","b"] gives "a and b",
    // ["a","b","c"] gives "a, b and c".
    auto joined = [](const std::vector<std::string>& words) {
        std::string text;
        for (std::size_t i = 0; i < words.size(); ++i)
            text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
        return text;
    };
    std::vector<std::string> units;
    // Units follow this fixed order, not the probe's order: uses ["dvh","env","vh"] gives units vh
    // and dvh, so the text is "safe-area env() and vh and dvh units".
    for (std::string_view unit : { "vh", "svh", "lvh", "dvh" }) {
        if (has(unit))
            units.emplace_back(unit);
    }
    std::vector<std::string> parts;
    if (has("env"))
        parts.emplace_back("safe-area env()");
    if (!units.empty())
        parts.push_back(joined(units) + " units");
    if (has("prefers-color-scheme"))
        parts.emplace_back("prefers-color-scheme media");
    // Only unknown tags, or none at all, give nothing, which makes crossOriginStylesheetReadout
    // skip that sheet.
    if (parts.empty())
        return std::nullopt;
    return joined(parts);
}

// A sheet's address as the page reported it, shortened when it runs long (a data: address can).
std::string sheetAddressText(const std::string& url)
{
    constexpr std::size_t limit = 160;
    if (url.size() <= limit)
        return url;
    // A UTF-8 continuation byte has the form 10xxxxxx. Stepping back over such bytes lands the cut
    // on a lead byte, and substr then drops the whole partial character. If byte 160 is the second
    // byte of a two-byte character, the cut becomes 159.
    std::size_t cut = limit;
    // Never inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(url[cut]) & 0xC0) == 0x80)
        --cut;
    return url.substr(0, cut) + "…";
}

}

std::string shortNumberText(double value)
{
    char buffer[32];
    // General format with precision 6 matches printf's "%g" and ignores the C locale.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6).ptr;
    return std::string(buffer, end);
}

std::optional<std::string> safeAreaReadout(const ResolvedPane& resolved, const JSON& metrics)
{
    Insets expected = resolved.safeArea();
    // Kept in T/R/B/L order because the "safe" metric is compared index by index against this
    // array.
    const std::array<double, 4> sides { expected.top, expected.right, expected.bottom, expected.left };
    // A pane with no positive inset, for example all zeros, has nothing to report.
    if (std::none_of(sides.begin(), sides.end(), [](double side) { return side > 0; }))
        return std::nullopt;

    std::string text;
    for (double side : sides) {
        if (!text.empty())
            text += "/";
        text += shortNumberText(side);
    }

    std::vector<double> seen = seenInsets(metrics);
    // Each side must be within 0.05 px. Expected 47/0/34/0 against seen 47.02/0/34/0 matches; a
    // list of three values, or a missing list, gives the unsupported sentence.
    bool matching = seen.size() == 4;
    for (std::size_t i = 0; matching && i < 4; ++i)
        matching = std::abs(seen[i] - sides[i]) <= 0.05;
    if (!matching)
        return "Safe-area env() unsupported · expected T/R/B/L " + text + " px. Page receives WebKitGTK insets.";

    // This point is reached only when the page sees the expected insets, so what remains is the
    // style sources the emulation could not rewrite.
    int unreadable = styleCount(metrics, "envUnreadable");
    int unemulated = styleCount(metrics, "envUnemulated");
    std::vector<std::string> parts;
    // With unreadable 1 and unemulated 2 the result reads "1 cross-origin stylesheet and 2 CSS
    // rules or inline styles left as written".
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
    // A closed keyboard, or any other resize mode, gives nothing.
    if (!keyboard["open"].boolean() || keyboard["resize"].string() != "resizes-visual")
        return std::nullopt;
    // With obscured insets the visual viewport could shrink while the layout viewport stays;
    // WebKitGTK has none, so the keyboard's layout can never be checked against the page.
    return "Keyboard viewport unsupported · not available in WebKitGTK";
}

std::optional<std::string> toolbarCollapseReadout(const ResolvedPane& resolved, const JSON& metrics)
{
    double layoutHeight = resolved.layout().h;
    // The negated comparison also rejects NaN. The sentence is possible only when the current
    // height exceeds the layout height by at least 1 px.
    if (!(resolved.current().h - layoutHeight >= 1))
        return std::nullopt;
    auto clientHeight = metricNumber(metrics, "clientHeight");
    // If clientHeight is within 1 px of the layout height, the collapse was reproduced and there
    // is nothing to report.
    if (!clientHeight || !(std::abs(*clientHeight - layoutHeight) >= 1))
        return std::nullopt;
    auto measured = roundedText(*clientHeight);
    auto expected = roundedText(layoutHeight);
    if (!measured || !expected)
        return std::nullopt;
    return "Toolbar collapse unsupported · layout " + *measured + " px (expected " + *expected + " px)";
}

std::optional<std::string> crossOriginStylesheetReadout(const JSON& metrics)
{
    std::vector<std::string> sentences;
    std::size_t unnamed = 0;
    // Sheets without a non-empty string url, or without a known use, are skipped and never counted
    // in the "more" line.
    for (const JSON& sheet : metrics["unreadableSheets"].array()) {
        const JSON& url = sheet["url"];
        auto uses = sheetUsesText(sheet["uses"]);
        if (!url.isString() || url.string().empty() || !uses)
            continue;
        // After namedSheetLimit named sentences, further qualifying sheets only raise the count.
        // Five qualifying sheets give three named lines plus "2 more".
        if (sentences.size() == namedSheetLimit) {
            ++unnamed;
            continue;
        }
        std::string subject = "Cross-origin stylesheet not emulated · " + sheetAddressText(url.string());
        // Only an explicit boolean false gives the could-not-be-read wording; a missing or
        // non-boolean "read" uses the uses wording.
        if (sheet["read"].isBool() && !sheet["read"].boolean())
            sentences.push_back(subject + " could not be read, so its rules are left as written.");
        else
            sentences.push_back(subject + " leaves its " + *uses + " as written.");
    }
    if (unnamed > 0) {
        // The count is capped at 999 before the int cast, matching the range countText is given
        // elsewhere.
        std::string count = countText(static_cast<int>(std::min<std::size_t>(unnamed, 999)));
        sentences.push_back("Cross-origin stylesheets not emulated · " + count + " more left as written.");
    }
    if (sentences.empty())
        return std::nullopt;
    std::string text = sentences.front();
    for (std::size_t i = 1; i < sentences.size(); ++i)
        text += "\n" + sentences[i];
    return text;
}

std::optional<std::string> addressEditingReadout(const ResolvedPane& resolved)
{
    // Either the platform is exactly "android", or the browser id contains "android" anywhere.
    if (resolved.behaviour()["platform"].string() == "android"
        || resolved.selection()["browser"].string().find("android") != std::string::npos)
        return "Address editing not simulated · tapping the address bar opens no editing screen. Use the board address bar.";
    return std::nullopt;
}

std::optional<std::string> keyboardInferenceReadout(const ResolvedPane& resolved)
{
    const JSON& keyboard = resolved.keyboard();
    // Only an open keyboard whose measurement status is exactly "inferred" gets a sentence.
    if (!keyboard["open"].boolean() || keyboard["measurementStatus"].string() != "inferred")
        return std::nullopt;
    // A true source.inferred gives the longer sentence, whose basis depends on whether the layout
    // is "separate". Otherwise the generic preview sentence is used.
    if (keyboard["source"]["inferred"].boolean()) {
        std::string basis = resolved.selection()["layout"].string() == "separate"
            ? "calculated from this iPad's Compact four-tab measurement"
            : "from this iPad's Compact four-tab measurement";
        return "Software keyboard inferred · " + basis + "; no native capture in the Default tab context (medium confidence).";
    }
    return "Software keyboard preview inferred from this iPad's Compact geometry.";
}

}
