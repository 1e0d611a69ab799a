// Selecting the catalogue records a pane names, and refusing panes the catalogue cannot show.
#include "core/resolver/Resolution.h"
#include "core/resolver/Resolver.h"

#include <algorithm>

namespace lumora {

namespace {

// Collects each entry's id in catalogue order, so the ranked suggestions draw on exactly the ids
// the failed lookup could have matched.
std::vector<std::string> idsOf(const JSON::Array& entries)
{
    std::vector<std::string> ids;
    ids.reserve(entries.size());
    for (auto& entry : entries)
        ids.push_back(Catalogue::entryID(entry));
    return ids;
}

}

// Resolves the pane's names into catalogue records and stops at the first failure, in this order:
// device, orientation, posture, browser, browser on device, version, layout, then the whole
// combination. On success it has filled m_deviceID, m_postureID, m_device, m_posture, m_browser,
// m_version and m_layout, and it may have rewritten m_pane.orientation. chooseProfiles reads
// these, so it relies on this having succeeded first.
Resolution::Step Resolution::select()
{
    // The alias is keyed by the id the pane gave. When there is no alias, its "device" and
    // "posture" do not exist and the pane's own ids are used unchanged.
    const JSON& alias = m_catalogue.raw()["deviceAliases"][m_pane.deviceId];

    // A retired or alternative device id names its replacement (and perhaps a posture).
    m_deviceID = alias["device"].exists() ? alias["device"].string() : m_pane.deviceId;
    m_device = m_catalogue.device(m_deviceID);
    m_browser = m_catalogue.browser(m_pane.browserId);

    // The suggestions are ranked against the id the pane gave, not against an alias target.
    if (!m_device.exists())
        return Unexpected(ResolverError(ResolverError::unknownDevice,
            Resolver::rankedSuggestions(m_pane.deviceId, idsOf(m_catalogue.devices()))));
    // This is checked before the family override below, so a desktop pane with a misspelt
    // orientation is still refused rather than quietly becoming landscape.
    if (m_pane.orientation != "portrait" && m_pane.orientation != "landscape")
        return Unexpected(ResolverError(ResolverError::invalidCombination, { "portrait", "landscape" }));
    const std::string& family = m_device["family"].string();
    if (family == "laptop" || family == "desktop") {
        m_pane.orientation = "landscape";
        m_desktopClass = true;
    }

    const JSON::Array& postures = m_device["postures"].array();
    // A posture named by the alias takes precedence over the pane's posture.
    m_postureID = alias["posture"].exists() ? alias["posture"].string() : m_pane.postureId;
    // Example: postures [closed, open] with none named "default" turn "default" into "closed".
    // With no postures at all, "default" is kept and resolvePosture decides.
    if (m_postureID == "default") {
        // When the device names no "default" posture, its first posture stands for it.
        bool named = false;
        for (auto& posture : postures)
            named = named || Catalogue::entryID(posture) == "default";
        if (!named && !postures.empty())
            m_postureID = Catalogue::entryID(postures.front());
    }
    auto posture = Resolver::resolvePosture(m_postureID, {}, postures);
    if (!posture)
        return Unexpected(posture.error());
    m_posture = std::move(*posture);

    // An orientation the posture does not list is not an error: the first listed one is taken and
    // a warning is recorded. This can also override the landscape forced on desktops above. An
    // empty or absent list leaves the orientation as it is.
    const JSON& orientations = m_posture["orientations"];
    if (orientations.exists()) {
        std::vector<std::string> supported;
        for (auto& orientation : orientations.array())
            supported.push_back(orientation.string());
        if (!supported.empty() && std::find(supported.begin(), supported.end(), m_pane.orientation) == supported.end()) {
            m_pane.orientation = supported.front();
            warn("orientation_coerced");
        }
    }

    if (!m_browser.exists())
        return Unexpected(ResolverError(ResolverError::unknownBrowser,
            Resolver::rankedSuggestions(m_pane.browserId, idsOf(m_catalogue.browsers()))));
    // At most three compatible browsers are offered, in the order compatibleBrowsers returns them.
    if (!Resolver::isBrowserAvailable(m_browser, m_device)) {
        std::vector<std::string> alternatives;
        for (auto& browser : Resolver::compatibleBrowsers(m_catalogue.browsers(), m_device)) {
            if (alternatives.size() == 3)
                break;
            alternatives.push_back(Catalogue::entryID(browser));
        }
        return Unexpected(ResolverError(ResolverError::invalidCombination, std::move(alternatives)));
    }

    // The version is looked up under the chosen browser and the layout under the chosen version,
    // so an unknown version is reported before any layout is examined.
    m_version = recordWithID(m_browser["versions"], m_pane.browserVersion);
    if (!m_version.exists())
        return Unexpected(ResolverError(ResolverError::unknownVersion,
            Resolver::rankedSuggestions(m_pane.browserVersion, idsOf(m_browser["versions"].array()))));
    m_layout = recordWithID(m_version["layouts"], m_pane.layoutId);
    if (!m_layout.exists())
        return Unexpected(ResolverError(ResolverError::unknownLayout,
            Resolver::rankedSuggestions(m_pane.layoutId, idsOf(m_version["layouts"].array()))));

    // Records that each exist can still form a combination the catalogue refuses. The error then
    // lists the layouts of this version that would be accepted with every other choice kept; the
    // list may be empty.
    if (!m_catalogue.isAvailableCombination(m_deviceID, m_pane.browserId, m_pane.browserVersion, m_pane.layoutId,
            m_pane.osVersion, m_postureID)) {
        std::vector<std::string> available;
        for (auto& layout : m_version["layouts"].array()) {
            const std::string& id = Catalogue::entryID(layout);
            if (m_catalogue.isAvailableCombination(m_deviceID, m_pane.browserId, m_pane.browserVersion, id,
                    m_pane.osVersion, m_postureID))
                available.push_back(id);
        }
        return Unexpected(ResolverError(ResolverError::invalidCombination, std::move(available)));
    }

    // An unverified OS version only warns. A "*" among the version's OS versions accepts any OS.
    const JSON& verified = m_version["osVersions"];
    if (!holdsText(verified, m_pane.osVersion) && !holdsText(verified, "*"))
        warn("OS/browser version combination is not verified.");
    return {};
}

void Resolution::chooseProfiles()
{
    m_profile = Resolver::chooseViewportProfile(m_catalogue, m_deviceID, m_postureID, m_pane);
    m_nativeProfile = Resolver::nativeSafeAreaProfile(m_catalogue, m_deviceID, m_postureID, m_pane);
    m_toolbarState = m_pane.collapsed() ? "collapsed" : "expanded";
    // An open keyboard wins over the toolbar state in the state key.
    m_stateKey = m_pane.keyboardOpen ? "keyboard" : m_toolbarState;
    // Only a positive scroll offset counts as scrolled; zero or below gives "top".
    m_scrollKey = m_scrollY > 0 ? "scrolled" : "top";

    // How the keyboard was measured for this selection; a record can declare the keyboard
    // unmeasured for some devices, postures and OS versions.
    m_keyboardMeasurement = m_profile["keyboardMeasurement"].exists()
        ? m_profile["keyboardMeasurement"]
        : m_version["keyboardMeasurementByOrientation"][m_pane.orientation];
    // An absent list applies to every id, and a present list must contain the id. Example: status
    // "unmeasured", no "devices", and postures ["open"] with the pane's posture "closed" gives
    // false.
    auto appliesTo = [](const JSON& list, std::string_view id) { return !list.exists() || holdsText(list, id); };
    m_keyboardUnmeasured = m_pane.keyboardOpen && m_keyboardMeasurement["status"].string() == "unmeasured"
        && appliesTo(m_keyboardMeasurement["devices"], m_deviceID) && appliesTo(m_keyboardMeasurement["postures"], m_postureID)
        && appliesTo(m_keyboardMeasurement["osVersions"], m_pane.osVersion);
}

}
