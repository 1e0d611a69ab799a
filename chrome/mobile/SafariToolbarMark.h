#pragma once

// Safari's toolbar marks, which keep the proportions measured from Safari rather than the
// square box of the glyph vocabulary. A name without a mark of its own is the glyph of that
// name in a 24 × 24 box.

#include "chrome/kit/Path.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// The design size (width, height) of the mark named `name`.
Size safariToolbarMarkSize(std::string_view name);

struct SafariToolbarMark {
    std::string name;

    // The mark scaled uniformly to the largest size that fits `rect` and centred in it.
    Path path(const Rect& rect) const;

    // The mark in its own design box (see safariToolbarMarkSize); empty for an unknown name.
    static Path design(std::string_view name);
    // The names with a mark of their own (aliases included).
    static const std::vector<std::string_view>& ownNames();
};

}
