#pragma once

// The named line art of browser chrome ("back", "reload", "tabs", "page-menu-lines" ...),
// designed in a 24 × 24 box with the origin at the top left and y pointing down. Names are
// exact and case-sensitive; an unknown name is an empty path and so draws nothing.

#include "chrome/kit/Path.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct Glyph {
    std::string name;

    // The glyph stretched independently on both axes to fill `rect` (a non-square rectangle
    // distorts it). Callers fill it, or stroke it where they want outlines.
    Path path(const Rect& rect) const;

    // The glyph in its 24 × 24 design box; empty for an unknown name.
    static const Path& design(std::string_view name);
    // Every name, in the order of the vocabulary (aliases included).
    static const std::vector<std::string_view>& names();
};

}
