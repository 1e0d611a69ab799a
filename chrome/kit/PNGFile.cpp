/*
 * Encodes Cairo image surfaces as PNG bytes and decodes PNG bytes back into surfaces. Compact
 * encoding hands the surface to Cairo's own writer and collects the stream in a string. Fast
 * encoding builds the file by hand: rows are unpremultiplied, Up-filtered and deflated in
 * horizontal bands on worker threads. The bands' raw deflate output and Adler-32 sums are then
 * joined into one zlib stream inside a single IDAT chunk. writePNG takes the Compact path followed
 * by an atomic file write, and decodePNG reads from memory and converts any non-ARGB32 result to
 * ARGB32.
 */
#include "chrome/kit/PNGFile.h"

#include "core/base/AtomicFile.h"

#include <cairo.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>


namespace lumora {

namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    // Cairo's write callback: each chunk is appended to the caller's string, and the callback
    // never reports failure.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct ByteReader {
    std::string_view bytes;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length)
{
    auto* reader = static_cast<ByteReader*>(closure);
    // Asking for more bytes than remain ends the decode with a read error; a successful read
    // consumes its bytes from the front.
    if (reader->bytes.size() < length)
        return CAIRO_STATUS_READ_ERROR;
    std::copy_n(reader->bytes.data(), length, data);
    reader->bytes.remove_prefix(length);
    return CAIRO_STATUS_SUCCESS;
}

}

namespace {

// One row of Cairo's native-endian premultiplied pixels as PNG's straight RGBA or RGB bytes.
void convertRow(const unsigned char* source, int width, bool alpha, unsigned char* row)
{
    // Each pixel is one native-endian 32-bit word, so the shifts pick alpha, red, green and blue
    // whatever the byte order; RGB24's unused top byte is ignored and the pixel is treated as
    // opaque.
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(source);
    for (int x = 0; x < width; ++x) {
        std::uint32_t pixel = pixels[x];
        unsigned a = alpha ? pixel >> 24 : 255;
        unsigned r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
        if (a == 0) {
            r = g = b = 0;
        } else if (a != 255) {
            // Unpremultiplies with rounding to nearest: a = 128, r = 64 gives (16320 + 64) / 128 =
            // 128. Fully transparent pixels are written as black.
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

// The PNG stream around the compressed image data: signature, IHDR, sRGB, one IDAT, IEND.
void appendChunk(std::string& out, const char* type, const std::string& data)
{
    auto be32 = [&](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((value >> shift) & 0xff));
    };
    be32(static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length, so the type's position is kept to
    // checksum from there.
    std::size_t typeAt = out.size();
    out.append(type, 4);
    out += data;
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + typeAt), static_cast<uInt>(4));
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data.data()), data.size());
    be32(static_cast<std::uint32_t>(crc));
}

// One band of rows, Up-filtered and deflated at zlib's fastest level as raw deflate blocks that
// the next band's blocks can follow (a sync flush, the last band finishes the stream), with the
// Adler-32 of its filtered bytes.
struct Band {
    int top = 0;
    int bottom = 0;
    std::string deflated;
    uLong adler = 1;
    std::size_t length = 0;
    bool ok = false;
};

void deflateBand(const unsigned char* data, int stride, int width, bool alpha, bool last, Band& band)
{
    std::size_t rowBytes = static_cast<std::size_t>(width) * (alpha ? 4 : 3);
    std::vector<unsigned char> previous(rowBytes, 0), current(rowBytes), filtered(rowBytes + 1);
    // The Up filter subtracts the row above, so a band that does not start at the top converts the
    // last row of the band before it. Its filtered bytes then match a single-threaded encode,
    // while the first band compares against zeros.
    if (band.top > 0)
        convertRow(data + static_cast<std::ptrdiff_t>(band.top - 1) * stride, width, alpha, previous.data());
    z_stream stream {};
    // Level 1 with negative window bits gives raw deflate with no zlib header or trailer, so the
    // band outputs can be concatenated under one header written later.
    if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    // Sized by deflateBound for the band's filtered bytes plus slack; the loops below still double
    // the buffer whenever deflate fills it.
    std::vector<unsigned char> out(deflateBound(&stream, static_cast<uLong>(rowBytes + 1) * static_cast<uLong>(band.bottom - band.top)) + 64);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    bool failed = false;
    for (int y = band.top; y < band.bottom && !failed; ++y) {
        convertRow(data + static_cast<std::ptrdiff_t>(y) * stride, width, alpha, current.data());
        filtered[0] = PNG_FILTER_VALUE_UP;
        for (std::size_t i = 0; i < rowBytes; ++i)
            filtered[i + 1] = static_cast<unsigned char>(current[i] - previous[i]);
        // The sum and length of this band's filtered input are kept so that the bands can be
        // combined.
        band.adler = adler32_z(band.adler, filtered.data(), filtered.size());
        band.length += filtered.size();
        stream.next_in = filtered.data();
        stream.avail_in = static_cast<uInt>(filtered.size());
        while (stream.avail_in > 0 && !failed) {
            if (stream.avail_out == 0) {
                std::size_t used = out.size();
                out.resize(out.size() * 2);
                stream.next_out = out.data() + used;
                stream.avail_out = static_cast<uInt>(out.size() - used);
            }
            failed = deflate(&stream, Z_NO_FLUSH) == Z_STREAM_ERROR;
        }
        std::swap(previous, current);
    }
    // A sync flush ends a non-final band on a byte boundary without a final block, so the next
    // band's blocks can follow directly; only the last band finishes the stream. The loop repeats
    // until deflate leaves output space unused, meaning all pending output is written, or, when
    // finishing, until it reports the stream's end.
    int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (int status = Z_OK; !failed;) {
        if (stream.avail_out == 0) {
            std::size_t used = out.size();
            out.resize(out.size() * 2);
            stream.next_out = out.data() + used;
            stream.avail_out = static_cast<uInt>(out.size() - used);
        }
        status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR)
            failed = true;
        else if (last ? status == Z_STREAM_END : stream.avail_out > 0)
            break;
    }
    band.deflated.assign(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
    deflateEnd(&stream);
    band.ok = !failed;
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

    // A board's sheet is tens of megapixels: its rows are deflated in bands on several threads
    // (each band its own deflate blocks, joined into one stream, as parallel gzip does).
    constexpr std::int64_t bytesPerBand = 4 << 20;
    std::int64_t total = static_cast<std::int64_t>(width) * height * 4;
    unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    // One band per 4 MiB of pixels, at least one and at most the thread count (itself capped at 8)
    // and the row count. An 8000 × 6000 picture is 192 MiB, or 48 bands by size, so it gets 8
    // bands with eight or more hardware threads.
    int count = static_cast<int>(std::clamp<std::int64_t>(total / bytesPerBand, 1, std::min<std::int64_t>(threads, height)));
    std::vector<Band> bands(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Integer division spreads the rows evenly: 6000 rows in 8 bands gives boundaries at
        // multiples of 750.
        bands[i].top = static_cast<int>(static_cast<std::int64_t>(height) * i / count);
        bands[i].bottom = static_cast<int>(static_cast<std::int64_t>(height) * (i + 1) / count);
    }
    {
        std::vector<std::thread> workers;
        for (int i = 1; i < count; ++i)
            workers.emplace_back(deflateBand, data, stride, width, alpha, i == count - 1, std::ref(bands[i]));
        // Band 0 runs on the calling thread. Only the last band finishes the stream, which is band
        // 0 when it is alone, and all workers are joined before any band is read.
        deflateBand(data, stride, width, alpha, count == 1, bands[0]);
        for (auto& worker : workers)
            worker.join();
    }
    uLong adler = 1;
    std::string stream;
    // zlib's header for the fastest level (CMF 0x78, FLG 0x01), the bands, the whole Adler-32.
    stream.push_back(static_cast<char>(0x78));
    stream.push_back(static_cast<char>(0x01));
    for (const Band& band : bands) {
        // A single failed band fails the whole encode.
        if (!band.ok)
            return Unexpected(std::string("cannot encode PNG: the image data could not be compressed"));
        stream += band.deflated;
        // adler32_combine needs each band's input length to fold its sum onto the running one. The
        // result is the Adler-32 of all filtered rows, as the zlib trailer expects, and it is
        // written big-endian below.
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(static_cast<char>((adler >> shift) & 0xff));

    std::string header;
    auto be32 = [&](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<char>((value >> shift) & 0xff));
    };
    be32(static_cast<std::uint32_t>(width));
    be32(static_cast<std::uint32_t>(height));
    // 8 bits a sample; RGBA or RGB; deflate; adaptive filtering; not interlaced.
    header += std::string { 8, static_cast<char>(alpha ? 6 : 2), 0, 0, 0 };
    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    // Cairo's pictures are sRGB (rendering intent: perceptual).
    appendChunk(png, "sRGB", std::string(1, '\0'));
    appendChunk(png, "IDAT", stream);
    appendChunk(png, "IEND", {});
    return png;
}
}

Expected<std::string, std::string> encodePNG(cairo_surface_t* surface, PNGEncoding encoding)
{
    // A null or errored surface is rejected before either encoder touches it.
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return Unexpected(std::string("the picture is not a usable surface"));
    if (encoding == PNGEncoding::Fast) {
        // The fast path reads pixel memory directly, which only image surfaces provide.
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
    // Always uses the default Compact encoding.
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
    // The shared pointer destroys the surface on every return path; Cairo reports a failed decode
    // through the surface's status, which is checked next.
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
        // SOURCE copies the pixels instead of compositing them over the new surface's initial
        // contents.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        if (status != CAIRO_STATUS_SUCCESS || cairo_surface_status(converted.get()) != CAIRO_STATUS_SUCCESS)
            return Unexpected(std::string("cannot decode PNG: the picture could not be converted"));
        // Flushed so that callers reading the pixel data directly see everything the context drew.
        cairo_surface_flush(converted.get());
        return converted;
    }
    return surface;
}

}
