#include "chrome/kit/CubicUpscale.h"

#include "chrome/kit/ImageFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lumora {

namespace {

// The cubics of Mitchell and Netravali; below 1 the kernel is narrowed by summing two halves,
// as Cairo does.
double generalCubic(double x, double r, double b, double c)
{
    if (r < 1.0)
        return generalCubic(x * 2 - .5, r * 2, b, c) + generalCubic(x * 2 + .5, r * 2, b, c);
    double ax = std::fabs(x / r);
    if (ax < 1)
        return (((12 - 9 * b - 6 * c) * ax + (-18 + 12 * b + 6 * c)) * ax * ax + (6 - 2 * b)) / 6;
    if (ax < 2)
        return ((((-b - 6 * c) * ax + (6 * b + 30 * c)) * ax + (-12 * b - 48 * c)) * ax + (8 * b + 24 * c)) / 6;
    return 0.0;
}

double catmullRom(double x, double r)
{
    return generalCubic(x, r, 0.0, 0.5);
}

// One direction of the filter: for each output pixel, `taps` source indices (edges repeated)
// and their weights.
struct Axis {
    int taps = 0;
    std::vector<int> index;
    std::vector<float> weight;
};

// Cairo's choice for an image scaled up by `from` → `to`: the kernel's size r (1: Catmull-Rom;
// smaller: sharper, towards square pixels), its width in taps, and the number of phases (a power
// of two) the position is rounded to; then pixman's rounding of each output pixel's position to
// the middle of its phase and Cairo's fixed-point weights of that phase, normalised with the
// error put on the middle tap.
Axis axisFor(int from, int to)
{
    double scale = double(from) / double(to);
    double r = 1.0;
    if (scale < 1.0 / 128)
        r = 1.0 / 127;
    else if (scale < 0.5)
        r = 1.0 / (1.0 / scale - 1.0);
    int width = std::max(2, int(std::ceil(r * 4)));
    int subsample = 0;
    while (r * double(1 << subsample) <= 128.0)
        ++subsample;
    int phases = 1 << subsample;

    // The fixed-point weights of every phase.
    std::vector<std::int32_t> phaseWeights(std::size_t(phases) * std::size_t(width));
    std::vector<double> values(static_cast<std::size_t>(width));
    for (int phase = 0; phase < phases; ++phase) {
        double frac = (phase + .5) / phases;
        double left = std::ceil(frac - width / 2.0 - 0.5) - frac + 0.5;
        double total = 0;
        std::int32_t* p = phaseWeights.data() + std::size_t(phase) * std::size_t(width);
        for (int j = 0; j < width; ++j) {
            values[std::size_t(j)] = catmullRom(left + j, r);
            total += values[std::size_t(j)];
            p[j] = std::int32_t(values[std::size_t(j)] * 65536.0);
        }
        total = 1 / total;
        std::int32_t sum = 0;
        for (int j = 0; j < width; ++j) {
            p[j] = std::int32_t(p[j] * total);
            sum += p[j];
        }
        p[width / 2] += 65536 - sum;
    }

    Axis axis;
    axis.taps = width;
    axis.index.resize(std::size_t(to) * std::size_t(width));
    axis.weight.resize(std::size_t(to) * std::size_t(width));
    // Positions in 16.16 fixed point, as pixman holds them (exact: the caller checked the step).
    int shift = 16 - subsample;
    std::int64_t offset = ((std::int64_t(width) << 16) - 65536) >> 1;
    for (int i = 0; i < to; ++i) {
        std::int64_t position = (std::int64_t(i) * 65536 + 32768) * from / to;
        position = ((position >> shift) << shift) + ((std::int64_t(1) << shift) >> 1);
        int phase = int((position & 0xffff) >> shift);
        auto first = int((position - 1 - offset) >> 16);
        for (int j = 0; j < width; ++j) {
            std::size_t at = std::size_t(i) * std::size_t(width) + std::size_t(j);
            axis.index[at] = std::clamp(first + j, 0, from - 1);
            axis.weight[at] = float(phaseWeights[std::size_t(phase) * std::size_t(width) + std::size_t(j)]) / 65536.0f;
        }
    }
    return axis;
}

}

cairo_surface_t* upscaleBest(cairo_surface_t* source, int width, int height)
{
    if (!source || cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE || cairo_surface_status(source) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_format_t format = cairo_image_surface_get_format(source);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return nullptr;
    int sourceWidth = cairo_image_surface_get_width(source), sourceHeight = cairo_image_surface_get_height(source);
    if (sourceWidth <= 0 || sourceHeight <= 0 || width < sourceWidth || height < sourceHeight
        || (width == sourceWidth && height == sourceHeight))
        return nullptr;
    // Only where a pixel's step is a whole number in 16.16 fixed point: elsewhere pixman's
    // positions carry a rounding that Cairo spreads from the middle of what it draws, which picks
    // other taps where a position falls on a pixel's middle.
    if ((std::int64_t(sourceWidth) * 65536) % width != 0 || (std::int64_t(sourceHeight) * 65536) % height != 0)
        return nullptr;
    const unsigned char* from = cairo_image_surface_get_data(source);
    int fromStride = cairo_image_surface_get_stride(source);
    if (!from)
        return nullptr;
    cairo_surface_t* target = uninitialisedSurface(CAIRO_FORMAT_ARGB32, width, height);
    if (!target)
        return nullptr;
    unsigned char* to = cairo_image_surface_get_data(target);
    int toStride = cairo_image_surface_get_stride(target);
    std::uint32_t opaque = format == CAIRO_FORMAT_RGB24 ? 0xff000000u : 0u;

    Axis across = axisFor(sourceWidth, width);
    Axis down = axisFor(sourceHeight, height);
    std::size_t rowFloats = std::size_t(width) * 4;

    // Source rows filtered across, kept for the output rows that read them: an output row reads
    // `down.taps` consecutive source rows, so a ring of that many slots holds them.
    auto slots = std::size_t(down.taps);
    std::vector<float> rows(slots * rowFloats);
    std::vector<int> held(slots, -1);
    auto filteredRow = [&](int y) -> const float* {
        std::size_t slot = std::size_t(y) % slots;
        float* row = rows.data() + slot * rowFloats;
        if (held[slot] == y)
            return row;
        held[slot] = y;
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(from + std::ptrdiff_t(y) * fromStride);
        const int taps = across.taps;
        for (int i = 0; i < width; ++i) {
            const int* index = across.index.data() + std::size_t(i) * std::size_t(taps);
            const float* weight = across.weight.data() + std::size_t(i) * std::size_t(taps);
            float sum[4] = { 0, 0, 0, 0 };
            for (int j = 0; j < taps; ++j) {
                std::uint32_t pixel = pixels[index[j]] | opaque;
                float w = weight[j];
                sum[0] += w * float(pixel & 0xff);
                sum[1] += w * float((pixel >> 8) & 0xff);
                sum[2] += w * float((pixel >> 16) & 0xff);
                sum[3] += w * float(pixel >> 24);
            }
            std::memcpy(row + std::size_t(i) * 4, sum, sizeof sum);
        }
        return row;
    };

    std::vector<float> sum(rowFloats);
    std::vector<const float*> sources(slots);
    for (int y = 0; y < height; ++y) {
        const int* index = down.index.data() + std::size_t(y) * slots;
        const float* weight = down.weight.data() + std::size_t(y) * slots;
        // Fetch every row first: a later fetch may reuse the slot of an edge row read twice.
        for (std::size_t k = 0; k < slots; ++k)
            sources[k] = filteredRow(index[k]);
        float* out = sum.data();
        {
            const float* row = sources[0];
            float w = weight[0];
            for (std::size_t n = 0; n < rowFloats; ++n)
                out[n] = w * row[n];
        }
        for (std::size_t k = 1; k < slots; ++k) {
            const float* row = sources[k];
            float w = weight[k];
            for (std::size_t n = 0; n < rowFloats; ++n)
                out[n] += w * row[n];
        }
        auto* pixels = reinterpret_cast<std::uint32_t*>(to + std::ptrdiff_t(y) * toStride);
        for (int i = 0; i < width; ++i) {
            std::uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c) {
                // Rounded half up, as pixman rounds; ringing may leave the range either way.
                int value = int(out[std::size_t(i) * 4 + std::size_t(c)] + 256.5f) - 256;
                pixel |= std::uint32_t(std::clamp(value, 0, 255)) << (8 * c);
            }
            pixels[i] = pixel;
        }
    }
    cairo_surface_mark_dirty(target);
    return target;
}

}
