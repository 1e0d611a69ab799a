#pragma once

// Pictures of the chrome as PNG files, written atomically: a temporary file in the target's
// folder is filled, flushed and renamed over the target, so a reader never sees half a picture.

#include "core/base/Expected.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace lumora {

// How hard the encoder works: Compact is Cairo's own (zlib's default level, every row filter
// tried, an opaque picture written as RGB with a background colour); Fast is zlib's fastest level
// with the Up filter, several times faster for files about twice the size: what a render whose
// outputs are read once by a program, or a capture of tens of megapixels, wants. A large picture
// is deflated in bands on several threads, joined into one stream.
enum class PNGEncoding { Compact, Fast };

// The PNG encoding of an image surface. Fast writes ARGB32 as 8-bit RGBA (colour type 6) and
// RGB24 as 8-bit RGB, with an sRGB chunk and no other: IHDR, sRGB, IDAT, IEND. Fast reads a
// flushed image surface's pixels and nothing else, so it may run on any thread while no other
// thread draws into the surface.
Expected<std::string, std::string> encodePNG(cairo_surface_t* surface, PNGEncoding encoding = PNGEncoding::Compact);
// Writes `surface` to `path` as PNG (mode 0644); a message on failure.
Expected<void, std::string> writePNG(cairo_surface_t* surface, const std::filesystem::path& path);

}

namespace lumora {

// An ARGB32 image surface decoded from PNG bytes; a message when they are not a usable PNG.
Expected<std::shared_ptr<cairo_surface_t>, std::string> decodePNG(std::string_view bytes);

}
