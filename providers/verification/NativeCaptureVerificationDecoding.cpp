// Decoding a screenshot PNG into an upright image: libpng reads any PNG (palette, gray, 16-bit,
// interlaced) as 8-bit RGBA, and the EXIF orientation of its eXIf chunk turns it upright.

#include "providers/verification/NativeCaptureVerification.h"

#include <cairo.h>
#include <png.h>

#include <csetjmp>
#include <cstring>

namespace lumora::NativeCaptureVerification {

namespace {

constexpr std::uint32_t kMinimumSide = 320;
// Screens are a few thousand pixels on a side; a PNG that claims far more is refused before
// anything is allocated for it, so that a hostile file cannot exhaust memory.
constexpr std::uint32_t kLargestSide = 16384;
constexpr std::uint64_t kLargestArea = 64ull * 1024 * 1024;

struct DecodedPNG {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<unsigned char> rgba; // 4 bytes a pixel, straight (not premultiplied) alpha
    std::vector<png_bytep> rows; // into `rgba`
    std::string exif;
    bool imageRead = false;
};

struct MemoryReader {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->offset)
        png_error(png, "unexpected end of data");
    std::memcpy(out, reader->data + reader->offset, length);
    reader->offset += length;
}

void ignoreWarning(png_structp, png_const_charp) { }

void captureExif(png_structp png, png_infop info, DecodedPNG& decoded)
{
    png_uint_32 length = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &length, &exif) && exif && length > 0)
        decoded.exif.assign(reinterpret_cast<const char*>(exif), length);
}

// Reads the PNG into `decoded`. Everything that outlives a libpng error lives in `decoded`
// (owned by the caller), so the jump back from an error skips no destructor here.
bool readPNG(std::string_view data, DecodedPNG& decoded)
{
    MemoryReader reader { reinterpret_cast<const unsigned char*>(data.data()), data.size(), 0 };
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        // Damage after the image data (a broken trailing chunk) leaves a complete picture.
        return decoded.imageRead;
    }
    png_set_read_fn(png, &reader, readFromMemory);
    png_set_user_limits(png, kLargestSide, kLargestSide);
    png_read_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    if (std::uint64_t(width) * height > kLargestArea)
        png_error(png, "image too large");
    int colorType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);

    // Every kind of PNG becomes 8-bit RGBA.
    png_set_expand(png);
    if (bitDepth == 16)
        png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4)
        png_error(png, "unexpected row layout");

    decoded.width = width;
    decoded.height = height;
    decoded.rgba.resize(std::size_t(width) * height * 4);
    decoded.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        decoded.rows[y] = decoded.rgba.data() + std::size_t(y) * width * 4;
    png_read_image(png, decoded.rows.data());
    decoded.imageRead = true;
    captureExif(png, info, decoded);
    // An eXIf chunk may also follow the image data.
    png_read_end(png, info);
    captureExif(png, info, decoded);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The orientation (1–8) named by EXIF data: TIFF header, first image directory, tag 0x0112.
// 1 (as decoded) when the data holds no readable orientation tag; 0 for a tag whose value is
// not one of the eight orientations.
int exifOrientation(std::string_view exif)
{
    if (exif.size() < 8)
        return 1;
    bool little;
    if (exif.substr(0, 4) == std::string_view("II*\0", 4))
        little = true;
    else if (exif.substr(0, 4) == std::string_view("MM\0*", 4))
        little = false;
    else
        return 1;
    auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(exif[i])); };
    auto u16 = [&](std::size_t i) { return little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1); };
    auto u32 = [&](std::size_t i) {
        return little ? u16(i) | u16(i + 2) << 16 : u16(i) << 16 | u16(i + 2);
    };
    std::size_t directory = u32(4);
    if (directory > exif.size() || exif.size() - directory < 2)
        return 1;
    std::size_t entries = u16(directory);
    for (std::size_t n = 0; n < entries; ++n) {
        std::size_t entry = directory + 2 + n * 12;
        if (entry + 12 > exif.size())
            return 1;
        if (u16(entry) != 0x0112)
            continue;
        std::uint32_t type = u16(entry + 2), count = u32(entry + 4);
        if (count < 1)
            return 1;
        // SHORT, as the tag is defined; LONG is read too, since some writers use it.
        std::uint32_t value = type == 3 ? u16(entry + 8) : type == 4 ? u32(entry + 8) : 0;
        if (type != 3 && type != 4)
            return 1;
        return value >= 1 && value <= 8 ? int(value) : 0;
    }
    return 1;
}

std::uint32_t premultiplied(const unsigned char* p)
{
    std::uint32_t a = p[3];
    auto scale = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | scale(p[0]) << 16 | scale(p[1]) << 8 | scale(p[2]);
}

// The upright image of stored pixels shown with EXIF orientation `orientation`. For each upright
// pixel (u, v) the stored pixel it shows is found by the orientation's inverse transform.
cairo_surface_t* uprightSurface(const DecodedPNG& decoded, int orientation)
{
    std::int64_t w = decoded.width, h = decoded.height;
    bool swapped = orientation >= 5;
    int outWidth = int(swapped ? h : w), outHeight = int(swapped ? w : h);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, outWidth, outHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (std::int64_t v = 0; v < outHeight; ++v) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + v * stride);
        for (std::int64_t u = 0; u < outWidth; ++u) {
            std::int64_t x = u, y = v;
            switch (orientation) {
            case 2: x = w - 1 - u; y = v; break;                // mirrored left to right
            case 3: x = w - 1 - u; y = h - 1 - v; break;        // turned half round
            case 4: x = u; y = h - 1 - v; break;                // mirrored top to bottom
            case 5: x = v; y = u; break;                        // transposed
            case 6: x = v; y = h - 1 - u; break;                // stored a quarter turn anticlockwise
            case 7: x = w - 1 - v; y = h - 1 - u; break;        // transversed
            case 8: x = w - 1 - v; y = u; break;                // stored a quarter turn clockwise
            default: break;
            }
            row[u] = premultiplied(decoded.rgba.data() + (y * w + x) * 4);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

}

Expected<Image, Rejection> decodeScreen(std::string_view png)
{
    Rejection notDecodable { std::string(kNotDecodable) };
    if (png.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(png.data()), 0, 8) != 0)
        return Unexpected(notDecodable);
    DecodedPNG decoded;
    if (!readPNG(png, decoded) || decoded.width < kMinimumSide || decoded.height < kMinimumSide)
        return Unexpected(notDecodable);
    int orientation = exifOrientation(decoded.exif);
    if (orientation == 0)
        return Unexpected(Rejection { std::string(kOrientationNotDecodable) });
    cairo_surface_t* surface = uprightSurface(decoded, orientation);
    if (!surface)
        return Unexpected(Rejection { std::string(orientation == 1 ? kNotDecodable : kOrientationNotDecodable) });
    return Image::adopt(surface);
}

}
