#pragma once

// Resolution: the working values of one call of Resolver::resolve, private to the resolver.
//
// Each step reads what earlier steps decided and adds its own values; the step order fixes
// which error is reported first and the order of the warnings. Steps that can refuse the pane
// return a ResolverError. Nothing here outlives the call.

#include "core/Catalogue.h"
#include "core/Expected.h"
#include "core/JSON.h"
#include "core/Pane.h"
#include "core/ResolverError.h"

#include <string>
#include <vector>

namespace lumora {

class Resolution {
public:
    using Step = Expected<void, ResolverError>;

    Resolution(const Pane& pane, const Catalogue& catalogue, double scrollY)
        : m_catalogue(catalogue)
        , m_pane(pane)
        , m_scrollY(scrollY)
    {
    }

    // Device, posture, orientation, browser, version and layout, checked for existence and
    // availability.
    Step select();
    // The viewport profile and native safe-area profile; toolbar state, state and scroll keys.
    void chooseProfiles();

    // The resolved document from everything decided so far.
    JSON document() const;

    // The working pane: the pane handed in, with its orientation as resolution settled it.
    const Pane& pane() const { return m_pane; }

private:
    void warn(std::string text) { m_warnings.emplace_back(std::move(text)); }

    const Catalogue& m_catalogue;
    Pane m_pane;
    double m_scrollY;
    std::vector<std::string> m_warnings;

    // MARK: Selection
    std::string m_deviceID;
    std::string m_postureID;
    JSON m_device;
    JSON m_browser;
    JSON m_posture;
    JSON m_version;
    JSON m_layout;
    bool m_desktopClass = false;

    // MARK: Profiles and states
    JSON m_profile;
    JSON m_nativeProfile;
    std::string m_toolbarState;
    std::string m_stateKey;
    std::string m_scrollKey;
};

}
