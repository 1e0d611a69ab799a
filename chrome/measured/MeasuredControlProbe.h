#pragma once

// MeasuredControlProbe: a recorder of where drawn controls land, shared between whoever builds
// the chrome and the views that draw it. Only a renderer that replays a native browser capture
// installs one; live panes and ordinary captures draw without.
//
// The measured artwork replaces `rectangles` whole on each drawing, the measured shapes read
// `omitted`, and the chrome composition reads `omitStatusInk`.

#include "chrome/kit/Geometry.h"

#include <map>
#include <optional>
#include <string>

namespace lumora {

struct MeasuredControlProbe {
    // Frames of drawn controls in the chrome's coordinates, by control key.
    std::map<std::string, Rect, std::less<>> rectangles;
    // The key of one control drawn invisibly while keeping its place.
    std::optional<std::string> omitted;
    // The status bar's ink is left out.
    bool omitStatusInk = false;
};

}
