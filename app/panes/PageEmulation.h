#pragma once

// What a pane's configuration computes from its pane and resolved geometry before it touches the
// web view: whether the browser is a mobile one, the safe-area and viewport-unit values the
// page scripts emulate, the layout width, the viewport geometry key and insets, and the toolbar
// machine's configuration. Pure functions.

#include "core/boards/Pane.h"
#include "core/catalogue/Catalogue.h"
#include "core/linking/PageBridge.h"
#include "core/linking/ToolbarMachine.h"
#include "core/resolver/ResolvedPane.h"
#include "core/resolver/ScreenOrientation.h"

#include <optional>
#include <string>

namespace lumora {

struct EmulationValues {
    PageBridge::Values insets; // "top", "right", "bottom", "left"
    PageBridge::Values units;  // a subset of "vh", "svh", "lvh"
    bool operator==(const EmulationValues&) const = default;
};

struct PageEmulation {
    PageEmulation() = delete;

    // A unit closer than this to the viewport's own height needs no emulation.
    static constexpr double unitTolerance = 0.5;

    // The browser's catalogue "platform" is not "desktop". Without a catalogue (no session), or
    // without a platform text, a browser counts as mobile.
    static bool isMobileBrowser(const Catalogue* catalogue, std::string_view browserID);

    // Desktop: zero insets and no units. Mobile: the resolved safe area, and of "vh", "svh" and
    // "lvh" those whose length is positive and differs from the current height by more than
    // `unitTolerance`.
    static EmulationValues emulationValues(const ResolvedPane& resolved, bool mobile);

    // "window.__lmSetOrientation?.('portrait-primary',0)"
    static std::string orientationCall(const ScreenOrientation& orientation);
    // "portrait-primary|0"
    static std::string orientationKey(const ScreenOrientation& orientation);

    // The width the page lays out at: what the page's viewport meta implies for a mobile pane
    // once the page reported it, else the current viewport's width.
    static double layoutWidth(const ResolvedPane& resolved, bool mobile, bool hasViewportMetaReport,
        const std::optional<std::string>& viewportMeta);

    // Equal exactly when the current and visual viewports and the layout width are equal.
    static std::string viewportGeometryKey(const ResolvedPane& resolved, double layoutWidth);
    // The bottom viewport inset the page would get from the browser toolbar: the current height
    // minus the small height, both scaled by layout width over current width and rounded when
    // that scale is not 1; never negative.
    static double viewportBottomInset(const Viewport& current, const Viewport& small, double layoutWidth);
    // The part of the layout viewport hidden below the visual viewport, in layout pixels.
    static double obscuredBottomInset(const Viewport& current, const Viewport& visual, double layoutWidth);

    // The toolbar machine's configuration for the pane.
    static ToolbarMachine::Config toolbarConfig(const Pane& pane, const ResolvedPane& resolved);
    // The state a configuration asks the machine for: none when standalone, expanded when the
    // keyboard is open, collapsed in the "collapsed" mode, expanded otherwise.
    static ToolbarMachine::State requestedToolbarState(const Pane& pane);

    // The colour text a page reports for one edge (`key`, such as "topEdge"). Safari 26 and
    // later tints its bars from a fixed element at that edge when there is one ("fixedKey"), else
    // from the page's own background ("pageEdge"); other browsers from the edge itself.
    static std::optional<std::string> pageEdgeColor(const JSON& probe, const JSON& selection, std::string_view key,
        std::string_view fixedKey);
};

}
