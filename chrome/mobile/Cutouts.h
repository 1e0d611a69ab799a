#pragma once

// Cutouts: what covers the top or side of a pane's screen — the camera notch, the island or
// punch hole, clusters of camera circles, a side column with its own status items, and, on
// Android panes whose page is shifted right, the black strip left of it. Drawn over the whole
// screen in its CSS pixels, from the resolved "cutout" member.
//
// `NotchShape` is a notch's outline, flaring out to its top width at the screen edge.
// `DuoStatusTime` and `DuoBatteryRing` are the clock and the battery ring of the dual-screen
// device's status column; the chrome composition also draws them on their own.

#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "chrome/kit/Path.h"
#include "chrome/kit/Text.h"
#include "core/base/JSON.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <optional>

namespace lumora {

struct NotchShape {
    bool landscape = false;
    std::optional<double> topWidth;
    std::optional<double> bodyWidth;

    // The notch hanging from the top edge of `rect` (portrait), or protruding rightwards from
    // its left edge (landscape): a body with bottom corners of about 20 that flares over its
    // last 6 to the full top width.
    Path path(const Rect& rect) const;
};

struct DuoStatusTime {
    JSON spec;                // the clock's catalogue object: "fontSize", "fontWeight"
    double fallbackSize = 17; // the font size when that object names none

    Text text() const;
    // Draws "9:41" centred on `centre`, in `ink`.
    void draw(const DrawContext&, Point centre, const Color& ink) const;
};

struct DuoBatteryRing {
    // Draws the ring (open at the bottom), the wifi mark inside it and four dots in its opening,
    // centred in `frame`, in `ink`.
    void draw(const DrawContext&, const Rect& frame, const Color& ink) const;
};

struct Cutouts {
    Pane pane;
    ResolvedPane resolved;
    Color tint; // the page or chrome colour around the cutouts

    // Draws over the screen, its top-left corner at the current origin.
    void draw(const DrawContext&) const;

private:
    void drawSideColumn(const DrawContext&, const Color& ink) const;
};

}
