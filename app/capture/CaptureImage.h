#pragma once

// What captures make and how they fail.
//
// A `CaptureImage` is a picture (an ARGB32 Cairo surface with the point size it stands for) with
// the notes that travel with it into the notes file and the clipboard notice: a light and dark
// pair's half captured while its page was still changing, a sheet drawn below its scale to fit
// the largest picture. The captions drawn on a sheet come along for tools that report captures;
// `pageScale` says at how many pixels per point the engine gave the page pixels it shows, which
// the notes file's fidelity notes mention when they were scaled up.
//
// A `CaptureFailure` says which step failed and why, for the log line; the user sees only the
// sentence of the capture's kind.

#include "chrome/composition/NativeChromeCapture.h"

#include <optional>
#include <string>
#include <vector>

namespace lumora {

struct CaptureImage {
    NativeChromeCapture::Image picture;
    std::vector<std::string> notes;
    std::vector<std::string> captions;
    // The lowest density of the page pixels in the picture (pixels per point), when known.
    std::optional<double> pageScale;
};

// Capture's own errors.
enum class CaptureError {
    NoPane,       // nothing to capture: no selected pane, an empty board
    NoImage,      // a picture could not be made or encoded
    PageNotReady, // a pair's page navigated twice, or its offscreen copy never painted
};

struct CaptureFailure {
    enum class Kind {
        Capture,    // one of `CaptureError`
        Unresolved, // the catalogue refused a pane; `detail` is the resolver's code
        Snapshot,   // the engine gave no snapshot
        Script,     // a page script failed
        Underlay,   // the strip capture under Safari's bars failed
        TimedOut,   // a page or a claim did not answer in time
        Cancelled,
        Write,      // the folder or a file could not be written
    };
    Kind kind = Kind::Capture;
    std::optional<CaptureError> error;
    std::string detail;

    static CaptureFailure of(CaptureError error) { return { Kind::Capture, error, {} }; }
    static CaptureFailure because(Kind kind, std::string detail) { return { kind, std::nullopt, std::move(detail) }; }

    // For the log: "noPane", "timedOut(The snapshot did not come within 10 s)", …
    std::string description() const;
};

}
