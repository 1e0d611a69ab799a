#include "chrome/kit/PNGFile.h"

#include "core/base/AtomicFile.h"

#include <algorithm>
#include <cairo.h>


namespace lumora {

namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct ByteReader {
    std::string_view bytes;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length)
{
    auto* reader = static_cast<ByteReader*>(closure);
    if (reader->bytes.size() < length)
        return CAIRO_STATUS_READ_ERROR;
    std::copy_n(reader->bytes.data(), length, data);
    reader->bytes.remove_prefix(length);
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

Expected<std::shared_ptr<cairo_surface_t>, std::string> decodePNG(std::string_view bytes)
{
    ByteReader reader { bytes };
    std::shared_ptr<cairo_surface_t> surface(cairo_image_surface_create_from_png_stream(readBytes, &reader), cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return Unexpected(std::string("cannot decode PNG: ") + cairo_status_to_string(cairo_surface_status(surface.get())));
    if (cairo_image_surface_get_format(surface.get()) != CAIRO_FORMAT_ARGB32) {
        // Opaque and grey pictures come in other formats; the drawing kit works on ARGB32.
        int width = cairo_image_surface_get_width(surface.get());
        int height = cairo_image_surface_get_height(surface.get());
        std::shared_ptr<cairo_surface_t> converted(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
        cairo_t* cr = cairo_create(converted.get());
        cairo_set_source_surface(cr, surface.get(), 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        if (status != CAIRO_STATUS_SUCCESS || cairo_surface_status(converted.get()) != CAIRO_STATUS_SUCCESS)
            return Unexpected(std::string("cannot decode PNG: the picture could not be converted"));
        cairo_surface_flush(converted.get());
        return converted;
    }
    return surface;
}

}
