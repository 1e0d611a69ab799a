#pragma once

// The screen orientation a pane's emulation reports to its page (`screen.orientation` and the
// legacy `window.orientation`), decided from the resolved pane alone so that the runtime, the
// inspector and the readouts always agree.

#include "core/resolver/ResolvedPane.h"

#include <string>

namespace lumora {

struct ScreenOrientation {
    std::string type; // "portrait-primary", "landscape-primary", "landscape-secondary"
    int angle = 0;    // 0, 90 or 270

    bool operator==(const ScreenOrientation&) const = default;
};

// Tablets report their natural landscape screen as primary (portrait is then 90°); phones turn
// to 90°, desktops stay at 0°, and an opened dual-screen phone lies on its side at 270°.
ScreenOrientation screenOrientation(const ResolvedPane& resolved);

}
