#pragma once

// AndroidBars: one browser bar of an Android browser pane — the address bar, the bottom toolbar,
// a tablet's tab strip (kind "tabs") or a navigation bar the browser draws itself (kind "nav") —
// for Chrome, Samsung Internet, Edge, Firefox and every other browser that is neither Safari nor
// one of the three iOS browsers. A
// pure function of the pane, its resolved geometry and the bar; taps belong to the pane's click
// regions, not to this view.
//
// The same file holds the Android palettes that the iOS browser bars, the system navigation and
// the bar fills share: the toolbar colour and the address-field colour of a browser, and the
// colour of its tablet tab strip.
//
// Browser identifiers are tested both exactly ("chrome-android") and by substring ("samsung",
// "edge", "firefox"); the theme is dark only when it is exactly "dark". Text is set in Roboto,
// the Android face we bundle, so widths are close to the devices' own but not equal.

#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <string>
#include <vector>

namespace lumora {

// The toolbar fill of the pane's browser; `navigationBar` picks the lavender-white that Chrome
// paints behind the system navigation in a light theme.
Color androidToolbarColor(const Pane&, bool navigationBar);
// The colour of a tablet browser's tab strip, behind its tabs.
Color androidTabStripColor(const Pane&);
// The fill of the browser's address field; `alternate` picks the Chrome-like row's alternate
// light fill.
Color androidAddressFieldColor(const Pane&, bool alternate);

struct AndroidBars {
    Pane pane;
    ResolvedPane resolved;
    ChromeBar bar;
    std::string host;  // the page host shown in the address field
    Color background;  // the bar's fill
    bool canGoBack = false;
    bool canGoForward = false;

    // The bar's frame: the current viewport's width × the bar's height.
    Size size() const;
    // The part of the frame the controls are laid out in: the whole frame, less the side a
    // camera circle of the cutout reaches into.
    Rect contentFrame() const;
    // The toolbar's control names, mapped to the glyphs they draw ("counted-tabs" → "tabs" ...),
    // or the browser's defaults when the bar lists none.
    std::vector<std::string> toolbarControls() const;

    // Draws the bar with its frame's top-left corner at the current origin.
    void draw(const DrawContext&) const;

private:
    void drawNavigation(const DrawContext&, Size, const Color& ink) const;
    void drawTabStrip(const DrawContext&, Size) const;
    void drawToolbar(const DrawContext&, Size) const;
    void drawSamsungEdgeAddress(const DrawContext&, Size) const;
    void drawFirefoxAddress(const DrawContext&, Size, const Color& ink) const;
    void drawChromeAddress(const DrawContext&, Size, const Color& ink) const;
    void drawTabCounter(const DrawContext&, Point centre, const Color& ink) const;
};

}
