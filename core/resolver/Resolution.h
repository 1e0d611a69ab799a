#pragma once

// Resolution: the working values of one call of Resolver::resolve, private to the resolver.
//
// Each step reads what earlier steps decided and adds its own values; the step order fixes
// which error is reported first and the order of the warnings:
//   select            device, posture, orientation, browser, version, layout; refusals
//   chooseProfiles    viewport and native safe-area profiles, toolbar/state/scroll keys,
//                     keyboard measurement
//   computeGeometry   screen, desktop window, safe areas, system and chrome bars, viewport
//                     width, the small/large/layout/current viewports
//   computeKeyboard   behaviour, keyboard height and mode, visual height
//   certify           whether the profile's measured per-state values apply
//   computeProvenance provenance summary, user agent, client hints
//   finishViewports   certified per-state values, visual viewport, final safe area
//   computeBody       body, cutout and fold, rotated for landscape
//   document          the resolved document
// Nothing here outlives the call.

#include "core/base/Expected.h"
#include "core/base/JSON.h"
#include "core/boards/Pane.h"
#include "core/catalogue/Catalogue.h"
#include "core/resolver/Geometry.h"
#include "core/resolver/ResolverError.h"

#include <optional>
#include <string>
#include <vector>

namespace lumora {

// Whether a catalogue list holds `text` among its texts.
inline bool holdsText(const JSON& list, std::string_view text)
{
    for (auto& element : list.array()) {
        if (element.isString() && element.string() == text)
            return true;
    }
    return false;
}

// The first object of a catalogue list whose text id equals `id`, or null.
inline const JSON& recordWithID(const JSON& list, std::string_view id)
{
    for (auto& record : list.array()) {
        if (record.isObject() && record["id"].isString() && record["id"].string() == id)
            return record;
    }
    return JSON::null();
}

class Resolution {
public:
    using Step = Expected<void, ResolverError>;

    Resolution(const Pane& pane, const Catalogue& catalogue, double scrollY)
        : m_catalogue(catalogue)
        , m_pane(pane)
        , m_scrollY(scrollY)
    {
    }

    Step select();
    void chooseProfiles();
    Step computeGeometry();
    Step computeKeyboard();
    void certify();
    void computeProvenance();
    void finishViewports();
    void computeBody();
    JSON document() const;

    // The working pane: the pane handed in, with its orientation as resolution settled it.
    const Pane& pane() const { return m_pane; }

private:
    void warn(std::string text) { m_warnings.emplace_back(std::move(text)); }
    bool isAndroid() const { return m_device["os"].string() == "android"; }
    bool profileIsMeasured() const { return m_profile["source"]["kind"].string() == "measured"; }
    // The toolbar state the profile observed with the keyboard open ("expanded" unless it says).
    std::string observedKeyboardToolbar() const;
    JSON keyboardRecord() const;
    JSON keyboardBehaviour() const;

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

    // MARK: Profiles, states, keyboard measurement
    JSON m_profile;
    JSON m_nativeProfile;
    std::string m_toolbarState;
    std::string m_stateKey;
    std::string m_scrollKey;
    JSON m_keyboardMeasurement;
    bool m_keyboardUnmeasured = false;

    // MARK: Geometry
    JSON m_stateSafeArea;
    bool m_fromNative = false;
    JSON m_screen;
    JSON m_desktopSystem;
    Insets m_postureSafeArea;
    JSON m_systemBars;
    JSON m_chromeGeometry;
    JSON m_navigationPaint;  // Android only
    JSON m_navigationRecord; // Android three-button navigation only
    double m_viewportWidth = 0;
    bool m_insetApplied = false;
    double m_insetX = 0;
    JSON m_small;
    JSON m_large;
    JSON m_layoutViewport;
    JSON m_current;
    JSON m_bars;

    // MARK: Keyboard
    JSON m_behaviour;
    double m_keyboardHeight = 0;
    std::string m_interactiveWidget;
    double m_visualHeight = 0;

    // MARK: Certification
    bool m_fullCertification = false;
    bool m_keyboardAgreement = false;
    bool m_fitAgreement = false;
    bool m_noOverride = false;
    bool m_certified = false;

    // MARK: Provenance and user agent
    JSON m_source;
    std::string m_ua;
    std::optional<JSON> m_uaCH;

    // MARK: Final viewports and body
    JSON m_cssUnits;
    JSON m_visual;
    Insets m_safeArea;
    JSON m_body;
    JSON m_cutout;
    JSON m_fold;
};

}
