#pragma once

// HardwareKeyboardBar: what a pane shows in place of the keys while a hardware keyboard is
// attached — a capsule of the regular material with undo and redo at its leading end and the
// dismiss-keyboard symbol at its trailing end. A still picture: it carries no actions.
//
// The regular material here is the keyboard backdrop (the blurred page), when there is one,
// under a translucent fill of the colour scheme; the symbols take the scheme's primary ink.

#include "chrome/keyboards/KeyboardView.h"
#include "chrome/kit/DrawContext.h"

#include <optional>

namespace lumora {

struct HardwareKeyboardBar {
    std::optional<KeyboardBackdrop> backdrop;
    Size screen; // the backdrop is stretched over it

    static constexpr std::string_view kAccessibilityLabel = "Hardware keyboard shortcuts";

    // The capsule: `frame` inset by 10 on every side, never below zero size.
    static Rect capsule(const Rect& frame);
    // The three symbols' frames in `frame`, left to right: undo, redo, dismiss; set in an 18-point
    // font, and scaled down to the capsule's height where it is lower than they are.
    struct Items {
        Rect undo, redo, dismiss;
    };
    static Items items(const Rect& frame);

    // Draws the bar in `frame` (the keyboard's draw frame), over the screen whose top-left
    // corner is the current origin, in the context's scheme.
    void draw(const DrawContext&, const Rect& frame) const;
};

}
