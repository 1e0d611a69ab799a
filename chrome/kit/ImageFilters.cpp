#include "chrome/kit/ImageFilters.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace lumora {

namespace {

// Columns blurred together: a strip of this many pixels, all its rows, stays in the cache
// through the three passes.
constexpr int kStripPixels = 64;
// The widest box: its sum of 8-bit values still fits 16 bits.
constexpr int kWidestBox = 257;

// Values carry as many bits of fraction between the passes as the widest box leaves room for
// in 16-bit sums, so that the roundings of six passes do not add up to a visible shift.
int fractionBits(const std::vector<int>& widths)
{
    int widest = *std::max_element(widths.begin(), widths.end());
    int bits = 0;
    while (bits < 7 && (255 << (bits + 1)) * widest <= 65535)
        ++bits;
    return bits;
}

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

// Both surfaces usable by the blur.
Expected<void, std::string> checkSurfaces(cairo_surface_t* source, cairo_surface_t* target)
{
    if (auto checked = checkSurface(source); !checked)
        return checked;
    return checkSurface(target);
}

// One box pass down the columns of `rows` rows of `count` values: each output is the mean of
// the `2 radius + 1` inputs around it, the first and last rows repeated beyond the ends. Whole
// rows at a time, in 16-bit lanes (the sums fit: see `fractionBits`), so that the inner loops
// vectorise widely; the mean is a multiplication by the box's reciprocal, rounded.
// Only the rows [first, last) are written, each `pitch` values after the one before.
__attribute__((target_clones("avx2", "default"))) void boxDown(const std::uint16_t* __restrict in, std::uint16_t* __restrict out,
    int rows, std::size_t count, int radius, std::uint16_t* __restrict sums, int first, int last, std::size_t pitch)
{
    int width = 2 * radius + 1;
    auto reciprocal = std::uint16_t(std::lround(65536.0 / width));
    auto half = std::uint16_t(width / 2);
    auto row = [&](int y) { return in + std::size_t(std::clamp(y, 0, rows - 1)) * count; };
    for (std::size_t i = 0; i < count; ++i)
        sums[i] = std::uint16_t((radius + 1) * in[i]);
    for (int k = 1; k <= radius; ++k) {
        const std::uint16_t* r = row(k);
        for (std::size_t i = 0; i < count; ++i)
            sums[i] = std::uint16_t(sums[i] + r[i]);
    }
    for (int y = 0; y < last; ++y) {
        if (y >= first) {
            std::uint16_t* target = out + std::size_t(y - first) * pitch;
            for (std::size_t i = 0; i < count; ++i)
                target[i] = std::uint16_t((std::uint32_t(std::uint16_t(sums[i] + half)) * reciprocal) >> 16);
        }
        const std::uint16_t* incoming = row(y + radius + 1);
        const std::uint16_t* outgoing = row(y - radius);
        // Wrapping arithmetic: the true sum never leaves 16 bits.
        for (std::size_t i = 0; i < count; ++i)
            sums[i] = std::uint16_t(sums[i] + incoming[i] - outgoing[i]);
    }
}

// The passes of `radii` down `rows` rows of `count` values, ping-ponging between `a` (which
// holds the input) and `b`; the last one writes the rows [first, last) into `out`, `pitch`
// values apart.
void boxPasses(std::uint16_t* a, std::uint16_t* b, int rows, std::size_t count, const std::vector<int>& radii,
    std::uint16_t* sums, std::uint16_t* out, int first, int last, std::size_t pitch)
{
    std::vector<int> passes;
    for (int radius : radii) {
        if (radius > 0)
            passes.push_back(radius);
    }
    if (passes.empty()) {
        for (int y = first; y < last; ++y)
            std::copy_n(a + std::size_t(y) * count, count, out + std::size_t(y - first) * pitch);
        return;
    }
    for (std::size_t i = 0; i + 1 < passes.size(); ++i) {
        boxDown(a, b, rows, count, passes[i], sums, 0, rows, count);
        std::swap(a, b);
    }
    boxDown(a, out, rows, count, passes.back(), sums, first, last, pitch);
}

// Scratch memory kept by each thread between calls: a page-sized allocation every refresh
// costs more in page faults than the blur itself.
struct Scratch {
    std::vector<std::uint16_t> middle, a, b, c, sums;
    std::vector<std::uint8_t> reduced;
    std::vector<std::uint32_t> cells;
    std::vector<std::uint16_t> stretched, weights;
    std::vector<std::uint32_t> firsts, seconds;

    static Scratch& forThread()
    {
        thread_local Scratch scratch;
        return scratch;
    }
};

// Rows blurred together along their length: laid out pixel by pixel across the rows, so that
// a pass along x is the same column pass as down y, over 16 × 4 values at once.
constexpr int kSlabRows = 16;

// The blur of the ARGB pixels `source` into `target` (may be the same), written inside
// [x0, x1) × [y0, y1) only, read from the work rectangle [wx0, wx1) × [wy0, wy1) around it.
// Source pixel (x, y) lands on target pixel (x − tx, y − ty).
void blurRegion(const std::uint8_t* source, int sourceStride, std::uint8_t* target, int targetStride, int tx, int ty,
    const std::vector<int>& radii, int fraction, int x0, int y0, int x1, int y1, int wx0, int wy0, int wx1, int wy1)
{
    int workWidth = wx1 - wx0, workHeight = wy1 - wy0;
    Scratch& scratch = Scratch::forThread();
    std::size_t rowValues = std::size_t(workWidth) * 4;
    std::size_t stripValues = std::size_t(kStripPixels) * 4;
    std::size_t slabValues = std::size_t(kSlabRows) * 4;
    // Only the rows the region needs come out of the first phase.
    int rows = y1 - y0;
    scratch.middle.resize(rowValues * std::size_t(rows));
    scratch.a.resize(std::max(stripValues * std::size_t(workHeight), slabValues * std::size_t(workWidth)));
    scratch.b.resize(scratch.a.size());
    scratch.c.resize(slabValues * std::size_t(workWidth));
    scratch.sums.resize(std::max(stripValues, slabValues));
    std::uint16_t* middle = scratch.middle.data();

    // Down the columns, a strip of them at a time, in the cache.
    for (int sx = wx0; sx < wx1; sx += kStripPixels) {
        std::size_t count = std::size_t(std::min(kStripPixels, wx1 - sx)) * 4;
        for (int y = 0; y < workHeight; ++y) {
            const std::uint8_t* in = source + std::ptrdiff_t(wy0 + y) * sourceStride + std::ptrdiff_t(sx) * 4;
            std::uint16_t* out = scratch.a.data() + std::size_t(y) * count;
            for (std::size_t i = 0; i < count; ++i)
                out[i] = std::uint16_t(in[i] << fraction);
        }
        boxPasses(scratch.a.data(), scratch.b.data(), workHeight, count, radii, scratch.sums.data(),
            middle + std::size_t(sx - wx0) * 4, y0 - wy0, y1 - wy0, rowValues);
    }

    // Then along the rows, a slab of them at a time, pixel by pixel across the slab.
    int half = fraction > 0 ? 1 << (fraction - 1) : 0;
    for (int sy = 0; sy < rows; sy += kSlabRows) {
        int slab = std::min(kSlabRows, rows - sy);
        std::size_t count = std::size_t(slab) * 4;
        const auto* from = reinterpret_cast<const std::uint64_t*>(middle);
        auto* across = reinterpret_cast<std::uint64_t*>(scratch.a.data());
        // Written in order, read from `slab` rows side by side.
        const std::uint64_t* first = from + std::size_t(sy) * std::size_t(workWidth);
        for (int x = 0; x < workWidth; ++x) {
            std::uint64_t* out = across + std::size_t(x) * std::size_t(slab);
            for (int r = 0; r < slab; ++r)
                out[r] = first[std::size_t(r) * std::size_t(workWidth) + std::size_t(x)];
        }
        // The slab's columns that the region needs, then each pixel's values into its row.
        std::uint16_t* result = scratch.c.data();
        boxPasses(scratch.a.data(), scratch.b.data(), workWidth, count, radii, scratch.sums.data(), result, x0 - wx0, x1 - wx0, count);
        std::uint8_t* rowsOut[kSlabRows];
        for (int r = 0; r < slab; ++r)
            rowsOut[r] = target + std::ptrdiff_t(y0 + sy + r - ty) * targetStride;
        std::uint8_t bytes[kSlabRows * 4];
        for (int x = x0; x < x1; ++x) {
            const std::uint16_t* in = result + std::size_t(x - x0) * count;
            for (std::size_t i = 0; i < count; ++i)
                bytes[i] = std::uint8_t(std::min((int(in[i]) + half) >> fraction, 255));
            for (int r = 0; r < slab; ++r)
                std::memcpy(rowsOut[r] + std::ptrdiff_t(x - tx) * 4, bytes + r * 4, 4);
        }
    }
}

}

cairo_surface_t* uninitialisedSurface(cairo_format_t format, int width, int height)
{
    int stride = cairo_format_stride_for_width(format, width);
    if (stride <= 0 || width <= 0 || height <= 0)
        return nullptr;
    auto* pixels = static_cast<unsigned char*>(std::malloc(std::size_t(stride) * std::size_t(height)));
    if (!pixels)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, format, width, height, stride);
    static cairo_user_data_key_t key;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS
        || cairo_surface_set_user_data(surface, &key, pixels, std::free) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        std::free(pixels);
        return nullptr;
    }
    return surface;
}

int blurReduction(double sigma)
{
    if (!std::isfinite(sigma) || sigma < 2 * kReducedBlurSigma)
        return 1;
    return int(std::floor(std::min(sigma, kLargestFastBlurSigma) / kReducedBlurSigma));
}

namespace {

// For one output pixel along an axis: the two small pixels it lies between and the weight of
// the second, in 1/256.
struct Tap {
    int first = 0;
    int second = 0;
    std::uint32_t weight = 0;
};

std::vector<Tap> stretchTaps(int outputs, int step, int offset, int count)
{
    std::vector<Tap> result(static_cast<std::size_t>(outputs));
    for (int i = 0; i < outputs; ++i) {
        double u = (i + 0.5 + offset) / step - 0.5;
        int first = int(std::floor(u));
        int weight = int(std::lround((u - first) * 256));
        if (weight == 256) {
            ++first;
            weight = 0;
        }
        result[std::size_t(i)] = { std::clamp(first, 0, count - 1), std::clamp(first + 1, 0, count - 1), std::uint32_t(weight) };
    }
    return result;
}

// out = (a × wa + b × wb) / 65536, rounded: two stretched rows mixed into output bytes.
__attribute__((target_clones("avx2", "default"))) void mixRows(const std::uint16_t* __restrict a, const std::uint16_t* __restrict b,
    std::uint32_t wa, std::uint32_t wb, std::uint8_t* __restrict out, std::size_t count)
{
    for (std::size_t v = 0; v < count; ++v)
        out[v] = std::uint8_t((a[v] * wa + b[v] * wb + (1u << 15)) >> 16);
}

// One small row stretched across (values × 256), for pixels of one byte.
void stretchRow1(const std::uint8_t* in, const std::vector<Tap>& across, std::uint16_t* out)
{
    for (std::size_t x = 0; x < across.size(); ++x) {
        const Tap& t = across[x];
        out[x] = std::uint16_t(in[t.first] * (256 - t.weight) + in[t.second] * t.weight);
    }
}

// The same for pixels of four bytes: each pixel's two neighbours gathered into rows of their own,
// then one weighted sum over all the bytes, which vectorises.
__attribute__((target_clones("avx2", "default"))) void weighBytes(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
    const std::uint16_t* __restrict weights, std::uint16_t* __restrict out, std::size_t count)
{
    for (std::size_t v = 0; v < count; ++v)
        out[v] = std::uint16_t(a[v] * (256 - weights[v]) + b[v] * weights[v]);
}

void stretchRow4(const std::uint8_t* in, const std::vector<Tap>& across, const std::uint16_t* weights, std::uint32_t* firsts,
    std::uint32_t* seconds, std::uint16_t* out)
{
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(in);
    for (std::size_t x = 0; x < across.size(); ++x) {
        firsts[x] = pixels[across[x].first];
        seconds[x] = pixels[across[x].second];
    }
    weighBytes(reinterpret_cast<const std::uint8_t*>(firsts), reinterpret_cast<const std::uint8_t*>(seconds), weights, out, across.size() * 4);
}

}

void stretchLinear(const std::uint8_t* from, int fromWidth, int fromHeight, int fromStride, int channels, int step, int offsetX, int offsetY,
    std::uint8_t* to, int width, int height, int toStride)
{
    if (!from || !to || fromWidth <= 0 || fromHeight <= 0 || width <= 0 || height <= 0 || step <= 0 || (channels != 1 && channels != 4))
        return;
    std::vector<Tap> across = stretchTaps(width, step, offsetX, fromWidth);
    std::vector<Tap> down = stretchTaps(height, step, offsetY, fromHeight);
    // Every output row mixes two small rows stretched across; the rows go down in order, so the
    // two last stretched ones are kept.
    std::size_t values = std::size_t(width) * std::size_t(channels);
    Scratch& scratch = Scratch::forThread();
    scratch.stretched.resize(2 * values);
    // For four bytes a pixel: each byte's weight, and room for the gathered neighbours.
    if (channels == 4) {
        scratch.weights.resize(values);
        for (std::size_t v = 0; v < values; ++v)
            scratch.weights[v] = std::uint16_t(across[v / 4].weight);
        scratch.firsts.resize(std::size_t(width));
        scratch.seconds.resize(std::size_t(width));
    }
    std::uint16_t* kept[2] = { scratch.stretched.data(), scratch.stretched.data() + values };
    int keptRow[2] = { -1, -1 };
    auto stretched = [&](int row) {
        for (int k = 0; k < 2; ++k) {
            if (keptRow[k] == row)
                return kept[k];
        }
        // The one not needed by the current pair goes: the older one.
        int k = keptRow[0] < keptRow[1] ? 0 : 1;
        const std::uint8_t* in = from + std::ptrdiff_t(row) * fromStride;
        if (channels == 4)
            stretchRow4(in, across, scratch.weights.data(), scratch.firsts.data(), scratch.seconds.data(), kept[k]);
        else
            stretchRow1(in, across, kept[k]);
        keptRow[k] = row;
        return kept[k];
    };
    for (int y = 0; y < height; ++y) {
        const Tap& t = down[std::size_t(y)];
        const std::uint16_t* a = stretched(t.first);
        const std::uint16_t* b = stretched(t.second);
        mixRows(a, b, 256 - t.weight, t.weight, to + std::ptrdiff_t(y) * toStride, values);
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

namespace {

// The box radii that stand for a Gaussian of `sigma`, and the bits of fraction they leave room
// for.
std::pair<std::vector<int>, int> boxRadii(double sigma)
{
    std::vector<int> widths = boxWidthsForGaussian(sigma);
    std::vector<int> radii;
    for (int& boxWidth : widths) {
        boxWidth = std::min(boxWidth, kWidestBox);
        radii.push_back((boxWidth - 1) / 2);
    }
    return { radii, fractionBits(widths) };
}

// sums[v] = bytes[v] (first) or sums[v] + bytes[v].
__attribute__((target_clones("avx2", "default"))) void addBytes(const std::uint8_t* __restrict bytes, std::uint32_t* __restrict sums,
    std::size_t count, bool first)
{
    if (first) {
        for (std::size_t v = 0; v < count; ++v)
            sums[v] = bytes[v];
        return;
    }
    for (std::size_t v = 0; v < count; ++v)
        sums[v] += bytes[v];
}

// out[v] = sums[v] × reciprocal / 2^32, rounded and at most 255.
__attribute__((target_clones("avx2", "default"))) void scaleBytes(const std::uint32_t* __restrict sums, std::uint32_t reciprocal,
    std::uint8_t* __restrict out, std::size_t count)
{
    for (std::size_t v = 0; v < count; ++v)
        out[v] = std::uint8_t(std::min<std::uint64_t>((std::uint64_t(sums[v]) * reciprocal + (std::uint64_t(1) << 31)) >> 32, 255));
}

// The blur of a wide Gaussian on a picture `step` times smaller: each step × step cell of the
// work rectangle [wx0, wx1) × [wy0, wy1) averaged (a box of variance step² / 12; cells past the
// rectangle's far edges repeat its last pixels), the box passes on the small picture with what
// is left of the variance once the linear stretch back (step² / 6 on average) is counted, and
// the stretch into [x0, x1) × [y0, y1) of the target, source pixel (x, y) on target pixel
// (x − shiftX, y − shiftY).
void blurReduced(const std::uint8_t* source, int sourceStride, std::uint8_t* target, int targetStride, int shiftX, int shiftY,
    double sigma, int step, int x0, int y0, int x1, int y1, int wx0, int wy0, int wx1, int wy1)
{
    int reducedWidth = (wx1 - wx0 + step - 1) / step, reducedHeight = (wy1 - wy0 + step - 1) / step;
    Scratch& scratch = Scratch::forThread();
    std::size_t rowValues = std::size_t(reducedWidth) * 4;
    // The work rectangle's columns, padded with copies of its last one to whole cells.
    int workWidth = wx1 - wx0, paddedWidth = reducedWidth * step;
    std::size_t paddedValues = std::size_t(paddedWidth) * 4;
    scratch.reduced.resize(rowValues * std::size_t(reducedHeight));
    scratch.cells.resize(paddedValues);
    // A cell's mean as a multiplication by 2^32 / area, rounded: exact to the level.
    std::uint64_t area = std::uint64_t(step) * std::uint64_t(step);
    auto reciprocal = std::uint32_t(((std::uint64_t(1) << 32) + area / 2) / area);
    for (int j = 0; j < reducedHeight; ++j) {
        std::uint32_t* sums = scratch.cells.data();
        // Down the cell's rows (the last ones repeated past the rectangle)…
        for (int dy = 0; dy < step; ++dy) {
            const std::uint8_t* row = source + std::ptrdiff_t(std::min(wy0 + j * step + dy, wy1 - 1)) * sourceStride + std::ptrdiff_t(wx0) * 4;
            addBytes(row, sums, std::size_t(workWidth) * 4, dy == 0);
            const std::uint8_t* last = row + std::ptrdiff_t(workWidth - 1) * 4;
            for (std::size_t v = std::size_t(workWidth) * 4; v < paddedValues; ++v)
                sums[v] = (dy == 0 ? 0 : sums[v]) + last[v % 4];
        }
        // … then across it.
        for (int i = 0; i < reducedWidth; ++i) {
            std::uint32_t* cell = sums + std::size_t(i) * 4;
            const std::uint32_t* in = sums + std::size_t(i) * std::size_t(step) * 4;
            std::uint32_t total[4] = { in[0], in[1], in[2], in[3] };
            for (int dx = 1; dx < step; ++dx) {
                for (int c = 0; c < 4; ++c)
                    total[c] += in[dx * 4 + c];
            }
            for (int c = 0; c < 4; ++c)
                cell[c] = total[c];
        }
        scaleBytes(sums, reciprocal, scratch.reduced.data() + std::size_t(j) * rowValues, rowValues);
    }
    double remaining = std::sqrt(std::max(sigma * sigma - double(step) * step / 4, 0.0)) / step;
    auto [radii, fraction] = boxRadii(remaining);
    int stride = int(rowValues);
    blurRegion(scratch.reduced.data(), stride, scratch.reduced.data(), stride, 0, 0, radii, fraction, 0, 0, reducedWidth, reducedHeight, 0,
        0, reducedWidth, reducedHeight);
    stretchLinear(scratch.reduced.data(), reducedWidth, reducedHeight, stride, 4, step, x0 - wx0, y0 - wy0,
        target + std::ptrdiff_t(y0 - shiftY) * targetStride + std::ptrdiff_t(x0 - shiftX) * 4, x1 - x0, y1 - y0, targetStride);
}

// The blur of `wanted` of `source` written into `target`, source pixel (x, y) on target pixel
// (x − shiftX, y − shiftY); the caller has checked that the target holds it.
Expected<void, std::string> blurInto(cairo_surface_t* source, const PixelRect& wanted, cairo_surface_t* target, int shiftX, int shiftY,
    double sigma)
{
    int width = cairo_image_surface_get_width(source);
    int height = cairo_image_surface_get_height(source);
    if (!std::isfinite(sigma) || sigma <= 0)
        return {};
    // Beyond this the picture is a uniform wash long before, and the boxes' sums stay inside
    // 16 bits.
    sigma = std::min(sigma, kLargestFastBlurSigma);
    cairo_surface_flush(source);
    cairo_surface_flush(target);
    const std::uint8_t* from = cairo_image_surface_get_data(source);
    std::uint8_t* to = cairo_image_surface_get_data(target);
    if (width <= 0 || height <= 0 || !from || !to)
        return {};

    int x0 = std::max(wanted.x, 0), y0 = std::max(wanted.y, 0);
    int x1 = std::min(wanted.x + std::max(wanted.width, 0), width);
    int y1 = std::min(wanted.y + std::max(wanted.height, 0), height);
    if (x1 <= x0 || y1 <= y0)
        return {};
    // The picture around the region that reaches into it through the blur.
    int context = int(std::ceil(3 * sigma));
    int wx0 = std::max(x0 - context, 0), wy0 = std::max(y0 - context, 0);
    int wx1 = std::min(x1 + context, width), wy1 = std::min(y1 + context, height);

    int step = blurReduction(sigma);
    if (step > 1) {
        blurReduced(from, cairo_image_surface_get_stride(source), to, cairo_image_surface_get_stride(target), shiftX, shiftY, sigma, step,
            x0, y0, x1, y1, wx0, wy0, wx1, wy1);
    } else {
        auto [radii, fraction] = boxRadii(sigma);
        blurRegion(from, cairo_image_surface_get_stride(source), to, cairo_image_surface_get_stride(target), shiftX, shiftY, radii,
            fraction, x0, y0, x1, y1, wx0, wy0, wx1, wy1);
    }
    cairo_surface_mark_dirty(target);
    return {};
}

}

void copyRows(cairo_surface_t* source, int top, int bottom, cairo_surface_t* target)
{
    cairo_surface_flush(source);
    cairo_surface_flush(target);
    int width = cairo_image_surface_get_width(source);
    bool opaque = cairo_image_surface_get_format(source) == CAIRO_FORMAT_RGB24;
    const std::uint8_t* from = cairo_image_surface_get_data(source);
    std::uint8_t* to = cairo_image_surface_get_data(target);
    int fromStride = cairo_image_surface_get_stride(source), toStride = cairo_image_surface_get_stride(target);
    for (int y = top; y < bottom; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(from + std::ptrdiff_t(y) * fromStride);
        auto* out = reinterpret_cast<std::uint32_t*>(to + std::ptrdiff_t(y - top) * toStride);
        if (opaque) {
            for (int x = 0; x < width; ++x)
                out[x] = in[x] | 0xFF000000u;
        } else {
            std::memcpy(out, in, std::size_t(width) * 4);
        }
    }
    cairo_surface_mark_dirty(target);
}

Expected<void, std::string> fastBlurInto(cairo_surface_t* source, cairo_surface_t* target, double sigma, std::optional<PixelRect> region)
{
    if (auto checked = checkSurfaces(source, target); !checked)
        return checked;
    int width = cairo_image_surface_get_width(source);
    int height = cairo_image_surface_get_height(source);
    if (cairo_image_surface_get_width(target) != width || cairo_image_surface_get_height(target) != height)
        return Unexpected(std::string("the blurred picture must have the size of its source"));
    PixelRect wanted = region.value_or(PixelRect { 0, 0, width, height });
    return blurInto(source, wanted, target, 0, 0, sigma);
}

Expected<void, std::string> fastBlurCopy(cairo_surface_t* source, PixelRect region, cairo_surface_t* target, double sigma)
{
    if (auto checked = checkSurfaces(source, target); !checked)
        return checked;
    int width = cairo_image_surface_get_width(source);
    int height = cairo_image_surface_get_height(source);
    if (region.x < 0 || region.y < 0 || region.width <= 0 || region.height <= 0 || region.x + region.width > width
        || region.y + region.height > height)
        return Unexpected(std::string("the region to blur must lie inside the picture"));
    if (cairo_image_surface_get_width(target) != region.width || cairo_image_surface_get_height(target) != region.height)
        return Unexpected(std::string("the blurred picture must have the size of the region"));
    if (!std::isfinite(sigma) || sigma <= 0) {
        // Nothing to blur: the region as it is.
        cairo_surface_flush(source);
        cairo_surface_flush(target);
        for (int y = 0; y < region.height; ++y) {
            std::memcpy(cairo_image_surface_get_data(target) + std::ptrdiff_t(y) * cairo_image_surface_get_stride(target),
                cairo_image_surface_get_data(source) + std::ptrdiff_t(region.y + y) * cairo_image_surface_get_stride(source)
                    + std::ptrdiff_t(region.x) * 4,
                std::size_t(region.width) * 4);
        }
        cairo_surface_mark_dirty(target);
        return {};
    }
    return blurInto(source, region, target, region.x, region.y, sigma);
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
    float s = float(amount);
    for (int y = 0; y < height && data; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = row[x];
            float a = opaque ? 255.0f : float(p >> 24);
            float r = float((p >> 16) & 0xFF), g = float((p >> 8) & 0xFF), b = float(p & 0xFF);
            float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            // Clamped to 0…opacity, then rounded (all values are non-negative by then).
            auto channel = [&](float c) { return std::uint32_t(std::clamp(luma + s * (c - luma), 0.0f, a) + 0.5f); };
            row[x] = (p & 0xFF000000u) | channel(r) << 16 | channel(g) << 8 | channel(b);
        }
    }
    cairo_surface_mark_dirty(surface);
    return {};
}

}
