#pragma once

// The strip capture under a pane's bars: it takes the page's scroll position for a moment,
// scrolls down to photograph what lies just below the viewport and up for what lies just above
// it, gives the position back and composes those strips, the viewport snapshot and the page's
// edge colours into one picture of the whole screen (see NativeChromeCapture::composeUnderlay).
//
// The page is reached through `UnderlayPage`, so that the same sequence runs on a live web view
// (web/WebViewUnderlayPage) and on a fake page in the tests. Ownership of the scroll position is
// kept on the page, in `window.__lumoraChromeCapture`, and checked there at every step: a user
// who scrolls meanwhile, or another capture, makes the next step fail and the page keeps the
// user's position.
//
// Everything runs on the main thread as one chain of callbacks; `done` is called exactly once.

#include "chrome/composition/NativeChromeCapture.h"
#include "core/base/Expected.h"
#include "core/base/JSON.h"
#include "core/resolver/ResolvedPane.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumora {

// The page a strip capture works on.
class UnderlayPage {
public:
    virtual ~UnderlayPage() = default;
    // Runs `script` in the page's main frame and default world: its result as JSON, or the
    // engine's error text (a script that throws fails with the exception's message).
    virtual void evaluate(const std::string& script, std::function<void(Expected<JSON, std::string>)> done) = 0;
    // A snapshot of the page's viewport `width` points wide at `scale` pixels per point.
    virtual void snapshot(double width, double scale, std::function<void(Expected<NativeChromeCapture::Image, std::string>)> done) = 0;
    // Calls `done` after `milliseconds` on the monotonic clock, or sooner once `cancelled` is set.
    virtual void sleep(unsigned milliseconds, std::shared_ptr<const bool> cancelled, std::function<void()> done) = 0;
    // Calls `done` once the page has drawn what a scroll just changed: after its next frame where
    // the page can tell (a live web view), else after 40 ms.
    virtual void settle(std::shared_ptr<const bool> cancelled, std::function<void()> done)
    {
        sleep(settleMilliseconds, std::move(cancelled), std::move(done));
    }

    static constexpr unsigned settleMilliseconds = 40;
};

struct UnderlayCaptureError {
    enum class Kind {
        Script,    // a script failed; `message` is the page's or the engine's
        Snapshot,  // a snapshot failed
        Cancelled, // cancelled, or the page was moved while the capture owned it
        NoImage,   // the picture could not be composed
    };
    Kind kind = Kind::Script;
    std::string message;

    bool operator==(const UnderlayCaptureError&) const = default;
};

// What the measure script reports.
struct UnderlayMeasurement {
    double x = 0;
    double y = 0;
    double remaining = 0;
    std::vector<NativeChromeCapture::FixedElement> fixed;

    // A result that is not an object reads as empty; numbers that are missing or not numbers as
    // 0; a "fixed" that is not a list of objects as empty; "bg" counts only as three numbers.
    static UnderlayMeasurement read(const JSON& result);
};

namespace UnderlayScripts {

// Numbers as the scripts get them: shortest round-trip text, ".0" on whole numbers.
std::string number(double value);

// The measurement of scroll position, room below and the fixed elements at the bottom.
const std::string& measure();
// Takes the scroll position measured at (`x`, `y`) for the capture `id` (a UUID's text):
// refuses when the page has moved more than half a point since.
std::string claim(double x, double y, const std::string& id);
// Scrolls to (`left`, `top`) when the capture `id` still owns the page where it left it.
std::string step(const std::string& id, double left, double top);
// Gives the position back when the capture `id` still owns it (moved by half a point at
// most); evaluates to whether it did.
std::string release(const std::string& id);

}

// The strip heights for a measurement: above = 0 for an open iphone-duo in landscape with the
// toolbar collapsed, else min(y, viewport y); below = min(remaining, rows below the viewport).
struct UnderlayStripHeights {
    double above = 0;
    double below = 0;
};
UnderlayStripHeights underlayStripHeights(const UnderlayMeasurement&, const ResolvedPane&);

struct ChromeUnderlayRequest {
    NativeChromeCapture::Image page; // the snapshot of the current viewport
    ResolvedPane resolved;
    Color edgeColor;
    Color topEdgeColor;
    Color columnEdgeColor;
    double scale = 1;
    bool dark = false; // the web view's appearance, for the status-bar backdrop's tint
    std::string id;    // names the capture on the page: a new UUID's text
    std::shared_ptr<const bool> cancelled = std::make_shared<bool>(false);
    // Called once the last strip is taken, as the page's position is given back: the page is no
    // longer read (a failed release still fails the capture), and the strips are composed as soon
    // as it is back (without it, the capture first waits for the page to draw its position again).
    std::function<void()> pageGivenBack = nullptr;
    // Set when the page's own snapshot is still being taken as the capture starts: the capture
    // measures and claims the page meanwhile and scrolls only once this hands the snapshot over
    // (it then stands for `page`, and the strips are taken at its density). Nothing handed over
    // (the snapshot failed) releases the page and ends the capture as cancelled.
    std::function<void(std::function<void(std::optional<NativeChromeCapture::Image>)>)> awaitPage = nullptr;
};

// Runs the capture on `page` (kept alive until the end) and calls `done` once with the screen-sized
// underlay (finished with the status-bar backdrop when a strip above was taken) or the error.
void captureChromeUnderlay(std::shared_ptr<UnderlayPage> page, ChromeUnderlayRequest request,
    std::function<void(Expected<NativeChromeCapture::Image, UnderlayCaptureError>)> done);

}
