#pragma once

// SafariBars: one bar of Safari on a phone, in the style of Safari before version 26 — the
// address bar (a rounded field with the page-menu glyph, a padlock, the host and a reload
// arrow), the collapsed mini bar (the host alone), the bottom toolbar — and, for every version,
// the tab row ("New tab" with a close glyph). A pure function of the pane, the bar and the host.
//
// Colours follow the pane's theme, dark only when it is exactly "dark": the bar F7F7F7 or
// 1C1C1E with a hairline along its bottom edge, the field FFFFFF or 2C2C2E, the toolbar glyphs
// 007AFF or 0A84FF, every other text and glyph in the ink that contrasts with the bar.

#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "core/boards/Pane.h"
#include "core/resolver/Geometry.h"
#include "core/resolver/ResolvedPane.h"

#include <string>

namespace lumora {

struct SafariBars {
    Pane pane;
    ResolvedPane resolved; // its safe area, which the controls keep to
    ChromeBar bar;
    std::string host;
    bool canGoBack = false;
    bool canGoForward = false;

    bool dark() const { return pane.theme == "dark"; }
    Color background() const;
    Color toolbarTint() const;

    // The address field within the bar's `frame`: 16 in from each side; 36 high and centred
    // in the single-tab-top layout, else 5 below the bar's top and 6 above its bottom.
    Rect addressField(const Rect& frame) const;

    // Draws the bar into `frame` (the bar's width × its height, in screen points): the bar across
    // it, the controls between the safe area's left and right insets.
    void draw(const DrawContext&, const Rect& frame) const;

private:
    void drawAddressField(const DrawContext&, const Rect& frame, const Color& ink) const;
    void drawTabRow(const DrawContext&, const Rect& frame, const Color& ink) const;
};

}
