#pragma once

// Recorded desktop chrome built in the tests: a DesktopNative over a hand-written descriptor, on
// a pane of a given browser, theme, device and screen width, with resources of the test's own
// (none unless the test gives some), and the pixels of what it drew.

#include "chrome/desktop/DesktopNative.h"
#include "tests/chrome/ChromeFixture.h"

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace lumora::test {

struct NativeSetup {
    std::string browser = "desktop-chrome";
    std::string theme = "light";
    std::string device = "mb-air-13";
    std::string version = "160";
    double screenWidth = 1470;
    std::string platform = "macos";
    ColorScheme scheme = ColorScheme::Light;
    bool canGoBack = false;
    bool canGoForward = false;
    std::string url = "https://example.com/path?q=1";
    std::string title = "Example";
};

inline const DesktopNativeResources& noNativeResources()
{
    static const DesktopNativeResources none;
    return none;
}

inline DesktopNative nativeWindow(const JSON& descriptor, const NativeSetup& setup = {},
    const DesktopNativeResources* resources = &noNativeResources())
{
    Pane pane(setup.device, "default", "27", setup.browser, setup.version, "standard");
    pane.theme = setup.theme;
    pane.url = setup.url;
    JSON raw { { "platform", setup.platform }, { "screen", JSON { { "w", setup.screenWidth }, { "h", 900 } } } };
    ResolvedPane resolved(raw, "Device", "Browser", descriptor);
    return DesktopNative { pane, resolved, descriptor, setup.title, setup.canGoBack, setup.canGoForward, setup.scheme, resources };
}

// "RRGGBB" of an opaque pixel, "transparent" for a clear one, "RRGGBB@alpha" otherwise.
inline std::string pixelAt(cairo_surface_t* surface, int x, int y)
{
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) || y >= cairo_image_surface_get_height(surface))
        return "outside";
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
    int a = int(p >> 24);
    if (a == 0)
        return "transparent";
    auto channel = [&](int shift) { return (int((p >> shift) & 255) * 255 + a / 2) / a; };
    char text[24];
    std::snprintf(text, sizeof text, "%02X%02X%02X", channel(16), channel(8), channel(0));
    std::string result = text;
    if (a != 255)
        result += "@" + std::to_string(a);
    return result;
}

// The window chrome drawn at the origin of a transparent picture of `width` × `height`.
inline Recording drawNative(const DesktopNative& native, int width = 1470, int height = 100)
{
    Recording recording = record(width, height, [&](const DrawContext& ctx) { native.draw(ctx, { 0, 0 }); }, native.colorScheme);
    EXPECT_TRUE(recording.healthy);
    return recording;
}

}
