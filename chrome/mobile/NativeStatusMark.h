#pragma once

// The iOS status-bar marks ("signal" dots, "wifi" fan, "battery") redrawn from pixel runs
// measured on a 3× screen. Each run is one horizontal row segment of the mark; drawn into a
// rectangle, every run becomes a rectangle stretched by the same factors, so a mark drawn at
// its table size reproduces the measured pixels exactly.

#include "chrome/kit/Path.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct NativeStatusMark {
    struct Geometry {
        double width = 0;  // table pixels
        double height = 0; // table pixels
        // [x, row, length] in table pixels, row by row from the top, left to right in a row.
        std::vector<std::array<double, 3>> runs;
    };

    std::string name;

    // The mark stretched to `rect`: run [x, row, length] becomes the rectangle
    // (rect.x + x·sx, rect.y + row·sy, length·sx, sy) with sx = width / table width and
    // sy = height / table height. An unknown name draws nothing.
    Path path(const Rect& rect) const;

    // The geometry of a name, or null for an unknown one. The table is built once per process.
    static const Geometry* geometry(std::string_view name);
    static const std::vector<std::string_view>& names();
};

}
