#pragma once

// The animation of a pane's chrome when its browser toolbars collapse or expand: 0.25 s on an
// ease-out curve. The bars that both states have (same id) move and resize between their two
// places and the current viewport follows; whatever else differs (a full bar becoming a mini
// bar, a status bar becoming a scrim) cross-fades over the same time.
//
// The host that shows the chrome keeps the two compositions and the clock, and asks for the
// drawing at each frame. A frame redraws both compositions, so it must stay cheap: only where
// the two can differ (the bars and what is placed with them) are they drawn apart and mixed;
// everywhere else one of them is drawn straight. Drawn into an image, the two pictures of that
// region are kept from one frame to the next rather than made afresh: fresh memory is slow to
// touch, and a frame must fit a fraction of a display refresh. Drawn into a recording (as the
// device host's context is), the mix goes into groups cut to the region, strip by strip.

#include "chrome/composition/BrowserChromeView.h"

#include <memory>

typedef struct _cairo cairo_t;

namespace lumora {

struct TransitionScratch;

struct ToolbarTransition {
    static constexpr double durationSeconds = 0.25;

    BrowserChromeView from;
    BrowserChromeView to;
    // The two pictures of the changing region, kept between frames; empty until the first mixed
    // frame drawn into an image. Copies share it: they draw on the main thread, one at a time,
    // and each frame clears what it uses.
    mutable std::shared_ptr<TransitionScratch> scratch {};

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

    // Where two compositions placed on one frame's geometry can draw differently, as rectangles
    // of the screen in its points (the bars and what is placed with them, the keyboard, the
    // Android navigation, the fidelity label and the strips between the two viewports' edges,
    // each grown by the reach of a shadow), or nothing when they may differ anywhere (a change
    // of theme, device or anything else the whole screen depends on).
    static std::optional<std::vector<Rect>> changingRegion(const BrowserChromeView& a, const BrowserChromeView& b);
};

}
