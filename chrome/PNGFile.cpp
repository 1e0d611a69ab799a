#include "chrome/PNGFile.h"

#include "core/AtomicFile.h"

#include <cairo.h>


namespace lumora {

namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}

Expected<std::string, std::string> encodePNG(cairo_surface_t* surface)
{
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return Unexpected(std::string("the picture is not a usable surface"));
    std::string bytes;
    cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
    if (status != CAIRO_STATUS_SUCCESS)
        return Unexpected(std::string("cannot encode PNG: ") + cairo_status_to_string(status));
    return bytes;
}

Expected<void, std::string> writePNG(cairo_surface_t* surface, const std::filesystem::path& path)
{
    auto bytes = encodePNG(surface);
    if (!bytes)
        return Unexpected(bytes.error());
    // Pictures are meant to be shared: readable by others, unlike private data files.
    if (auto written = writeFileAtomically(path, *bytes, 0644); !written)
        return Unexpected("cannot write " + written.error().describe());
    return {};
}

}
