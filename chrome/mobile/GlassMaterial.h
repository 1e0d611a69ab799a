#pragma once

// GlassMaterial: the heads-up-window material that the platform lays inside a glass surface.
// There is no live material here, and none is needed: the glass puts it at opacity 0.08 over
// its opaque tint, so the page never showed through it anyway. It is drawn as a flat wash of
// the material's own colour (dark 1E1E1E, light F2F2F2), which is close to what the material
// adds over an opaque tint, not pixel-identical.

#include "chrome/kit/DrawContext.h"

namespace lumora {

class Path;

struct GlassMaterial {
    // The material's colour in a scheme, opaque.
    static Color color(ColorScheme);

    // Fills `shape` with the material's colour at `opacity`.
    void draw(const DrawContext&, const Path& shape, double opacity = 1) const;
};

}
