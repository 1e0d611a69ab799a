#pragma once

// RunQCSheet: the sheet in which the user starts a QC run for a board window and reads its
// report. A modal window transient for the board window, 820 wide, its height that of its content
// (the estimate, or what the content measures when that is more; at least 240) capped by the
// board window's content height less 32. It holds no state
// of its own beyond the owner's height: every control writes a published option of the Sidecar
// or calls one of its operations, and every text is redrawn from the Sidecar's published state
// when that changes. The board it acts on is the one Run QC was prepared for
// (`Sidecar::qcSession`), whichever window is in front.
//
// Top to bottom: "Run QC" and "Done" (Escape); the address field; "Run only the selected pane"
// and the scope sentence (without a board window it names the target the pickers make); without a
// board window the Device, Browser and Theme pickers; the
// Engine picker and "Run" (the default widget); the engine notes; the install row of a missing
// downloadable engine; while a run goes on its busy caption and one row per target; the
// report's one-line text; the result cards in a lazily built list of estimated height; "Show
// latest capture in a pane".
//
// While it shows, the sheet counts itself among the Sidecar's engine observers and asks for the
// engine list when there is none yet. Closing it (Done, Escape, the latest capture, or the
// presenter) sets `presentRunQC` false and leaves a run going.
//
// Widget names, for tools and tests: "run-qc-sheet" (the window), "run-qc-scroller",
// "run-qc-done", "run-qc-url", "run-qc-selected-only", "run-qc-scope", "run-qc-targets",
// "run-qc-device", "run-qc-browser", "run-qc-theme", "run-qc-engine", "run-qc-run",
// "run-qc-webkit-note", "run-qc-mobile-note", "run-qc-install", "run-qc-progress",
// "run-qc-busy", "run-qc-progress-rows" (holding "run-qc-progress-KEY"), "run-qc-report-text",
// "run-qc-results", "run-qc-latest".

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumora {

class Sidecar;

namespace RunQCSheet {

struct Options {
    // Opens a picture's file:// address with its default application; URIOpener::open when
    // empty.
    std::function<void(const std::string& uri)> open;
    // A sheet without an owner, in a window of its own of this content height: it grows to that
    // height at most and scrolls beyond it, instead of following its own window's height.
    std::optional<double> height;
};

// Presents a new sheet over `owner` (nothing: a window of its own) and returns it; it follows
// `sidecar` until it is closed.
GtkWindow* present(const std::shared_ptr<Sidecar>& sidecar, GtkWindow* owner, Options options = {});
// The same sheet, not yet shown: it follows `sidecar` from now on, and counts itself among the
// engine observers once it is first shown.
GtkWindow* make(const std::shared_ptr<Sidecar>& sidecar, GtkWindow* owner, Options options = {});

}

}
