/*
 * Loads a PNG, from a file path or from bytes in memory, into a cairo image surface that the
 * object owns and destroys, and reads single pixels back as straight RGBA values. A file that
 * fails to load still gives an object, so callers check valid() before asking for its size or
 * pixels.
 */
#pragma once

// Reads a PNG back into pixels for the provider tests.

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace lumora::test {

struct RGBA {
    int red = 0, green = 0, blue = 0, alpha = 0;
};

class PNGImage {
public:
    // cairo hands back an error surface rather than null when the file cannot be read, so the
    // failure shows only through valid().
    explicit PNGImage(const std::filesystem::path& path)
        : m_surface(cairo_image_surface_create_from_png(path.c_str()))
    {
    }
    // From PNG bytes in memory.
    static PNGImage fromBytes(const std::string& bytes)
    {
        // Tracks how far cairo's read callback has got into the caller's bytes; the bytes must
        // outlive the call.
        struct Reader {
            const std::string* bytes;
            std::size_t offset = 0;
        } reader { &bytes };
        cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
            [](void* closure, unsigned char* data, unsigned int length) {
                auto* r = static_cast<Reader*>(closure);
                // Asking for more bytes than remain ends the decode with a read error, so a
                // truncated PNG gives an invalid image instead of reading past the string.
                if (r->bytes->size() - r->offset < length)
                    return CAIRO_STATUS_READ_ERROR;
                r->bytes->copy(reinterpret_cast<char*>(data), length, r->offset);
                r->offset += length;
                return CAIRO_STATUS_SUCCESS;
            },
            &reader);
        // The private constructor takes ownership of the surface, which is an error surface when
        // decoding failed.
        return PNGImage(surface);
    }

    bool valid() const { return cairo_surface_status(m_surface.get()) == CAIRO_STATUS_SUCCESS; }
    int width() const { return valid() ? cairo_image_surface_get_width(m_surface.get()) : 0; }
    int height() const { return valid() ? cairo_image_surface_get_height(m_surface.get()) : 0; }
    cairo_surface_t* surface() const { return m_surface.get(); }

    // The pixel with its colour un-premultiplied (straight), as it was stored in the file.
    RGBA at(int x, int y) const
    {
        // The pixel data is read as 32-bit words with alpha in the top byte, then red, green and
        // blue below it, each channel premultiplied by alpha.
        const unsigned char* data = cairo_image_surface_get_data(m_surface.get());
        int stride = cairo_image_surface_get_stride(m_surface.get());
        std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
        int alpha = int(pixel >> 24);
        // Divides out alpha with rounding. For example, 64 stored under alpha 128 gives (64 × 255
        // + 64) / 128 = 128. A fully transparent pixel gives 0 in every channel.
        auto straight = [alpha](int premultiplied) { return alpha ? (premultiplied * 255 + alpha / 2) / alpha : 0; };
        return { straight(int(pixel >> 16 & 0xff)), straight(int(pixel >> 8 & 0xff)), straight(int(pixel & 0xff)), alpha };
    }

private:
    explicit PNGImage(cairo_surface_t* surface)
        : m_surface(surface)
    {
    }
    // Lets unique_ptr release the surface through cairo_surface_destroy when the image goes away.
    struct Deleter {
        void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    };
    std::unique_ptr<cairo_surface_t, Deleter> m_surface;
};

}
