#pragma once

// TabletSafariBar: the single top bar of Safari on an iPad-sized screen — sidebar, back (and
// forward in Safari 18), a centred address field, share, new tab and tabs — on the bar's fill.
// Narrow viewports (below 500) drop the sidebar and share and close up the row; the new-tab
// button needs more than 650; a "window" body keeps 32 clear at the start for the window
// controls. In Safari 18 the field is a solid rounded rectangle; from 26 it is recessed glass
// tinted by the bar's fill.

#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "core/boards/Pane.h"
#include "core/resolver/Geometry.h"
#include "core/resolver/ResolvedPane.h"

#include <string>
#include <vector>

namespace lumora {

struct TabletSafariBar {
    Pane pane;
    ResolvedPane resolved;
    ChromeBar bar;
    std::string host;
    Color background; // the bar's fill
    bool composited = false;
    bool canGoBack = false;
    bool canGoForward = false;

    struct Derived {
        double width = 0; // of the current viewport
        bool compact = false;
        bool window = false;
        bool safari18 = false;
        double spacing = 18;
        double fieldHeight = 36;
    };
    Derived derived() const;

    // The row's items in order: "window-spacer", "sidebar.left", "back", "forward",
    // "address-field", "share", "plus", "tabs", those that the bar shows.
    std::vector<std::string> items() const;

    // Draws the bar into `frame` (the bar's width × its height).
    void draw(const DrawContext&, const Rect& frame) const;

private:
    void drawField(const DrawContext&, const Derived&, const Rect& field, const Color& ink) const;
};

}
