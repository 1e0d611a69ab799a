// The capture sheet: its geometry for pictures of any size, and what it draws (background,
// pictures at their own size standing on the bottom margin, captions kept in their boxes).
#include "chrome/composition/CaptureSheet.h"

#include "chrome/kit/CairoGuard.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace lumora {
namespace {

using NativeChromeCapture::Image;

std::uint32_t pixel(const Image& image, int x, int y)
{
    cairo_surface_t* surface = image.surface.get();
    cairo_surface_flush(surface);
    std::uint32_t value;
    std::memcpy(&value, cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + 4 * x, 4);
    return value;
}

Image solid(Size size, const Color& color)
{
    auto image = NativeChromeCapture::render(size, 2, [&](cairo_t* cr) { fillRect(cr, { 0, 0, size.width, size.height }, color); });
    EXPECT_TRUE(image.has_value());
    return *image;
}

// Pixels in the rectangle (points, at scale 2) that are neither the background nor `except`.
int inked(const Image& sheet, const Rect& rect, std::uint32_t except = 0)
{
    const std::uint32_t background = 0xFFECEBE4;
    int count = 0;
    for (int y = int(rect.y * 2); y < int(rect.maxY() * 2); ++y) {
        for (int x = int(rect.x * 2); x < int(rect.maxX() * 2); ++x) {
            std::uint32_t value = pixel(sheet, x, y);
            count += value != background && value != except;
        }
    }
    return count;
}

TEST(CaptureSheetGeometry, PicturesStandOnTheBottomMarginUnderTheirCaptions)
{
    CaptureSheetGeometry one = captureSheetGeometry({ { 402, 874 } });
    EXPECT_EQ(one.sheet, (Size { 450, 946 }));
    EXPECT_EQ(one.pictures, (std::vector<Rect> { { 24, 48, 402, 874 } }));
    EXPECT_EQ(one.captions, (std::vector<Rect> { { 24, 4, 402, 40 } }));

    // The shorter picture stands on the margin: 274 points lie between it and the band.
    CaptureSheetGeometry two = captureSheetGeometry({ { 402, 874 }, { 300, 600 } });
    EXPECT_EQ(two.sheet, (Size { 24 + 426 + 324, 946 }));
    EXPECT_EQ(two.pictures[1], (Rect { 450, 322, 300, 600 }));
    EXPECT_EQ(two.pictures[1].y - 48, 274);
    EXPECT_EQ(two.captions[1], (Rect { 450, 4, 300, 40 }));

    CaptureSheetGeometry none = captureSheetGeometry({});
    EXPECT_EQ(none.sheet, (Size { 24, 72 }));
    EXPECT_TRUE(none.pictures.empty());
}

TEST(CaptureSheet, DrawsBackgroundPicturesAndCaptionsInTheirBoxes)
{
    Image red = solid({ 100, 200 }, Color::hex("FF0000"));
    Image blue = solid({ 60, 80 }, Color::hex("0000FF"));
    auto sheet = captureSheet({ red, blue },
        { "A caption long enough to wrap onto more lines than its forty points of box can hold, so it is cut off at the box", "Blue" }, 2);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->pixelWidth(), (24 + 124 + 84) * 2);
    EXPECT_EQ(sheet->pixelHeight(), (72 + 200) * 2);
    EXPECT_EQ(pixel(*sheet, 2, 2), 0xFFECEBE4u); // corner: the background, opaque
    EXPECT_EQ(pixel(*sheet, 24 * 2, 48 * 2), 0xFFFF0000u); // the tall picture touches the band
    EXPECT_EQ(pixel(*sheet, 24 * 2 - 1, 100 * 2), 0xFFECEBE4u);
    EXPECT_EQ(pixel(*sheet, 148 * 2, (272 - 24 - 80) * 2), 0xFF0000FFu); // the short one stands on the margin
    EXPECT_EQ(pixel(*sheet, 148 * 2, (272 - 24 - 80) * 2 - 1), 0xFFECEBE4u);

    // Captions: ink in each box, none in the band outside the boxes or below the band.
    EXPECT_GT(inked(*sheet, { 24, 4, 100, 40 }), 50);
    EXPECT_GT(inked(*sheet, { 148, 4, 60, 40 }), 20);
    EXPECT_EQ(inked(*sheet, { 0, 0, 232, 4 }), 0);
    EXPECT_EQ(inked(*sheet, { 124, 0, 24, 48 }), 0);
    EXPECT_EQ(inked(*sheet, { 24, 44, 100, 4 }), 0);
}

TEST(CaptureSheet, APictureWithoutCaptionIsCaptionedPane)
{
    Image white = solid({ 80, 40 }, Color::white());
    auto unnamed = captureSheet({ white }, {}, 2);
    auto named = captureSheet({ white }, { std::string(CaptureSheet::missingCaption) }, 2);
    ASSERT_TRUE(unnamed && named);
    EXPECT_GT(inked(*unnamed, { 24, 4, 80, 40 }), 20);
    EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(unnamed->surface.get()), cairo_image_surface_get_data(named->surface.get()),
                  std::size_t(cairo_image_surface_get_stride(unnamed->surface.get())) * unnamed->pixelHeight()),
        0);
}

TEST(CaptureSheet, RefusesSizesNoBitmapCanHold)
{
    Image huge = solid({ 10, 10 }, Color::white());
    huge.size = { 40000, 10 };
    EXPECT_FALSE(captureSheet({ huge }, {}, 2));
    EXPECT_FALSE(captureSheet({}, {}, std::nan("")));
}

}
}
