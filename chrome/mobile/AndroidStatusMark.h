#pragma once

// The three filled marks of the Android status bar ("wifi", "signal", "battery"), designed in
// a 24 × 24 box and stretched independently on both axes. An unknown name draws nothing.

#include "chrome/kit/Path.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct AndroidStatusMark {
    std::string name;

    Path path(const Rect& rect) const;

    static const std::vector<std::string_view>& names();
};

}
