#include "providers/verification/NativeCaptureVerification.h"

#include "core/base/URLComponents.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace lumora::NativeCaptureVerification {

namespace {

// The page area of a screen, in fractions of its width and height (origin top-left): the part
// below the status bar and address row and above the toolbar, whatever the layout.
constexpr double kPageX = 0.04, kPageY = 0.12, kPageWidth = 0.92, kPageHeight = 0.68;
// A pixel whose alpha is above this counts as opaque.
constexpr unsigned kOpaqueAlpha = 249;
constexpr double kOpaqueShare = 0.99;
constexpr double kVarianceFloor = 16;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

unsigned red(std::uint32_t word) { return (word >> 16) & 0xff; }
unsigned green(std::uint32_t word) { return (word >> 8) & 0xff; }
unsigned blue(std::uint32_t word) { return word & 0xff; }
unsigned alpha(std::uint32_t word) { return word >> 24; }

// A copy of the pixels of `rect` (whole pixels inside the image) as a surface of its own, so
// that drawing it stretched samples nothing outside the crop.
SurfacePtr copyPixels(cairo_surface_t* source, const Rect& rect)
{
    int x0 = int(rect.x), y0 = int(rect.y), width = int(rect.width), height = int(rect.height);
    SurfacePtr copy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_flush(source);
    const unsigned char* from = cairo_image_surface_get_data(source);
    int fromStride = cairo_image_surface_get_stride(source);
    unsigned char* to = cairo_image_surface_get_data(copy.get());
    int toStride = cairo_image_surface_get_stride(copy.get());
    for (int row = 0; row < height; ++row)
        std::memcpy(to + std::size_t(row) * toStride, from + std::size_t(y0 + row) * fromStride + std::size_t(x0) * 4, std::size_t(width) * 4);
    cairo_surface_mark_dirty(copy.get());
    return copy;
}

// One source pixel's share of a destination pixel.
struct Tap {
    int index;
    float weight;
};

// For each of `destination` pixels along an axis of `source` pixels, the source pixels its span
// covers and the fraction of the span each covers (the fractions add up to 1): taps
// [first[i], first[i + 1]) belong to destination pixel i. Shrinking, a destination pixel is the
// mean of the source pixels under it; stretching, it takes the one or two it lies on.
struct AreaTaps {
    std::vector<Tap> taps;
    std::vector<std::size_t> first;

    AreaTaps(int source, int destination)
    {
        double scale = double(source) / destination;
        first.reserve(std::size_t(destination) + 1);
        for (int i = 0; i < destination; ++i) {
            first.push_back(taps.size());
            double begin = i * scale, end = (i + 1) * scale;
            for (int s = int(std::floor(begin)); s < int(std::ceil(end)) && s < source; ++s) {
                double covered = std::min(end, double(s + 1)) - std::max(begin, double(s));
                if (covered > 0)
                    taps.push_back({ s, float(covered / scale) });
            }
        }
        first.push_back(taps.size());
    }
};

bool isSpaceCharacter(char32_t c)
{
    switch (c) {
    case U' ': case U'\t': case U'\n': case U'\v': case U'\f': case U'\r':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// The code point that starts at `text[i]` and its length in bytes; an invalid sequence reads as
// one byte that is no space.
std::pair<char32_t, std::size_t> codePointAt(std::string_view text, std::size_t i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80)
        return { lead, 1 };
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || i + length > text.size())
        return { 0xFFFD, 1 };
    char32_t value = lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return { 0xFFFD, 1 };
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    return { value, length };
}

std::string_view trimmedSpaces(std::string_view text)
{
    std::size_t begin = text.size(), end = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto [c, length] = codePointAt(text, i);
        if (!isSpaceCharacter(c)) {
            begin = std::min(begin, i);
            end = i + length;
        }
        i += length;
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

std::string asciiLowercase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

}

// MARK: Rectangles

bool Rect::contains(const Rect& other) const
{
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() && other.maxY() <= maxY();
}

bool Rect::overlaps(const Rect& other) const
{
    return std::min(maxX(), other.maxX()) > std::max(minX(), other.minX())
        && std::min(maxY(), other.maxY()) > std::max(minY(), other.minY());
}

Rect Rect::united(const Rect& other) const
{
    if (other.isEmpty())
        return *this;
    if (isEmpty())
        return other;
    double x0 = std::min(minX(), other.minX()), y0 = std::min(minY(), other.minY());
    double x1 = std::max(maxX(), other.maxX()), y1 = std::max(maxY(), other.maxY());
    return { x0, y0, x1 - x0, y1 - y0 };
}

// MARK: Image

Image Image::adopt(cairo_surface_t* surface)
{
    Image image;
    if (surface)
        image.m_surface = std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
    return image;
}

int Image::width() const
{
    return m_surface ? cairo_image_surface_get_width(m_surface.get()) : 0;
}

int Image::height() const
{
    return m_surface ? cairo_image_surface_get_height(m_surface.get()) : 0;
}

Rect Image::pixelRect(const Rect& r) const
{
    double w = width(), h = height();
    return { r.x * w, (1 - r.maxY()) * h, r.width * w, r.height * h };
}

Rect Image::normalizedRect(const Rect& r) const
{
    double w = width(), h = height();
    if (w <= 0 || h <= 0)
        return {};
    return { r.x / w, (h - r.maxY()) / h, r.width / w, r.height / h };
}

std::string Rejection::errorDescription() const
{
    return "Native Safari verification failed: " + reason;
}

// MARK: Cropping and drawing

std::optional<Rect> cropRect(const Image& image, const Rect& rect)
{
    if (image.isNull() || !std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height))
        return std::nullopt;
    // A rectangle of negative size covers the same pixels as its mirror image.
    double x0 = std::min(rect.x, rect.x + rect.width), x1 = std::max(rect.x, rect.x + rect.width);
    double y0 = std::min(rect.y, rect.y + rect.height), y1 = std::max(rect.y, rect.y + rect.height);
    x0 = std::max(std::floor(x0), 0.0);
    y0 = std::max(std::floor(y0), 0.0);
    x1 = std::min(std::ceil(x1), double(image.width()));
    y1 = std::min(std::ceil(y1), double(image.height()));
    if (!(x1 > x0) || !(y1 > y0))
        return std::nullopt;
    return Rect { x0, y0, x1 - x0, y1 - y0 };
}

std::optional<Image> crop(const Image& image, const Rect& rect)
{
    auto pixels = cropRect(image, rect);
    if (!pixels)
        return std::nullopt;
    SurfacePtr copy = copyPixels(image.surface(), *pixels);
    if (!copy)
        return std::nullopt;
    return Image::adopt(copy.release());
}

std::optional<std::vector<std::uint32_t>> drawCrop(const Image& image, const Rect& rect, int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    auto pixels = cropRect(image, rect);
    if (!pixels)
        return std::nullopt;
    int x0 = int(pixels->x), y0 = int(pixels->y), cropWidth = int(pixels->width), cropHeight = int(pixels->height);
    AreaTaps columns(cropWidth, width);
    AreaTaps rows(cropHeight, height);

    cairo_surface_flush(image.surface());
    const unsigned char* data = cairo_image_surface_get_data(image.surface());
    int stride = cairo_image_surface_get_stride(image.surface());

    // Across first: each crop row shrunk (or stretched) to `width` pixels of four channels.
    std::vector<float> across(std::size_t(cropHeight) * width * 4, 0.0f);
    for (int y = 0; y < cropHeight; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y0 + y) * stride) + x0;
        float* out = across.data() + std::size_t(y) * width * 4;
        for (int column = 0; column < width; ++column, out += 4) {
            for (std::size_t t = columns.first[column]; t < columns.first[column + 1]; ++t) {
                std::uint32_t word = row[columns.taps[t].index];
                float weight = columns.taps[t].weight;
                out[0] += weight * float(alpha(word));
                out[1] += weight * float(red(word));
                out[2] += weight * float(green(word));
                out[3] += weight * float(blue(word));
            }
        }
    }
    // Then down.
    std::vector<std::uint32_t> words(std::size_t(width) * height);
    auto byte = [](float value) { return std::uint32_t(std::clamp(value, 0.0f, 255.0f) + 0.5f); };
    std::vector<float> sums(std::size_t(width) * 4);
    for (int row = 0; row < height; ++row) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (std::size_t t = rows.first[row]; t < rows.first[row + 1]; ++t) {
            const float* in = across.data() + std::size_t(rows.taps[t].index) * width * 4;
            float weight = rows.taps[t].weight;
            for (std::size_t k = 0; k < sums.size(); ++k)
                sums[k] += weight * in[k];
        }
        for (int column = 0; column < width; ++column) {
            const float* pixel = sums.data() + std::size_t(column) * 4;
            words[std::size_t(row) * width + column] = byte(pixel[0]) << 24 | byte(pixel[1]) << 16 | byte(pixel[2]) << 8 | byte(pixel[3]);
        }
    }
    return words;
}

// MARK: Content test

Rect pageArea(const Image& image)
{
    double w = image.width(), h = image.height();
    return { kPageX * w, kPageY * h, kPageWidth * w, kPageHeight * h };
}

bool hasPageContent(const Image& image)
{
    auto bitmap = drawCrop(image, pageArea(image), kContentWidth, kContentHeight);
    if (!bitmap)
        return false;
    std::size_t opaque = 0;
    double sum = 0, sumOfSquares = 0;
    for (std::uint32_t word : *bitmap) {
        opaque += alpha(word) > kOpaqueAlpha;
        double luminance = 0.2126 * red(word) + 0.7152 * green(word) + 0.0722 * blue(word);
        sum += luminance;
        sumOfSquares += luminance * luminance;
    }
    double count = double(bitmap->size());
    double mean = sum / count;
    double variance = sumOfSquares / count - mean * mean;
    return double(opaque) / count > kOpaqueShare && variance > kVarianceFloor;
}

// MARK: Address text

std::optional<std::string> hostFromAddressText(std::string_view text)
{
    std::string address = asciiLowercase(trimmedSpaces(text));
    for (std::size_t i = 0; i < address.size();) {
        auto [c, length] = codePointAt(address, i);
        if (isSpaceCharacter(c))
            return std::nullopt;
        i += length;
    }
    if (address.find('@') != std::string::npos)
        return std::nullopt;
    if (address.find("://") == std::string::npos)
        address.insert(0, "https://");
    // Address text is not yet an encoded URL: anything a URL cannot hold as written (non-ASCII
    // letters, blanks) makes it unreadable as an address rather than being encoded here.
    auto url = URLComponents::parse(address);
    if (!url || !url->scheme || (*url->scheme != "https" && *url->scheme != "http"))
        return std::nullopt;
    if (!url->host || url->host->empty() || url->userinfo)
        return std::nullopt;
    std::string host = asciiLowercase(*url->host);
    // An IPv6 literal is named without its brackets, as a URL's host is reported.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return host;
}

// MARK: Ink masks and glyph templates

Mask inkMask(const Image& image, const Rect& rect)
{
    auto bitmap = drawCrop(image, rect, kMaskSide, kMaskSide);
    if (!bitmap)
        return {};
    std::vector<int> gray(kMaskCells);
    for (int i = 0; i < kMaskCells; ++i) {
        std::uint32_t word = (*bitmap)[i];
        gray[i] = int(((red(word) + green(word) + blue(word)) * 21846u) >> 16);
    }
    // The gray levels at three ranks of the sorted cells, read from a histogram of the levels.
    std::array<int, 256> histogram {};
    for (int level : gray)
        ++histogram[level];
    auto ranked = [&](int rank) {
        int seen = 0;
        for (int level = 0; level < 256; ++level) {
            seen += histogram[level];
            if (seen > rank)
                return level;
        }
        return 255;
    };
    int median = ranked(kMaskCells / 2);
    int low = ranked(kMaskCells / 20);
    int high = ranked((kMaskCells * 19) / 20);
    int spread = std::max(median - low, high - median);
    int t = 3 * spread;
    int margin = t < 200 ? 20 : t < 550 ? t / 10 : 55;
    // The ink lies on the longer tail of the distribution: dark ink on a light ground pulls the
    // low end away from the median, light ink on a dark ground the high end.
    bool darkInk = (high - median) < (median - low);
    Mask mask(kMaskCells);
    for (int i = 0; i < kMaskCells; ++i)
        mask[i] = darkInk ? gray[i] < median - margin : gray[i] > median + margin;
    return mask;
}

bool matches(const Mask& mask, const GlyphTemplate& glyph)
{
    std::vector<bool> cells;
    cells.reserve(kMaskCells);
    for (const std::string& row : glyph) {
        for (char c : row)
            cells.push_back(c == '#');
    }
    if (mask.size() != std::size_t(kMaskCells) || cells.size() != std::size_t(kMaskCells))
        return false;
    int a = int(std::count(mask.begin(), mask.end(), true));
    int d = int(std::count(cells.begin(), cells.end(), true));
    if (!(0.65 * d < a && a < 1.5 * d))
        return false;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            int k = 0;
            for (int r = 0; r < kMaskSide; ++r) {
                int mr = r + dy;
                if (mr < 0 || mr >= kMaskSide)
                    continue;
                for (int c = 0; c < kMaskSide; ++c) {
                    int mc = c + dx;
                    if (mc >= 0 && mc < kMaskSide && cells[r * kMaskSide + c] && mask[mr * kMaskSide + mc])
                        ++k;
                }
            }
            if (2.0 * k / double(a + d) >= 0.72)
                return true;
        }
    }
    return false;
}

GlyphTemplate templateOf(const Mask& mask)
{
    GlyphTemplate rows;
    if (mask.size() != std::size_t(kMaskCells))
        return rows;
    for (int r = 0; r < kMaskSide; ++r) {
        std::string row(kMaskSide, '.');
        for (int c = 0; c < kMaskSide; ++c)
            row[c] = mask[r * kMaskSide + c] ? '#' : '.';
        rows.push_back(std::move(row));
    }
    return rows;
}

}
