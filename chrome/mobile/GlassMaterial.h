#pragma once

// GlassMaterial: the heads-up-window material that the platform lays inside a glass surface: a
// blurred copy of what lies under the glass, washed with the material's own colour (dark 1E1E1E,
// light F2F2F2). The glass puts it at opacity 0.08 over its opaque tint, so the page beneath
// shows through as a faint, soft movement of its colours.
//
// What lies under the glass comes from the draw context's backdrop (the live pane's page
// picture). The blur is the fast one, of the part under the shape only, at the picture's own
// density: the glass redraws on every frame of a toolbar transition. Without a backdrop the
// material is the wash alone, which is also what it shows over a plain page.

#include "chrome/kit/DrawContext.h"

namespace lumora {

class Path;

// The material's blur, a standard deviation in screen points.
inline constexpr double kGlassMaterialBlurPoints = 10;
// The share of the material's own colour over the blurred backdrop.
inline constexpr double kGlassMaterialWash = 0.5;

struct GlassMaterial {
    // The material's colour in a scheme, opaque.
    static Color color(ColorScheme);

    // Fills `shape` with the material at `opacity`: the blurred backdrop under the wash, or the
    // wash alone when the context has no backdrop or the shape cannot be placed on it.
    void draw(const DrawContext&, const Path& shape, double opacity = 1) const;
};

}
