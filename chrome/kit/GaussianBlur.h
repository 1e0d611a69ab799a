#pragma once

// A Gaussian blur of a Cairo image surface, in place. The image is taken to extend its edge
// pixels without end (clamp to edge), so a blurred picture keeps its borders as bright as they
// were instead of fading into transparency or black.

#include "core/base/Expected.h"

#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace lumora {

// Standard deviations above this are limited to it: the picture is a uniform wash long before.
inline constexpr double kLargestBlurSigma = 256;

// Blurs `surface` (an image surface of format ARGB32, RGB24 or A8) with a separable Gaussian
// of standard deviation `sigma` pixels, sampled over ±3 sigma. Premultiplied colour is blurred
// as stored, which is what keeps colour from bleeding out of transparent pixels. A sigma of 0,
// a negative or a non-finite one leaves the surface as it is; another kind of surface or
// format is refused with a message.
Expected<void, std::string> gaussianBlur(cairo_surface_t* surface, double sigma);

}
