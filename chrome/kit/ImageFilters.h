#pragma once

// The image filters of the live backdrops, on Cairo ARGB32 surfaces in place: a fast blur that
// stands in for the exact Gaussian where the main thread waits for the result, and the colour
// saturation of the status-bar backdrop.
//
// Both work on the stored, premultiplied sRGB-encoded values. A filter in linear light would
// mix colours slightly differently; the chrome only needs a believable frosted copy of the page.

#include "core/base/Expected.h"

#include <cairo.h>

#include <cstdint>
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

// Copies the rows `top` to `bottom` (excluded) of `source`, all its width, to the top of
// `target`, an ARGB32 surface at least as wide and as tall as the rows: the pixels as they are,
// except that an RGB24 source's unused byte becomes opaque (its pixels are). Both must be image
// surfaces; the caller checks the bounds.
void copyRows(cairo_surface_t* source, int top, int bottom, cairo_surface_t* target);

// Standard deviations above this are limited to it by the fast blur.
inline constexpr double kLargestFastBlurSigma = 128;

// Standard deviation, in pixels of the reduced picture, that a wide fast blur is brought down to.
inline constexpr double kReducedBlurSigma = 2.25;

// How many times smaller the fast blur's picture is made for `sigma`: 1 (full resolution)
// below 2 × kReducedBlurSigma or for a sigma that is not finite.
int blurReduction(double sigma);

// A small picture stretched `step` times by linear interpolation into `width` × `height`
// pixels: output pixel (i, j) reads the small one at ((i + 0.5 + offsetX) / step − 0.5,
// (j + 0.5 + offsetY) / step − 0.5), its edge pixels repeated beyond it. Pixels of `channels`
// bytes (1 for A8, 4 for ARGB32), each byte interpolated alone.
void stretchLinear(const std::uint8_t* from, int fromWidth, int fromHeight, int fromStride, int channels, int step, int offsetX, int offsetY,
    std::uint8_t* to, int width, int height, int toStride);

// The widths (odd, at least 1) of the three box passes whose succession comes closest to a
// Gaussian of standard deviation `sigma` pixels; all 1 for a sigma that blurs nothing.
std::vector<int> boxWidthsForGaussian(double sigma);

// Blurs `surface` (ARGB32 or RGB24) with three box passes in each direction, in integers, a
// close and much cheaper stand-in for `gaussianBlur` of the same sigma. The image's edge pixels
// extend without end, so borders keep their brightness. A wide blur runs on a picture
// `blurReduction(sigma)` times smaller, stretched back by linear interpolation: a wide Gaussian
// has no detail that the small picture loses.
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

// The blur of `region` of `source` written into all of `target`, a surface of the region's size
// and the same format: the region is blurred from itself and the 3 sigma of picture around it
// (cut at the source's borders), as `fastBlur` does in place. A region outside the picture, or
// a target of another size, is refused with a message.
Expected<void, std::string> fastBlurCopy(cairo_surface_t* source, PixelRect region, cairo_surface_t* target, double sigma);

// Saturation as a colour-controls filter does it: every channel becomes
// luma + amount × (channel − luma), with the Rec. 709 luma 0.2126 R + 0.7152 G + 0.0722 B,
// clamped to what the pixel's opacity allows. ARGB32 or RGB24 only.
Expected<void, std::string> saturate(cairo_surface_t* surface, double amount);

}
