/*
 * Checks gaussianBlur, which blurs a cairo image surface in place and returns false for a surface
 * it cannot work on. fillBytes writes one raw value into every pixel, pixel reads one back in the
 * same layout, and near compares two values while allowing one step of rounding per byte. The
 * tests check three things: a uniform image keeps its exact value out to every edge, a blurred
 * square spreads evenly and keeps its total light, and a sigma with no usable width leaves the
 * pixels untouched.
 */
#include "chrome/kit/GaussianBlur.h"
#include "tests/chrome/Raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace lumora;
using lumora::test::makeSurface;

namespace {

void fillBytes(cairo_surface_t* surface, std::uint32_t argb)
{
    // Flush before writing raw bytes and mark dirty afterwards, so cairo's view of the surface
    // matches the bytes.
    cairo_surface_flush(surface);
    auto* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    int width = cairo_image_surface_get_width(surface);
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
        if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8) {
            // A8 rows hold one byte per pixel: the top byte of argb, so 0x7F000000 writes 0x7F.
            std::memset(data + y * stride, int(argb >> 24), std::size_t(width));
            continue;
        }
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x)
            row[x] = argb;
    }
    cairo_surface_mark_dirty(surface);
}

// Equal up to one step of rounding in every channel.
bool near(std::uint32_t a, std::uint32_t b)
{
    // All four bytes are compared, alpha included.
    for (int shift = 0; shift < 32; shift += 8) {
        int difference = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (difference < -1 || difference > 1)
            return false;
    }
    return true;
}

std::uint32_t pixel(cairo_surface_t* surface, int x, int y)
{
    auto* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8)
        return std::uint32_t(data[y * stride + x]) << 24;
    return reinterpret_cast<std::uint32_t*>(data + y * stride)[x];
}

}

TEST(GaussianBlur, UniformImageStaysUniformToTheEdges)
{
    struct Case {
        cairo_format_t format;
        std::uint32_t colour; // premultiplied ARGB
        double sigma;
    } cases[] = {
        { CAIRO_FORMAT_ARGB32, 0xFFC86432, 1.5 },
        { CAIRO_FORMAT_ARGB32, 0xFFC86432, 12 },
        { CAIRO_FORMAT_ARGB32, 0x80402010, 3 },
        { CAIRO_FORMAT_RGB24, 0xFF0A84FF, 4.5 },
        { CAIRO_FORMAT_A8, 0x7F000000, 3 },
        { CAIRO_FORMAT_ARGB32, 0xFFFFFFFF, 100 }, // a kernel far wider than the image
    };
    for (const auto& c : cases) {
        // 37 by 23 pixels. The widest sigma, 100, has a kernel far wider than the image.
        auto surface = makeSurface(37, 23, c.format);
        fillBytes(surface.get(), c.colour);
        // Every pixel must come back exactly, borders included, so the blur may not darken the
        // edges or drift by rounding.
        ASSERT_TRUE(gaussianBlur(surface.get(), c.sigma)) << c.sigma;
        for (int y = 0; y < 23; ++y) {
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(pixel(surface.get(), x, y), c.colour) << "sigma " << c.sigma << " at " << x << "," << y;
        }
    }
}

TEST(GaussianBlur, SpreadsSymmetricallyAndKeepsTheLight)
{
    // A white 5 × 5 square in the middle of an opaque black 41 × 41 image.
    auto surface = makeSurface(41, 41, CAIRO_FORMAT_ARGB32);
    fillBytes(surface.get(), 0xFF000000);
    auto* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    // Columns and rows 18 to 22, centred on pixel 20 of 41.
    for (int y = 18; y < 23; ++y) {
        for (int x = 18; x < 23; ++x)
            reinterpret_cast<std::uint32_t*>(data + y * stride)[x] = 0xFFFFFFFF;
    }
    cairo_surface_mark_dirty(surface.get());
    ASSERT_TRUE(gaussianBlur(surface.get(), 2));

    long light = 0;
    for (int y = 0; y < 41; ++y) {
        for (int x = 0; x < 41; ++x) {
            std::uint32_t p = pixel(surface.get(), x, y);
            // Alpha stays opaque. Light is summed over the blue byte.
            EXPECT_EQ(p >> 24, 0xFFu);
            light += long(p & 0xFF);
            // Mirrored across the middle column (40 - x) and across the diagonal (x and y
            // swapped).
            EXPECT_TRUE(near(p, pixel(surface.get(), 40 - x, y))) << x << "," << y;
            EXPECT_TRUE(near(p, pixel(surface.get(), y, x))) << x << "," << y;
        }
    }
    // The total light stays near 25 × 255 = 6375, within half a step per pixel: 41 × 41 × 0.5 =
    // 840.5.
    EXPECT_NEAR(double(light), 25 * 255.0, 41 * 41 * 0.5);
    // The centre dims, a pixel 5 below it gains light, and the far corner stays black.
    EXPECT_LT(pixel(surface.get(), 20, 20) & 0xFF, 255u);
    EXPECT_GT(pixel(surface.get(), 20, 25) & 0xFF, 0u);
    EXPECT_EQ(pixel(surface.get(), 0, 0) & 0xFF, 0u);
}

TEST(GaussianBlur, NoBlurOrARefusalForWhatCannotBeBlurred)
{
    auto surface = makeSurface(8, 8, CAIRO_FORMAT_ARGB32);
    fillBytes(surface.get(), 0xFF123456);
    // The first pixel is white on a different background, so any blur would change it.
    reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface.get()))[0] = 0xFFFFFFFF;
    cairo_surface_mark_dirty(surface.get());
    // Zero, negative, NaN and negative infinite sigmas all return true and leave that pixel alone.
    for (double sigma : { 0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity() }) {
        EXPECT_TRUE(gaussianBlur(surface.get(), sigma)) << sigma;
        EXPECT_EQ(pixel(surface.get(), 0, 0), 0xFFFFFFFFu) << sigma;
    }

    // A 565 surface, a recording surface and null all return false.
    auto rgb16 = makeSurface(8, 8, CAIRO_FORMAT_RGB16_565);
    EXPECT_FALSE(gaussianBlur(rgb16.get(), 2));
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    EXPECT_FALSE(gaussianBlur(recording, 2));
    cairo_surface_destroy(recording);
    EXPECT_FALSE(gaussianBlur(nullptr, 2));
    // An empty image is nothing to blur, not an error.
    auto empty = makeSurface(0, 0, CAIRO_FORMAT_ARGB32);
    EXPECT_TRUE(gaussianBlur(empty.get(), 2));
}
