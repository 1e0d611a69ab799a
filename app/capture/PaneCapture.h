#pragma once

// The picture of one pane: the page as the pane's web view shows it, alone or under the pane's
// device and browser chrome, clipped to the device's rounded screen.
//
// The page is claimed first (waiting while another capture or the live underlay holds it, at most
// 10 s), snapshotted at the picture's scale, and for a mobile Safari pane the strips under its
// bars are captured too; then the chrome is composed exactly as the provider program composes it
// (composeNativeChrome), in the colour scheme the pane's live host draws with. Every way out,
// success or failure, hands the page back through `PaneRuntime::finishCapture`.
//
// The engine snapshots a page at its web view's allocation times the display's scale, so a
// capture at a larger scale is that snapshot scaled up. Zooming the page for a sharper snapshot
// (zoom s, allocation s times larger, the CSS viewport unchanged) was measured and left: WebKit
// lays text out from the zoomed font's metrics, so line heights and wraps shift (a three-line
// paragraph of 16 px text is 75 instead of 76 CSS pixels high at zoom 3) and the picture would
// show a layout the pane never shows.
//
// Main thread only; `done` is called once.

#include "app/capture/CaptureImage.h"
#include "app/capture/CaptureSteps.h"
#include "app/panes/PaneRuntime.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <memory>

namespace lumora {

// `resolved` stands in for the geometry when the runtime has no host; the picture is the screen's
// size with chrome, the current viewport's without, at `scale` pixels per point.
void captureImage(const Pane& pane, std::shared_ptr<PaneRuntime> runtime, const ResolvedPane& resolved, bool withChrome, double scale,
    CaptureSteps::Done<Expected<CaptureImage, CaptureFailure>> done);

// Whether the pane's picture takes the strips under the bars: chrome drawn for a mobile Safari.
bool capturesSafariUnderlay(const Pane& pane, bool withChrome);

}
