// Catalogue lookups and derived views: measured coverage, tab counts, version labels.
#include "core/base/Truncate.h"
#include "core/catalogue/Catalogue.h"

#include <algorithm>

namespace lumora {

// Each member is read through accessors, so a profile lacking `keyboardMeasurement` reads an empty
// status and passes, while one lacking `source` or `geometrySource` fails.
bool Catalogue::isMeasuredProfile(const JSON& profile)
{
    return profile["source"]["kind"].string() == "measured"
        && profile["geometrySource"]["kind"].string() == "measured"
        && profile["keyboardMeasurement"]["status"].string() != "inferred";
}

// Profiles are copied in list order; a missing or non-list `viewportProfiles` gives an empty
// result.
std::vector<JSON> Catalogue::measuredCoverage() const
{
    std::vector<JSON> result;
    for (auto& profile : list("viewportProfiles")) {
        if (isMeasuredProfile(profile))
            result.push_back(profile);
    }
    return result;
}

std::vector<std::int64_t> Catalogue::measuredTabCounts(std::string_view deviceID, std::string_view browserID,
    std::string_view version, std::string_view layout) const
{
    std::vector<std::int64_t> counts;
    for (auto& profile : list("viewportProfiles")) {
        // Only the source kind matters here: a profile whose geometry is not measured still
        // tells which tab counts were observed.
        if (profile["source"]["kind"].string() != "measured" || !profile["tabCount"].exists())
            continue;
        if (profile["device"].string() != deviceID || profile["browser"].string() != browserID
            || profile["version"].string() != version || profile["layout"].string() != layout)
            continue;
        if (auto count = truncatedInt64(profile["tabCount"].number()))
            counts.push_back(*count);
    }
    // unique only drops adjacent repeats, hence the sort first: 3, 1, 3 → 1, 3.
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    return counts;
}

std::vector<std::int64_t> Catalogue::tabContextCounts(const Pane& pane) const
{
    auto counts = measuredTabCounts(pane.deviceId, pane.browserId, pane.browserVersion, pane.layoutId);
    // The pane's count is added only when absent and the list is re-sorted, so the result stays
    // ascending and free of duplicates; a count of 0 is still added.
    if (pane.tabCount && std::find(counts.begin(), counts.end(), *pane.tabCount) == counts.end()) {
        counts.push_back(*pane.tabCount);
        std::sort(counts.begin(), counts.end());
    }
    return counts;
}

// The first matching profile decides; if its `measuredOn.browserVersion` is empty, versionID is
// returned without trying later profiles.
std::string Catalogue::versionLabel(std::string_view browserID, std::string_view versionID,
    std::optional<std::string_view> deviceID) const
{
    for (auto& profile : list("viewportProfiles")) {
        if (!isMeasuredProfile(profile))
            continue;
        if (profile["browser"].string() != browserID || profile["version"].string() != versionID)
            continue;
        if (deviceID && profile["device"].string() != *deviceID)
            continue;
        const std::string& measured = profile["source"]["measuredOn"]["browserVersion"].string();
        return measured.empty() ? std::string(versionID) : measured;
    }
    return std::string(versionID);
}

}
