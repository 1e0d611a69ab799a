// Assembling the resolved document from the working values of a resolution.
#include "core/resolver/Resolution.h"
#include "core/resolver/Resolver.h"

namespace lumora {

namespace {

JSON objectOrEmpty(const JSON& value)
{
    return value.isObject() ? value : JSON::emptyObject();
}

}

// Builds an ordered object: fixed keys come first, and optional keys are appended only when their
// value exists or is non-empty.
JSON Resolution::document() const
{
    const std::string& orientation = m_pane.orientation;
    JSON::Object document;

    // Whether a home indicator is shown: a drawn home-indicator bar, unless the layout says
    // otherwise for this state.
    bool barShown = false;
    // A home-indicator bar counts as shown only when its height is a positive number, so a 0-high
    // bar counts as absent.
    for (auto& bar : m_bars.array())
        barShown = barShown || (bar.isObject() && bar["kind"].string() == "home-indicator" && bar["height"].isNumber()
                                   && bar["height"].number() > 0);
    // The flag is looked up in the chrome geometry for the state, then in the layout for this
    // orientation, then in the portrait layout. A false flag hides a drawn indicator, but a true
    // flag cannot show one without a bar.
    const JSON* flag = &m_chromeGeometry[m_toolbarState]["homeIndicator"];
    if (!flag->exists())
        flag = &m_layout[orientation][m_toolbarState]["homeIndicator"];
    if (!flag->exists())
        flag = &m_layout["portrait"][m_toolbarState]["homeIndicator"];
    document.emplace_back("homeIndicator", flag->exists() ? barShown && flag->boolean() : barShown);

    document.emplace_back("screen", m_screen);
    document.emplace_back("bars", m_bars);

    JSON::Object viewport { { "small", m_small }, { "large", m_large }, { "current", m_current }, { "layout", m_layoutViewport },
        { "visual", m_visual } };
    if (m_cssUnits.exists())
        viewport.emplace_back("cssUnits", m_cssUnits);
    if (m_insetApplied)
        viewport.emplace_back("insetX", m_insetX);
    document.emplace_back("viewport", JSON(std::move(viewport)));

    document.emplace_back("safeArea", m_safeArea.toJSON());
    document.emplace_back("cutout", m_cutout);
    document.emplace_back("keyboard", keyboardRecord());
    document.emplace_back("ua", m_ua);
    document.emplace_back("behaviour", m_behaviour);
    document.emplace_back("source", m_source);
    document.emplace_back("engine", m_browser["engine"]);
    document.emplace_back("selection",
        JSON { { "device", m_deviceID }, { "posture", m_postureID }, { "orientation", orientation }, { "os", m_pane.osVersion },
            { "browser", m_pane.browserId }, { "version", m_pane.browserVersion }, { "layout", m_pane.layoutId },
            { "toolbar", m_toolbarState }, { "navigationMode", m_pane.navigationMode } });
    JSON::Array warnings;
    for (auto& warning : m_warnings)
        warnings.emplace_back(warning);
    document.emplace_back("warnings", JSON(std::move(warnings)));

    if (m_uaCH)
        document.emplace_back("uaCH", *m_uaCH);
    document.emplace_back("body", m_body);
    if (m_desktopSystem.exists())
        document.emplace_back("desktopSystem", m_desktopSystem);

    // navigationPaint is emitted on every Android pane, and systemNavigation only when there is a
    // navigation record. nativeArtwork is true only for a measured profile in 3-button mode.
    if (isAndroid()) {
        document.emplace_back("navigationPaint", m_navigationPaint);
        if (m_navigationRecord.exists()) {
            const JSON& source = m_profile["source"];
            JSON navigation = objectOrEmpty(m_navigationRecord).with("fillPolicy", m_navigationPaint["fillPolicy"]);
            if (m_navigationPaint["palette"].exists())
                navigation = navigation.with("palette", m_navigationPaint["palette"]);
            navigation = navigation.with("paintSource", m_navigationPaint["source"])
                             .with("nativeArtwork", source["kind"].string() == "measured"
                                     && m_profile["navigationMode"].string() == "3-button");
            document.emplace_back("systemNavigation", navigation);
        }
    }

    const JSON& desktopChrome = m_version["desktopChrome"];
    // Desktop chrome is adapted to the resolved screen width and the device's OS.
    if (m_desktopClass && desktopChrome.exists())
        document.emplace_back("desktopChrome",
            Resolver::resolveDesktopChrome(desktopChrome, m_screen["w"].number(), m_device["os"].string()));

    // Merged in this order: posture, posture for this orientation, browser version, then profile.
    // The result is emitted only when it is non-empty.
    JSON statusBar = m_posture["statusBar"]
                         .merged(m_posture["statusBarByOrientation"][orientation])
                         .merged(m_version["statusBar"])
                         .merged(m_profile["statusBar"]);
    if (!statusBar.object().empty())
        document.emplace_back("statusBar", statusBar);
    if (m_profile["chromePresentation"].exists())
        document.emplace_back("chromePresentation", m_profile["chromePresentation"]);
    if (!m_fold.object().empty())
        document.emplace_back("fold", m_fold);
    return JSON(std::move(document));
}

}
