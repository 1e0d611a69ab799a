#pragma once

// IOSBrowserBars: one browser bar of Chrome, Edge or Firefox on iOS ("chrome-ios", "edge-ios",
// "firefox-ios") — the address bar or the bottom toolbar. Unlike the Android bars it is given no
// background: it fills itself with the browser's toolbar colour from the Android palette and
// draws every glyph and text in the ink on that colour. A pure function of its inputs.
//
// Catalogue values come from the bar's record: "ui" "controls" (else "buttons") for the toolbar,
// "ui" "field" "height" and "insetSide" for the address field; a present value of another kind
// reads as 0 or as an empty list. Text is set in Inter, our stand-in for the iOS system face.

#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <string>
#include <vector>

namespace lumora {

struct IOSBrowserBars {
    Pane pane;
    ResolvedPane resolved; // nothing of it is read; the frame comes from the caller
    ChromeBar bar;
    std::string host;
    bool canGoBack = false;
    bool canGoForward = false;

    // The toolbar's control names, mapped ("counted-tabs" → "tabs", "menu" → "more" or
    // "hamburger"), or the browser's defaults when the bar lists none.
    std::vector<std::string> toolbarControls() const;

    // The address field's height, corner radius and inset from the bar's sides.
    struct FieldGeometry {
        double height = 0;
        double radius = 0;
        double insetSide = 0;
        bool operator==(const FieldGeometry&) const = default;
    };
    FieldGeometry fieldGeometry() const;

    // Draws the bar into a frame of `size` whose top-left corner is the current origin.
    void draw(const DrawContext&, Size size) const;

private:
    void drawToolbar(const DrawContext&, Size, const Color& ink) const;
    void drawAddress(const DrawContext&, Size, const Color& ink) const;
};

}
