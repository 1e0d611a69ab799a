#pragma once

// DesktopNative: the chrome of a real desktop browser window, replayed from the pane's
// desktop-chrome descriptor (the controls the resolver placed for the pane's width). One drawing
// of the whole window chrome; each desktop bar shows the slice of it that lies over the bar.
//
// The replay itself is not drawn yet: the drawing is empty, and the bars show their backgrounds.

#include "chrome/DrawContext.h"
#include "core/Pane.h"
#include "core/ResolvedPane.h"

#include <string>

namespace lumora {

struct DesktopNative {
    Pane pane;
    ResolvedPane resolved;
    JSON descriptor; // the desktop-chrome descriptor, always resolved.desktopChrome
    std::string title;
    bool canGoBack = false;
    bool canGoForward = false;

    // The drawing's height: the descriptor's "barHeight" (0 when missing or not a number).
    double height() const;
    // Draws the whole window chrome with its top-left corner at `origin`, `width` wide.
    void draw(const DrawContext&, Point origin, double width) const;
};

}
