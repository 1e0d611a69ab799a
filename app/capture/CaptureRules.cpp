/*
 * Holds the pure rules of captures: which kinds draw chrome, the scale a picture is drawn at, a
 * pane's caption, default and free file names, the notes document with its fidelity notes, the
 * panes of a light and dark pair, and the sentences the user sees. Nothing here touches the screen
 * or the disk. Whether a name is taken is decided by a callback, which lets CaptureOutput combine
 * its reservations with the files on disk.
 */
#include "app/capture/CaptureRules.h"

#include "chrome/composition/ChromeUnderlayCapture.h"
#include "core/catalogue/MeasuredCoverage.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace lumora::CaptureRules {

namespace {

constexpr std::string_view separator = " · ";

// Puts " · " between the parts and nothing at the ends; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? std::string(separator) : std::string()) + parts[i];
    return text;
}

}

bool drawsChrome(std::string_view kind)
{
    // Every kind but page draws chrome, unknown kinds included.
    return kind != page;
}

double captureScale(const std::vector<ResolvedPane>& panes)
{
    constexpr double sheetScale = 2;
    // A sheet of several panes, or of none, is drawn at 2. A single pane uses its screen's dpr
    // value when that is larger, so 3 for a dpr of 3, and 2 when the value is missing or not
    // finite.
    if (panes.size() != 1)
        return sheetScale;
    const JSON& dpr = panes.front().raw["screen"]["dpr"];
    double ratio = dpr.isNumber() && std::isfinite(dpr.number()) ? dpr.number() : 0;
    return std::max(sheetScale, ratio);
}

std::string captureCaption(const Pane& pane, const ResolvedPane& resolved)
{
    std::string layout = pane.layoutId;
    // Hyphens become spaces, so a layout id such as "split-view" reads as words.
    std::replace(layout.begin(), layout.end(), '-', ' ');
    const JSON& toolbar = resolved.selection()["toolbar"];
    std::vector<std::string> parts {
        resolved.deviceName,
        resolved.browserName + " " + resolved.browserVersionLabel(),
        MeasuredCoverage::capitalised(layout),
        MeasuredCoverage::capitalised(toolbar.isString() ? toolbar.string() : std::string()),
        MeasuredCoverage::capitalised(pane.theme),
    };
    if (pane.keyboardOpen)
        parts.emplace_back("Keyboard");
    if (pane.orientation == "landscape")
        parts.emplace_back("Landscape");
    return joined(parts);
}

std::string defaultFileName(std::string_view kind, std::chrono::system_clock::time_point time)
{
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc {};
    char stamp[32] = "";
    // UTC with hyphens in place of colons keeps the stamp usable in file names; if the conversion
    // fails, the stamp stays empty.
    if (gmtime_r(&seconds, &utc))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return "Lumora-" + std::string(kind) + "-" + stamp + ".png";
}

std::string firstFreeFileName(std::string_view name, const std::function<bool(const std::string&)>& taken)
{
    std::string stem(name);
    if (stem.ends_with(".png"))
        stem.resize(stem.size() - 4);
    // Tries the bare stem first, then "-2", "-3" and so on; a candidate is free only when neither
    // its .png name nor its .json name is taken.
    for (int n = 1;; ++n) {
        std::string candidate = n == 1 ? stem : stem + "-" + std::to_string(n);
        if (!taken(candidate + ".png") && !taken(candidate + ".json"))
            return candidate + ".png";
    }
}

const std::vector<std::string>& engineFidelityNotes()
{
    static const std::vector<std::string> notes {
        "Safari toolbar glass uses sampled page underlay fitted to native Safari captures, without backdrop blur.",
        "The keyboard diffuses actual page pixels; its blur is an approximation fitted to Safari captures.",
        "Form controls use GTK styling; iOS Safari draws them differently.",
    };
    return notes;
}

std::string scaleText(double scale)
{
    // Rounds to hundredths and drops trailing zeros: 2 gives "2×", 2.5 gives "2.5×", 1.05 gives
    // "1.05×" and 1.25 gives "1.25×".
    double hundredths = std::round(scale * 100);
    if (!std::isfinite(hundredths))
        return "?×";
    long long whole = static_cast<long long>(hundredths) / 100, part = static_cast<long long>(hundredths) % 100;
    std::string text = std::to_string(whole);
    if (part != 0) {
        text += part % 10 == 0 ? "." + std::to_string(part / 10) : (part < 10 ? ".0" : ".") + std::to_string(part);
    }
    return text + "×";
}

std::optional<std::string> pageScaleNote(std::optional<double> pageScale, double pictureScale)
{
    // Within a hundredth the page is drawn pixel for pixel.
    if (!pageScale || !std::isfinite(*pageScale) || !(*pageScale > 0) || !(pictureScale - *pageScale > 0.005))
        return std::nullopt;
    return "Page pixels were captured at " + scaleText(*pageScale) + " and scaled to " + scaleText(pictureScale) + ".";
}

double fittingScale(double sheetWidth, double sheetHeight, double scale)
{
    double longest = std::max(sheetWidth, sheetHeight);
    // Only a sheet whose longest side times the scale passes largestPictureSide is refitted; any
    // other sheet keeps its scale.
    if (!std::isfinite(longest) || !(longest > 0) || !(longest * scale > largestPictureSide))
        return scale;
    // Rounded down to a thousandth, so that rounding the pixel sizes never goes past the limit.
    return std::floor(largestPictureSide / longest * 1000) / 1000;
}

std::string fittedSheetNote(double scale, double fitted)
{
    return "The sheet was drawn at " + scaleText(fitted) + " instead of " + scaleText(scale)
        + " to stay within the largest picture of 32,767 pixels a side.";
}

JSON notesDocument(const std::vector<std::string>& notes, std::optional<double> pageScale, double pictureScale)
{
    JSON::Array captureNotes(notes.begin(), notes.end());
    JSON::Array fidelity(engineFidelityNotes().begin(), engineFidelityNotes().end());
    if (auto note = pageScaleNote(pageScale, pictureScale))
        fidelity.emplace_back(std::move(*note));
    return JSON { { "capture_notes", JSON(std::move(captureNotes)) }, { "engine_fidelity_notes", JSON(std::move(fidelity)) } };
}

std::array<Pane, 2> themePairPanes(const Pane& pane, const std::vector<Pane>& boardPanes, bool dark)
{
    Pane current = pane;
    current.theme = dark ? "dark" : "light";
    // Each half is the pane itself when its theme matches; otherwise it is a board pane equal to
    // the pane except for id, theme and linked; failing that, it is a fresh unlinked copy with a
    // new random id.
    auto half = [&](const std::string& theme) {
        if (theme == current.theme)
            return current;
        for (const Pane& candidate : boardPanes) {
            if (candidate.theme != theme)
                continue;
            Pane compared = candidate;
            compared.id = current.id;
            compared.theme = current.theme;
            compared.linked = current.linked;
            // id, theme and linked are set to the current pane's values before comparing, so only
            // the remaining fields must match.
            if (compared == current)
                return candidate;
        }
        Pane copy = current;
        copy.id = UUID::random();
        copy.theme = theme;
        copy.linked = false;
        return copy;
    };
    return { half("light"), half("dark") };
}

std::string scrollScript(double x, double y)
{
    // The trailing true makes the script's result a plain boolean.
    return "scrollTo({left:" + UnderlayScripts::number(x) + ",top:" + UnderlayScripts::number(y) + ",behavior:'instant'});true";
}

std::string stillChangingNote(std::string_view theme)
{
    return "The " + std::string(theme) + " half was captured while the page was still changing; press Dual theme first for late content.";
}

std::string_view failureNotice(std::string_view kind)
{
    if (kind == board)
        return "Couldn't capture this board. Try again.";
    if (kind == pair)
        return "Couldn't capture this pair. Press Dual theme first, then try again, or use Page Only.";
    return "Couldn't capture this pane. Try again, or use Page Only.";
}

std::string clipboardNotice(const std::vector<std::string>& notes)
{
    // The notes follow the confirmation, joined with " · ".
    std::vector<std::string> parts { "Capture copied to clipboard" };
    parts.insert(parts.end(), notes.begin(), notes.end());
    return joined(parts);
}

}
