#pragma once

// Screens for the screenshot tests: painted by the fake Safari painter from a JSON description,
// encoded as PNG in any shape, and decoded back as the checks see them.

#include "core/base/JSON.h"
#include "providers/verification/NativeCaptureVerification.h"
#include "tests/fakes/safari/FakeSafariScreen.h"
#include "tests/fakes/safari/ScreenPNG.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace lumora::test {

namespace NCV = NativeCaptureVerification;

// The painter's description of a compact Safari page as the screenshot checks expect it.
inline JSON rulerPage(std::string_view theme = "light")
{
    return JSON { { "width", 1206 }, { "height", 2622 }, { "theme", theme }, { "layout", "compact" },
        { "screen", "page" }, { "url", "http://127.0.0.1:8080/ruler.html" }, { "lines", 8 } };
}

inline fake::PaintedScreen paint(const JSON& description)
{
    auto screen = fake::SafariScreen::fromJSON(description);
    EXPECT_TRUE(screen) << (screen ? "" : screen.error());
    auto painted = fake::paintSafariScreen(screen ? *screen : fake::SafariScreen {});
    EXPECT_TRUE(painted) << (painted ? "" : painted.error());
    return painted ? std::move(*painted) : fake::PaintedScreen {};
}

inline std::string encode(cairo_surface_t* surface, const fake::PNGOptions& options = {})
{
    auto png = fake::encodeScreenPNG(surface, options);
    EXPECT_TRUE(png) << (png ? "" : png.error());
    return png ? *png : std::string();
}

// The painted screen as the checks see it: encoded as PNG and decoded again.
inline NCV::Image decodedScreen(const JSON& description, const fake::PNGOptions& options = {})
{
    fake::PaintedScreen painted = paint(description);
    auto image = NCV::decodeScreen(encode(painted.surface.get(), options));
    EXPECT_TRUE(image) << (image ? "" : image.error().reason);
    return image ? *image : NCV::Image {};
}

// A blank ARGB32 surface filled with one colour (bytes, opaque unless `alpha` is given).
inline fake::Surface filledSurface(int width, int height, double r, double g, double b, double alpha = 1)
{
    fake::Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgba(cr, r / 255, g / 255, b / 255, alpha);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return surface;
}

// The 32-bit pixel words of an image surface, row by row.
inline std::vector<std::uint32_t> pixels(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<std::uint32_t> words;
    words.reserve(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        words.insert(words.end(), row, row + width);
    }
    return words;
}

// A private folder for files of one test, removed with it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-screens-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data()))
            m_path = made;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}
