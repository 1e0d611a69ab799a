// Which viewport profile, and which native safe-area profile, applies to a pane.
#include "core/resolver/Resolution.h"
#include "core/resolver/Resolver.h"

#include <algorithm>

namespace lumora {

namespace {

// A pane without a tab count counts as one tab.
double paneTabs(const Pane& pane)
{
    return pane.tabCount ? static_cast<double>(*pane.tabCount) : 1.0;
}

double priority(const JSON& profile)
{
    // A missing or non-numeric priority counts as 0.
    return profile["priority"].isNumber() ? profile["priority"].number() : 0.0;
}

}

bool Resolver::matchesViewportProfile(const JSON& profile, std::string_view deviceID, std::string_view postureID,
    const Pane& pane)
{
    if (!profile.isObject())
        return false;
    // Each field must match exactly. osVersions must be a list containing the pane's OS version,
    // so a profile without one never matches.
    if (profile["device"].string() != deviceID || profile["posture"].string() != postureID
        || profile["orientation"].string() != pane.orientation || !holdsText(profile["osVersions"], pane.osVersion)
        || profile["browser"].string() != pane.browserId || profile["version"].string() != pane.browserVersion
        || profile["layout"].string() != pane.layoutId)
        return false;
    const JSON& tabCount = profile["tabCount"];
    // tabCount constrains only when present. A pane without a count is compared as 1 tab.
    if (tabCount.exists() && tabCount.number() != paneTabs(pane))
        return false;
    const JSON& navigation = profile["navigationMode"];
    if (navigation.exists() && navigation.string() != pane.navigationMode)
        return false;
    if (profile["keyboardOnly"].isBool() && profile["keyboardOnly"].boolean()) {
        // A keyboard-only profile needs an open keyboard, the same presence of a tab count as the
        // pane, and an observed toolbar state (expanded by default) equal to the pane's.
        if (tabCount.exists() != pane.tabCount.has_value())
            return false;
        if (!pane.keyboardOpen)
            return false;
        const JSON& observed = profile["observed"];
        std::string observedState = observed.isObject() && observed["keyboardToolbar"].exists()
            ? observed["keyboardToolbar"].string()
            : std::string("expanded");
        if (observedState != (pane.collapsed() ? "collapsed" : "expanded"))
            return false;
    }
    return true;
}

JSON Resolver::chooseViewportProfile(const Catalogue& catalogue, std::string_view deviceID, std::string_view postureID,
    const Pane& pane)
{
    std::vector<const JSON*> candidates;
    for (auto& profile : catalogue.list("viewportProfiles")) {
        if (matchesViewportProfile(profile, deviceID, postureID, pane))
            candidates.push_back(&profile);
    }
    auto keepIf = [&](auto predicate) {
        std::vector<const JSON*> kept;
        std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(kept), predicate);
        return kept;
    };
    auto hasTabCount = [](const JSON* p) { return (*p)["tabCount"].exists(); };

    // Profiles with a tab count are preferred when the pane has one. If none has one, all the
    // candidates stay.
    if (pane.tabCount) {
        auto withTabs = keepIf(hasTabCount);
        if (!withTabs.empty())
            candidates = std::move(withTabs);
    }
    // An open keyboard drops profiles marked normalOnly, even if that leaves none.
    if (pane.keyboardOpen)
        candidates = keepIf([](const JSON* p) { return !(*p)["normalOnly"].boolean(); });
    if (!candidates.empty()) {
        double highest = priority(*candidates.front());
        for (auto* p : candidates)
            highest = std::max(highest, priority(*p));
        // The filter applies only when the highest priority is above 0. Priorities 0, 2, 2 keep
        // the two 2s, while all zeros keep every candidate.
        if (highest > 0)
            candidates = keepIf([&](const JSON* p) { return priority(*p) == highest; });
    }
    if (pane.keyboardOpen) {
        auto withGeometry = keepIf([](const JSON* p) { return (*p)["keyboardGeometry"].exists(); });
        auto keyboardOnly = keepIf([](const JSON* p) { return (*p)["keyboardOnly"].boolean(); });
        // Keyboard geometry wins over keyboardOnly. With neither, the candidates are left as they
        // were.
        if (!withGeometry.empty())
            candidates = std::move(withGeometry);
        else if (!keyboardOnly.empty())
            candidates = std::move(keyboardOnly);
    }
    // A null JSON means no profile applies.
    if (candidates.empty())
        return JSON();
    for (auto* p : candidates) {
        // The first candidate whose tab-count presence matches the pane wins; otherwise the first
        // candidate does.
        if (hasTabCount(p) == pane.tabCount.has_value())
            return *p;
    }
    return *candidates.front();
}

bool Resolver::matchesNativeSafeAreaProfile(const JSON& profile, std::string_view deviceID, std::string_view postureID,
    const Pane& pane)
{
    if (!profile.isObject())
        return false;
    // Unlike viewport profiles, postures and layouts here are lists that must contain the pane's
    // value.
    if (profile["device"].string() != deviceID || !holdsText(profile["postures"], postureID)
        || profile["orientation"].string() != pane.orientation || !holdsText(profile["osVersions"], pane.osVersion)
        || profile["browser"].string() != pane.browserId || profile["version"].string() != pane.browserVersion
        || !holdsText(profile["layouts"], pane.layoutId))
        return false;
    const JSON& navigation = profile["navigationMode"];
    return !navigation.exists() || navigation.string() == pane.navigationMode;
}

JSON Resolver::nativeSafeAreaProfile(const Catalogue& catalogue, std::string_view deviceID, std::string_view postureID,
    const Pane& pane)
{
    // The first match in catalogue order is returned, with no priority ranking.
    for (auto& profile : catalogue.list("nativeSafeAreaProfiles")) {
        if (matchesNativeSafeAreaProfile(profile, deviceID, postureID, pane))
            return profile;
    }
    return JSON();
}

}
