#pragma once

// The waits of a capture, each with a limit. A capture runs as a chain of callbacks on the main
// loop; a page that spins in a script, a web process that never answers or a claim that is never
// let go would otherwise leave the chain, and the pane's claim, hanging for good. So every claim
// wait, snapshot and evaluation gives up after 10 s with a failure, and an answer that comes after
// that is dropped: each step is finished once, by whichever comes first.
//
// Every callback holds the runtime weakly; a runtime that went away or stopped ends the step.
// Main thread only.

#include "app/capture/CaptureImage.h"
#include "app/panes/MainLoopTask.h"
#include "app/panes/PaneRuntime.h"
#include "chrome/composition/ChromeUnderlayCapture.h"

#include <functional>
#include <memory>

namespace lumora::CaptureSteps {

inline constexpr unsigned claimLimitMilliseconds = 10000;
inline constexpr unsigned snapshotLimitMilliseconds = 10000;
inline constexpr unsigned scriptLimitMilliseconds = 10000;
inline constexpr unsigned claimPollMilliseconds = 20;
inline constexpr unsigned firstPaintLimitMilliseconds = 15000;
inline constexpr unsigned firstPaintPollMilliseconds = 25;

template<typename T>
using Done = std::function<void(T)>;

// Runs `start` with a finisher and calls `done` once: with the first value given to the
// finisher, or with `expired()` when `limit` milliseconds pass first.
template<typename T>
void bounded(unsigned limit, std::function<void(Done<T>)> start, std::function<T()> expired, Done<T> done)
{
    struct Step {
        Done<T> done;
        MainLoopTask timer;
        bool finished = false;
    };
    auto step = std::make_shared<Step>();
    step->done = std::move(done);
    // The timer and the finisher both hold the step: whichever comes first finishes it and the
    // timer's closure goes with the timer (fired or cancelled).
    step->timer = MainLoopTask::after(limit, [step, expired = std::move(expired)] {
        if (step->finished)
            return;
        step->finished = true;
        auto finish = std::move(step->done);
        finish(expired());
    });
    start([step](T value) {
        if (step->finished)
            return;
        step->finished = true;
        step->timer.cancel();
        auto finish = std::move(step->done);
        finish(std::move(value));
    });
}

// Waits (20 ms polls) until no capture or live underlay holds the runtime's page, then takes it.
void claim(std::weak_ptr<PaneRuntime> runtime, Done<Expected<void, CaptureFailure>> done);

// The page's visible viewport as an image `width` points wide, at the density the engine painted
// it (the display's scale), unscaled.
void snapshot(std::weak_ptr<PaneRuntime> runtime, double width, Done<Expected<NativeChromeCapture::Image, CaptureFailure>> done);

// For a pane of a row the canvas built just now: waits, for at most 15 s, until its web view
// shows in a window and its page has drawn its first frames (`__lmCaptureReady.painted`), has
// loaded and reported, or has failed to load. A web view already shown when the wait starts is
// not waited for, and a pane whose load has failed ends the wait at once: it shows its error,
// which is what its picture shows. Calls `done` either way; the snapshot after it says whether
// it worked.
void waitForFirstPaint(std::weak_ptr<PaneRuntime> runtime, std::function<void()> done);

// A page whose every evaluation and snapshot gives up after the limits above. Once one has timed
// out the page is taken as hung: later calls fail at once instead of waiting again.
class BoundedUnderlayPage final : public UnderlayPage {
public:
    explicit BoundedUnderlayPage(std::shared_ptr<UnderlayPage> page)
        : m_page(std::move(page))
        , m_hung(std::make_shared<bool>(false))
    {
    }

    void evaluate(const std::string& script, std::function<void(Expected<JSON, std::string>)> done) override;
    void snapshot(double width, double scale, std::function<void(Expected<NativeChromeCapture::Image, std::string>)> done) override;
    void sleep(unsigned milliseconds, std::shared_ptr<const bool> cancelled, std::function<void()> done) override;
    void settle(std::shared_ptr<const bool> cancelled, std::function<void()> done) override;

private:
    std::shared_ptr<UnderlayPage> m_page;
    std::shared_ptr<bool> m_hung;
};

}
