#pragma once

// GnomeWindowButtons: the minimise, maximise and close buttons a browser on a GNOME desktop
// shows at the trailing end of its tab strip, in the Adwaita style: each a round button with a
// faint fill of the ink and its symbolic mark. A still picture: no hover or pressed state.

#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "core/resolver/ResolvedPane.h"

#include <string_view>

namespace lumora {

struct GnomeWindowButtons {
    static constexpr double buttonSide = 24;
    static constexpr double spacing = 10;
    // The room the row keeps from the window's trailing edge.
    static constexpr double trailingMargin = 10;
    // The width the row takes from the trailing edge, margin included.
    static constexpr double width = 3 * buttonSide + 2 * spacing + trailingMargin;

    // Draws the row at the trailing end of `strip`, vertically centred in it, in `ink`.
    void draw(const DrawContext&, const Rect& strip, const Color& ink) const;
};

// Whether a desktop pane's window is a Linux one: the recorded chrome was adapted to Linux, or the
// resolved platform or the device names it.
bool isLinuxDesktop(const ResolvedPane&, std::string_view deviceId);

}
