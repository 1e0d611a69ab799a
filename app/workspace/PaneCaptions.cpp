/*
 * Builds the captions of a pane card in one pass of `make`. For a live page, `make` first asks the
 * readouts for a keyboard readout and then a toolbar-collapse readout. Whichever exists, with
 * keyboard ahead of toolbar, overrides the status caption, the dot, the provenance note and the
 * viewport readout. Page numbers go through `truncatedWhole` or `roundedWhole`. An empty result is
 * shown as "0" or "?", or the text is left out.
 */
#include "app/workspace/PaneCaptions.h"

#include "core/catalogue/Provenance.h"
#include "core/linking/PageMetrics.h"
#include "core/readouts/PaneReadouts.h"

#include <charconv>
#include <cmath>

namespace lumora {

namespace {

std::string integerText(std::int64_t value)
{
    // 24 bytes hold any 64-bit integer with its sign (at most 20 characters), so `to_chars` cannot
    // run out of room.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A whole number as text; "0" when the value cannot be one (never reached for finite metrics
// within range, which is all the page readout passes).
std::string wholeText(std::optional<std::int64_t> value)
{
    return integerText(value.value_or(0));
}

bool isLetterOrDigit(char c)
{
    // Bytes from 0x80 up count as letters, so the bytes of a UTF-8 multi-byte letter never start a
    // new word. Only ASCII a–z are ever raised to upper case.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80;
}

}

std::string PaneCaptions::capitalized(std::string_view text)
{
    std::string result(text);
    bool wordStart = true;
    for (char& c : result) {
        // Only the first character after something that is neither a letter nor a digit is raised:
        // "bottom-tabs" gives "Bottom-Tabs", while "x2y" gives "X2y".
        if (wordStart && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        wordStart = !isLetterOrDigit(c);
    }
    return result;
}

PaneCaptions PaneCaptions::make(const Pane& pane, const ResolvedPane& resolved, const ResolvedPane& adapted,
    const JSON& metrics, std::string_view boardName)
{
    PaneCaptions captions;
    // A capture path marks a saved screenshot. For one, the keyboard and toolbar readouts are
    // never asked, so both stay empty.
    const bool saved = pane.capturePath.has_value();
    std::optional<std::string> keyboard;
    std::optional<std::string> toolbar;
    if (!saved) {
        keyboard = keyboardReadout(adapted, metrics);
        toolbar = toolbarCollapseReadout(resolved, metrics);
    }
    // A missing fidelity compares as empty, so it matches neither "real-mobile" nor "real-engine".
    const std::string fidelity = pane.captureFidelity.value_or("");

    // Status caption.
    if (keyboard)
        captions.engineCaption = "Keyboard viewport · partial";
    else if (toolbar)
        captions.engineCaption = "Toolbar collapse · unsupported";
    else if (fidelity == "real-mobile")
        captions.engineCaption = "Real device software · iOS Simulator";
    else if (resolved.realEngine())
        captions.engineCaption = "Real engine · WebKit";
    else
        captions.engineCaption = "Layout match · drawn by WebKit";

    // Status dot.
    if (saved)
        captions.engineIsReal = fidelity == "real-engine" || fidelity == "real-mobile";
    else
        captions.engineIsReal = !keyboard && !toolbar && resolved.realEngine();

    // Provenance note.
    if (saved)
        captions.detailLine = "QC capture · " + pane.captureEngine.value_or("") + " · " + fidelity;
    else if (toolbar || keyboard)
        captions.detailLine = std::string(viewportDiffers);
    else
        captions.detailLine = Provenance::line(adapted);

    // Page readout.
    if (saved) {
        captions.pageReadout = std::string(savedScreenshot);
    } else {
        double width = metricNumber(metrics, "width").value_or(0);
        double height = metricNumber(metrics, "height").value_or(0);
        double progress = metricNumber(metrics, "progress").value_or(0);
        // A missing, zero or negative width shows the loading text, and so does NaN, because the
        // comparison is negated.
        if (!(width > 0)) {
            captions.pageReadout = std::string(loadingMetrics);
        } else {
            // Any toolbar state other than "collapsed" reads as expanded.
            const char* state = pane.toolbarState == "collapsed" ? "collapsed" : "expanded";
            // Example: width 390.7, height 844.2 and progress 0.456 give "Page 390 × 844 ·
            // expanded · 45%", with the fractions dropped.
            captions.pageReadout = "Page " + wholeText(truncatedWhole(width)) + " × " + wholeText(truncatedWhole(height)) + " · "
                + state + " · " + wholeText(truncatedWhole(progress * 100)) + "%";
        }
    }

    // Viewport readout and its tooltip.
    double expectedVH = resolved.cssUnit("vh");
    if (!saved) {
        if (keyboard) {
            captions.viewportReadout = keyboard;
        } else if (toolbar) {
            captions.viewportReadout = toolbar;
        } else {
            auto vh = metricNumber(metrics, "vh");
            auto lvh = metricNumber(metrics, "lvh");
            double expectedLVH = resolved.cssUnit("lvh");
            // The readout appears only when both vh and lvh were measured and either differs from
            // the resolved value by one pixel or more. Example: measured vh 664.4 against an
            // expected 659 shows "100vh 664 · <browser name> 659".
            if (vh && lvh && (std::abs(*vh - expectedVH) >= 1 || std::abs(*lvh - expectedLVH) >= 1)) {
                auto measured = roundedWhole(*vh);
                auto expected = roundedWhole(expectedVH);
                // If either value has no rounded integer, no readout is shown, even though the
                // values differ.
                if (measured && expected)
                    captions.viewportReadout = "100vh " + integerText(*measured) + " · " + resolved.browserName + " " + integerText(*expected);
            }
        }
    }
    if (!saved && toolbar) {
        captions.viewportReadoutHelp = std::string(toolbarCollapseHelp);
    } else {
        // The tooltip is built in every non-toolbar case, even when no readout is shown.
        auto expected = roundedWhole(expectedVH);
        captions.viewportReadoutHelp = "WebKitGTK CSS viewport differs from " + resolved.browserName + ". Zariz Ozod checks against "
            + resolved.browserName + "'s " + (expected ? integerText(*expected) : std::string("?")) + " px.";
    }

    // Browser line.
    std::string version = resolved.browserVersionLabel();
    // A version label that already begins with the browser name is used as it is; otherwise the
    // name is put in front, so the name never appears twice.
    std::string label = version.starts_with(resolved.browserName) ? version : resolved.browserName + " " + version;
    captions.browserLine = label;
    // Only on the board with exactly this name does the layout id join the line.
    if (boardName == "Safari layouts")
        captions.browserLine += " · " + capitalized(pane.layoutId);
    captions.browserLine += " · " + capitalized(pane.theme);

    Dimensions screen = resolved.screen();
    auto w = truncatedWhole(screen.w);
    auto h = truncatedWhole(screen.h);
    // If the screen has no whole-number width or height, the size text stays empty.
    if (w && h)
        captions.screenSize = integerText(*w) + " × " + integerText(*h);
    return captions;
}

}
