#pragma once

// NativeDesktopGlyph: a glyph or window surface recorded from a real desktop browser, replayed.
//
// A recording is a coordinate space ("width" × "height", each at least 1) and a list of filled
// path runs, back to front, each a "d" string and a "fill" colour (rgb()/rgba() or six
// hexadecimal digits, with or without "#"). The recorder writes every run as axis-aligned
// rectangles, "M x yh wv hh-wZ" (or with an absolute "H" back), so that is the only path syntax
// read: anything else in a "d" string (curves, negative numbers, other commands) draws nothing.
// The recording is stretched to the frame it is drawn in.
//
// Colour: recorded colours are light-mode captures. In dark appearance they are dark-adapted, or,
// with an ink override, every run is drawn in that ink at an opacity that grows with how much
// darker the run is than the lightest one (the lightest vanishes, the darkest is fully inked).
// With a transparent backdrop the recorded backdrop (runs within 0.07 of the lightest) is dropped
// and the rest become a mask in the tint. A recording whose runs are all of one lightness has no
// backdrop to tell apart: every run is then drawn fully in the override or tint, so a one-run
// glyph never vanishes.

#include "chrome/kit/Color.h"
#include "chrome/kit/Path.h"
#include "core/base/JSON.h"

#include <optional>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;

namespace lumora {

// The rectangles (x, y, width, height) of every non-overlapping match, left to right, of the
// rectangle pattern in `d`: "M" x " " y "h" w "v" h, then "h-" or "H" and a number that is not
// used, then "Z" or "z". Numbers are unsigned decimals, digits with an optional fraction and no
// exponent. A hand-written scanner: a recorded path can be very long, and it never recurses.
std::vector<Rect> desktopGlyphRectangles(std::string_view d);

struct NativeDesktopGlyph {
    JSON glyph = JSON();               // {"width", "height", "paths"}
    bool darkAppearance = false;       // adapt recorded colours to dark appearance
    bool hidesRecordedProgress = false; // leave out runs of a clear blue (a recorded progress bar)
    std::optional<Color> inkOverride = std::nullopt; // draw every run in this ink, opacity from its lightness
    bool transparentBackdrop = false;  // drop the backdrop, draw the rest as a tinted mask

    // One filled run: its rectangles in canvas coordinates and its colour (opacity in alpha).
    struct Fill {
        Path shape;
        Color color;
        bool operator==(const Fill&) const = default;
    };
    // What drawing into a canvas of `canvas` fills, back to front. Runs that draw nothing (no
    // rectangle, left out, dropped as backdrop) are not listed.
    std::vector<Fill> fills(Size canvas) const;

    // Draws the recording stretched to `frame`, each run filled with the non-zero rule.
    void draw(cairo_t* cr, const Rect& frame) const;
};

}
