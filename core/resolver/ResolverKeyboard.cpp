// The software keyboard: its height, how it resizes the page, and the document's keyboard record.
#include "core/resolver/Resolution.h"

#include <algorithm>
#include <cmath>

namespace lumora {

// Used both for the resize mode and as the base of keyboardRecord. A version without a keyboard
// entry resizes only the visual viewport.
JSON Resolution::keyboardBehaviour() const
{
    const JSON& keyboard = m_behaviour["keyboard"];
    return keyboard.exists() ? keyboard : JSON { { "resizes", "visual" } };
}

Resolution::Step Resolution::computeKeyboard()
{
    // The browser version's behaviour, with the native web view's safe areas by scroll state.
    m_behaviour = m_version["behaviour"].isObject() ? m_version["behaviour"] : JSON::emptyObject();
    // The native scroll-state safe areas are merged into the behaviour whenever a native profile
    // supplies them.
    const JSON& byScrollState = m_nativeProfile["safeAreaByScrollState"];
    if (byScrollState.exists())
        m_behaviour = m_behaviour.merged(JSON { { "safeAreaByScrollState", byScrollState } });

    const std::string& orientation = m_pane.orientation;
    if (m_pane.keyboardOpen) {
        // Order of precedence: the pane override, then 0 when unmeasured, then the profile, the
        // posture's orientation value, and finally the version defaults.
        if (m_pane.keyboardHeightOverride)
            m_keyboardHeight = *m_pane.keyboardHeightOverride;
        else if (m_keyboardUnmeasured)
            m_keyboardHeight = 0;
        else if (m_profile["keyboardHeight"].exists())
            m_keyboardHeight = m_profile["keyboardHeight"].number();
        else if (m_posture["keyboard"][orientation].exists())
            m_keyboardHeight = m_posture["keyboard"][orientation].number();
        else
            m_keyboardHeight = m_version["keyboardDefaults"][orientation].number();
        // Any source, the override included, that yields a negative or non-finite height fails the
        // resolution.
        if (!std::isfinite(m_keyboardHeight) || m_keyboardHeight < 0)
            return Unexpected(ResolverError(ResolverError::invalidCombination));
        if (m_keyboardUnmeasured)
            warn("Landscape page keyboard is unmeasured; no keyboard inset is asserted. Supply keyboardHeight for an "
                 "explicit seed preview.");
        else if (m_keyboardHeight == 0)
            warn("Keyboard height not measured; supply keyboardHeight.");
    }

    // The page may choose how the keyboard resizes it only where the browser honours the
    // viewport meta tag's interactive-widget.
    const JSON& honoursMeta = m_behaviour["viewportMeta"]["interactiveWidget"];
    // A pane's interactive-widget counts only where the behaviour says true explicitly. Otherwise
    // a "layout" resize maps to resizes-content and anything else to resizes-visual.
    if (m_pane.interactiveWidget && honoursMeta.isBool() && honoursMeta.boolean())
        m_interactiveWidget = *m_pane.interactiveWidget;
    else
        m_interactiveWidget = keyboardBehaviour()["resizes"].string() == "layout" ? "resizes-content" : "resizes-visual";

    double currentHeight = m_current["h"].number();
    // For example, h 700 with a 300 keyboard gives a visual height of 400, clamped at 0.
    // overlays-content keeps 700.
    m_visualHeight = m_interactiveWidget == "overlays-content" ? currentHeight : std::max(currentHeight - m_keyboardHeight, 0.0);
    // Only resizes-content shrinks the page itself; the other modes leave m_current as computed.
    if (m_interactiveWidget == "resizes-content")
        m_current = (m_current.isObject() ? m_current : JSON::emptyObject()).with("h", m_visualHeight);
    return {};
}

JSON Resolution::keyboardRecord() const
{
    JSON record = keyboardBehaviour();
    if (!record.isObject())
        record = JSON::emptyObject();
    const JSON& measuredBar = m_profile["keyboardAccessoryBar"];
    // A measured accessory bar is used unless the keyboard is unmeasured. Otherwise the
    // behaviour's own accessoryBar is coerced to a number.
    record = record.with("accessoryBar", !m_keyboardUnmeasured && measuredBar.exists() ? measuredBar : JSON(record["accessoryBar"].number()));
    record = record.with("open", m_pane.keyboardOpen).with("height", m_keyboardHeight);
    const std::string& status = m_keyboardMeasurement["status"].string();
    if (m_keyboardUnmeasured) {
        // An unmeasured keyboard always reports a zero bar and an unmeasured status, whatever the
        // profile holds.
        record = record.with("accessoryBar", 0).with("measurementStatus", "unmeasured").with("source", m_keyboardMeasurement["source"]);
    } else if (m_pane.keyboardOpen && (status == "measured" || status == "inferred") && m_fullCertification && m_fitAgreement
        && m_keyboardAgreement && m_noOverride) {
        // A measured or inferred status is reported only for an open keyboard that passes every
        // part of certification; otherwise no status is set here.
        record = record.with("measurementStatus", status).with("source", m_keyboardMeasurement["source"]);
    }
    if (m_profile["keyboardPresentation"].exists())
        record = record.with("presentation", m_profile["keyboardPresentation"]);
    // The visual viewport and resize mode are written last, after every behaviour member.
    return record.with("visualViewport", m_visual).with("resize", m_interactiveWidget);
}

}
