#pragma once

// NativeCaptureVerification: how the real-Safari provider judges a simulator screenshot by its
// pixels and by the text that text recognition reads in it. Safari in the simulator cannot be
// asked what it shows, so a screenshot is accepted only when these tests prove it.
//
// This file holds the image primitives every check is built from: decoding a screenshot PNG into
// an upright image, a test that the page area is neither empty nor uniform, text recognition
// with fixed settings, the host read from address text, a 24 × 24 ink mask of any image
// rectangle, and the comparison of such a mask with a glyph template.
//
// Coordinates. A normalized rectangle is in fractions (0…1) of the image's width and height
// with the origin at the bottom-left and y growing upwards (recognised-text bounds, pill and
// band rectangles). A pixel rectangle is in image pixels with the origin at the top-left and y
// growing downwards (crops). A rectangle lies inside another when the other contains the whole
// of it; two rectangles overlap when they share interior area (touching is not overlapping).
//
// Everything runs synchronously on the caller's thread. The functions keep no state between
// calls, except that recognised text is remembered by image content for the life of the
// process, because several checks read one screenshot again.

#include "core/base/Expected.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace lumora::NativeCaptureVerification {

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }

    // True when the whole of `other` lies within this rectangle (edges may meet).
    bool contains(const Rect& other) const;
    // True when the two share interior area.
    bool overlaps(const Rect& other) const;
    // The smallest rectangle holding both; a rectangle without area adds nothing to a union.
    Rect united(const Rect& other) const;
    bool isEmpty() const { return !(width > 0) || !(height > 0); }

    bool operator==(const Rect&) const = default;
};

// A decoded, upright screenshot: an immutable Cairo ARGB32 image (premultiplied 32-bit words).
// Copies share the pixels.
class Image {
public:
    Image() = default;
    // Takes over one reference to `surface`, which must be an ARGB32 image surface.
    static Image adopt(cairo_surface_t* surface);

    bool isNull() const { return !m_surface; }
    int width() const;
    int height() const;
    cairo_surface_t* surface() const { return m_surface.get(); }

    // The pixel rectangle of normalized rectangle `r` in this image.
    Rect pixelRect(const Rect& normalized) const;
    // The normalized rectangle of pixel rectangle `r` in this image.
    Rect normalizedRect(const Rect& pixels) const;

private:
    std::shared_ptr<cairo_surface_t> m_surface;
};

// One piece of recognised text, in the order the recogniser returns them.
struct Text {
    std::string value;
    Rect bounds; // normalized
    float confidence = 0; // 0…1

    bool operator==(const Text&) const = default;
};

// The error of a screenshot that fails a check.
struct Rejection {
    std::string reason;

    // "Native Safari verification failed: " followed by the reason.
    std::string errorDescription() const;

    bool operator==(const Rejection&) const = default;
};

// Text recognition could not run (no language data, or the engine refused the image).
struct RecognitionError {
    std::string message;

    bool operator==(const RecognitionError&) const = default;
};

// 24 rows of 24 characters, top row first: "#" ink, "." background.
using GlyphTemplate = std::vector<std::string>;
// 576 cells, 24 rows of 24 row-major from the top-left, true for ink; empty when the crop failed.
using Mask = std::vector<bool>;

inline constexpr int kMaskSide = 24;
// The rendering of a page area that the content test and the page-pixel comparison look at.
inline constexpr int kContentWidth = 96;
inline constexpr int kContentHeight = 128;
inline constexpr int kMaskCells = kMaskSide * kMaskSide;

inline constexpr std::string_view kNotDecodable = "screenshot is not a decodable screen PNG";
inline constexpr std::string_view kOrientationNotDecodable = "screen orientation could not be decoded";

// MARK: Entry points

// The screenshot as an upright image. Rejects data that is not a PNG of at least 320 × 320
// pixels, and a PNG whose orientation (EXIF tag 0x0112 of its eXIf chunk) cannot be applied.
Expected<Image, Rejection> decodeScreen(std::string_view png);

// False when the page area is empty or uniform: more than 1 % of its pixels not opaque, or a
// luminance variance of 16 or less on a 96 × 128 rendering of it.
bool hasPageContent(const Image& image);

// The text lines of the image with their confidences and normalized bounds. A line is split
// where the gap between two words is wider than the line is high, so that separate controls on
// one row stay separate texts. Results are remembered by image content.
Expected<std::vector<Text>, RecognitionError> recognizeText(const Image& image);

// The lowercased host shown by address text such as a Safari pill ("Example.com",
// "http://127.0.0.1:8080/x"); nothing for text with blanks inside, a user part ("@"), another
// scheme than http or https, or no host.
std::optional<std::string> hostFromAddressText(std::string_view text);

// Ink or background for each cell of a 24 × 24 rendering of pixel rectangle `rect`; empty when
// the rectangle lies outside the image (a rectangle partly outside is cut to the image).
Mask inkMask(const Image& image, const Rect& rect);

// True when the mask shows the template's glyph: a similar amount of ink and a Dice score of at
// least 0.72 at one of the nine shifts of up to one cell.
bool matches(const Mask& mask, const GlyphTemplate& glyph);

// MARK: Safari's toolbar controls

// The templates of the page-menu bars, the reload arrow and the tab-overview squares.
const GlyphTemplate& barsGlyph();
const GlyphTemplate& arrowGlyph();
const GlyphTemplate& squaresGlyph();

// Where the compact toolbar of a phone in portrait draws one control. All four numbers are
// fractions of the image's width W (the toolbar scales with the width alone): the region's left
// edge, the height of its lower edge above the bottom of the image, its width and its height.
struct ControlRegion {
    std::string_view name;
    const GlyphTemplate* glyph;
    double x;
    double bottom;
    double width;
    double height;

    // The region in a `width` × `height` image, as a pixel rectangle.
    Rect pixelRect(int width, int height) const;
};

// In the order they are checked: bars, squares, arrow.
const std::array<ControlRegion, 3>& compactControlRegions();

// MARK: Building blocks

// The page area of a screen as a pixel rectangle: below the status bar and address row and above
// the toolbar, whatever the layout (0.04 W, 0.12 H, 0.92 W, 0.68 H).
Rect pageArea(const Image& image);

// The pixel rectangle `rect` rounded outward to whole pixels and cut to the image; nothing when
// no pixel of the image remains.
std::optional<Rect> cropRect(const Image& image, const Rect& rect);

// The crop of pixel rectangle `rect` stretched over a `width` × `height` ARGB32 bitmap; nothing
// when the crop fails. Each bitmap pixel is the mean of the part of the crop it covers (exact
// area averaging: a box filter without ringing, and fast enough for the thousands of small
// renderings a search along a toolbar makes). Each pixel is one 32-bit word: alpha in the top
// byte, then premultiplied red, green and blue, as in a Cairo ARGB32 surface.
std::optional<std::vector<std::uint32_t>> drawCrop(const Image& image, const Rect& rect, int width, int height);

// A new image holding pixel rectangle `rect` of `image` (as `cropRect` cuts it).
std::optional<Image> crop(const Image& image, const Rect& rect);

// The mask written as a glyph template.
GlyphTemplate templateOf(const Mask& mask);

// Text recognition that remembers nothing: one run of the engine on the image. The engine is set
// up once per thread and kept.
Expected<std::vector<Text>, RecognitionError> recognizeTextUncached(const Image& image);

}
