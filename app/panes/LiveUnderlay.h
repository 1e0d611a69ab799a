#pragma once

// LiveUnderlay: the live glass underlay of one pane runtime. Shortly after each page probe it
// takes a snapshot of the page and either samples the colours under the glass shapes of the
// drawn chrome (the glass path), or, for mobile Safari panes, captures the page strips under
// the bars and renders them into the bars' places (the strip path). With the keyboard open it
// also makes the blurred keyboard backdrop from the snapshot, placed where it shows on the screen.
//
// It owns the sampling state (whether a snapshot is in flight, the key of the last sample, the
// pending task) and reaches everything else through `Runtime`: the runtime's flags and document
// generation, what it publishes, and its page. Time comes from `Clock`, so that tests drive it
// with a fake one. One run at a time: a new schedule replaces the pending task; a snapshot in
// flight blocks new schedules; a new document (a raised generation) makes a run in flight drop
// its result, and the end of that run asks the new page for a probe.
//
// Main thread only. The runtime owns it; its callbacks hold it weakly.

#include "chrome/composition/ChromeUnderlayCapture.h"
#include "chrome/composition/NativeChromeCapture.h"
#include "chrome/kit/DrawContext.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace lumora {

class LiveUnderlay : public std::enable_shared_from_this<LiveUnderlay> {
public:
    using Image = NativeChromeCapture::Image;
    using TimePoint = std::chrono::steady_clock::time_point;

    // The wait after a probe: bursts of probes fold into one sample.
    static constexpr unsigned delayMilliseconds = 180;
    // How long scroll reports are ignored after a strip capture let go of the page.
    static constexpr std::chrono::milliseconds scrollHold { 150 };

    class Clock {
    public:
        virtual ~Clock() = default;
        // Runs `work` once after `milliseconds`, unless the returned handle is dropped first.
        virtual std::shared_ptr<void> after(unsigned milliseconds, std::function<void()> work) = 0;
        virtual TimePoint now() const = 0;
    };

    class Runtime {
    public:
        virtual ~Runtime() = default;
        virtual bool stopped() const = 0;
        virtual bool loading() const = 0;
        virtual bool nativeScrollActive() const = 0;
        virtual bool preparingCapture() const = 0;
        virtual bool capturingChromeUnderlay() const = 0;
        virtual void setCapturingChromeUnderlay(bool) = 0;
        virtual void setCaptureScrollUntil(TimePoint) = 0;
        virtual int documentGeneration() const = 0;
        // The host's resolved pane; nothing while no host shows the runtime.
        virtual std::optional<ResolvedPane> hostResolved() const = 0;
        virtual std::string underlayKey(const ResolvedPane&) const = 0;
        virtual std::optional<Pane> lastConfiguration() const = 0;
        // The pane is linked on a board that links its panes.
        virtual bool linkedOnLinkingBoard() const = 0;
        virtual Color edgeColor() const = 0;
        virtual Color topEdgeColor() const = 0;
        virtual Color columnEdgeColor() const = 0;
        // The pane's effective colour scheme is dark.
        virtual bool dark() const = 0;
        virtual bool hasChromeUnderlay() const = 0;
        virtual void publishChromeUnderlay(std::optional<Image>) = 0;
        virtual void publishKeyboardBackdrop(std::optional<Image>) = 0;
        // The colours under the glass shapes, and the picture they were sampled from (what lies
        // under the chrome), which the glass material blurs.
        virtual void publishGlassUnderlays(std::map<std::string, Color>, std::optional<ScreenPicture> picture) = 0;
        virtual std::shared_ptr<UnderlayPage> page() = 0;
        // A new UUID's text, naming a strip capture on the page.
        virtual std::string newCaptureID() = 0;
        // Asks the page for a fresh probe, without waiting for it.
        virtual void requestProbe() = 0;
    };

    LiveUnderlay(Runtime& runtime, std::shared_ptr<Clock> clock);

    // After every probe: starts or replaces the sampling task, unless a sample is in flight,
    // the runtime is busy (loading, scrolled by the user, capturing, preparing a capture),
    // there is no host, or this very state is already shown.
    void schedule();
    // Drops the pending task and marks a run in flight as cancelled (the underlay reset).
    void cancel();

    bool samplingGlass() const { return m_samplingGlass; }
    const std::string& key() const { return m_key; }
    void clearKey() { m_key.clear(); }
    bool pending() const { return bool(m_task); }

    // Whether a run takes the strip path: a mobile Safari pane, not linked on a linking board,
    // with its keyboard closed.
    static bool takesStripPath(const std::optional<Pane>& configuration, bool linkedOnLinkingBoard);

private:
    struct Run {
        int generation = 0;
        ResolvedPane resolved;
        std::string key;
        std::shared_ptr<bool> cancelled;
    };

    void start(std::shared_ptr<Run> run);
    void snapshotTaken(std::shared_ptr<Run> run, Expected<Image, std::string> snapshot);
    void glassPath(const Run& run, const Image& snapshot);
    void stripPath(std::shared_ptr<Run> run, const Image& snapshot);
    void stripCaptured(std::shared_ptr<Run> run, const Image& snapshot, Expected<Image, UnderlayCaptureError> strip);
    // A strip capture ended badly: the page is let go, the underlay of the run withdrawn.
    void stripFailed(const Run& run);
    void releaseScroll(const Run& run);
    bool current(const Run& run) const;
    // The keyboard's backdrop from a page picture covering `pageFrame` of the screen (all of it
    // when absent): nothing with the keyboard closed; an error when it could not be made.
    Expected<std::optional<Image>, NativeChromeCapture::Failure> backdrop(const Run& run, const Image& page,
        std::optional<Rect> pageFrame = std::nullopt) const;
    void finish(const Run& run);

    Runtime& m_runtime;
    std::shared_ptr<Clock> m_clock;
    bool m_samplingGlass = false;
    std::string m_key;
    std::shared_ptr<void> m_task;
    std::shared_ptr<bool> m_cancelled;
};

}
