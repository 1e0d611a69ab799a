#pragma once

// StatusBar: the operating system's status bar of a phone or tablet pane — the clock, the
// connectivity and battery marks and, on tablets, the date and the app to go back to. A pure
// function of the pane, its resolved geometry and one of its status bars.
//
// Catalogue values come from the resolved document's "statusBar" member (measured clock and mark
// positions, the One UI style, the tablet date), the cutout and the selection; a missing value
// takes the default written beside its use, a present value of another kind reads as 0 or empty.
// Android panes get the Android layout (with its One UI variant), other panes the iOS layouts
// (iPad and iPhone) once the bar is at least 20 high. Text and marks take the ink that contrasts
// with the background, except the grey signal dots of iOS.
//
// Fonts: the iOS system face is Inter, the Android face Roboto, so text widths are close to the
// devices' own but not equal.

#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "chrome/kit/Path.h"
#include "core/boards/Pane.h"
#include "core/resolver/Geometry.h"
#include "core/resolver/ResolvedPane.h"

namespace lumora {

// Four rising bars inside a rectangle, each a quarter of its width less 1, standing on its
// bottom edge: bar i is (i + 1) / 4 of the height, with corners of 0.6.
struct OneUISignal {
    Path path(const Rect& rect) const;
};

struct StatusBar {
    Pane pane;
    ResolvedPane resolved;
    ChromeBar bar;
    Color background;
    bool paintsBackground = true;

    // The values the layouts are placed by, derived on every drawing.
    struct Derived {
        bool android = false;
        bool oneUI = false;
        bool tablet = false;
        bool hasCutout = false;
        Rect cutout;         // the cutout's rect (screen coordinates), zero without four elements
        Point clockCentre;   // in the bar's own coordinates
        double androidIconRight = 0; // right edge of the Android marks, in the bar's coordinates
        // The Android content's side paddings: 16, grown by what the screen's rounded corner
        // takes at the bar's middle, so the clock and the battery stay inside the curve.
        double androidLeading = 16;
        double androidTrailing = 16;
    };
    Derived derived() const;

    // The bar's frame: the current viewport's width × the bar's height.
    Size size() const;

    // Draws the bar with its frame's top-left corner at the current origin.
    void draw(const DrawContext&) const;

private:
    void drawAndroid(const DrawContext&, const Derived&, const Color& ink) const;
    void drawTablet(const DrawContext&, const Derived&, const Color& ink) const;
    void drawPhone(const DrawContext&, const Derived&, const Color& ink) const;
};

}
