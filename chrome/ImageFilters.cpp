#include "chrome/ImageFilters.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumora {

namespace {

// Values carry 7 bits of fraction between the passes, so that the six roundings do not add up
// to a visible shift, while a box's sum stays exact in a float.
constexpr int kFractionBits = 7;
// Columns blurred together: a strip of this many pixels, all its rows, stays in the cache
// through the three passes.
constexpr int kStripPixels = 64;

Expected<void, std::string> checkSurface(cairo_surface_t* surface)
{
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return Unexpected(std::string("the picture to filter is not a usable surface"));
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return Unexpected(std::string("only image surfaces can be filtered"));
    cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return Unexpected(std::string("only ARGB32 and RGB24 images can be filtered"));
    return {};
}

// One box pass down the columns of `rows` rows of `count` values: each output is the mean of
// the `2 radius + 1` inputs around it, the first and last rows repeated beyond the ends. Whole
// rows at a time, so that the inner loops vectorise.
// Built twice, for processors with and without AVX2, and chosen when the program loads: the
// wider vectors halve the time the live backdrops take.
__attribute__((target_clones("avx2", "default"))) void boxDown(const std::uint16_t* __restrict in, std::uint16_t* __restrict out, int rows, std::size_t count, int radius,
    std::int32_t* __restrict sums)
{
    float scale = 1.0f / float(2 * radius + 1);
    auto row = [&](int y) { return in + std::size_t(std::clamp(y, 0, rows - 1)) * count; };
    for (std::size_t i = 0; i < count; ++i)
        sums[i] = std::int32_t(radius + 1) * in[i];
    for (int k = 1; k <= radius; ++k) {
        const std::uint16_t* r = row(k);
        for (std::size_t i = 0; i < count; ++i)
            sums[i] += r[i];
    }
    for (int y = 0; y < rows; ++y) {
        std::uint16_t* target = out + std::size_t(y) * count;
        for (std::size_t i = 0; i < count; ++i)
            target[i] = std::uint16_t(std::int32_t(float(sums[i]) * scale + 0.5f));
        const std::uint16_t* incoming = row(y + radius + 1);
        const std::uint16_t* outgoing = row(y - radius);
        for (std::size_t i = 0; i < count; ++i)
            sums[i] += std::int32_t(incoming[i]) - std::int32_t(outgoing[i]);
    }
}

// The passes of `radii` down `rows` rows of `count` values, ping-ponging between `a` (which
// holds the input) and `b`; returns the buffer that holds the result.
std::uint16_t* boxPasses(std::uint16_t* a, std::uint16_t* b, int rows, std::size_t count, const std::vector<int>& radii,
    std::int32_t* sums)
{
    for (int radius : radii) {
        if (radius <= 0)
            continue;
        boxDown(a, b, rows, count, radius, sums);
        std::swap(a, b);
    }
    return a;
}

// Scratch memory kept by each thread between calls: a page-sized allocation every refresh
// costs more in page faults than the blur itself.
struct Scratch {
    std::vector<std::uint16_t> turned, a, b;
    std::vector<std::int32_t> sums;

    static Scratch& forThread()
    {
        thread_local Scratch scratch;
        return scratch;
    }
};

// The blur of the ARGB pixels `source` into `target` (both of `width` × `height` pixels,
// may be the same), written inside [x0, x1) × [y0, y1) only, read from the work rectangle
// [wx0, wx1) × [wy0, wy1) around it.
void blurRegion(const std::uint8_t* source, int sourceStride, std::uint8_t* target, int targetStride, const std::vector<int>& radii,
    int x0, int y0, int x1, int y1, int wx0, int wy0, int wx1, int wy1)
{
    int workWidth = wx1 - wx0, workHeight = wy1 - wy0;
    Scratch& scratch = Scratch::forThread();
    std::size_t stripValues = std::size_t(kStripPixels) * 4;
    scratch.turned.resize(std::size_t(workWidth) * std::size_t(workHeight) * 4);
    scratch.a.resize(stripValues * std::size_t(std::max(workWidth, workHeight)));
    scratch.b.resize(scratch.a.size());
    scratch.sums.resize(stripValues);
    std::uint16_t* turned = scratch.turned.data();

    // Down the columns, a strip of them at a time, into the turned picture (a row per column).
    for (int sx = wx0; sx < wx1; sx += kStripPixels) {
        int pixels = std::min(kStripPixels, wx1 - sx);
        std::size_t count = std::size_t(pixels) * 4;
        for (int y = 0; y < workHeight; ++y) {
            const std::uint8_t* in = source + std::ptrdiff_t(wy0 + y) * sourceStride + std::ptrdiff_t(sx) * 4;
            std::uint16_t* out = scratch.a.data() + std::size_t(y) * count;
            for (std::size_t i = 0; i < count; ++i)
                out[i] = std::uint16_t(in[i] << kFractionBits);
        }
        const std::uint16_t* result = boxPasses(scratch.a.data(), scratch.b.data(), workHeight, count, radii, scratch.sums.data());
        const auto* pixelsIn = reinterpret_cast<const std::uint64_t*>(result);
        auto* pixelsOut = reinterpret_cast<std::uint64_t*>(turned);
        for (int y = 0; y < workHeight; ++y) {
            for (int x = 0; x < pixels; ++x)
                pixelsOut[std::size_t(sx - wx0 + x) * std::size_t(workHeight) + std::size_t(y)] = pixelsIn[std::size_t(y) * std::size_t(pixels) + std::size_t(x)];
        }
    }

    // Then along the rows, as the columns of the turned picture: only the rows the region needs.
    constexpr int half = 1 << (kFractionBits - 1);
    for (int sy = y0; sy < y1; sy += kStripPixels) {
        int pixels = std::min(kStripPixels, y1 - sy);
        std::size_t count = std::size_t(pixels) * 4;
        for (int x = 0; x < workWidth; ++x)
            std::copy_n(turned + (std::size_t(x) * std::size_t(workHeight) + std::size_t(sy - wy0)) * 4, count, scratch.a.data() + std::size_t(x) * count);
        const std::uint16_t* result = boxPasses(scratch.a.data(), scratch.b.data(), workWidth, count, radii, scratch.sums.data());
        for (int y = 0; y < pixels; ++y) {
            std::uint8_t* out = target + std::ptrdiff_t(sy + y) * targetStride;
            for (int x = x0; x < x1; ++x) {
                const std::uint16_t* in = result + std::size_t(x - wx0) * count + std::size_t(y) * 4;
                for (int c = 0; c < 4; ++c)
                    out[std::size_t(x) * 4 + std::size_t(c)] = std::uint8_t(std::min((int(in[c]) + half) >> kFractionBits, 255));
            }
        }
    }
}

}

std::vector<int> boxWidthsForGaussian(double sigma)
{
    constexpr int passes = 3;
    if (!std::isfinite(sigma) || sigma <= 0)
        return std::vector<int>(passes, 1);
    // The widths whose variances ((w² − 1) / 12 each) add up closest to sigma²: some passes one
    // odd width below the ideal one, the rest one above.
    double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    int upper = lower + 2;
    double idealCount = (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) / (-4.0 * lower - 4);
    int count = std::clamp(int(std::lround(idealCount)), 0, passes);
    std::vector<int> widths;
    for (int i = 0; i < passes; ++i)
        widths.push_back(i < count ? lower : upper);
    return widths;
}

Expected<void, std::string> fastBlur(cairo_surface_t* surface, double sigma, std::optional<PixelRect> region)
{
    return fastBlurInto(surface, surface, sigma, region);
}

Expected<void, std::string> fastBlurInto(cairo_surface_t* source, cairo_surface_t* target, double sigma, std::optional<PixelRect> region)
{
    if (auto checked = checkSurface(source); !checked)
        return checked;
    if (auto checked = checkSurface(target); !checked)
        return checked;
    int width = cairo_image_surface_get_width(source);
    int height = cairo_image_surface_get_height(source);
    if (cairo_image_surface_get_width(target) != width || cairo_image_surface_get_height(target) != height)
        return Unexpected(std::string("the blurred picture must have the size of its source"));
    if (!std::isfinite(sigma) || sigma <= 0)
        return {};
    // Beyond this the picture is a uniform wash, and a box's sum stays exact in a float.
    sigma = std::min(sigma, 256.0);
    cairo_surface_flush(source);
    cairo_surface_flush(target);
    const std::uint8_t* from = cairo_image_surface_get_data(source);
    std::uint8_t* to = cairo_image_surface_get_data(target);
    if (width <= 0 || height <= 0 || !from || !to)
        return {};

    PixelRect wanted = region.value_or(PixelRect { 0, 0, width, height });
    int x0 = std::max(wanted.x, 0), y0 = std::max(wanted.y, 0);
    int x1 = std::min(wanted.x + std::max(wanted.width, 0), width);
    int y1 = std::min(wanted.y + std::max(wanted.height, 0), height);
    if (x1 <= x0 || y1 <= y0)
        return {};
    // The picture around the region that reaches into it through the blur.
    int context = int(std::ceil(3 * sigma));
    int wx0 = std::max(x0 - context, 0), wy0 = std::max(y0 - context, 0);
    int wx1 = std::min(x1 + context, width), wy1 = std::min(y1 + context, height);

    std::vector<int> radii;
    for (int boxWidth : boxWidthsForGaussian(sigma))
        radii.push_back((boxWidth - 1) / 2);
    blurRegion(from, cairo_image_surface_get_stride(source), to, cairo_image_surface_get_stride(target), radii, x0, y0, x1, y1,
        wx0, wy0, wx1, wy1);
    cairo_surface_mark_dirty(target);
    return {};
}

Expected<void, std::string> saturate(cairo_surface_t* surface, double amount)
{
    if (auto checked = checkSurface(surface); !checked)
        return checked;
    if (!std::isfinite(amount))
        return Unexpected(std::string("the saturation is not a number"));
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
    for (int y = 0; y < height && data; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = row[x];
            double a = opaque ? 255 : double(p >> 24);
            double r = double((p >> 16) & 0xFF), g = double((p >> 8) & 0xFF), b = double(p & 0xFF);
            double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            auto channel = [&](double c) { return std::uint32_t(std::lround(std::clamp(luma + amount * (c - luma), 0.0, a))); };
            row[x] = (p & 0xFF000000u) | channel(r) << 16 | channel(g) << 8 | channel(b);
        }
    }
    cairo_surface_mark_dirty(surface);
    return {};
}

}
