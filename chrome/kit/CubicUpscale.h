#pragma once

// A picture made larger with Cairo's best filter, computed in two passes.
//
// Cairo draws an image scaled up with CAIRO_FILTER_BEST through pixman's general separable
// convolution, which weighs every output pixel with all taps of both directions at once (16 for
// a doubling) and costs ~80 ms for one phone page at twice its size. The filter itself is
// separable: this takes the same kernel (Catmull-Rom up to double size, blended towards square
// pixels beyond, at the same phases and fixed-point weights as Cairo gives pixman) one direction
// at a time. Where a pixel's step is exact in pixman's fixed point (twice the size, four times:
// the scales a board is captured at) the result differs from Cairo's only by the rounding of the
// weights' products, at most one step of a channel; elsewhere this makes nothing and the caller
// draws with Cairo.

#include <cairo.h>

namespace lumora {

// `source` (an ARGB32 or RGB24 image surface, flushed) scaled up to `width` × `height` pixels,
// as Cairo's best filter draws it over exactly that many device pixels: output pixel (i, j)
// weighs the source around ((i + 0.5) × source width / width, (j + 0.5) × source height /
// height), its edge pixels repeated beyond it. Premultiplied ARGB32, each channel clamped to
// 0–255 as pixman does; device scale 1. Null when neither size grows, one shrinks, a step is
// not exact in 16.16 fixed point, or the surface cannot be made. Touches nothing but the two
// surfaces: any thread.
cairo_surface_t* upscaleBest(cairo_surface_t* source, int width, int height);

}
