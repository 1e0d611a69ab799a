#pragma once

// SnapshotPNG turns a snapshot of the web view, whatever its internal resolution, into a PNG of
// an exact pixel size: the render's viewport screenshot is always the viewport at the device's
// pixel ratio, however the engine chose to paint it.

#include "core/base/Expected.h"

#include <memory>
#include <string>
#include <string_view>

typedef struct _cairo_surface cairo_surface_t;

namespace lumora {

class SnapshotPNG {
public:
    enum class Failure { NoImage };

    SnapshotPNG() = delete;

    // The PNG bytes (8-bit RGBA, straight alpha) of `image` scaled to fill exactly `pixelWidth` ×
    // `pixelHeight` pixels, aspect ratio not kept, with Cairo's best filter. NoImage when a size is
    // not above 0, when `image` is not a usable image surface with pixels, or when the scaled
    // bitmap cannot be made or encoded. The image's device scale is honoured: its whole extent
    // is what gets scaled.
    static Expected<std::string, Failure> data(cairo_surface_t* image, int pixelWidth, int pixelHeight);

    // The two halves of `data`, for a caller that encodes elsewhere (another thread) while it
    // goes on: the scaled ARGB32 bitmap, and its PNG bytes (zlib's fastest level: the render
    // writes them once and a program reads them once).
    using Bitmap = std::shared_ptr<cairo_surface_t>;
    static Expected<Bitmap, Failure> bitmap(cairo_surface_t* image, int pixelWidth, int pixelHeight);
    static Expected<std::string, Failure> encode(const Bitmap& bitmap);

    static std::string_view describe(Failure);
};

}
