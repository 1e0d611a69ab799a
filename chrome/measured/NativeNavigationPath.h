#pragma once

// NativeNavigationPath: the outline of a navigation glyph that was measured from a native
// browser or system bar. The measurement sorts a glyph's pixels into a few outline classes
// ("filled-capsule", "filled-circle", "chevron" ...); this turns a class back into an outline
// inside the rectangle the glyph is drawn in. Classes are compared exactly; an unknown class is
// the empty outline, so nothing is drawn for it.

#include "chrome/kit/Path.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct NativeNavigationPath {
    std::string pixelClass;

    // The outline in `rect`. Filled classes are closed; "chevron" is an open line that callers
    // stroke (or fill, closing it implicitly). A rectangle with a non-finite number or a
    // negative side gives the empty outline.
    Path path(const Rect& rect) const;

    // Every class that has an outline, in the order they are tested.
    static const std::vector<std::string_view>& classes();
};

}
