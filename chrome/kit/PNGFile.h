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

// The PNG encoding of an image surface.
Expected<std::string, std::string> encodePNG(cairo_surface_t* surface);
// Writes `surface` to `path` as PNG (mode 0644); a message on failure.
Expected<void, std::string> writePNG(cairo_surface_t* surface, const std::filesystem::path& path);

}

namespace lumora {

// An ARGB32 image surface decoded from PNG bytes; a message when they are not a usable PNG.
Expected<std::shared_ptr<cairo_surface_t>, std::string> decodePNG(std::string_view bytes);

}
