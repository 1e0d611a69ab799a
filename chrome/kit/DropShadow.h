#pragma once

// A soft shadow under a shape, as the toolkit's shadow modifier casts it: the shape's coverage,
// moved by an offset, blurred and painted in one colour beneath what is drawn next.
//
// The blur radius of a shadow is taken as twice the Gaussian's standard deviation, measured at
// the device's scale (so a shadow of radius 16 at 3× is blurred with σ = 24 pixels). This is an
// approximation of the platform's shadow, close in look, not pixel-identical.

#include "chrome/kit/Color.h"
#include "chrome/kit/Geometry.h"

typedef struct _cairo cairo_t;

namespace lumora {

class Path;

struct ShadowStyle {
    Color color;       // opacity in its alpha
    double radius = 0; // blur radius in user-space units
    Point offset;      // user-space units
};

// Paints the shadow of `shape` (current user space) in the context's clip. A shape or radius
// that cannot be drawn, or a shadow that would need an unreasonably large picture, draws
// nothing; the context stays usable either way.
void dropShadow(cairo_t* cr, const Path& shape, const ShadowStyle& style);

}
