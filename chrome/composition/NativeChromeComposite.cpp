#include "chrome/composition/NativeChromeComposite.h"

#include "chrome/composition/BrowserChromeView.h"
#include "chrome/keyboards/KeyboardBackdrop.h"
#include "chrome/kit/CairoGuard.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace lumora {

namespace {

void fillOver(cairo_t* cr, const Rect& rect, const Color& color)
{
    if (rect.width <= 0 || rect.height <= 0 || !drawable(cr, rect))
        return;
    CairoGuard guard(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    fillRect(cr, rect, color);
}

void roundedRectangle(cairo_t* cr, double width, double height, double radius)
{
    double r = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, std::min(width, height) / 2);
    cairo_new_path(cr);
    if (r <= 0) {
        cairo_rectangle(cr, 0, 0, width, height);
        return;
    }
    cairo_arc(cr, width - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, width - r, height - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, height - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

}

Expected<NativeChromeCapture::Image, NativeChromeCapture::Failure> composeNativeChrome(const NativeChromeInputs& inputs)
{
    using NativeChromeCapture::Failure;
    Dimensions screenSize = inputs.resolved.screen();
    Size screen { screenSize.w, screenSize.h };
    if (!NativeChromeCapture::pixelLength(screen.width, inputs.scale) || !NativeChromeCapture::pixelLength(screen.height, inputs.scale))
        return Unexpected(Failure::NoImage);
    Viewport v = inputs.resolved.current();
    Rect whole { 0, 0, screen.width, screen.height };

    // The base: edge fills, then the underlay over the whole screen or the page in the viewport.
    auto base = NativeChromeCapture::render(screen, inputs.scale, [&](cairo_t* cr) {
        fillOver(cr, whole, inputs.tint);
        fillOver(cr, { 0, 0, screen.width, v.y }, inputs.topTint);
        if (v.x > 0) {
            fillOver(cr, { 0, 0, v.x, screen.height }, inputs.sideTint);
            fillOver(cr, { v.x + v.w, 0, std::max(0.0, screen.width - v.x - v.w), screen.height }, inputs.sideTint);
        }
        if (inputs.underlay)
            NativeChromeCapture::drawImage(cr, *inputs.underlay, whole);
        else
            NativeChromeCapture::drawImage(cr, inputs.page, { v.x, v.y, v.w, v.h });
    });
    if (!base)
        return Unexpected(base.error());

    // The glass colours come from the page itself; the keyboard shows the base, blurred.
    std::map<std::string, Color> glass = NativeChromeCapture::sampleGlassUnderlays(inputs.page, inputs.resolved, inputs.sideTint, inputs.topTint, inputs.underlay);
    // Blurred where the keyboard shows it, from the page extended past the viewport (or from the
    // underlay, which covers the screen).
    Rect keyboardFrame = KeyboardView(inputs.pane, inputs.resolved).keyboardDrawFrame();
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
    auto chrome = NativeChromeCapture::render(screen, inputs.scale, [&](cairo_t* cr) { view.draw(cr); });
    if (!chrome)
        return Unexpected(chrome.error());

    return NativeChromeCapture::render(screen, inputs.scale, [&](cairo_t* cr) {
        roundedRectangle(cr, screen.width, screen.height, inputs.resolved.cornerRadius());
        cairo_clip(cr);
        NativeChromeCapture::drawImage(cr, *base, whole);
        NativeChromeCapture::drawImage(cr, *chrome, whole);
    });
}

}
