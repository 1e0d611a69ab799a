/*
 * Encodes a painted ARGB32 cairo surface as PNG bytes held in a string, for test fixtures.
 * encodeScreenPNG checks the options and, for an EXIF orientation, redraws the picture through
 * storedForOrientation into a turned or mirrored copy. It then unpremultiplies each pixel into a
 * byte buffer in the requested colour type, building a palette as new colours appear. writePNG
 * hands those rows, the palette and any eXIf payload to libpng, whose output callback appends to
 * the Encoding's string.
 */
#include "tests/fakes/safari/ScreenPNG.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <map>
#include <vector>

namespace lumora::fake {

namespace {

// Cairo keeps colour premultiplied by alpha, but PNG stores straight colour, so pixels are
// converted to this form before writing.
struct Unpremultiplied {
    unsigned char r, g, b, a;
};

// Reads one native-endian word with alpha in the top byte, as cairo's ARGB32 lays it out, and
// divides each channel by alpha with rounding, clamped to 255. A fully transparent pixel gives
// black. Example: premultiplied red 64 at alpha 128 gives (64·255 + 64) / 128 = 128.
Unpremultiplied pixelAt(const unsigned char* data, int stride, int x, int y)
{
    std::uint32_t word = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride)[x];
    unsigned a = word >> 24;
    auto channel = [a](unsigned c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
    return { static_cast<unsigned char>(channel((word >> 16) & 0xff)), static_cast<unsigned char>(channel((word >> 8) & 0xff)),
        static_cast<unsigned char>(channel(word & 0xff)), static_cast<unsigned char>(a) };
}

// A TIFF structure (little-endian) with one image directory holding the orientation tag.
std::string exifWithOrientation(int orientation)
{
    // The byte-order mark and magic number of a little-endian TIFF header. The directory offsets
    // written below count from its start, and the whole structure comes to 26 bytes.
    std::string exif("II*\0", 4);
    auto u16 = [&](unsigned v) { exif.push_back(char(v & 0xff)); exif.push_back(char(v >> 8)); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
    u32(8);        // first directory right after the header
    u16(1);        // one entry
    u16(0x0112);   // orientation
    u16(3);        // SHORT
    u32(1);        // one value
    u16(unsigned(orientation));
    u16(0);        // padding of the value field
    u32(0);        // no next directory
    return exif;
}

// The libpng output callback: writePNG sets the io pointer to encoding.out, so the encoded bytes
// accumulate there.
void writeToString(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// Output goes to a string with no buffering of its own, so a flush has nothing to do.
void flushNothing(png_structp) { }

// rows holds pointers into bytes, so bytes must not be resized once rows is filled. libpng reads
// palette and exif only during writePNG, so they must stay alive until it returns.
struct Encoding {
    std::vector<unsigned char> bytes;
    std::vector<png_bytep> rows;
    std::vector<png_color> palette;
    std::string exif;
    std::string out;
};

// Returns false when libpng cannot allocate its structures or raises an error. Any partial output
// left in encoding.out is then ignored by the caller.
bool writePNG(int width, int height, int colorType, int bitDepth, bool interlaced, Encoding& encoding)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports errors by jumping back here, and the structures are freed before reporting
    // failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &encoding.out, writeToString, flushNothing);
    // Screens are painted for tests by the hundred: fast compression matters more than size.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType,
        interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, encoding.palette.data(), int(encoding.palette.size()));
    if (!encoding.exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(encoding.exif.size()), reinterpret_cast<png_bytep>(encoding.exif.data()));
    png_write_info(png, info);
    // With Adam7 this makes png_write_image walk the full rows once per pass, so the caller still
    // supplies plain row-major rows.
    if (interlaced)
        png_set_interlace_handling(png);
    png_write_image(png, encoding.rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}

// Orientations 5 to 8 swap width and height, and anything outside 2 to 8 copies the picture
// unchanged. The caller owns the returned surface. Example: orientation 6 on a 100×200 upright
// picture gives a 200×100 surface where upright (x, y) lands at (y, 100 − x), so the upright
// top-left ends up at the stored bottom-left.
cairo_surface_t* storedForOrientation(cairo_surface_t* upright, int orientation)
{
    int w = cairo_image_surface_get_width(upright), h = cairo_image_surface_get_height(upright);
    bool swapped = orientation >= 5 && orientation <= 8;
    cairo_surface_t* stored = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, swapped ? h : w, swapped ? w : h);
    // The matrix takes upright coordinates to stored ones: the inverse of the turn or mirror the
    // orientation tells a viewer to apply.
    cairo_matrix_t m;
    switch (orientation) {
    case 2: cairo_matrix_init(&m, -1, 0, 0, 1, w, 0); break;  // mirror left to right
    case 3: cairo_matrix_init(&m, -1, 0, 0, -1, w, h); break; // half turn
    case 4: cairo_matrix_init(&m, 1, 0, 0, -1, 0, h); break;  // mirror top to bottom
    case 5: cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0); break;   // transpose
    case 6: cairo_matrix_init(&m, 0, -1, 1, 0, 0, w); break;  // viewer turns clockwise: stored anticlockwise
    case 7: cairo_matrix_init(&m, 0, -1, -1, 0, h, w); break; // transverse
    case 8: cairo_matrix_init(&m, 0, 1, -1, 0, h, 0); break;  // viewer turns anticlockwise: stored clockwise
    default: cairo_matrix_init_identity(&m); break;
    }
    cairo_t* cr = cairo_create(stored);
    cairo_set_matrix(cr, &m);
    cairo_set_source_surface(cr, upright, 0, 0);
    // Nearest filtering with the SOURCE operator copies each pixel exactly, alpha included, with
    // no resampling or blending.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The pixels are read straight from memory afterwards, so drawing must be flushed first.
    cairo_surface_flush(stored);
    return stored;
}

Expected<std::string, std::string> encodeScreenPNG(cairo_surface_t* upright, const PNGOptions& options)
{
    if (!upright || cairo_surface_status(upright) != CAIRO_STATUS_SUCCESS)
        return Unexpected(std::string("the picture is not a usable surface"));
    if (options.bitDepth != 8 && options.bitDepth != 16)
        return Unexpected(std::string("bit depth must be 8 or 16"));
    if (options.color == PNGOptions::Color::Palette && options.bitDepth != 8)
        return Unexpected(std::string("a palette image has 8-bit indices here"));
    if (options.exifOrientation < 0 || options.exifOrientation > 8)
        return Unexpected(std::string("EXIF orientation must be 0 to 8"));

    cairo_surface_flush(upright);
    // Taking a reference in the unturned case lets both branches release the surface the same way
    // on every exit path.
    cairo_surface_t* stored = options.exifOrientation >= 1 ? storedForOrientation(upright, options.exifOrientation)
                                                           : cairo_surface_reference(upright);
    int width = cairo_image_surface_get_width(stored), height = cairo_image_surface_get_height(stored);
    const unsigned char* data = cairo_image_surface_get_data(stored);
    int stride = cairo_image_surface_get_stride(stored);

    Encoding encoding;
    int channels = 0;
    int colorType = 0;
    switch (options.color) {
    case PNGOptions::Color::RGBA: channels = 4; colorType = PNG_COLOR_TYPE_RGBA; break;
    case PNGOptions::Color::RGB: channels = 3; colorType = PNG_COLOR_TYPE_RGB; break;
    case PNGOptions::Color::Gray: channels = 1; colorType = PNG_COLOR_TYPE_GRAY; break;
    case PNGOptions::Color::Palette: channels = 1; colorType = PNG_COLOR_TYPE_PALETTE; break;
    }
    int bytesPerSample = options.bitDepth / 8;
    // Example: 1206 pixels of 16-bit RGB give 1206 · 3 · 2 = 7236 bytes a row.
    std::size_t rowBytes = std::size_t(width) * channels * bytesPerSample;
    encoding.bytes.resize(rowBytes * height);
    std::map<std::uint32_t, unsigned char> paletteIndex;
    for (int y = 0; y < height; ++y) {
        unsigned char* out = encoding.bytes.data() + rowBytes * y;
        for (int x = 0; x < width; ++x) {
            Unpremultiplied p = pixelAt(data, stride, x, y);
            auto put = [&](unsigned char value) {
                *out++ = value;
                if (bytesPerSample == 2)
                    *out++ = value; // value × 257 as a big-endian 16-bit sample
            };
            switch (options.color) {
            case PNGOptions::Color::RGBA: put(p.r); put(p.g); put(p.b); put(p.a); break;
            case PNGOptions::Color::RGB: put(p.r); put(p.g); put(p.b); break;
            case PNGOptions::Color::Gray: put(p.r); break;
            case PNGOptions::Color::Palette: {
                // Palette entries are keyed on RGB only, so alpha is dropped. Indices are handed
                // out in the order colours first appear, scanning row by row from the top.
                std::uint32_t key = std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b;
                auto found = paletteIndex.find(key);
                if (found == paletteIndex.end()) {
                    // The 257th distinct colour fails, and the stored surface has to be released
                    // on this early return.
                    if (encoding.palette.size() == 256) {
                        cairo_surface_destroy(stored);
                        return Unexpected(std::string("more than 256 colours for a palette"));
                    }
                    found = paletteIndex.emplace(key, static_cast<unsigned char>(encoding.palette.size())).first;
                    encoding.palette.push_back({ p.r, p.g, p.b });
                }
                *out++ = found->second;
                break;
            }
            }
        }
    }
    cairo_surface_destroy(stored);
    for (int y = 0; y < height; ++y)
        encoding.rows.push_back(encoding.bytes.data() + rowBytes * y);
    // A raw orientation wins for the chunk only. The pixels still follow exifOrientation, so a
    // file can name one orientation while being stored for another.
    if (options.rawExifOrientation)
        encoding.exif = exifWithOrientation(*options.rawExifOrientation);
    else if (options.exifOrientation >= 1)
        encoding.exif = exifWithOrientation(options.exifOrientation);
    if (!writePNG(width, height, colorType, options.bitDepth, options.interlaced, encoding))
        return Unexpected(std::string("cannot encode PNG"));
    return std::move(encoding.out);
}

}
