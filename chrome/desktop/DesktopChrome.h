#pragma once

// DesktopChrome: one bar of a desktop browser window above a desktop pane's page — the tab strip
// (kind "tabs") or the toolbar with the address field (kinds "address" and "toolbar").
//
// It works in one of two ways. A pane that carries a desktop-chrome descriptor and shows a single
// tab replays its browser's recorded chrome (DesktopNative): one drawing of the whole window
// chrome, placed so that its top lies on the top of the topmost desktop bar, each bar showing the
// slice over itself and nothing outside it. Every other pane gets a generic window drawn from
// fixed sizes and colours: macOS window buttons, Windows caption buttons or GNOME window buttons
// (Linux), one active tab, the new-tab button, back, forward, reload, the address field and a few
// browser-specific controls.
//
// A pure function of its fields, redrawn whenever they change. The theme is dark only when it is
// exactly "dark"; "system" draws the light colours. On Windows the tab title and the host are
// set in the desktop interface font, elsewhere in the system face.

#include "chrome/desktop/DesktopNativeResources.h"
#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <array>
#include <string>
#include <string_view>

namespace lumora {

struct DesktopChrome {
    // The window buttons, leading to trailing: close, minimise, zoom.
    static constexpr std::array<std::string_view, 3> trafficLightColors = { "FF5F57", "FEBC2E", "28C840" };

    Pane pane;
    ResolvedPane resolved;
    ChromeBar bar;
    std::string host;  // the page host shown in the address field
    std::string title; // the page title; empty shows "New tab"
    bool canGoBack = false;
    bool canGoForward = false;
    // The recorded surfaces and glyph ink the native drawing replays; null: the process-wide ones.
    const DesktopNativeResources* nativeResources = nullptr;

    // A Windows pane: the resolved platform is "windows", or the device is "surface-pro" or one
    // whose identifier begins with "windows-".
    bool isWindows() const;
    // The y of the topmost desktop bar: the least y of the top-edge bars that are neither a menu
    // bar nor a taskbar; 0 when there are none.
    double topChromeOrigin() const;
    // Whether the bar shows its slice of the recorded chrome instead of the generic window.
    bool drawsNative() const;

    // Where the recorded chrome goes for a bar drawn in `frame`: the drawing's top-left corner,
    // and the clip that keeps the slice inside the bar's own frame.
    struct NativeSlice {
        Point origin;
        Rect clip;
        bool operator==(const NativeSlice&) const = default;
    };
    NativeSlice nativeSlice(const Rect& frame) const;

    // "292A2D" dark; otherwise "DEE1E6" for the tab strip and "FFFFFF" for every other kind.
    Color background() const;
    // White on the dark theme, black otherwise.
    Color ink() const;

    // Draws the bar filling `frame`: its background, then its content.
    void draw(const DrawContext&, const Rect& frame) const;

private:
    void drawNative(const DrawContext&, const Rect& frame) const;
    void drawTabStrip(const DrawContext&, const Rect& frame) const;
    void drawActiveTab(const DrawContext&, const Rect& tab) const;
    void drawToolbar(const DrawContext&, const Rect& frame) const;
    void drawAddressContent(const DrawContext&, const Rect& field) const;
};

}
