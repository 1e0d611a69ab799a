#pragma once

// The picture of one pane: the page as the pane's web view shows it, alone or under the pane's
// device and browser chrome, clipped to the device's rounded screen; a page that failed to load
// shows the card's error panel over it, as the card does.
//
// The page is claimed first (waiting while another capture or the live underlay holds it, at most
// 10 s) and snapshotted; for a mobile Safari pane the picture also needs the page under its bars:
// the pane's live underlay when it was sampled for the very state the pane shows (address,
// scroll position, viewport, theme), else a strip capture. Then, on the main thread, everything
// that needs the fonts and the chrome's drawing is made (the chrome in the colour scheme the
// pane's live host draws with, as the provider program composes it: composeNativeChrome), the
// page is handed back through `PaneRuntime::finishCapture`, and `released` is called: a board
// capture goes on with its next pane while a worker thread puts this one together. A strip
// capture calls `released` sooner, as soon as it has given the page's position back: the page is
// not read again, and it is handed back once it has drawn that position.
//
// The engine gives the page at the display's scale (its pixels per point), however large the
// picture is; the page pixels are kept as they come and scaled up once, where the picture is put
// together, with Cairo's best filter. Zooming the page for a sharper snapshot (zoom s, allocation
// s times larger, the CSS viewport unchanged) was measured and left: WebKit lays text out from
// the zoomed font's metrics, so line heights and wraps shift (a three-line paragraph of 16 px
// text is 75 instead of 76 CSS pixels high at zoom 3) and the picture would show a layout the
// pane never shows. The picture's `pageScale` says at which density the page came.
//
// Main thread only; `released` (when given) and then `done` are called once each; on a failure
// before the page was no longer read `released` is not called.

#include "app/capture/CaptureImage.h"
#include "app/capture/CaptureSteps.h"
#include "app/panes/PaneRuntime.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <memory>

namespace lumora {

// Where a picture may be drawn instead of into a bitmap of its own: called on the worker that puts
// it together, with its point size, it gives a surface over its place on a sheet (the picture is
// drawn over what is there), or nothing.
using CapturePlace = std::function<std::optional<NativeChromeCapture::Image>(Size)>;

// `resolved` stands in for the geometry when the runtime has no host; the picture is the screen's
// size with chrome, the current viewport's without, at `scale` pixels per point.
// With `probe` false the page is handed back without the probe that refreshes its card: a board
// capture asks for it once every pane has been taken.
void captureImage(const Pane& pane, std::shared_ptr<PaneRuntime> runtime, const ResolvedPane& resolved, bool withChrome, double scale,
    CaptureSteps::Done<Expected<CaptureImage, CaptureFailure>> done, std::function<void()> released = {}, bool probe = true,
    CapturePlace place = {});

// Whether the pane's picture takes the strips under the bars: chrome drawn for a mobile Safari.
bool capturesSafariUnderlay(const Pane& pane, bool withChrome);

// The point size of the pane's picture: its screen with chrome, its current viewport without.
Size capturePictureSize(const ResolvedPane& geometry, bool withChrome);

namespace PaneCapture {

// Whether a Safari pane's picture reuses its live underlay when that is current (the default), or
// always takes the strips itself: tools compare the two.
void setReuseLiveUnderlay(bool reuse);

}

}
