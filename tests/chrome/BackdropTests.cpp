// The fast blur against the exact one, the saturation filter, and the two backdrops built on
// them: the keyboard's and the status bar's.
#include "chrome/composition/NativeChromeCapture.h"
#include "chrome/keyboards/KeyboardBackdrop.h"
#include "chrome/keyboards/KeyboardView.h"
#include "chrome/kit/GaussianBlur.h"
#include "chrome/kit/ImageFilters.h"
#include "tests/chrome/BackdropImages.h"
#include "tests/chrome/ChromeFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace lumora;
using namespace lumora::test;
namespace Capture = lumora::NativeChromeCapture;

namespace {

std::uint32_t pixelAt(cairo_surface_t* surface, int x, int y)
{
    cairo_surface_flush(surface);
    auto* data = cairo_image_surface_get_data(surface);
    return reinterpret_cast<std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x];
}

struct Channels {
    int a, r, g, b;
};

Channels channels(std::uint32_t p)
{
    return { int(p >> 24), int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF) };
}

// The rows `top` to `bottom` (all of them by default) as a picture of their own.
SurfaceRef copyOf(cairo_surface_t* surface, int top = 0, int bottom = -1)
{
    int width = cairo_image_surface_get_width(surface);
    if (bottom < 0)
        bottom = cairo_image_surface_get_height(surface);
    SurfaceRef copy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, bottom - top), cairo_surface_destroy);
    cairo_surface_flush(surface);
    for (int y = top; y < bottom; ++y) {
        std::memcpy(cairo_image_surface_get_data(copy.get()) + (y - top) * cairo_image_surface_get_stride(copy.get()),
            cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface), std::size_t(width) * 4);
    }
    cairo_surface_mark_dirty(copy.get());
    return copy;
}

struct Difference {
    double mean = 0;
    int largest = 0;
};

// Per channel, over the pixels of `region`.
Difference difference(cairo_surface_t* a, cairo_surface_t* b, PixelRect region)
{
    Difference result;
    double total = 0;
    long count = 0;
    for (int y = region.y; y < region.y + region.height; ++y) {
        for (int x = region.x; x < region.x + region.width; ++x) {
            std::uint32_t p = pixelAt(a, x, y), q = pixelAt(b, x, y);
            for (int shift = 0; shift < 32; shift += 8) {
                int d = std::abs(int(p >> shift & 0xFF) - int(q >> shift & 0xFF));
                total += d;
                result.largest = std::max(result.largest, d);
                ++count;
            }
        }
    }
    result.mean = total / double(count);
    return result;
}

Capture::Image imageOf(SurfaceRef surface, double width, double height)
{
    return { std::move(surface), { width, height } };
}

ResolvedPane iphone(bool keyboard)
{
    return resolve(shippedPane("iphone-17", [&](Pane& pane) {
        pane.browserId = "safari-ios";
        pane.keyboardOpen = keyboard;
    }));
}

}

TEST(FastBlur, BoxWidthsAddUpToTheGaussiansVariance)
{
    for (double sigma : { 1.5, 4.5, 20.0, 60.0 }) {
        auto widths = boxWidthsForGaussian(sigma);
        ASSERT_EQ(widths.size(), 3u);
        double variance = 0;
        for (int w : widths) {
            EXPECT_EQ(w % 2, 1) << sigma;
            variance += (double(w) * w - 1) / 12;
        }
        EXPECT_NEAR(std::sqrt(variance), sigma, 0.35 + sigma * 0.02) << sigma;
    }
    EXPECT_EQ(boxWidthsForGaussian(0), std::vector<int>({ 1, 1, 1 }));
    EXPECT_EQ(boxWidthsForGaussian(std::nan("")), std::vector<int>({ 1, 1, 1 }));
}

// The keyboard's band of a 3× phone page (σ 4.5 px) and a status-bar strip (σ 60 px): the fast
// blur stays within a level on average and 6 at worst of the exact one. The exact blur runs on
// the band and more than its reach of page around it, which gives it the same result there as
// on the whole page.
TEST(FastBlur, StaysCloseToTheExactGaussianOnPagePictures)
{
#if defined(__SANITIZE_ADDRESS__)
    // Unoptimised, the exact blur of these pictures takes most of a minute; the comparison is
    // of figures, which the optimised tree checks.
    GTEST_SKIP() << "exact blurs of page-sized pictures are left to the optimised build";
#endif
    struct Case {
        const char* name;
        int width, height;
        double sigma;
        PixelRect region;
    } cases[] = {
        { "keyboard band", 1170, 2532, 4.5, { 0, 1632, 1170, 900 } },
        { "status-bar strip", 1206, 186, 60, { 0, 0, 1206, 186 } },
        // The glass material under a bottom toolbar, at 1× and 2× (σ 10 points).
        { "glass material at 1×", 402, 874, 10, { 16, 780, 370, 50 } },
        { "glass material at 2×", 804, 1748, 20, { 32, 1560, 740, 100 } },
    };
    for (const Case& c : cases) {
        SurfaceRef page = pageImage(c.width, c.height, 3);
        int reach = 2 * int(std::ceil(3 * c.sigma));
        int top = std::max(c.region.y - reach, 0), bottom = std::min(c.region.y + c.region.height + reach, c.height);
        SurfaceRef exact = copyOf(page.get(), top, bottom);
        SurfaceRef fast = copyOf(page.get(), top, bottom);
        PixelRect region { c.region.x, c.region.y - top, c.region.width, c.region.height };
        ASSERT_TRUE(gaussianBlur(exact.get(), c.sigma));
        ASSERT_TRUE(fastBlur(fast.get(), c.sigma, region));
        Difference d = difference(exact.get(), fast.get(), region);
        EXPECT_LE(d.mean, 1.0) << c.name;
        EXPECT_LE(d.largest, 6) << c.name;
        std::printf("%s: mean difference %.3f, largest %d\n", c.name, d.mean, d.largest);
    }
}

TEST(FastBlur, KeepsUniformPicturesAndTheOutsideOfItsRegion)
{
    SurfaceRef white = flatImage(300, 200, 0xFFFFFFFF);
    ASSERT_TRUE(fastBlur(white.get(), 60));
    for (auto [x, y] : { std::pair { 0, 0 }, { 299, 0 }, { 0, 199 }, { 299, 199 }, { 150, 100 } })
        EXPECT_EQ(pixelAt(white.get(), x, y), 0xFFFFFFFFu) << x << "," << y;

    SurfaceRef page = pageImage(390, 844, 1);
    SurfaceRef blurred = copyOf(page.get());
    ASSERT_TRUE(fastBlur(blurred.get(), 4.5, PixelRect { 0, 500, 390, 344 }));
    EXPECT_EQ(difference(page.get(), blurred.get(), { 0, 0, 390, 500 }).largest, 0);
    EXPECT_GT(difference(page.get(), blurred.get(), { 0, 500, 390, 344 }).largest, 0);

    EXPECT_TRUE(fastBlur(blurred.get(), 0));
    EXPECT_TRUE(fastBlur(blurred.get(), std::nan("")));
    EXPECT_FALSE(fastBlur(nullptr, 2));
    SurfaceRef a8(cairo_image_surface_create(CAIRO_FORMAT_A8, 4, 4), cairo_surface_destroy);
    EXPECT_FALSE(fastBlur(a8.get(), 2));
}

TEST(Saturate, MovesChannelsAwayFromTheLumaAndClamps)
{
    struct Case {
        std::uint32_t in;
        double amount;
        std::uint32_t out;
    } cases[] = {
        { 0xFFC86432, 1.8, 0xFFFF5600 }, // r 265.9 → 255, g 85.9, b −4.1 → 0
        { 0xFF808080, 1.8, 0xFF808080 }, // grey has no saturation
        { 0xFFC86432, 1.0, 0xFFC86432 },
        { 0x80640000, 1.8, 0x80800000 }, // premultiplied red: clamped to its opacity
    };
    for (const Case& c : cases) {
        SurfaceRef surface = flatImage(2, 2, c.in);
        ASSERT_TRUE(saturate(surface.get(), c.amount));
        EXPECT_EQ(pixelAt(surface.get(), 1, 1), c.out) << std::hex << c.in;
    }
}

TEST(KeyboardBackdrop, OnlyForAnOpenKeyboardWithAPixelScale)
{
    ResolvedPane open = iphone(true);
    Dimensions screen = open.screen();
    Capture::Image page = imageOf(pageImage(int(screen.w * 2), int(screen.h * 2), 2), screen.w, screen.h);
    struct Case {
        const char* name;
        JSON keyboard;
        bool made;
    } cases[] = {
        { "open", JSON { { "open", true } }, true },
        { "closed", JSON { { "open", false } }, false },
        { "missing", JSON::emptyObject(), false },
        { "a string", JSON { { "open", "true" } }, false },
    };
    for (const Case& c : cases) {
        ResolvedPane resolved = open;
        resolved.raw = open.raw.with("keyboard", c.keyboard);
        auto backdrop = keyboardBackdrop(page, resolved);
        ASSERT_TRUE(backdrop) << c.name;
        EXPECT_EQ(backdrop->has_value(), c.made) << c.name;
    }
    ResolvedPane noWidth = withDocument(open, JSON { { "screen", JSON { { "w", 0 } } } });
    auto none = keyboardBackdrop(page, noWidth);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
}

TEST(KeyboardBackdrop, BlursTheRegionByOneAndAHalfPointsAndKeepsOnlyItsBand)
{
    ResolvedPane resolved = iphone(true);
    Dimensions screen = resolved.screen();
    for (double scale : { 1.0, 2.0, 3.0 }) {
        int width = int(std::round(screen.w * scale)), height = int(std::round(screen.h * scale));
        SurfaceRef source = pageImage(width, height, scale);
        // The point size the page claims does not matter: the result stands for the screen.
        auto backdrop = keyboardBackdrop(imageOf(source, 100, 100), resolved, Rect { 0, screen.h - 300, screen.w, 300 });
        ASSERT_TRUE(backdrop && backdrop->has_value()) << scale;
        const KeyboardBackdrop& band = **backdrop;
        EXPECT_EQ(band.size, (Size { screen.w, screen.h }));
        EXPECT_NE(band.surface.get(), source.get());

        // The region and two pixels above it, at the page's density.
        int top = int(std::floor((screen.h - 300) * scale)) - 2;
        ASSERT_TRUE(band.frame);
        EXPECT_EQ(*band.frame, (Rect { 0, top / scale, screen.w, (height - top) / scale })) << scale;
        EXPECT_EQ(cairo_image_surface_get_width(band.surface.get()), width);
        EXPECT_EQ(cairo_image_surface_get_height(band.surface.get()), height - top);
        SurfaceRef expected = copyOf(source.get());
        ASSERT_TRUE(fastBlur(expected.get(), 1.5 * scale, PixelRect { 0, top, width, height - top }));
        EXPECT_EQ(difference(copyOf(expected.get(), top).get(), band.surface.get(), { 0, 0, width, height - top }).largest, 0) << scale;
    }
    // A white page stays white to its borders.
    auto white = keyboardBackdrop(imageOf(flatImage(390, 844, 0xFFFFFFFF), 390, 844), resolved);
    ASSERT_TRUE(white && white->has_value());
    EXPECT_EQ(*(*white)->frame, (Rect { 0, 0, screen.w, screen.h }));
    for (auto [x, y] : { std::pair { 0, 0 }, { 389, 843 }, { 0, 843 } })
        EXPECT_EQ(pixelAt((*white)->surface.get(), x, y), 0xFFFFFFFFu);
    // A region off the screen: nothing to show.
    auto off = keyboardBackdrop(imageOf(flatImage(390, 844, 0xFFFFFFFF), 390, 844), resolved, Rect { 0, 900, 390, 300 });
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->has_value());
}

// The keyboard reaches below the page (the viewport ends above it), and past its sides where
// the page is narrower than the screen: the page's edge pixels carry on under the whole keyboard,
// so the backdrop is opaque and its rows and columns change smoothly, with no seam where the
// page ends.
TEST(KeyboardBackdrop, ExtendsThePagePastItsEdgesUnderTheWholeKeyboard)
{
    Pane pane = shippedPane("iphone-17", [](Pane& p) {
        p.browserId = "safari-ios";
        p.keyboardOpen = true;
    });
    ResolvedPane resolved = resolve(pane);
    Rect keyboard = KeyboardView(pane, resolved).keyboardDrawFrame();
    Viewport v = resolved.current();
    ASSERT_LT(v.y + v.h, keyboard.maxY()) << "the keyboard reaches below the viewport";
    const double scale = 3;
    struct Case {
        const char* name;
        Rect page;
    } cases[] = {
        { "viewport", { v.x, v.y, v.w, v.h } },
        { "narrower than the screen", { v.x + 20, v.y, v.w - 40, v.h - 100 } },
    };
    for (const Case& c : cases) {
        // A page that turns slowly from (200, 205, 215) at its top to (217, 219, 231) at its
        // bottom, and a little across.
        int width = int(std::round(c.page.width * scale)), height = int(std::round(c.page.height * scale));
        SurfaceRef page = flatImage(width, height, 0);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(page.get()) + y * cairo_image_surface_get_stride(page.get()));
            for (int x = 0; x < width; ++x) {
                double t = double(y) / height, u = double(x) / width;
                auto level = [&](double from, double to) { return std::uint32_t(std::lround(from + (to - from) * t + 6 * u)); };
                row[x] = 0xFF000000u | level(200, 217) << 16 | level(205, 219) << 8 | level(215, 231);
            }
        }
        cairo_surface_mark_dirty(page.get());
        auto backdrop = keyboardBackdrop(imageOf(page, c.page.width, c.page.height), resolved, keyboard, c.page);
        ASSERT_TRUE(backdrop && backdrop->has_value()) << c.name;
        cairo_surface_t* image = (*backdrop)->surface.get();
        // The keyboard's pixels in the band.
        Rect band = *(*backdrop)->frame;
        int x0 = int(std::ceil((keyboard.x - band.x) * scale)), x1 = int(std::floor((keyboard.maxX() - band.x) * scale));
        int y0 = int(std::ceil((keyboard.y - band.y) * scale)), y1 = int(std::floor((keyboard.maxY() - band.y) * scale));
        ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 <= cairo_image_surface_get_width(image) && y1 <= cairo_image_surface_get_height(image));
        int largestStep = 0, clear = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                Channels p = channels(pixelAt(image, x, y));
                clear += p.a != 255;
                if (y + 1 < y1) {
                    Channels below = channels(pixelAt(image, x, y + 1));
                    largestStep = std::max({ largestStep, std::abs(p.r - below.r), std::abs(p.g - below.g), std::abs(p.b - below.b) });
                }
                if (x + 1 < x1) {
                    Channels right = channels(pixelAt(image, x + 1, y));
                    largestStep = std::max({ largestStep, std::abs(p.r - right.r), std::abs(p.g - right.g), std::abs(p.b - right.b) });
                }
            }
        }
        EXPECT_EQ(clear, 0) << c.name;
        EXPECT_LE(largestStep, 3) << c.name;
        // Below the page, the backdrop is the page's last rows.
        Channels bottom = channels(pixelAt(image, (x0 + x1) / 2, y1 - 1));
        EXPECT_NEAR(bottom.r, 217, 4) << c.name;
        EXPECT_NEAR(bottom.b, 231, 4) << c.name;
    }
}

TEST(StatusBarBackdrop, SaturatesBlursAndTintsTheStatusStrip)
{
    ResolvedPane resolved = iphone(false);
    Dimensions screen = resolved.screen();
    std::vector<ChromeBar> status;
    for (const ChromeBar& bar : resolved.bars()) {
        if (bar.kind == "status")
            status.push_back(bar);
    }
    ASSERT_EQ(status.size(), 1u);
    ASSERT_FALSE(status[0].overlay);
    ASSERT_EQ(status[0].height, 62);
    ASSERT_EQ(status[0].y, 0);

    Capture::Image page = imageOf(flatImage(int(screen.w), int(screen.h), 0xFFC86432), screen.w, screen.h);
    struct Case {
        bool dark;
        Channels strip;
    } cases[] = {
        { false, { 255, 255, 187, 153 } }, // saturated (255, 86, 0), then white at 0.6
        { true, { 255, 255, 179, 140 } },  // … at 0.55
    };
    for (const Case& c : cases) {
        auto result = Capture::statusBarBackdrop(page, resolved, Color::white(), c.dark);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->size, page.size);
        EXPECT_EQ(result->pixelWidth(), page.pixelWidth());
        for (int y : { 0, 30, 61 }) {
            for (int x : { 0, 200, int(screen.w) - 1 }) {
                Channels p = channels(pixelAt(result->surface.get(), x, y));
                EXPECT_EQ(p.a, 255);
                EXPECT_NEAR(p.r, c.strip.r, 2) << x << "," << y;
                EXPECT_NEAR(p.g, c.strip.g, 2) << x << "," << y;
                EXPECT_NEAR(p.b, c.strip.b, 2) << x << "," << y;
            }
        }
        for (int y : { 62, 400, int(screen.h) - 1 })
            EXPECT_EQ(pixelAt(result->surface.get(), 10, y), 0xFFC86432u) << y;

        // Painted onto the page itself, the very same picture.
        Capture::Image own = imageOf(copyOf(page.surface.get()), screen.w, screen.h);
        ASSERT_TRUE(Capture::paintStatusBarBackdrop(own, resolved, Color::white(), c.dark));
        EXPECT_EQ(difference(own.surface.get(), result->surface.get(), { 0, 0, int(screen.w), int(screen.h) }).largest, 0);
    }

    // Nothing to do: the very same picture comes back.
    ResolvedPane overlaid = resolved;
    JSON::Array bars = resolved.raw["bars"].array();
    for (JSON& bar : bars) {
        if (bar["kind"].string() == "status")
            bar = bar.with("overlay", true);
    }
    overlaid.raw = resolved.raw.with("bars", JSON(bars));
    for (const ResolvedPane& unchanged : { withDocument(resolved, JSON { { "selection", JSON { { "browser", "chrome-android" } } } }), overlaid,
             withDocument(resolved, JSON { { "screen", JSON { { "w", 0 } } } }) }) {
        auto result = Capture::statusBarBackdrop(page, unchanged, Color::white(), false);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->surface.get(), page.surface.get());
        ASSERT_TRUE(Capture::paintStatusBarBackdrop(page, unchanged, Color::white(), false));
        EXPECT_EQ(pixelAt(page.surface.get(), 10, 10), 0xFFC86432u);
    }
}
