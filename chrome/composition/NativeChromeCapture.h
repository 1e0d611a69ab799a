#pragma once

// NativeChromeCapture: the drawing core that turns chrome and page pictures into pixels, shared
// by the panes' live glass underlay, capture and the provider program.
//
// Every routine draws in screen points with the origin at the top-left corner (the pane-screen
// coordinates of the resolved pane) into a cleared ARGB32 surface of size × scale pixels. An
// `Image` is such a surface together with the size in points it stands for; drawing an image
// into a rectangle stretches it over the rectangle. Images placed "without interpolation" are
// drawn with the nearest pixel.
//
// Beside the renderers: the glass sampler (the page colour under each glass shape of the
// measured artwork), the composition of the page strips under the bars, the copy of such an
// underlay into the chrome regions, and the status-bar backdrop (saturated, blurred, tinted page
// strips behind Safari's status bars). Nothing here keeps state; all of it runs on the main
// thread of its program.

#include "chrome/kit/Color.h"
#include "chrome/kit/Geometry.h"
#include "core/base/Expected.h"
#include "core/base/JSON.h"
#include "core/resolver/ResolvedPane.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace lumora::NativeChromeCapture {

enum class Failure {
    NoImage, // a surface or a filtered picture could not be made
};

struct Image {
    std::shared_ptr<cairo_surface_t> surface;
    Size size; // the points the picture stands for

    int pixelWidth() const;
    int pixelHeight() const;
    // Pixels per point across, or nothing for a picture without a usable width.
    std::optional<double> scale() const;
};

// An image surface adopted as an image of `size` points; nothing when it is not usable.
std::optional<Image> adopt(cairo_surface_t* surface, Size size);

// The pixel count of `length` points at `scale`, rounded half away from zero; nothing when it
// is not finite or outside 1…32767.
std::optional<int> pixelLength(double length, double scale);

// MARK: Renderers

// Runs `draw` on a cleared surface of size × scale pixels whose context is scaled to points.
Expected<Image, Failure> render(Size size, double scale, const std::function<void(cairo_t*)>& draw);
// Runs `draw` over what `image` holds, its context scaled to points at `scale`; the same image
// back, or NoImage when the drawing failed.
Expected<Image, Failure> renderInto(Image image, double scale, const std::function<void(cairo_t*)>& draw);
// The image drawn into (0, 0, in.w, in.h).
Expected<Image, Failure> renderImage(const Image& image, Size in, Size size, double scale);
// The image placed at `rect` of the screen (`drawImage`).
Expected<Image, Failure> renderPlaced(const Image& image, const Rect& rect, Size size, double scale);
// The underlay copied into the chrome regions around `rect` (`drawChromeUnderlay`).
Expected<Image, Failure> renderUnderlay(const Image& underlay, const ResolvedPane& resolved, Size size, double scale, const Rect& rect);

// The whole image stretched over `rect`, without interpolation; nothing for an empty rect.
void drawImage(cairo_t* cr, const Image& image, const Rect& rect);
// The screen-sized underlay copied into the rows above and below `rect` over the whole screen
// width, and into every overlaid top status bar over `rect`'s columns; the rest untouched.
void drawChromeUnderlay(cairo_t* cr, const Image& underlay, const ResolvedPane& resolved, const Rect& rect);

// MARK: Glass sampler

// The colour under every glass shape of the measured artwork, by shape id: the page (an image
// of the current viewport) and, where it is opaque enough, the screen-sized underlay, averaged
// over a 9 × 5 grid; or the top edge colour for glass in an opaque top bar above the viewport
// (keyboard closed, no underlay), or the column colour for glass beside the viewport in a
// cutout column. Samples at positions that are not finite do not count.
std::map<std::string, Color> sampleGlassUnderlays(const Image& page, const ResolvedPane& resolved,
    const std::optional<Color>& columnEdgeColor, const std::optional<Color>& topEdgeColor, const std::optional<Image>& underlay);

// MARK: Underlay composition

// A fixed or sticky element touching the viewport's bottom, as the page measured it.
struct FixedElement {
    double x = 0;
    double w = 0;
    std::optional<Color> background; // a plain background, else none

    bool operator==(const FixedElement&) const = default;
};

// What a strip capture brings back: the viewport snapshots taken scrolled down and up, the
// heights of the strips they fill, and the fixed elements.
struct UnderlayStrips {
    std::optional<Image> below;
    double belowHeight = 0;
    std::optional<Image> above;
    double aboveHeight = 0;
    std::vector<FixedElement> fixed;
};

// The screen-sized underlay: the column colour everywhere, the page in the viewport, the top
// and bottom bands in their edge colours, the strips over them, and the fixed elements carried
// through the bottom band.
Expected<Image, Failure> composeUnderlay(const Image& page, const ResolvedPane& resolved, const UnderlayStrips& strips,
    const Color& edgeColor, const Color& topEdgeColor, const Color& columnEdgeColor, double scale);

// MARK: Status-bar backdrop

// Standard deviation, in points, of the blur behind status bars.
inline constexpr double kStatusBarBlurPoints = 20;
inline constexpr double kStatusBarSaturation = 1.8;

// On a Safari pane, every status bar that is not overlaid shows the page beneath it saturated,
// blurred and tinted (0.6 light, 0.55 dark). Returns the very same image when there is nothing
// to do (another browser, no such bar, a screen without width).
Expected<Image, Failure> statusBarBackdrop(const Image& page, const ResolvedPane& resolved, const Color& tint, bool dark);
// The same painted onto the page's own pixels, for a caller that owns the page: no copy of a
// page-sized picture. Nothing changes when there is nothing to do.
Expected<void, Failure> paintStatusBarBackdrop(const Image& page, const ResolvedPane& resolved, const Color& tint, bool dark);

}
