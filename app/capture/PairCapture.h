#pragma once

// Light + Dark Pair: the selected pane twice on one sheet, light on the left, dark on the right,
// both in their chrome at scale 2.
//
// The half in the pane's current theme comes from the live pane. The other comes from the pane's
// twin when the board has one (the Dual theme command makes it), else from an offscreen copy: a
// runtime and device host of its own, shown in a CaptureWindow, loaded with the same address,
// scrolled to the live page's position, and waited for until it shows what the live pane shows
// (the readiness wait, with the live page as reference). A copy that was captured while its page
// was still changing and unconfirmed gives its half a note, which travels to the notes file and
// the clipboard notice.
//
// The halves run at once, as two chains: the light outcome is taken first; a light failure
// cancels the dark chain and waits for it to tear its copy down. When the live page navigates
// during the pair, the pair waits for the load to end (at most 15 s) and tries once more; a
// second navigation fails it as not ready.
//
// A copy's runtime reports to the board session under its own id, which is on no board and not
// on the link bus: nothing it commits, scrolls or asks changes the board. Its waits are bounded:
// first paint 15 s, readiness 15 s from the first paint, each script and snapshot 10 s.
//
// Main thread only; `done` is called once.

#include "app/capture/CaptureImage.h"
#include "app/capture/CaptureSteps.h"
#include "app/panes/BoardSessionInterface.h"
#include "app/panes/PaneRuntime.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace lumora {

namespace PairCapture {

inline constexpr double scale = 2;
inline constexpr unsigned retryLoadingLimitMilliseconds = 15000;
inline constexpr unsigned retryPollMilliseconds = 25;
inline constexpr double paintLimitMilliseconds = 15000;
inline constexpr unsigned paintPollMilliseconds = 25;
inline constexpr double earliestAfterPaintMilliseconds = 3000;
inline constexpr double deadlineAfterPaintMilliseconds = 15000;
inline constexpr unsigned scrollSettleMilliseconds = 40;
inline constexpr std::chrono::milliseconds scrollHoldAfterUnderlay { 150 };

}

// `boardWindow` parents a copy's window (may be null).
void capturePair(std::weak_ptr<BoardSessionInterface> session, const Pane& pane, GtkWindow* boardWindow,
    CaptureSteps::Done<Expected<CaptureImage, CaptureFailure>> done);

// The live page's scroll position (CSS pixels), read while the page is claimed (at most 10 s of
// waiting); the runtime's last reported offset where the page gives no numbers.
void scrollPosition(std::weak_ptr<PaneRuntime> runtime, CaptureSteps::Done<Expected<std::pair<double, double>, CaptureFailure>> done);

}
