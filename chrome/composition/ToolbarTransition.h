#pragma once

// The animation of a pane's chrome when its browser toolbars collapse or expand: 0.25 s on an
// ease-out curve. The bars that both states have (same id) move and resize between their two
// places and the current viewport follows; whatever else differs (a full bar becoming a mini
// bar, a status bar becoming a scrim) cross-fades over the same time.
//
// Pure: the host that shows the chrome keeps the two compositions and the clock, and asks for
// the drawing at each frame.

#include "chrome/composition/BrowserChromeView.h"

typedef struct _cairo cairo_t;

namespace lumora {

struct ToolbarTransition {
    static constexpr double durationSeconds = 0.25;

    BrowserChromeView from;
    BrowserChromeView to;

    // Whether going from one composition to the other is a toolbar flip, the only change that
    // animates: the pane's toolbar state becomes or stops being "collapsed".
    static bool animates(const Pane& before, const Pane& after);

    // The ease-out curve, a cubic Bézier from (0, 0) to (1, 1) with control points (0, 0) and
    // (0.58, 1): the share of the way covered after `time` (0…1) of the duration.
    static double ease(double time);

    // `base` with the geometry of the bars that `from` and `to` share (by id) and of the current
    // viewport placed `progress` (0…1, already eased) of the way from `from` to `to`.
    static ResolvedPane tweened(const ResolvedPane& base, const ResolvedPane& from, const ResolvedPane& to, double progress);

    // Draws the chrome at `time` (0…1 of the duration) with the screen's top-left corner at the
    // current origin: both compositions on the moving geometry, the old one fading out as the
    // new one fades in.
    void draw(cairo_t*, double time) const;
};

}
