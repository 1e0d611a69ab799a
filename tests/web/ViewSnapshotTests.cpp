// A snapshot texture becomes a Cairo surface of the asked width: its pixels unchanged when the
// sizes agree, scaled (aspect kept) when they do not, nothing when a size cannot be an image.

#include "web/ViewSnapshot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace lumora;

namespace {

// A texture of `width` × `height` premultiplied BGRA pixels (GDK's default, Cairo's ARGB32).
GdkTexture* texture(int width, int height, const std::vector<std::uint32_t>& pixels)
{
    GBytes* bytes = g_bytes_new(pixels.data(), pixels.size() * sizeof(std::uint32_t));
    GdkTexture* made = gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(width) * 4);
    g_bytes_unref(bytes);
    return made;
}

std::uint32_t pixel(cairo_surface_t* surface, int x, int y)
{
    const unsigned char* data = cairo_image_surface_get_data(surface);
    return reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x];
}

}

TEST(ViewSnapshot, TextureBecomesASurfaceOfTheAskedWidth)
{
    // Two columns: opaque red, then half-transparent blue (premultiplied).
    GdkTexture* source = texture(2, 2, { 0xFFFF0000, 0x80000080, 0xFFFF0000, 0x80000080 });

    SurfaceRef same = surfaceFromTexture(source, 1, 2);
    ASSERT_TRUE(same);
    EXPECT_EQ(cairo_image_surface_get_width(same.get()), 2);
    EXPECT_EQ(cairo_image_surface_get_height(same.get()), 2);
    EXPECT_EQ(pixel(same.get(), 0, 1), 0xFFFF0000u);
    EXPECT_EQ(pixel(same.get(), 1, 0), 0x80000080u);
    double scaleX = 0, scaleY = 0;
    cairo_surface_get_device_scale(same.get(), &scaleX, &scaleY);
    EXPECT_EQ(scaleX, 2);
    EXPECT_EQ(scaleY, 2);

    // Twice as wide, and as tall in proportion; the left half stays red.
    SurfaceRef larger = surfaceFromTexture(source, 2, 2);
    ASSERT_TRUE(larger);
    EXPECT_EQ(cairo_image_surface_get_width(larger.get()), 4);
    EXPECT_EQ(cairo_image_surface_get_height(larger.get()), 4);
    EXPECT_EQ(pixel(larger.get(), 0, 0), 0xFFFF0000u);

    for (double width : { 0.0, -1.0, 0.2, 1.0e6 })
        EXPECT_FALSE(surfaceFromTexture(source, width, 2)) << width;
    EXPECT_FALSE(surfaceFromTexture(nullptr, 1, 2));
    EXPECT_FALSE(surfaceFromTexture(source, 1, 0));
    g_object_unref(source);
}
