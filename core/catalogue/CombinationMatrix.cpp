/*
 * Builds every pane the catalogue's lists can name and checks how Resolver treats each one.
 * enumerate walks devices, their postures, orientations, the browsers Resolver admits for the
 * device, their versions and layouts, and the four keyboard and toolbar-collapsed states. It tags
 * each pane with whether Catalogue::isAvailableCombination accepts it. check resolves one pane and
 * marks the outcome unexpected when it disagrees with that tag. Summary::add keeps running counts,
 * and toJSON and describe render those counts, or one case, as JSON.
 */
#include "core/catalogue/CombinationMatrix.h"

#include "core/resolver/Resolver.h"

#include <algorithm>

namespace lumora {

namespace {

// Uses JSON equality, so the text "18" and the number 18 do not match.
bool holds(const JSON& list, const JSON& value)
{
    const JSON::Array& elements = list.array();
    return std::find(elements.begin(), elements.end(), value) != elements.end();
}

// The newest device OS version the browser version runs on, else the device's newest.
std::string osVersionFor(const JSON& device, const JSON& version)
{
    // A "*" in the version's list matches the device's last OS version at once. Device ["17.4",
    // "18.1"] with version ["17.4"] → "17.4"; with no match the device's last version is returned
    // anyway.
    const JSON::Array& deviceOS = device["osVersions"].array();
    const JSON& versionOS = version["osVersions"];
    for (auto it = deviceOS.rbegin(); it != deviceOS.rend(); ++it) {
        if (holds(versionOS, JSON("*")) || holds(versionOS, *it))
            return it->string();
    }
    return deviceOS.empty() ? std::string() : deviceOS.back().string();
}

}

// Each layout yields orientations × 4 panes: 4 on a desktop-class device, and 8 on a mobile one
// whose posture lists no orientations. Versions and layouts are not filtered, so unavailable ones
// stay in with available false.
std::vector<CombinationMatrix::Combination> CombinationMatrix::enumerate(const Catalogue& catalogue)
{
    std::vector<Combination> result;
    for (auto& device : catalogue.devices()) {
        const std::string& deviceID = Catalogue::entryID(device);
        const std::string& family = device["family"].string();
        bool desktopClass = family == "laptop" || family == "desktop";
        const JSON::Array& postures = device["postures"].array();
        // The same rule as the pane defaults: no `defaultNavigationMode` means "gesture".
        std::string navigation = device["defaultNavigationMode"].exists() ? device["defaultNavigationMode"].string() : "gesture";
        for (auto& postureEntry : postures) {
            const std::string& postureID = Catalogue::entryID(postureEntry);
            auto posture = Resolver::resolvePosture(postureID, {}, postures);
            std::vector<std::string> orientations;
            if (desktopClass) {
                orientations = { "landscape" };
            } else {
                // When the posture does not resolve, an empty array is iterated and the
                // portrait-and-landscape fallback applies.
                for (auto& orientation : (posture ? (*posture)["orientations"] : JSON()).array())
                    orientations.push_back(orientation.string());
                if (orientations.empty())
                    orientations = { "portrait", "landscape" };
            }
            for (auto& browser : catalogue.browsers()) {
                if (!Resolver::isBrowserAvailable(browser, device))
                    continue;
                const std::string& browserID = Catalogue::entryID(browser);
                for (auto& version : browser["versions"].array()) {
                    const std::string& versionID = Catalogue::entryID(version);
                    // Computed once per version and shared by all its layouts.
                    std::string os = osVersionFor(device, version);
                    for (auto& layout : version["layouts"].array()) {
                        const std::string& layoutID = Catalogue::entryID(layout);
                        // Computed once per layout and shared by all of its orientation, keyboard
                        // and toolbar variants.
                        bool available = catalogue.isAvailableCombination(deviceID, browserID, versionID, layoutID, os, postureID);
                        for (auto& orientation : orientations) {
                            for (bool keyboard : { false, true }) {
                                for (bool collapsed : { false, true }) {
                                    Pane pane(deviceID, postureID, os, browserID, versionID, layoutID);
                                    pane.orientation = orientation;
                                    pane.navigationMode = navigation;
                                    pane.keyboardOpen = keyboard;
                                    pane.setCollapsed(collapsed);
                                    result.push_back({ std::move(pane), available });
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    return result;
}

CombinationMatrix::Outcome CombinationMatrix::check(const Combination& combination, const Catalogue& catalogue)
{
    Outcome outcome;
    auto resolved = Resolver::resolve(combination.pane, catalogue, 0);
    if (!resolved)
        outcome.error = resolved.error();
    // An available combination is unexpected on any error. An unavailable one is unexpected unless
    // it fails with exactly invalidCombination, so resolving or any other error code counts.
    if (combination.available)
        outcome.unexpected = outcome.error.has_value();
    else
        outcome.unexpected = !outcome.error || outcome.error->code != ResolverError::invalidCombination;
    return outcome;
}

// Each combination counts once, and lands either in resolved or in one error code, so resolved
// plus all error counts equals combinations.
void CombinationMatrix::Summary::add(const Combination& combination, const Outcome& outcome)
{
    ++combinations;
    if (!combination.available)
        ++unavailable;
    if (outcome.error)
        ++errors[outcome.error->code];
    else
        ++resolved;
    if (outcome.unexpected)
        ++unexpected;
}

JSON CombinationMatrix::Summary::toJSON() const
{
    JSON::Object codes;
    for (auto& [code, count] : errors)
        codes.emplace_back(code, count);
    return JSON { { "combinations", combinations }, { "resolved", resolved }, { "unavailable", unavailable },
        { "unexpected", unexpected }, { "errors", JSON(std::move(codes)) } };
}

// A resolved pane gets an empty suggestion list, and the toolbar state is reported instead of the
// collapsed flag.
JSON CombinationMatrix::describe(const Combination& combination, const Outcome& outcome)
{
    const Pane& pane = combination.pane;
    return JSON { { "device", pane.deviceId }, { "posture", pane.postureId }, { "browser", pane.browserId },
        { "version", pane.browserVersion }, { "layout", pane.layoutId }, { "os", pane.osVersion },
        { "orientation", pane.orientation }, { "keyboard", pane.keyboardOpen }, { "toolbar", pane.toolbarState },
        { "available", combination.available },
        { "result", outcome.error ? JSON(outcome.error->code) : JSON("resolved") },
        { "suggestions", outcome.error ? outcome.error->toJSON()["suggestions"] : JSON::array({}) },
        { "unexpected", outcome.unexpected } };
}

}
