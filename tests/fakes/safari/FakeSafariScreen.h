#pragma once

// A painter of Safari-like iOS Simulator screens, for the tests of screenshot verification and
// for the fake `xcrun`, whose `simctl io screenshot` hands these pictures to the provider.
//
// It paints what the screenshot checks look for, where they look: the status clock in the top
// 7 % at the left; for the compact layout (phone in portrait) the toolbar at the bottom with the
// host inside the compact pill rectangle and the three controls in the compact control regions,
// each drawn from its 24 × 24 template stretched over its region; for the anchored layout
// (tablets, landscape) the address row at the top, with the bars control left of the pill text,
// the reload arrow more than 20 pt right of it and the tab squares further right, at their
// native point sizes; page lines between 14 % and 91 % of the height from the bottom. Text is
// drawn with the bundled Inter face.

#include "chrome/kit/Geometry.h"
#include "core/base/Expected.h"
#include "core/base/JSON.h"

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::fake {

struct SafariScreen {
    enum class Theme { Light, Dark };
    enum class Layout {
        Compact,  // phone in portrait: address pill and controls in a bottom toolbar
        Anchored, // tablet or landscape: the pill row at the top
    };
    enum class Kind { Page, Error, Start, Tutorial, Home, Black, White };

    int width = 1206;
    int height = 2622;
    // Pixels per point; by default 2 for tablets (shorter side at least 1400 pixels), else 3.
    std::optional<double> scale;
    Theme theme = Theme::Light;
    Layout layout = Layout::Compact;
    Kind screen = Kind::Page;
    std::string url;
    std::vector<std::string> lines;
    std::string clock = "9:41";
    // What the pill shows; by default the URL's host on a page or error screen, and the
    // search prompt on the Start Page and the tutorial.
    std::optional<std::string> pillText;
    // Whether the tutorial card carries a "Close" button.
    bool tutorialClose = false;

    // Reads {width, height, scale, theme, layout, screen, url, lines, clock, pillText,
    // tutorialClose}; every member is optional. `lines` is a list of texts or a count of
    // generated lines. A message names the first member that is wrong.
    static Expected<SafariScreen, std::string> fromJSON(const JSON& json);

    double pointScale() const;
};

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Where the painter put things, in pixels (origin top-left).
struct PaintedScreen {
    Surface surface; // ARGB32, opaque
    std::optional<Rect> clock;
    std::optional<Rect> pill;     // the address pill's capsule
    std::optional<Rect> pillText; // the box the pill text was drawn in
    std::optional<Rect> bars;
    std::optional<Rect> arrow;
    std::optional<Rect> squares;
    std::vector<Rect> pageLines;

    JSON describe() const;
};

// A message when the size is unusable (each side 1 to 16384 pixels).
Expected<PaintedScreen, std::string> paintSafariScreen(const SafariScreen& screen);

}
