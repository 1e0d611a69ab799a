#pragma once

// Panes of the current board on one captioned sheet: the "pane", "page" and "board" captures.
//
// The panes are taken one after the other, each resolved against the catalogue at scroll offset
// 0 and captured through its runtime (made by the session when the pane has none yet); any
// failure ends the whole capture, so no partial sheet is ever delivered. One pane is captured at
// the larger of 2 and its device-pixel ratio, several at 2; the sheet takes the same scale.
//
// A board capture first waits for every pane's first paint: the canvas builds later rows only
// when they scroll into view, and a web view that was never shown cannot be snapshotted, so the
// caller has the canvas build every row before it starts.
//
// Main thread only; `done` is called once.

#include "app/capture/CaptureImage.h"
#include "app/capture/CaptureSteps.h"
#include "app/panes/BoardSessionInterface.h"

#include <memory>
#include <vector>

namespace lumora {

struct PanesCaptureOptions {
    bool withChrome = true;
    // Wait for each pane's first paint before its snapshot (a board capture).
    bool waitForFirstPaint = false;
};

// Returns a hold on the board's panes: while a capture of several panes runs, their probes and
// live underlays wait, and they go on once the capture has ended and the caller has dropped the
// hold as well (at once, when the caller does not keep it). Null when nothing was held.
std::shared_ptr<void> capturePanes(std::weak_ptr<BoardSessionInterface> session, std::vector<Pane> panes, PanesCaptureOptions options,
    CaptureSteps::Done<Expected<CaptureImage, CaptureFailure>> done);

}
