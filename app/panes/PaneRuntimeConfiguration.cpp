// PaneRuntime: configuration by pane and page emulation.
//
// Repeated configurations with unchanged input touch the page as little as possible: the page
// scripts are installed anew only when the emulation they carry changes, the user agent only when
// it changes, the toolbar machine only when its inputs change.
//
// What WebKitGTK cannot do is left to the page scripts or kept as a value:
// - appearance: there is no per-view colour scheme; the colour-scheme script joins the page
//   scripts (its theme is part of what decides a reinstall) and a change is applied to the
//   current page through its call;
// - content mode: none; the user agent and the layout width stand in for it;
// - safe-area, minimum/maximum viewport and obscured content insets: no API; the page gets the
//   safe area from the emulation script, and the computed insets are kept on the runtime.
#include "app/panes/PaneRuntime.h"

#include "app/panes/NavigationRules.h"
#include "core/linking/PageBridge.h"
#include "core/resolver/ScreenOrientation.h"

namespace lumora {

void PaneRuntime::configure(const Pane& pane, const ResolvedPane& resolved)
{
    if (m_stopped)
        return;
    std::optional<Pane> previous = std::move(m_lastConfiguration);
    bool sameConfiguration = previous && *previous == pane;
    m_lastConfiguration = pane;

    // Editable focus opened the keyboard; a configuration that opens or closes it takes over.
    if ((!previous || previous->keyboardOpen != pane.keyboardOpen) && !m_changingFocusKeyboard)
        m_focusOpenedKeyboard = false;

    applyLinking();

    if (!pane.keyboardOpen && m_keyboardBackdrop)
        setKeyboardBackdrop(nullptr);

    auto session = this->session();
    m_mobileLayout = PageEmulation::isMobileBrowser(session ? &session->catalogue() : nullptr, pane.browserId);

    ScreenOrientation orientation = screenOrientation(resolved);
    std::string orientationKey = PageEmulation::orientationKey(orientation);
    EmulationValues values = PageEmulation::emulationValues(resolved, m_mobileLayout);
    std::string emulationCall = PageBridge::emulationCall(values.insets, values.units);

    bool installed = m_mobileScriptsInstalled && *m_mobileScriptsInstalled == m_mobileLayout
        && m_configuredOrientation == orientationKey && m_configuredEmulation == emulationCall
        && m_configuredColorScheme == pane.theme;
    if (!installed) {
        m_configuredOrientation = orientationKey;
        m_configuredEmulation = emulationCall;
        m_configuredColorScheme = pane.theme;
        EmulationScripts scripts {
            pane.theme,
            PageBridge::orientationScript(orientation.type, orientation.angle),
            m_mobileLayout ? PageBridge::emulationScript(values.insets, values.units) : std::string(),
            m_mobileLayout,
        };
        installPageScripts(&scripts);
        // The scripts apply to the next document; these calls bring the current one in line.
        evaluate(PageBridge::colorSchemeCall(pane.theme));
        evaluate(PageEmulation::orientationCall(orientation));
        evaluate(emulationCall);
        if (m_mobileLayout)
            evaluate(std::string(PageBridge::mobileScrollbarScript()));
        else
            evaluate("document.getElementById('__lumoraMobileScrollbars')?.remove()");
        m_mobileScriptsInstalled = m_mobileLayout;
    }

    updateLayoutWidth(resolved);

    Insets safe(resolved.raw["safeArea"]);
    m_webView->simulatedSafeArea = safe;

    const std::string& userAgent = resolved.ua();
    if (userAgent.empty()) {
        m_configuredUA.clear();
        webkit_web_view_stop_loading(m_webView->view());
        setError(std::string(NavigationRules::noUserAgent));
        return;
    }
    if (userAgent != m_configuredUA) {
        m_configuredUA = userAgent;
        webkit_settings_set_user_agent(webkit_web_view_get_settings(m_webView->view()), userAgent.c_str());
        // The page reports its agent again with its next probe.
        if (m_metrics["ua"].exists())
            setMetrics(m_metrics.without("ua"));
    }

    Viewport small = resolved.small();
    Viewport large = resolved.large();
    bool heightsChanged = !m_small || !m_large || m_small->h != small.h || m_large->h != large.h;
    if (heightsChanged) {
        m_small = small;
        m_large = large;
    }

    ToolbarMachine::Config config = PageEmulation::toolbarConfig(pane, resolved);
    bool update = false;
    if (!m_toolbarMachine) {
        // A new machine starts in the pane's remembered state.
        ToolbarMachine::Config first = config;
        first.mode = pane.toolbarState == "collapsed" ? "collapsed" : "expanded";
        m_toolbarMachine.emplace(first);
        update = true;
    } else {
        update = !previous || previous->toolbar != pane.toolbar || previous->keyboardOpen != pane.keyboardOpen
            || previous->standalone != pane.standalone || heightsChanged;
    }
    if (update) {
        bool changed = m_toolbarMachine->configure(config, ToolbarMachine::nowMilliseconds());
        if (changed)
            beginToolbarTransition(previous && previous->keyboardOpen == pane.keyboardOpen);
    } else if (previous && previous->toolbarState != pane.toolbarState) {
        // The live state was asked for from outside the page ("Toggle Browser Bars"): the bars
        // move there as the machine allows, and the mode stays what it was, so that an "auto"
        // pane's bars go on following the page's scrolling. The machine's own commits arrive
        // here as the state it already holds.
        auto wanted = ToolbarMachine::stateFromRawValue(pane.toolbarState);
        if (wanted && *wanted != m_toolbarMachine->target() && m_toolbarMachine->request(*wanted, ToolbarMachine::nowMilliseconds()))
            beginToolbarTransition(false);
    }

    applyViewportGeometry(resolved);

    if (pane.url != m_currentURL)
        load(pane.url);

    if (!sameConfiguration)
        evaluate("window.__lmNative?.probe()");
}

void PaneRuntime::updateLayoutWidth(const ResolvedPane& resolved)
{
    m_layoutWidth = PageEmulation::layoutWidth(resolved, m_mobileLayout, m_hasViewportMetaReport, m_viewportMeta);
}

void PaneRuntime::applyViewportGeometry(const ResolvedPane& resolved)
{
    Viewport current = resolved.current();
    double width = m_layoutWidth.value_or(current.w);
    std::string key = PageEmulation::viewportGeometryKey(resolved, width);
    if (key != m_viewportGeometryKey) {
        m_viewportGeometryKey = key;
        resetUnderlay();
        if (auto session = this->session())
            session->replayLinkedProgress(m_id);
    }
    // No viewport-inset API in WebKitGTK: the values are kept for the host and the readouts.
    m_viewportInsetBottom = PageEmulation::viewportBottomInset(current, resolved.small(), width);
    m_obscuredInsetBottom = PageEmulation::obscuredBottomInset(current, resolved.visual(), width);
}

}
