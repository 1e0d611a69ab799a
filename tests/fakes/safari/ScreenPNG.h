#pragma once

// PNG encodings of a painted screen in the shapes real screenshots and odd files come in: RGBA,
// RGB, gray or palette colour, 8 or 16 bits a channel, interlaced or not, and stored turned or
// mirrored with the EXIF orientation that turns it upright again in an eXIf chunk.

#include "core/base/Expected.h"

#include <cairo.h>

#include <optional>
#include <string>

namespace lumora::fake {

struct PNGOptions {
    enum class Color { RGBA, RGB, Gray, Palette };

    Color color = Color::RGBA;
    int bitDepth = 8; // 8 or 16 (16 not for a palette)
    bool interlaced = false;
    // 0 writes no eXIf chunk. 1–8: the picture is stored so that showing it with this EXIF
    // orientation gives the painted (upright) picture, and the chunk names the orientation.
    int exifOrientation = 0;
    // Writes an eXIf chunk with this raw orientation value as given (even one outside 1–8),
    // without changing the pixels; for files that name an impossible orientation.
    std::optional<int> rawExifOrientation = std::nullopt;
};

// Gray keeps the red channel; a palette needs at most 256 colours. Alpha is written only with
// RGBA.
Expected<std::string, std::string> encodeScreenPNG(cairo_surface_t* upright, const PNGOptions& options = {});

// The picture turned or mirrored as stored for EXIF orientation 1–8 (a new ARGB32 surface).
cairo_surface_t* storedForOrientation(cairo_surface_t* upright, int orientation);

}
