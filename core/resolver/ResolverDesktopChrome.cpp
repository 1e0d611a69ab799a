// Adapting recorded desktop browser chrome to a window width and a desktop OS.
#include "core/resolver/Resolver.h"

#include <algorithm>
#include <vector>

namespace lumora {

namespace {

JSON objectOrEmpty(const JSON& value)
{
    return value.isObject() ? value : JSON::emptyObject();
}

std::vector<double> rectOf(const JSON& control)
{
    std::vector<double> rect;
    for (auto& element : control["rect"].array())
        rect.push_back(element.number());
    return rect;
}

JSON rectJSON(const std::vector<double>& rect)
{
    JSON::Array elements;
    for (double value : rect)
        elements.emplace_back(value);
    return JSON(std::move(elements));
}

}

// Controls move by delta, the window width minus the recorded width, or the whole width when none
// was recorded. From 1280 to 1440, delta is 160: centred controls move 80, right-anchored ones
// move 160, and stretched ones grow by 160 but stay at least 80 wide.
JSON Resolver::resolveDesktopChrome(const JSON& input, double width, std::string_view os)
{
    JSON record = objectOrEmpty(input);
    const JSON& referenceWidth = record["referenceSize"]["w"];
    double delta = referenceWidth.isNumber() ? width - referenceWidth.number() : width;

    // The address field as recorded, before any override.
    const JSON* address = &JSON::null();
    for (auto& control : record["controls"].array()) {
        if (control.isObject() && control["id"].string() == "address") {
            address = &control;
            break;
        }
    }
    std::vector<double> addressRect = rectOf(*address);
    bool centredAddress = (*address)["anchor"].string() == "center" && addressRect.size() == 4;

    const JSON& adaptation = record["platformAdaptation"][os];
    bool windows = os == "windows";
    double tabStripHeight = record["tabStripHeight"].number();
    double tabLeadingOffset = adaptation["tabLeadingOffset"].number();

    JSON::Array controls;
    for (auto& original : record["controls"].array()) {
        JSON control = objectOrEmpty(original);
        // The override is merged before rect and anchor are read, so an override can change both.
        const JSON& override = adaptation["controlOverrides"][control["id"].string()];
        if (override.exists())
            control = control.merged(override);
        std::vector<double> rect = rectOf(control);
        const std::string& id = control["id"].string();
        const std::string& anchor = control["anchor"].string();

        // Buttons inside a centred address field travel with it whatever their own anchor.
        bool insideAddress = centredAddress && id != "address" && rect.size() >= 3 && rect[0] >= addressRect[0]
            && rect[0] + rect[2] <= addressRect[0] + addressRect[2];
        if ((anchor == "center" || insideAddress) && !rect.empty())
            rect[0] += delta / 2;
        else if (anchor == "right" && !rect.empty())
            rect[0] += delta;
        else if (anchor == "stretch" && rect.size() >= 3)
            rect[2] = std::max(delta + rect[2], 80.0);

        // On Windows, controls whose rect starts inside the tab strip are shifted by the leading
        // offset, unless they are right-anchored or their id starts with "window-". The tab list
        // is pinned 168 from the right edge.
        if (windows) {
            if (rect.size() >= 2 && rect[1] < tabStripHeight && anchor != "right" && !id.starts_with("window-"))
                rect[0] += tabLeadingOffset;
            if (id == "tab-list" && !rect.empty())
                rect[0] = width - 168;
        }
        // Every control leaves with anchor "left", so its rect is absolute and a later adaptation
        // moves it by no anchor rule.
        controls.push_back(control.with("rect", rectJSON(rect)).with("anchor", "left"));
    }

    // Refit the address field to the room the window leaves for it.
    bool addressWidthChanged = false;
    const JSON& constraints = record["addressConstraints"];
    bool hasAddress = std::any_of(controls.begin(), controls.end(), [](const JSON& c) { return c["id"].string() == "address"; });
    if (hasAddress && constraints.exists()) {
        // With maxWidth 600, width 1000 and clearances of 200 and 250, the target is min(600, 550)
        // = 550. The field is centred at x0 225, the page menu goes to 234, and reload goes to 225
        // + 550 − 27 = 748.
        double target = std::min(constraints["maxWidth"].number(),
            width - constraints["leadingClearance"].number() - constraints["trailingClearance"].number());
        double fitted = std::max(target, 80.0);
        for (auto& control : controls) {
            if (control["id"].string() == "address") {
                auto rect = rectOf(control);
                addressWidthChanged = (rect.size() >= 3 ? rect[2] : 0.0) != fitted;
                break;
            }
        }
        double x0 = (width - fitted) / 2;
        for (auto& control : controls) {
            const std::string& id = control["id"].string();
            auto rect = rectOf(control);
            if (id == "address" && rect.size() >= 3) {
                rect[0] = x0;
                rect[2] = fitted;
            } else if (id == "page-menu" && !rect.empty()) {
                rect[0] = x0 + 9;
            } else if (id == "reload" && !rect.empty()) {
                rect[0] = x0 + fitted - 27;
            } else {
                continue;
            }
            control = control.with("rect", rectJSON(rect));
        }
    }

    // "native" holds only when the width is unchanged, the address field kept its width and the OS
    // is not Windows. Anything else is marked "redraw" and gets an adaptationSource.
    bool native = delta == 0 && !addressWidthChanged && !windows;
    JSON result = record.with("controls", JSON(std::move(controls)))
                      .with("referenceCaptureSize", record["referenceSize"])
                      .with("referenceSize", record["referenceSize"].merged(JSON { { "w", width } }))
                      .with("controlsResolved", true)
                      .with("platformLayout", os)
                      .with("surfacePolicy", native ? "native" : "redraw");
    // The offset is applied now; a second adaptation must not apply it again.
    const JSON& windowsAdaptation = record["platformAdaptation"]["windows"];
    if (windowsAdaptation.exists())
        result = result.with("platformAdaptation",
            record["platformAdaptation"].merged(
                JSON { { "windows", windowsAdaptation.merged(JSON { { "tabLeadingOffset", 0 } }) } }));
    if (!native)
        result = result.with("adaptationSource",
            JSON { { "kind", "seed" }, { "confidence", "seed" },
                { "note", "R3: window/platform rectangles adapted to available width; no native capture of this size/platform." } });
    return result;
}

}
