/*
 * Covers two encoders. SnapshotPNG::data scales a Cairo image surface to an exact pixel size and
 * returns no data for bad sizes or non-image sources. encodePNG's Fast level must read back pixel
 * for pixel like its Compact level. Each check reads the PNG bytes back through PNGImage.
 */
#include "chrome/kit/PNGFile.h"
#include "providers/text/SnapshotPNG.h"
#include "tests/providers/PNGImage.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <tuple>

using namespace lumora;
using lumora::test::PNGImage;
using lumora::test::RGBA;

namespace {

// Lets std::unique_ptr release a Cairo surface with cairo_surface_destroy, so every early ASSERT
// return still frees it.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A snapshot of `width` × `height` pixels: red on the left half, blue on the right.
Surface snapshot(int width, int height, double deviceScale = 1)
{
    // The surface is always `width` × `height` pixels. The device scale only changes how user
    // units map onto those pixels.
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_surface_set_device_scale(surface.get(), deviceScale, deviceScale);
    cairo_t* cr = cairo_create(surface.get());
    // Undoing the device scale makes one user unit one pixel again. At scale 2, each rectangle is
    // therefore width / 2 = 100 pixels wide, the same as at scale 1.
    cairo_scale(cr, 1 / deviceScale, 1 / deviceScale);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, width / 2.0, height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, width / 2.0, 0, width / 2.0, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Flushes pending drawing so the encoder reads finished pixel data.
    cairo_surface_flush(surface.get());
    return surface;
}

}

TEST(SnapshotPNG, ScalesToExactlyTheAskedPixels)
{
    // The same 200 × 100 px bitmap, whether the engine painted it at scale 1 or 2.
    for (double deviceScale : { 1.0, 2.0 }) {
        Surface source = snapshot(200, 100, deviceScale);
        // 200 × 100 pixels are asked for as 300 × 150, a factor of 1.5 on both axes, at both
        // device scales.
        auto png = SnapshotPNG::data(source.get(), 300, 150);
        ASSERT_TRUE(png) << deviceScale;
        PNGImage image = PNGImage::fromBytes(*png);
        ASSERT_TRUE(image.valid());
        EXPECT_EQ(image.width(), 300);
        EXPECT_EQ(image.height(), 150);
        // Filled to every edge, with no transparent fringe from scaling.
        for (auto [x, y] : { std::pair { 0, 0 }, { 299, 149 }, { 0, 149 }, { 299, 0 } })
            EXPECT_EQ(image.at(x, y).alpha, 255) << x << "," << y << " at scale " << deviceScale;
        // x = 10 lies deep in the red half and x = 290 deep in the blue half, away from the
        // blended seam near x = 150.
        EXPECT_EQ(image.at(10, 75).red, 255);
        EXPECT_EQ(image.at(290, 75).blue, 255);
        // The halves meet in the middle, scaled without keeping anything else.
        EXPECT_GT(image.at(145, 75).red, image.at(145, 75).blue);
        EXPECT_GT(image.at(155, 75).blue, image.at(155, 75).red);
    }
    // Shrinking and changing the aspect ratio are as exact.
    Surface source = snapshot(200, 100);
    // A failed encode becomes empty bytes. The invalid image then fails the size checks instead of
    // stopping the test.
    PNGImage small = PNGImage::fromBytes(SnapshotPNG::data(source.get(), 7, 40).value_or(""));
    EXPECT_EQ(small.width(), 7);
    EXPECT_EQ(small.height(), 40);
}

TEST(SnapshotPNG, NoImageForBadSizesAndSources)
{
    Surface source = snapshot(200, 100);
    // Each of these is refused: a zero or negative target size, a null source, a 0 × 0 image, a
    // recording surface, an image surface Cairo created in an error state, and a target width of
    // 100000.
    EXPECT_FALSE(SnapshotPNG::data(source.get(), 0, 150));
    EXPECT_FALSE(SnapshotPNG::data(source.get(), 300, -1));
    EXPECT_FALSE(SnapshotPNG::data(nullptr, 300, 150));
    Surface empty(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0));
    EXPECT_FALSE(SnapshotPNG::data(empty.get(), 300, 150));
    Surface recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
    EXPECT_FALSE(SnapshotPNG::data(recording.get(), 300, 150));
    Surface broken(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -5, 10));
    EXPECT_FALSE(SnapshotPNG::data(broken.get(), 300, 150));
    EXPECT_FALSE(SnapshotPNG::data(source.get(), 100000, 150));
}

TEST(SnapshotPNG, FastEncodingKeepsEveryPixel)
{
    // zlib's fastest level loses nothing: opaque, translucent and clear pixels, ARGB32 and RGB24,
    // read back as Cairo's own encoding of the same picture reads back.
    for (cairo_format_t format : { CAIRO_FORMAT_ARGB32, CAIRO_FORMAT_RGB24 }) {
        Surface picture(cairo_image_surface_create(format, 37, 23));
        cairo_t* cr = cairo_create(picture.get());
        for (int x = 0; x < 37; ++x) {
            for (int y = 0; y < 23; ++y) {
                // Colour changes with every pixel, and alpha takes the five values 0, 0.25, 0.5,
                // 0.75 and 1 from (x + y) % 5. For example, (0, 0) is fully clear and (2, 1) is
                // 0.75 opaque.
                cairo_set_source_rgba(cr, x / 36.0, y / 22.0, (x * y % 7) / 6.0, ((x + y) % 5) / 4.0);
                cairo_rectangle(cr, x, y, 1, 1);
                cairo_fill(cr);
            }
        }
        cairo_destroy(cr);
        cairo_surface_flush(picture.get());
        // Both levels encode the same surface. Any difference in the decoded pixels would come
        // from the encoding level alone.
        auto fast = encodePNG(picture.get(), PNGEncoding::Fast);
        auto compact = encodePNG(picture.get(), PNGEncoding::Compact);
        ASSERT_TRUE(fast && compact);
        PNGImage a = PNGImage::fromBytes(*fast), b = PNGImage::fromBytes(*compact);
        ASSERT_TRUE(a.valid() && b.valid());
        ASSERT_EQ(a.width(), 37);
        ASSERT_EQ(a.height(), 23);
        for (int x = 0; x < 37; ++x) {
            for (int y = 0; y < 23; ++y) {
                RGBA p = a.at(x, y), q = b.at(x, y);
                // std::tie compares all four channels together, so a mismatch is reported once,
                // with its coordinates.
                EXPECT_EQ(std::tie(p.red, p.green, p.blue, p.alpha), std::tie(q.red, q.green, q.blue, q.alpha)) << x << "," << y;
            }
        }
    }
}
