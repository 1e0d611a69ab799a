// Turning a partial choice (a device, a browser, both or neither) into a complete pane.
#include "core/base/Truncate.h"
#include "core/catalogue/Catalogue.h"

#include <algorithm>

namespace lumora {

namespace {

// A pane with the fields every catalogue-made pane shares; the caller sets the selection.
Pane freshPane()
{
    return Pane("", "", "", "", "", "");
}

// "gesture" when missing or null, the text when it is one, empty text otherwise.
std::string navigationModeOf(const JSON& value)
{
    if (!value.exists())
        return "gesture";
    return value.string();
}

bool containsValue(const JSON& list, const JSON& value)
{
    const JSON::Array& elements = list.array();
    return std::find(elements.begin(), elements.end(), value) != elements.end();
}

}

std::optional<Pane> Catalogue::measuredPane(std::string_view deviceID, std::optional<std::string_view> browserID,
    std::optional<std::string_view> versionID, std::optional<std::string_view> layout,
    std::optional<std::string_view> postureID, std::optional<std::string_view> orientation) const
{
    std::vector<JSON> matches;
    for (auto& profile : measuredCoverage()) {
        if (profileMatches(profile, deviceID, postureID, orientation, browserID, versionID, layout))
            matches.push_back(profile);
    }
    if (matches.empty())
        return std::nullopt;
    std::stable_sort(matches.begin(), matches.end(), measuredProfileOrder);
    const JSON& best = matches.front();

    Pane pane = freshPane();
    pane.deviceId = std::string(deviceID);
    pane.postureId = best["posture"].string();
    pane.orientation = best["orientation"].string();
    pane.browserId = best["browser"].string();
    pane.browserVersion = best["version"].string();
    pane.layoutId = best["layout"].string();
    const JSON::Array& osVersions = best["osVersions"].array();
    pane.osVersion = osVersions.empty() ? std::string() : osVersions.back().string();
    const JSON& tabCount = best["tabCount"];
    if (tabCount.exists()) {
        // A count that is not finite or lies beyond the 64-bit range has no integer value:
        // the pane then has no tab count rather than an undefined one.
        if (!tabCount.isNumber())
            pane.tabCount = 0;
        else
            pane.tabCount = truncatedInt64(tabCount.number());
    }
    pane.navigationMode = navigationModeOf(best["navigationMode"]);
    return pane;
}

Pane Catalogue::defaultPane(std::optional<std::string_view> deviceID, std::optional<std::string_view> browserID) const
{
    // 1. The device: the one asked for, else the usual device of the browser's platform.
    std::string chosenDevice;
    if (deviceID) {
        chosenDevice = std::string(*deviceID);
    } else {
        const std::string& platform = browserID ? browser(*browserID)["platform"].string() : JSON::null().string();
        if (platform == "android")
            chosenDevice = "pixel-9";
        else if (platform == "ipados")
            chosenDevice = "ipad-pro-11";
        else if (platform == "desktop")
            chosenDevice = "mb-air-13";
        else
            chosenDevice = "iphone-17";
    }

    // 2. The browser: the one asked for, else the default browser of the device's OS.
    std::optional<std::string> chosenBrowser;
    if (browserID) {
        chosenBrowser = std::string(*browserID);
    } else {
        auto it = m_defaultBrowsers.find(device(chosenDevice)["os"].string());
        if (it != m_defaultBrowsers.end())
            chosenBrowser = it->second;
    }

    // 3. A measured profile in the device's natural orientation wins.
    std::optional<std::string_view> browserArgument;
    if (chosenBrowser)
        browserArgument = *chosenBrowser;
    if (auto measured = measuredPane(chosenDevice, browserArgument))
        return *measured;

    // 4. Otherwise assemble the pane from the device and browser entries.
    const JSON* deviceEntry = &device(chosenDevice);
    if (!deviceEntry->exists())
        deviceEntry = devices().empty() ? &JSON::null() : &devices().front();
    const JSON& dev = *deviceEntry;

    const std::string& os = dev["os"].string();
    std::string platform = (os == "macos" || os == "windows" || os == "linux") ? "desktop" : os;

    const JSON* browserEntry = &JSON::null();
    if (chosenBrowser)
        browserEntry = &browser(*chosenBrowser);
    if (!browserEntry->exists()) {
        for (auto& candidate : browsers()) {
            if (candidate["platform"].string() == platform) {
                browserEntry = &candidate;
                break;
            }
        }
    }
    if (!browserEntry->exists())
        browserEntry = browsers().empty() ? &JSON::null() : &browsers().front();
    const JSON& brw = *browserEntry;

    const JSON::Array& deviceOSVersions = dev["osVersions"].array();
    std::string candidateOS = deviceOSVersions.empty() ? std::string() : deviceOSVersions.back().string();

    // The newest version that offers layouts and runs on the device's newest OS version.
    const JSON::Array& versions = brw["versions"].array();
    const JSON* version = &JSON::null();
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        const JSON& os = (*it)["osVersions"];
        if (!(*it)["layouts"].array().empty() && (containsValue(os, JSON(candidateOS)) || containsValue(os, JSON("*")))) {
            version = &*it;
            break;
        }
    }
    if (!version->exists()) {
        for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
            if (!(*it)["layouts"].array().empty()) {
                version = &*it;
                break;
            }
        }
    }
    if (!version->exists() && !versions.empty())
        version = &versions.back();

    // The newest device OS version that the browser version runs on.
    std::string osVersion = candidateOS;
    const JSON& versionOS = (*version)["osVersions"];
    bool anyOS = containsValue(versionOS, JSON("*"));
    for (auto it = deviceOSVersions.rbegin(); it != deviceOSVersions.rend(); ++it) {
        if (anyOS || containsValue(versionOS, *it)) {
            osVersion = it->string();
            break;
        }
    }

    const JSON::Array& postures = dev["postures"].array();
    const JSON& posture = postures.empty() ? JSON::null() : postures.front();

    const JSON* layout = &JSON::null();
    for (auto& candidate : (*version)["layouts"].array()) {
        if (!isAvailableCombination(entryID(dev), entryID(brw), entryID(*version), entryID(candidate), osVersion,
                entryID(posture)))
            continue;
        if (candidate["id"] == (*version)["defaultLayout"]) {
            layout = &candidate;
            break;
        }
        if (!layout->exists())
            layout = &candidate;
    }

    Pane pane = freshPane();
    pane.deviceId = entryID(dev);
    pane.postureId = entryID(posture);
    pane.browserId = entryID(brw);
    pane.browserVersion = entryID(*version);
    pane.layoutId = entryID(*layout);
    pane.osVersion = osVersion;
    const JSON::Array& orientations = posture["orientations"].array();
    pane.orientation = orientations.empty() ? std::string("portrait") : orientations.front().string();
    pane.navigationMode = navigationModeOf(dev["defaultNavigationMode"]);
    return pane;
}

}
