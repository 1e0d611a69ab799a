#pragma once

// The image filters of the live backdrops, on Cairo ARGB32 surfaces in place: a fast blur that
// stands in for the exact Gaussian where the main thread waits for the result, and the colour
// saturation of the status-bar backdrop.
//
// Both work on the stored, premultiplied sRGB-encoded values. A filter in linear light would
// mix colours slightly differently; the chrome only needs a believable frosted copy of the page.

#include "core/base/Expected.h"

#include <cairo.h>

#include <optional>
#include <string>
#include <vector>

namespace lumora {

// A rectangle of whole pixels, origin at the image's top-left corner.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PixelRect&) const = default;
};

// An image surface whose pixels are not cleared: for a caller that writes every one of them
// at once, since clearing a page-sized picture at every refresh costs as much as copying it.
// Null when it cannot be made.
cairo_surface_t* uninitialisedSurface(cairo_format_t format, int width, int height);

// Standard deviations above this are limited to it by the fast blur.
inline constexpr double kLargestFastBlurSigma = 128;

// The widths (odd, at least 1) of the three box passes whose succession comes closest to a
// Gaussian of standard deviation `sigma` pixels; all 1 for a sigma that blurs nothing.
std::vector<int> boxWidthsForGaussian(double sigma);

// Blurs `surface` (ARGB32 or RGB24) with three box passes in each direction, in integers, a
// close and much cheaper stand-in for `gaussianBlur` of the same sigma. The image's edge pixels
// extend without end, so borders keep their brightness.
//
// With `region`, only that part of the image changes: it is blurred from itself and the 3 sigma
// of picture around it (cut at the image's own borders), and everything outside keeps its
// pixels. A sigma that is 0, negative or not finite changes nothing; another kind of surface is
// refused with a message.
Expected<void, std::string> fastBlur(cairo_surface_t* surface, double sigma, std::optional<PixelRect> region = std::nullopt);

// The same blur of `source` written into `target`, a surface of the same size and format: only
// the region's pixels of `target` change. The two may be the same surface.
Expected<void, std::string> fastBlurInto(cairo_surface_t* source, cairo_surface_t* target, double sigma,
    std::optional<PixelRect> region = std::nullopt);

// Saturation as a colour-controls filter does it: every channel becomes
// luma + amount × (channel − luma), with the Rec. 709 luma 0.2126 R + 0.7152 G + 0.0722 B,
// clamped to what the pixel's opacity allows. ARGB32 or RGB24 only.
Expected<void, std::string> saturate(cairo_surface_t* surface, double amount);

}
