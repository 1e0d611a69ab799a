// The chrome image of the provider program: size, rounded corners, edge fills, underlay, the
// page's colour scheme and refused sizes.
#include "chrome/composition/NativeChromeComposite.h"

#include "chrome/kit/PNGFile.h"
#include "tests/chrome/ChromeFixture.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <cstring>

namespace lumora {
namespace {

using NativeChromeCapture::Image;

struct Pixel {
    int r, g, b, a;
};

Pixel at(const Image& image, int x, int y)
{
    cairo_surface_t* surface = image.surface.get();
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    uint32_t value;
    std::memcpy(&value, row + 4 * x, 4);
    int a = value >> 24;
    auto unpremultiply = [a](int c) { return a == 0 ? 0 : (c * 255 + a / 2) / a; };
    return { unpremultiply((value >> 16) & 0xff), unpremultiply((value >> 8) & 0xff), unpremultiply(value & 0xff), a };
}

void expectColor(const Image& image, int x, int y, Pixel want, int tolerance = 2)
{
    Pixel got = at(image, x, y);
    EXPECT_NEAR(got.r, want.r, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.a, want.a, tolerance) << "at " << x << "," << y;
}

Image solid(Size size, double scale, const Color& color)
{
    auto image = NativeChromeCapture::render(size, scale, [&](cairo_t* cr) { fillRect(cr, { 0, 0, size.width, size.height }, color); });
    EXPECT_TRUE(image.has_value());
    return *image;
}

NativeChromeInputs shippedInputs(const Pane& pane, const Color& page)
{
    ResolvedPane resolved = test::resolve(pane);
    Viewport v = resolved.current();
    return { .page = solid({ v.w, v.h }, 2, page), .pane = pane, .resolved = resolved, .pageTitle = "New tab" };
}

// A screen of 200 × 300 points with a 40-point top bar that the chrome leaves clear (a navigation
// bar where the system draws navigation: the band above the viewport) and a viewport 220 high (a
// 40-point band below it), no corner rounding.
ResolvedPane bandFixture(const std::string& extra = "")
{
    return ResolvedPane(test::parse(R"({"screen":{"w":200,"h":300,"cornerRadius":0},"systemNavigation":{},"bars":[{"edge":"top","kind":"nav","height":40}],)"
                            R"("viewport":{)" + extra + R"("current":{"w":)" + (extra.empty() ? "200" : "160") + R"(,"h":220}}})"),
        "Fixture", "Fixture", JSON());
}

TEST(NativeChromeComposite, IPhoneSafariImageHasRoundedCornersPageAndIsland)
{
    NativeChromeInputs inputs = shippedInputs(test::shippedPane("iphone-17"), Color::hex("336699"));
    auto image = composeNativeChrome(inputs);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixelWidth(), 804);
    EXPECT_EQ(image->pixelHeight(), 1748);
    EXPECT_EQ(image->size.width, 402);
    EXPECT_EQ(at(*image, 2, 2).a, 0) << "outside the rounded corner";
    expectColor(*image, 400, 800, { 0x33, 0x66, 0x99, 255 });
    expectColor(*image, 402, 60, { 0, 0, 0, 255 });
}

TEST(NativeChromeComposite, BandsAboveAndBelowTakeTheEdgeColours)
{
    struct Case {
        const char* name;
        Color bottom;
        Color top;
        Pixel wantBottom;
        Pixel wantTop;
    };
    Color red = Color::hex("ff0000");
    const Case cases[] = {
        { "bottom red, top as bottom", red, red, { 255, 0, 0, 255 }, { 255, 0, 0, 255 } },
        { "white", Color::white(), Color::white(), { 255, 255, 255, 255 }, { 255, 255, 255, 255 } },
        // A translucent top colour blends over the bottom colour filled beneath it.
        { "translucent top", Color::hex("0000ff"), Color::rgb(1, 0, 0, 0.5), { 0, 0, 255, 255 }, { 128, 0, 128, 255 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeChromeInputs inputs { .page = solid({ 200, 220 }, 2, Color::hex("00ff00")), .pane = test::shippedPane("iphone-17"),
            .resolved = bandFixture(), .tint = c.bottom, .topTint = c.top, .sideTint = c.bottom };
        auto image = composeNativeChrome(inputs);
        ASSERT_TRUE(image.has_value());
        expectColor(*image, 200, 40, c.wantTop);
        expectColor(*image, 200, 560, c.wantBottom);
        expectColor(*image, 200, 300, { 0, 255, 0, 255 });
    }
}

TEST(NativeChromeComposite, SideColumnsAndUnderlay)
{
    // A viewport at x 20, 160 wide: columns of the side colour over the full height.
    NativeChromeInputs inputs { .page = solid({ 160, 220 }, 2, Color::hex("00ff00")), .pane = test::shippedPane("iphone-17"),
        .resolved = bandFixture(R"("x":20,)"), .tint = Color::white(), .topTint = Color::white(), .sideTint = Color::hex("0000ff") };
    auto columns = composeNativeChrome(inputs);
    ASSERT_TRUE(columns.has_value());
    expectColor(*columns, 10, 10, { 0, 0, 255, 255 });
    expectColor(*columns, 390, 590, { 0, 0, 255, 255 });
    expectColor(*columns, 200, 300, { 0, 255, 0, 255 });

    // With an underlay the page is not drawn; the fills show where the underlay is clear.
    auto underlay = NativeChromeCapture::render({ 200, 300 }, 2, [](cairo_t* cr) { fillRect(cr, { 0, 150, 200, 150 }, Color::hex("ff0000")); });
    ASSERT_TRUE(underlay.has_value());
    inputs.underlay = *underlay;
    auto underlaid = composeNativeChrome(inputs);
    ASSERT_TRUE(underlaid.has_value());
    expectColor(*underlaid, 200, 200, { 255, 255, 255, 255 });
    expectColor(*underlaid, 200, 400, { 255, 0, 0, 255 });
}

TEST(NativeChromeComposite, SystemThemeDrawsTheLightChrome)
{
    auto encoded = [](const std::string& theme) {
        NativeChromeInputs inputs = shippedInputs(test::shippedPane("iphone-17", [&](Pane& pane) { pane.theme = theme; }), Color::white());
        auto image = composeNativeChrome(inputs);
        EXPECT_TRUE(image.has_value());
        return image ? *encodePNG(image->surface.get()) : std::string();
    };
    std::string light = encoded("light");
    EXPECT_EQ(encoded("system"), light);
    EXPECT_NE(encoded("dark"), light);
}

TEST(NativeChromeComposite, UnusableScreenSizesGiveNoImage)
{
    for (const char* screen : { R"({"w":0,"h":300})", R"({"w":200,"h":-1})", R"({"w":1e300,"h":300})" }) {
        SCOPED_TRACE(screen);
        NativeChromeInputs inputs { .page = solid({ 10, 10 }, 2, Color::white()), .pane = test::shippedPane("iphone-17"),
            .resolved = ResolvedPane(test::parse(std::string(R"({"screen":)") + screen + "}"), "", "", JSON()) };
        auto image = composeNativeChrome(inputs);
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error(), NativeChromeCapture::Failure::NoImage);
    }
}

TEST(NativeChromeComposite, ScreenPixelsRoundHalvesAwayFromZero)
{
    NativeChromeInputs inputs { .page = solid({ 10, 10 }, 2, Color::white()), .pane = test::shippedPane("iphone-17"),
        .resolved = ResolvedPane(test::parse(R"({"screen":{"w":390.25,"h":844}})"), "", "", JSON()) };
    auto image = composeNativeChrome(inputs);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixelWidth(), 781);
    EXPECT_EQ(image->pixelHeight(), 1688);
}

TEST(PNGFile, DecodesWhatItEncodesAndRefusesOtherBytes)
{
    Image image = solid({ 3, 2 }, 1, Color::hex("336699"));
    auto decoded = decodePNG(*encodePNG(image.surface.get()));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(cairo_image_surface_get_width(decoded->get()), 3);
    EXPECT_EQ(cairo_image_surface_get_format(decoded->get()), CAIRO_FORMAT_ARGB32);
    EXPECT_FALSE(decodePNG("not a png").has_value());
    EXPECT_FALSE(decodePNG("").has_value());
}

}
}
