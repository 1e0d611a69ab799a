/*
 * Builds the provider's chrome picture in two ways. `composeNativeChrome` renders a base surface
 * (edge fills, then the underlay or the page) and then a final surface that draws the base and the
 * chrome, clipped to the screen's rounded rectangle. `nativeChromeLayers` does only the work that
 * needs the chrome's drawing: glass sampling, the keyboard backdrop and the `BrowserChromeView`
 * render. That leaves `drawNativeChromeLayers` to redo the pixel work later through
 * `drawUpscaled`. Both paths depend on `nativeChromeLayers` for the screen size check and the
 * chrome picture.
 */
#include "chrome/composition/NativeChromeComposite.h"

#include "chrome/composition/BrowserChromeView.h"
#include "chrome/keyboards/KeyboardBackdrop.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/CubicUpscale.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace lumora {

namespace {

void fillOver(cairo_t* cr, const Rect& rect, const Color& color)
{
    // Empty rectangles and those `drawable` rejects leave the context untouched; the guard
    // restores the operator afterwards.
    if (rect.width <= 0 || rect.height <= 0 || !drawable(cr, rect))
        return;
    CairoGuard guard(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    fillRect(cr, rect, color);
}

// The screen's edge fills behind the page: the whole screen, the band above the viewport, and
// the side columns of a viewport narrower than the screen.
void fillEdges(cairo_t* cr, Size screen, const Rect& v, const Color& tint, const Color& topTint, const Color& sideTint)
{
    // Order matters: the bottom tint covers the whole screen first, then the top band is blended
    // over it, so the top colour wins above the viewport.
    fillOver(cr, { 0, 0, screen.width, screen.height }, tint);
    fillOver(cr, { 0, 0, screen.width, v.y }, topTint);
    if (v.x > 0) {
        fillOver(cr, { 0, 0, v.x, screen.height }, sideTint);
        // The right column's width is clamped at zero: with a screen of 400, v.x 20 and v.w 390,
        // 400 − 410 = −10 becomes 0, and `fillOver` then skips it.
        fillOver(cr, { v.x + v.width, 0, std::max(0.0, screen.width - v.x - v.width), screen.height }, sideTint);
    }
}

void roundedRectangle(cairo_t* cr, double width, double height, double radius)
{
    // A non-finite radius becomes 0, giving a plain rectangle; a radius too large is cut to half
    // the shorter side, e.g. 100 × 60 with radius 50 gives 30.
    double r = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, std::min(width, height) / 2);
    cairo_new_path(cr);
    if (r <= 0) {
        cairo_rectangle(cr, 0, 0, width, height);
        return;
    }
    // Four quarter arcs, starting at the top-right corner and going clockwise in y-down user
    // space, joined by the straight edges Cairo adds between them.
    cairo_arc(cr, width - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, width - r, height - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, height - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

}

Expected<NativeChromeLayers, NativeChromeCapture::Failure> nativeChromeLayers(const NativeChromeInputs& inputs, bool pageOverUnderlay)
{
    using NativeChromeCapture::Failure;
    Dimensions screenSize = inputs.resolved.screen();
    Size screen { screenSize.w, screenSize.h };
    // A screen whose pixel size is non-finite or outside the allowed range fails before any
    // sampling or drawing.
    if (!NativeChromeCapture::pixelLength(screen.width, inputs.scale) || !NativeChromeCapture::pixelLength(screen.height, inputs.scale))
        return Unexpected(Failure::NoImage);
    Viewport v = inputs.resolved.current();

    // The glass colours come from the page itself; the keyboard shows the base, blurred.
    std::map<std::string, Color> glass = NativeChromeCapture::sampleGlassUnderlays(inputs.page, inputs.resolved, inputs.sideTint, inputs.topTint, inputs.underlay);
    // Blurred where the keyboard shows it, from the page extended past the viewport (or from the
    // underlay, which covers the screen).
    Rect keyboardFrame = KeyboardView(inputs.pane, inputs.resolved).keyboardDrawFrame();
    // The underlay already covers the screen; only the page needs the viewport rectangle it stands
    // for.
    auto backdrop = inputs.underlay ? keyboardBackdrop(*inputs.underlay, inputs.resolved, keyboardFrame)
                                    : keyboardBackdrop(inputs.page, inputs.resolved, keyboardFrame, Rect { v.x, v.y, v.w, v.h });
    if (!backdrop)
        return Unexpected(backdrop.error());

    BrowserChromeView view {
        .environment = { .appScheme = inputs.scheme.value_or(inputs.pane.theme == "dark" ? ColorScheme::Dark : ColorScheme::Light),
            .probe = inputs.probe },
        .pane = inputs.pane,
        .resolved = inputs.resolved,
        .tint = inputs.tint,
        .themeTint = inputs.themeTint,
        .topTint = inputs.topTint,
        .sideTint = inputs.sideTint,
        .composited = true,
        .pageTitle = inputs.pageTitle,
        .glassUnderlays = std::move(glass),
        .canGoBack = inputs.canGoBack,
        .canGoForward = inputs.canGoForward,
        .nativePaintReplay = static_cast<bool>(inputs.probe),
        .keyboardBackdrop = std::move(*backdrop),
        .paneDisclosure = std::nullopt,
    };
    // `view` is captured by reference and stays alive for the call.
    auto chrome = NativeChromeCapture::render(screen, inputs.scale, [&](cairo_t* cr) { view.draw(cr); });
    if (!chrome)
        return Unexpected(chrome.error());
    return NativeChromeLayers {
        .screen = screen,
        .viewport = { v.x, v.y, v.w, v.h },
        .cornerRadius = inputs.resolved.cornerRadius(),
        .tint = inputs.tint,
        .topTint = inputs.topTint,
        .sideTint = inputs.sideTint,
        .page = inputs.page,
        .underlay = inputs.underlay,
        .pageOverUnderlay = pageOverUnderlay,
        .chrome = std::move(*chrome),
    };
}

Expected<NativeChromeCapture::Image, NativeChromeCapture::Failure> composeNativeChrome(const NativeChromeInputs& inputs)
{
    auto layers = nativeChromeLayers(inputs);
    if (!layers)
        return Unexpected(layers.error());
    Size screen = layers->screen;
    const Rect& v = layers->viewport;
    Rect whole { 0, 0, screen.width, screen.height };

    // The base: edge fills, then the underlay over the whole screen or the page in the viewport.
    auto base = NativeChromeCapture::render(screen, inputs.scale, [&](cairo_t* cr) {
        fillEdges(cr, screen, v, inputs.tint, inputs.topTint, inputs.sideTint);
        if (inputs.underlay)
            NativeChromeCapture::drawImage(cr, *inputs.underlay, whole);
        else
            NativeChromeCapture::drawImage(cr, inputs.page, v);
    });
    if (!base)
        return Unexpected(base.error());

    // Base and chrome are both screen-sized at the same scale, so the nearest-pixel `drawImage`
    // copies them pixel for pixel inside the clip.
    return NativeChromeCapture::render(screen, inputs.scale, [&](cairo_t* cr) {
        roundedRectangle(cr, screen.width, screen.height, layers->cornerRadius);
        cairo_clip(cr);
        NativeChromeCapture::drawImage(cr, *base, whole);
        NativeChromeCapture::drawImage(cr, layers->chrome, whole);
    });
}

void drawUpscaled(cairo_t* cr, const NativeChromeCapture::Image& image, const Rect& rect)
{
    cairo_surface_t* surface = image.surface.get();
    // The `!(x > 0)` tests also reject NaN sizes.
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || !(rect.width > 0) || !(rect.height > 0)
        || !(image.size.width > 0) || !(image.size.height > 0))
        return;
    int pixelWidth = cairo_image_surface_get_width(surface), pixelHeight = cairo_image_surface_get_height(surface);
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return;
    // Where the rectangle lands in device pixels, and how many the image has for it.
    double x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    auto whole = [](double value) { return std::abs(value - std::round(value)) < 1e-6; };
    // Pixel for pixel when the device rectangle starts on whole pixels and spans exactly the
    // image's pixels: at scale 2, a rect (0, 0, 100, 50) with a 200 × 100 image qualifies.
    bool pixelForPixel = whole(x0) && whole(y0) && std::abs((x1 - x0) - pixelWidth) < 1e-6 && std::abs((y1 - y0) - pixelHeight) < 1e-6;
    // Made larger onto whole pixels, unturned: the best filter in two passes, then drawn as it is.
    double ax = 1, ay = 0, bx = 0, by = 1;
    // Mapping the two unit vectors shows the transform: zero `ay` and `bx` mean no rotation or
    // skew, and positive `ax` and `by` mean no flip.
    cairo_user_to_device_distance(cr, &ax, &ay);
    cairo_user_to_device_distance(cr, &bx, &by);
    // When the target lands on whole pixels, the image is first resized to exactly that pixel
    // count, so the recursive call meets the pixel-for-pixel case and draws with nearest.
    if (!pixelForPixel && ay == 0 && bx == 0 && ax > 0 && by > 0 && whole(x0) && whole(y0) && whole(x1) && whole(y1)) {
        int width = int(std::lround(x1 - x0)), height = int(std::lround(y1 - y0));
        if (cairo_surface_t* larger = upscaleBest(surface, width, height)) {
            // The device scale makes the new surface's pixels per point match its `rect.size()`,
            // keeping the match test in the recursive call true; the `shared_ptr` owns and
            // destroys the surface.
            cairo_surface_set_device_scale(larger, width / rect.width, height / rect.height);
            NativeChromeCapture::Image scaled { std::shared_ptr<cairo_surface_t>(larger, cairo_surface_destroy), rect.size() };
            return drawUpscaled(cr, scaled, rect);
        }
    }
    CairoGuard guard(cr);
    // The pattern in the image's pixels, stretched over the rectangle.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_matrix_t matrix;
    double deviceX = 1, deviceY = 1;
    cairo_surface_get_device_scale(surface, &deviceX, &deviceY);
    // The surface's extent in its own units; the matrix maps `rect` onto it. With rect.x 10, width
    // 100 and unitsX 200, user x 10 maps to 0 and x 110 maps to 200.
    double unitsX = pixelWidth / deviceX, unitsY = pixelHeight / deviceY;
    cairo_matrix_init(&matrix, unitsX / rect.width, 0, 0, unitsY / rect.height, -rect.x * unitsX / rect.width, -rect.y * unitsY / rect.height);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_pattern_set_filter(pattern, pixelForPixel ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BEST);
    // Pad, so that a filtered edge does not fade into the transparent outside.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    // The context holds its own reference to the pattern once it is set as the source.
    cairo_pattern_destroy(pattern);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
}

void drawNativeChromeLayers(cairo_t* cr, const NativeChromeLayers& layers)
{
    Size screen = layers.screen;
    const Rect& v = layers.viewport;
    Rect whole { 0, 0, screen.width, screen.height };
    CairoGuard guard(cr);
    roundedRectangle(cr, screen.width, screen.height, layers.cornerRadius);
    cairo_clip(cr);
    fillEdges(cr, screen, v, layers.tint, layers.topTint, layers.sideTint);
    // Without an underlay the page alone fills the viewport; with one, the page goes over it only
    // when `pageOverUnderlay` asks for it.
    if (layers.underlay)
        drawUpscaled(cr, *layers.underlay, whole);
    if (!layers.underlay || layers.pageOverUnderlay)
        drawUpscaled(cr, layers.page, v);
    // The chrome is drawn last, over both, still inside the rounded clip the guard removes on
    // return.
    drawUpscaled(cr, layers.chrome, whole);
}

}
