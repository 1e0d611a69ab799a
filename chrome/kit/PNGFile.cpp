#include "chrome/kit/PNGFile.h"

#include "core/base/AtomicFile.h"

#include <algorithm>
#include <cairo.h>
#include <png.h>

#include <cstdint>
#include <vector>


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

namespace {

void appendPNGBytes(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) { }

// libpng reports a failure by jumping back to its caller: the message is kept for the answer.
[[noreturn]] void failPNG(png_structp png, png_const_charp message)
{
    *static_cast<std::string*>(png_get_error_ptr(png)) = message ? message : "libpng failed";
    png_longjmp(png, 1);
}

void ignorePNGWarning(png_structp, png_const_charp) { }

// One row of Cairo's native-endian premultiplied pixels as PNG's straight RGBA or RGB bytes.
void convertRow(const unsigned char* source, int width, bool alpha, unsigned char* row)
{
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(source);
    for (int x = 0; x < width; ++x) {
        std::uint32_t pixel = pixels[x];
        unsigned a = alpha ? pixel >> 24 : 255;
        unsigned r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
        if (a == 0) {
            r = g = b = 0;
        } else if (a != 255) {
            r = (r * 255 + a / 2) / a;
            g = (g * 255 + a / 2) / a;
            b = (b * 255 + a / 2) / a;
        }
        *row++ = static_cast<unsigned char>(r);
        *row++ = static_cast<unsigned char>(g);
        *row++ = static_cast<unsigned char>(b);
        if (alpha)
            *row++ = static_cast<unsigned char>(a);
    }
}

Expected<std::string, std::string> encodeFast(cairo_surface_t* surface)
{
    cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return Unexpected(std::string("cannot encode PNG: the picture is neither ARGB32 nor RGB24"));
    // The pixels are read as they are: the caller has flushed the surface (on its own thread, so
    // that this one only reads).
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (width <= 0 || height <= 0 || !data)
        return Unexpected(std::string("cannot encode PNG: the picture has no pixels"));
    bool alpha = format == CAIRO_FORMAT_ARGB32;

    std::string bytes;
    std::string error;
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * (alpha ? 4 : 3));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, failPNG, ignorePNGWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return Unexpected(std::string("cannot encode PNG: out of memory"));
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Unexpected("cannot encode PNG: " + error);
    }
    png_set_write_fn(png, &bytes, appendPNGBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
        alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Cairo's pictures are sRGB.
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        convertRow(data + static_cast<std::ptrdiff_t>(y) * stride, width, alpha, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}

Expected<std::string, std::string> encodePNG(cairo_surface_t* surface, PNGEncoding encoding)
{
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return Unexpected(std::string("the picture is not a usable surface"));
    if (encoding == PNGEncoding::Fast) {
        if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
            return Unexpected(std::string("the picture is not an image surface"));
        return encodeFast(surface);
    }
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
