#pragma once
// The provider program's chrome image: the pane's device and browser chrome drawn over the page
// snapshot, the size of the pane's screen at `scale` pixels per point, transparent outside the
// screen's rounded corners.
//
// Two pictures are made, both screen-sized with the origin at the screen's top-left corner. The
// base: the screen filled with the bottom edge colour, the band above the viewport with the top
// edge colour, the columns beside the viewport (when the viewport does not start at the left
// edge) with the side colour, each blended over what is there; then either the underlay over the
// whole screen or the page into the viewport. The chrome: `BrowserChromeView` drawn into its own
// picture of the screen's size, with the glass colours sampled from the page and the keyboard
// backdrop made from the base. The result is the base and then the chrome, clipped to the screen's
// rounded rectangle.
//
// Unless the caller names the scheme of the place the chrome is shown in (a capture takes the one
// the pane's live host draws with, so that the picture shows what the pane shows), the chrome
// takes the page's colour scheme: dark exactly when the pane's theme is "dark". A "system"
// pane's page renders light in the provider program, so its bars are light too.
#include "chrome/composition/NativeChromeCapture.h"
#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "chrome/measured/MeasuredControlProbe.h"
#include "core/base/Expected.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"
#include <memory>

typedef struct _cairo cairo_t;
#include <optional>
#include <string>

namespace lumora {

struct NativeChromeInputs {
    NativeChromeCapture::Image page {};     // the viewport snapshot, standing for the current viewport
    Pane pane;
    ResolvedPane resolved;
    Color tint = Color::white();          // the page's bottom edge colour
    Color topTint = Color::white();
    Color sideTint = Color::white();
    double scale = 2;
    std::optional<Color> themeTint {};
    std::optional<NativeChromeCapture::Image> underlay {}; // drawn instead of the page when given
    std::shared_ptr<MeasuredControlProbe> probe {};      // none from the renderer
    std::string pageTitle {};
    bool canGoBack = false;
    bool canGoForward = false;
    std::optional<ColorScheme> scheme {};               // none: from the pane's theme
};

// The composed chrome image, of round(W·scale) × round(H·scale) pixels standing for the screen's
// W × H points. Fails with NoImage for a screen of no or non-finite size, or a picture that
// cannot be made; a keyboard backdrop that cannot be made fails the same way.
Expected<NativeChromeCapture::Image, NativeChromeCapture::Failure> composeNativeChrome(const NativeChromeInputs& inputs);

// The same picture in layers, for a caller that puts it together elsewhere: a capture composes
// its panes on a worker thread while it takes the next one. Whatever needs the fonts or the
// chrome's drawing (the glass colours, the keyboard backdrop, the chrome itself) is done here, on
// the drawing thread; what is left is plain pixel work.
struct NativeChromeLayers {
    Size screen;
    Rect viewport;
    double cornerRadius = 0;
    Color tint = Color::white();
    Color topTint = Color::white();
    Color sideTint = Color::white();
    NativeChromeCapture::Image page;
    std::optional<NativeChromeCapture::Image> underlay;
    // The page drawn over the underlay too: an underlay sampled before the page was.
    bool pageOverUnderlay = false;
    NativeChromeCapture::Image chrome; // the screen at the picture's scale
};
Expected<NativeChromeLayers, NativeChromeCapture::Failure> nativeChromeLayers(const NativeChromeInputs& inputs, bool pageOverUnderlay = false);

// Draws the layers with the screen's top-left corner at the origin of `cr`, inside the screen's
// rounded corners: the edge fills, the underlay or the page, the chrome. Page pixels coarser than
// the context's are scaled up there, once, with Cairo's best filter (`drawUpscaled`). Touches no
// fonts: a worker thread may draw them into a surface of its own.
void drawNativeChromeLayers(cairo_t* cr, const NativeChromeLayers& layers);

// Draws `image` stretched over `rect`: pixel for pixel when its density is the context's (rect
// on whole device pixels), else scaled with Cairo's best filter (Catmull-Rom), which keeps a
// one-pixel line and small text sharper than the bilinear filter. Edges are padded.
void drawUpscaled(cairo_t* cr, const NativeChromeCapture::Image& image, const Rect& rect);

}
