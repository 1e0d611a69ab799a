#include "chrome/kit/GaussianBlur.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumora {

namespace {

std::vector<float> kernel(double sigma)
{
    int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> weights(std::size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        double w = std::exp(-(double(i) * i) / (2 * sigma * sigma));
        weights[std::size_t(i + radius)] = float(w);
        sum += w;
    }
    for (float& w : weights)
        w = float(w / sum);
    return weights;
}

// out[i] += weight × in[i] over `count` values: the one loop both passes spend their time in,
// written so that the compiler vectorises it.
void accumulate(float* __restrict out, const float* __restrict in, float weight, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] += weight * in[i];
}

}

Expected<void, std::string> gaussianBlur(cairo_surface_t* surface, double sigma)
{
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return Unexpected(std::string("the picture to blur is not a usable surface"));
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return Unexpected(std::string("only image surfaces can be blurred"));
    cairo_format_t format = cairo_image_surface_get_format(surface);
    int channels = 0;
    switch (format) {
    case CAIRO_FORMAT_ARGB32:
    case CAIRO_FORMAT_RGB24:
        channels = 4;
        break;
    case CAIRO_FORMAT_A8:
        channels = 1;
        break;
    default:
        return Unexpected(std::string("only ARGB32, RGB24 and A8 images can be blurred"));
    }
    if (!std::isfinite(sigma) || sigma <= 0)
        return {};
    sigma = std::min(sigma, kLargestBlurSigma);

    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    if (width <= 0 || height <= 0 || !data)
        return {};

    auto weights = kernel(sigma);
    std::size_t radius = weights.size() / 2;
    std::size_t rowValues = std::size_t(width) * std::size_t(channels);

    // Rows first, into a float image: each row is widened by `radius` copies of its edge pixels
    // on both sides, then every tap adds a shifted copy of it.
    std::vector<float> rows(rowValues * std::size_t(height));
    std::vector<float> padded((std::size_t(width) + 2 * radius) * std::size_t(channels));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = data + std::ptrdiff_t(y) * stride;
        std::size_t c = std::size_t(channels);
        for (std::size_t i = 0; i < rowValues; ++i)
            padded[radius * c + i] = float(source[i]);
        for (std::size_t p = 0; p < radius; ++p) {
            for (std::size_t j = 0; j < c; ++j) {
                padded[p * c + j] = float(source[j]);
                padded[(radius + std::size_t(width) + p) * c + j] = float(source[rowValues - c + j]);
            }
        }
        float* out = rows.data() + std::size_t(y) * rowValues;
        for (std::size_t k = 0; k < weights.size(); ++k)
            accumulate(out, padded.data() + k * c, weights[k], rowValues);
    }

    // Then columns, a whole row at a time: output row y sums the rows y − radius … y + radius,
    // those beyond the top or bottom taken as the edge row. One rounding, at the end.
    std::vector<float> sum(rowValues);
    for (int y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (std::size_t k = 0; k < weights.size(); ++k) {
            int from = std::clamp(y + int(k) - int(radius), 0, height - 1);
            accumulate(sum.data(), rows.data() + std::size_t(from) * rowValues, weights[k], rowValues);
        }
        std::uint8_t* target = data + std::ptrdiff_t(y) * stride;
        for (std::size_t i = 0; i < rowValues; ++i)
            target[i] = std::uint8_t(std::clamp(sum[i], 0.0f, 255.0f) + 0.5f);
    }
    cairo_surface_mark_dirty(surface);
    return {};
}

}
