#pragma once

// A soft shadow under a shape, as the toolkit's shadow modifier casts it: the shape's coverage,
// moved by an offset, blurred and painted in one colour beneath what is drawn next.
//
// The blur radius of a shadow is taken as twice the Gaussian's standard deviation, measured at
// the device's scale (so a shadow of radius 16 at 3× is blurred with σ = 24 pixels). This is an
// approximation of the platform's shadow, close in look, not pixel-identical.
//
// Live chrome draws its shadows on every frame of a toolbar transition, so a wide blur is not
// done at full resolution: the shape is drawn into a picture `blurReduction(σ)` times smaller
// in each direction (ImageFilters), blurred there exactly and stretched back with linear
// interpolation; a narrow blur stays exact at full resolution. Against the exact Gaussian of
// the full-resolution shape this stays within 1 level on average and 6 at worst (0–255, an
// opaque shadow; the tests hold it to that), far below what a 12 % shadow can show, so
// captures and live panes draw the same shadows.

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
