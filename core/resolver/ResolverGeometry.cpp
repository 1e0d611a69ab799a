// Screen, safe areas, bars and the viewports of every toolbar state; certification of a
// profile's measured per-state values.
#include "core/resolver/Resolution.h"
#include "core/resolver/Resolver.h"

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

// Every geometry failure in this file returns this code with an empty suggestion list, so callers
// get no alternative ids from it.
ResolverError invalid()
{
    return ResolverError(ResolverError::invalidCombination);
}

// Lets a non-object value, such as an absent desktopSystem entry, still be extended with `.with`.
JSON objectOrEmpty(const JSON& value)
{
    return value.isObject() ? value : JSON::emptyObject();
}

// Rejects non-numbers, NaN, infinities, zero and negatives. It gates the screen and layout
// viewport sizes before they are used as dimensions.
bool isPositiveFinite(const JSON& value)
{
    return value.isNumber() && std::isfinite(value.number()) && value.number() > 0;
}

JSON navigationPaintDefault()
{
    return JSON { { "fillPolicy", "page" },
        { "source", JSON { { "kind", "seed" }, { "confidence", "seed" }, { "note", "No provenance supplied." } } } };
}

}

// With no observed keyboard toolbar state the profile is taken to have been measured expanded.
// certify and computeProvenance compare this with m_toolbarState.
std::string Resolution::observedKeyboardToolbar() const
{
    const JSON& observed = m_profile["observed"]["keyboardToolbar"];
    return observed.exists() ? observed.string() : std::string("expanded");
}

Resolution::Step Resolution::computeGeometry()
{
    const std::string& orientation = m_pane.orientation;
    bool landscape = orientation == "landscape";

    // 1. A measured safe area for this state: the native web view's first, then the profile's.
    const JSON& native = m_nativeProfile["safeAreaByScrollState"][m_stateKey][m_scrollKey];
    // A native record for the current scroll state beats the native per-state record. m_fromNative
    // tells computeProvenance that the safe area came from the native profile.
    const JSON& nativeRecord = native.exists() ? native : m_nativeProfile["safeAreaByState"][m_stateKey];
    if (nativeRecord.exists()) {
        m_stateSafeArea = nativeRecord;
        m_fromNative = true;
    } else if (m_profile["safeAreaByState"][m_stateKey].exists()) {
        // Without native data, the profile's record for the state key is used first.
        m_stateSafeArea = m_profile["safeAreaByState"][m_stateKey];
    } else if (!m_profile["safeAreaByState"][m_toolbarState].exists()) {
        // The plain profile safeArea is used only when no record exists for the toolbar state
        // either; otherwise that toolbar-state record is taken.
        m_stateSafeArea = m_profile["safeArea"];
    } else {
        m_stateSafeArea = m_profile["safeAreaByState"][m_toolbarState];
    }

    // 2, 3. The screen of the orientation; the profile's measured screen members win. A
    // portrait-only record is turned for landscape.
    const JSON& byOrientation = m_posture["screenByOrientation"][orientation];
    // The posture's members are appended first and the profile's after them, so any profile member
    // with the same name follows the posture's.
    JSON::Object screen;
    for (auto& [key, value] : (byOrientation.exists() ? byOrientation : m_posture["screen"]).object())
        screen.emplace_back(key, value);
    for (auto& [key, value] : m_profile["screen"].object())
        screen.emplace_back(key, value);
    m_screen = JSON(std::move(screen));
    // A screen with a missing, zero or non-finite w or h fails before any rotation or width
    // arithmetic.
    if (!isPositiveFinite(m_screen["w"]) || !isPositiveFinite(m_screen["h"]))
        return Unexpected(invalid());
    // The swap happens only for a landscape pane with no landscape record, no desktop class and no
    // profile screen. For example, a portrait {w:390, h:844} becomes {w:844, h:390}.
    if (landscape && !byOrientation.exists() && !m_desktopClass && !m_profile["screen"].exists())
        m_screen = m_screen.with("w", m_screen["h"]).with("h", m_screen["w"]);
    double screenWidth = m_screen["w"].number();
    double screenHeight = m_screen["h"].number();

    // 4. The desktop window below the menu bar and above the taskbar.
    const JSON& desktop = m_posture["desktopSystem"].exists() ? m_posture["desktopSystem"] : m_device["desktopSystem"];
    if (desktop.exists()) {
        // For example, a 900-high screen with a 25 menu bar and a 40 taskbar gives windowRect y 25
        // and h 835, at the full screen width.
        double menuBar = desktop["menuBarHeight"].number();
        double taskbar = desktop["taskbarHeight"].number();
        m_desktopSystem = objectOrEmpty(desktop).with("windowRect",
            JSON { { "x", 0 }, { "y", menuBar }, { "w", m_screen["w"] }, { "h", screenHeight - menuBar - taskbar } });
    }

    // 5. The posture's safe area; landscape is turned from portrait when only portrait is known.
    const JSON& postureSafe = m_posture["safeArea"];
    m_postureSafeArea = Insets(postureSafe[orientation]);
    if (!postureSafe[orientation].exists() && landscape && postureSafe["portrait"].exists()) {
        Insets portrait(postureSafe["portrait"]);
        // The four portrait sides are passed to the constructor shifted by one position, so each
        // landscape side takes a neighbouring portrait side's value.
        m_postureSafeArea = Insets(portrait.right, portrait.bottom, portrait.left, portrait.top);
        // The warning is skipped when a measured state safe area exists, because that record
        // replaces this rotated one later in finishViewports.
        if (!m_stateSafeArea.exists())
            warn("Landscape safe area is rotated from portrait; not measured.");
    }

    // 6. System bar sizes of the orientation.
    m_systemBars = m_posture["systemBars"].merged(m_posture["systemBarsByOrientation"][orientation]);

    // 7. Chrome geometry by toolbar state. Without both states the portrait geometry stands
    // in; that is only worth a warning in landscape, where it really is another orientation's.
    m_chromeGeometry = m_profile["geometry"].exists() ? m_profile["geometry"] : m_layout[orientation];
    // A profile geometry that lacks either state is discarded too. The portrait layout then
    // replaces it, even in portrait.
    if (!m_chromeGeometry["expanded"].exists() || !m_chromeGeometry["collapsed"].exists()) {
        m_chromeGeometry = m_layout["portrait"];
        if (landscape)
            warn("Landscape chrome falls back to portrait; not measured.");
    }

    // The Android navigation area: how it is painted, and the three-button bar when shown.
    if (isAndroid()) {
        // Without a version record, the navigation area is painted like the page and marked as
        // seed provenance.
        m_navigationPaint = m_version["navigationPaint"].exists() ? m_version["navigationPaint"] : navigationPaintDefault();
        // Only 3-button navigation gets a record. Otherwise m_navigationRecord is not assigned
        // here, and the right-placement check in step 8 does not apply.
        if (m_pane.navigationMode == "3-button")
            m_navigationRecord = m_posture["navigation3Button"][orientation];
    }

    // 8. The viewport width.
    double width = m_profile["viewportWidth"].exists() ? m_profile["viewportWidth"].number() : screenWidth;
    // In landscape, Android insets the viewport unless viewport-fit is cover. Elsewhere only an
    // iOS-platform browser on a phone with viewport-fit auto insets it.
    if (landscape) {
        bool inset;
        if (isAndroid())
            inset = m_pane.viewportFit != "cover";
        else
            inset = m_pane.viewportFit == "auto" && m_device["family"].string() == "phone"
                && m_browser["platform"].string() == "ios";
        if (inset) {
            m_insetApplied = true;
            // m_insetX is recorded even when a profile width is kept. The width shrinks only while
            // it still equals the screen width: 844 with 47 insets on each side gives 750, never
            // below 1.
            m_insetX = m_postureSafeArea.left;
            if (width == screenWidth)
                width = std::max(width - m_postureSafeArea.left - m_postureSafeArea.right, 1.0);
        }
    }
    // An unmeasured right-hand 3-button bar reserves 48 from the screen after the inset. For
    // example, an 800 screen with m_insetX 0 caps the width at 752.
    if (m_navigationRecord["placement"].string() == "right" && !profileIsMeasured())
        width = std::min(width, std::max(screenWidth - m_insetX - 48, 1.0));
    // This also rejects a profile viewportWidth wider than the screen.
    if (!std::isfinite(width) || !(width > 0) || width > screenWidth)
        return Unexpected(invalid());
    m_viewportWidth = width;

    // 9. The page with the chrome expanded (small) and collapsed (large).
    Resolver::BarRequest request;
    // One request serves all three bar passes, and only state and keyboardOpen change between
    // them. keyboardOpen is assigned only after the small and large passes.
    request.keyboardUnmeasured = m_keyboardUnmeasured;
    request.profile = m_profile;
    request.stateGeometry = m_chromeGeometry;
    request.desktopSystem = m_desktopSystem;
    request.safeArea = m_postureSafeArea;
    request.systemBars = m_systemBars;
    request.pane = &m_pane;
    request.device = m_device;
    request.navigationPaint = m_navigationPaint;
    request.systemNavigation = m_navigationRecord;
    request.screen = m_screen;
    // Expanded chrome fills m_small and collapsed fills m_large. The first state whose bars fail
    // returns that error.
    for (auto [state, viewport] : { std::pair { "expanded", &m_small }, std::pair { "collapsed", &m_large } }) {
        request.state = state;
        auto bars = Resolver::barsForState(request);
        if (!bars)
            return Unexpected(bars.error());
        *viewport = Resolver::pageViewportForBars(*bars, width, m_screen);
    }

    // 10. The layout viewport, then the bars and page of the pane's own state.
    if (m_profile["layoutViewport"].exists()) {
        // Only a measurement can say the layout viewport differs from the small viewport.
        if (!profileIsMeasured())
            return Unexpected(invalid());
        // The measured layout viewport replaces the small viewport whole. It is validated just
        // below, like the computed one.
        m_layoutViewport = m_profile["layoutViewport"];
    } else {
        m_layoutViewport = m_small;
    }
    if (!isPositiveFinite(m_layoutViewport["w"]) || !isPositiveFinite(m_layoutViewport["h"]))
        return Unexpected(invalid());
    // The third pass uses the pane's own toolbar state and its keyboard. Its result becomes
    // m_current, which computeKeyboard later shrinks and reads.
    request.state = m_toolbarState;
    request.keyboardOpen = m_pane.keyboardOpen;
    auto bars = Resolver::barsForState(request);
    if (!bars)
        return Unexpected(bars.error());
    m_current = Resolver::pageViewportForBars(*bars, width, m_screen);
    // The bars are moved out only after m_current has been computed from them.
    m_bars = JSON(std::move(*bars));
    return {};
}

void Resolution::certify()
{
    const JSON& observed = m_profile["observed"];
    bool heightsMatch;
    // When per-state CSS units or inner viewports are recorded, the observed inner heights must
    // match exactly. Otherwise the observed svh and lvh must. Both use JSON equality, so an absent
    // observation never equals a number.
    if (m_profile["cssUnitsByState"].exists() || m_profile["innerViewportByState"].exists())
        heightsMatch = observed["expandedInnerHeight"] == m_small["h"] && observed["collapsedInnerHeight"] == m_large["h"];
    else
        heightsMatch = observed["svh"] == m_small["h"] && observed["lvh"] == m_large["h"];
    const JSON& certifies = m_profile["certifiesFullViewport"];
    // Only an explicit false in certifiesFullViewport blocks certification; an absent or
    // non-boolean value does not. A measured state safe area and an exact innerWidth match are
    // also required.
    m_fullCertification = profileIsMeasured() && !(certifies.isBool() && !certifies.boolean()) && m_stateSafeArea.exists()
        && observed["innerWidth"].number() == m_viewportWidth && heightsMatch;

    // A closed keyboard always agrees. An open one needs a measured height with no override, taken
    // in the same toolbar state as the pane.
    m_keyboardAgreement = !m_pane.keyboardOpen
        || (!m_keyboardUnmeasured && m_profile["keyboardHeight"].exists() && !m_pane.keyboardHeightOverride
            && observedKeyboardToolbar() == m_toolbarState);

    m_fitAgreement = true;
    if (m_pane.viewportFit == "auto") {
        // With viewport-fit auto, any nonzero numeric side breaks agreement; for example top 0 and
        // bottom 34 gives false. An empty state safe area leaves it true.
        for (auto& [side, value] : m_stateSafeArea.object())
            m_fitAgreement = m_fitAgreement && (!value.isNumber() || value.number() == 0);
    }
    m_noOverride = !m_pane.interactiveWidget && !m_pane.keyboardHeightOverride;
    m_certified = m_fullCertification && m_fitAgreement && m_noOverride && (!m_pane.keyboardOpen || m_keyboardAgreement);
}

void Resolution::finishViewports()
{
    // 12. A certified state takes the measured per-state values.
    if (m_certified) {
        // These merges and the CSS units run only for a certified state, so uncertified panes keep
        // the computed values.
        const JSON& inner = m_profile["innerViewportByState"][m_stateKey];
        if (inner.exists())
            m_current = m_current.merged(inner);
        const JSON& layout = m_profile["layoutViewportByState"][m_stateKey];
        if (layout.exists())
            m_layoutViewport = m_layoutViewport.merged(layout);
        m_cssUnits = m_profile["cssUnitsByState"][m_stateKey];
    }

    // 13. The visual viewport.
    const JSON& visual = m_profile["visualViewportByState"][m_stateKey];
    // Otherwise the visual viewport takes the current width and m_visualHeight from
    // computeKeyboard, which therefore must run before this method.
    if (m_certified && visual.exists())
        m_visual = visual;
    else
        m_visual = JSON { { "w", m_current["w"] }, { "h", m_visualHeight } };

    // 14. The safe area the page sees.
    if (!m_stateSafeArea.exists()) {
        m_safeArea = m_postureSafeArea;
        // The per-side chrome overrides apply only when no state safe area was found. Sides absent
        // from the overrides keep the posture value.
        const JSON& overrides = m_chromeGeometry[m_toolbarState]["safeArea"];
        for (auto [side, value] : { std::pair { "top", &m_safeArea.top }, std::pair { "right", &m_safeArea.right },
                 std::pair { "bottom", &m_safeArea.bottom }, std::pair { "left", &m_safeArea.left } }) {
            if (overrides[side].exists())
                *value = overrides[side].number();
        }
    } else {
        m_safeArea = Insets(m_stateSafeArea);
    }
    // viewport-fit auto zeroes all four sides, whatever source was chosen above.
    if (m_pane.viewportFit == "auto")
        m_safeArea = Insets();
}

}
