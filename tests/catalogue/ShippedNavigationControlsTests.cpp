// Every three-button navigation bar the shipped catalogue describes draws every one of its
// controls: resolved as a pane shows it and drawn by the system navigation view, each control's
// frame holds ink.

#include "chrome/kit/CairoGuard.h"
#include "chrome/mobile/AndroidSystemNavigation.h"
#include "core/base/ResourceBundle.h"
#include "core/catalogue/Catalogue.h"
#include "core/resolver/Resolver.h"
#include "tests/catalogue/ShippedResources.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

using namespace lumora;
using lumora::test::shippedResources;

namespace {

// Lets a unique_ptr own a cairo image surface and release it with cairo_surface_destroy, once per
// bar.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

// Pixels in `frame` (screen CSS pixels, drawn at scale 1) whose colour differs from `fill`.
int inkedPixels(cairo_surface_t* surface, const Rect& frame, const Color& fill)
{
    // Reads the ARGB32 pixels directly. Each row begins stride bytes after the one before, and
    // stride can be wider than width × 4.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    // Builds the fill as an opaque ARGB32 word: alpha 0xFF on top, then red, green and blue, each
    // rounded from 0–1 to a byte. White gives 0xFFFFFFFF.
    std::uint32_t background = 0xFF000000u | std::uint32_t(std::lround(fill.red * 255)) << 16
        | std::uint32_t(std::lround(fill.green * 255)) << 8 | std::uint32_t(std::lround(fill.blue * 255));
    int count = 0;
    // Clamps the frame to the surface. Low edges truncate and high edges round up, so a frame on
    // fractional edges covers every pixel it touches.
    for (int y = std::max(0, int(frame.minY())); y < std::min(height, int(std::ceil(frame.maxY()))); ++y) {
        for (int x = std::max(0, int(frame.minX())); x < std::min(width, int(std::ceil(frame.maxX()))); ++x)
            count += reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] != background;
    }
    // Counts every pixel unequal to the fill word, including antialiased ones.
    return count;
}

}

TEST(ShippedNavigationControls, EveryControlDrawsSomething)
{
    // Loads with both roots pointed at the source tree, then clears them before anything can fail.
    ResourceBundle::overrideApplicationRoot(shippedResources());
    ResourceBundle::overrideLibraryRoot(shippedResources());
    auto catalogue = Catalogue::bundled();
    ResourceBundle::overrideApplicationRoot(std::nullopt);
    ResourceBundle::overrideLibraryRoot(std::nullopt);
    ASSERT_TRUE(catalogue.has_value());

    int bars = 0, controls = 0;
    for (const JSON& device : catalogue->devices()) {
        for (const JSON& posture : device["postures"].array()) {
            // Each posture maps orientation names to 3-button bar records. Every record with
            // controls is drawn and checked.
            for (const auto& [orientation, record] : posture["navigation3Button"].object()) {
                if (record["controls"].array().empty())
                    continue; // a bar without buttons (the tablets' task bar area) has nothing to check
                std::string where = device["id"].string() + "/" + posture["id"].string() + " " + orientation;
                // Starts from the device's default pane and forces this posture, orientation and
                // 3-button mode, so the resolver yields this bar's systemNavigation spec.
                Pane pane = catalogue->defaultPane(device["id"].string());
                pane.postureId = posture["id"].string();
                pane.orientation = orientation;
                pane.navigationMode = "3-button";
                auto resolved = Resolver::resolve(pane, *catalogue);
                ASSERT_TRUE(resolved.has_value()) << where << ": " << resolved.error().code;
                const JSON& spec = resolved->raw["systemNavigation"];
                ASSERT_TRUE(spec.exists()) << where;

                AndroidSystemNavigation navigation { pane, spec, Color::white(), navigationReceipts(*resolved) };
                Dimensions screen = resolved->screen();
                // The surface is the screen size rounded up, drawn at scale 1, so control centres
                // in screen CSS pixels land on matching pixels.
                std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
                    cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(screen.w)), int(std::ceil(screen.h))));
                cairo_t* cr = cairo_create(surface.get());
                navigation.draw({ cr, ColorScheme::Light, nullptr });
                EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS) << where;
                // The context is destroyed and the surface flushed before pixels are read from
                // memory.
                cairo_destroy(cr);
                cairo_surface_flush(surface.get());

                ASSERT_TRUE(navigation.rect()) << where;
                ++bars;
                for (const JSON& control : spec["controls"].array()) {
                    Rect frame = Rect::centred({ control["cx"].number(), control["cy"].number() },
                        { control["width"].number(), control["height"].number() });
                    // Each control's centred frame must hold more than 20 pixels that differ from
                    // the bar's fill.
                    EXPECT_GT(inkedPixels(surface.get(), frame, navigation.fill()), 20) << where << " " << control.encode();
                    ++controls;
                }
            }
        }
    }
    // Guards against a catalogue with no 3-button bars, which would pass without drawing anything.
    EXPECT_GT(bars, 0);
    EXPECT_GT(controls, 0);
}
