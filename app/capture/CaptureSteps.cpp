/*
 * Implements the bounded waits of a capture. These are: taking the page's underlay claim,
 * snapshotting the visible viewport, waiting for a newly built pane's first paint, and wrapping an
 * underlay page so its evaluations and snapshots give up. The claim and first-paint waits keep a
 * shared wait record alive through main-loop timers. Each timer re-posts itself until its
 * condition holds, the deadline passes or the runtime ends. The snapshot and the page wrapper go
 * through `bounded`, so each answer is delivered once. Deadlines are in g_get_monotonic_time
 * microseconds, hence the factor of 1000 on every millisecond limit.
 */
#include "app/capture/CaptureSteps.h"

#include "web/ViewSnapshot.h"

namespace lumora::CaptureSteps {

namespace {

// Whole seconds, truncated by integer division: 10000 gives "10 s" and 1500 gives "1 s".
std::string seconds(unsigned milliseconds)
{
    return std::to_string(milliseconds / 1000) + " s";
}

// One claim wait's state, shared by the poll chain. Each round replaces `poll` with the next
// scheduled task, whose closure holds the record until `done` is called.
struct ClaimWait {
    std::weak_ptr<PaneRuntime> runtime;
    Done<Expected<void, CaptureFailure>> done;
    gint64 deadline = 0;
    MainLoopTask poll;
};

// Each round checks in this order: the runtime gone or stopped fails as Cancelled; a free claim is
// taken by setting the flag, and succeeds; a passed deadline fails as TimedOut; otherwise the
// round polls again after 20 ms.
void pollClaim(std::shared_ptr<ClaimWait> wait)
{
    auto runtime = wait->runtime.lock();
    if (!runtime || runtime->stopped())
        return wait->done(Unexpected(CaptureFailure::because(CaptureFailure::Kind::Cancelled, "The pane went away")));
    if (!runtime->capturingChromeUnderlay()) {
        runtime->setCapturingChromeUnderlay(true);
        return wait->done({});
    }
    // The deadline is checked after the claim attempt, so a claim let go exactly at the deadline
    // is still taken.
    if (g_get_monotonic_time() >= wait->deadline)
        return wait->done(Unexpected(CaptureFailure::because(CaptureFailure::Kind::TimedOut,
            "Another capture held the page for " + seconds(claimLimitMilliseconds))));
    wait->poll = MainLoopTask::after(claimPollMilliseconds, [wait] { pollClaim(wait); });
}

// Like ClaimWait, but `done` carries no value: a timeout or an ended runtime calls it just as
// success does.
struct PaintWait {
    std::weak_ptr<PaneRuntime> runtime;
    std::function<void()> done;
    gint64 deadline = 0;
    MainLoopTask poll;
};

constexpr const char* paintedScript = "window.__lmCaptureReady?.painted === true";

// The page's load failed for good: there is nothing more to wait for.
bool failed(const PaneRuntime& runtime)
{
    // An error while the page is still loading does not end the wait, since the load may yet
    // succeed.
    return runtime.error() && !runtime.loading();
}

// The web view is shown in a window and has been given its size there.
bool shown(PaneRuntime& runtime)
{
    GtkWidget* view = GTK_WIDGET(runtime.webView().view());
    return gtk_widget_get_mapped(view) && gtk_widget_get_width(view) > 0 && gtk_widget_get_height(view) > 0;
}

void pollPaint(std::shared_ptr<PaintWait> wait)
{
    auto runtime = wait->runtime.lock();
    // Ending without a failure is deliberate: the later snapshot reports whether the pane really
    // drew.
    if (!runtime || runtime->stopped() || g_get_monotonic_time() >= wait->deadline)
        return wait->done();
    auto again = [wait] { wait->poll = MainLoopTask::after(firstPaintPollMilliseconds, [wait] { pollPaint(wait); }); };
    auto host = runtime->deviceHost();
    // Until the host sits in a window and the view is mapped with a size, nothing is asked of the
    // page, because an unshown view does not paint.
    if (!host || !host->inWindow() || !shown(*runtime))
        return again();
    if (failed(*runtime))
        return wait->done();
    // A page that has loaded and sent its probe has drawn: no need to ask it.
    if (!runtime->loading() && runtime->metrics().object().size() > 0)
        return wait->done();
    // The evaluation is bounded by what is left of the wait, so that a page that never answers
    // cannot hold the capture past it.
    gint64 left = (wait->deadline - g_get_monotonic_time()) / 1000;
    std::weak_ptr<PaneRuntime> weak = runtime;
    bounded<bool>(
        unsigned(std::max<gint64>(left, 1)),
        [weak](Done<bool> finish) {
            auto runtime = weak.lock();
            if (!runtime)
                return finish(false);
            // A script error, a non-boolean answer or a timeout (expired gives false) all count as
            // not painted and lead to another poll.
            runtime->evaluateReportingErrors({}, paintedScript, [finish](Expected<JSON, PaneRuntime::ScriptError> result) {
                finish(result && result->isBool() && result->boolean());
            });
        },
        [] { return false; },
        [wait, again](bool painted) {
            if (painted)
                return wait->done();
            again();
        });
}

}

// The first poll runs synchronously, so a free page is claimed before `claim` returns.
void claim(std::weak_ptr<PaneRuntime> runtime, Done<Expected<void, CaptureFailure>> done)
{
    auto wait = std::make_shared<ClaimWait>();
    wait->runtime = std::move(runtime);
    wait->done = std::move(done);
    wait->deadline = g_get_monotonic_time() + gint64(claimLimitMilliseconds) * 1000;
    pollClaim(wait);
}

// The snapshot scale comes from the surface: a 780-pixel-wide surface for width 390 gives scale 2,
// and a 1688-pixel height then gives 844 points. A snapshot that arrives after 10 s is dropped by
// `bounded`.
void snapshot(std::weak_ptr<PaneRuntime> runtime, double width, Done<Expected<NativeChromeCapture::Image, CaptureFailure>> done)
{
    using Result = Expected<NativeChromeCapture::Image, CaptureFailure>;
    bounded<Result>(
        snapshotLimitMilliseconds,
        [runtime, width](Done<Result> finish) {
            auto live = runtime.lock();
            if (!live)
                return finish(Unexpected(CaptureFailure::because(CaptureFailure::Kind::Cancelled, "The pane went away")));
            snapshotSurfaceAsPainted(live->webView().view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, width, [finish, width](ViewSnapshotResult result) {
                if (!result)
                    return finish(Unexpected(CaptureFailure::because(CaptureFailure::Kind::Snapshot,
                        result.error().message.empty() ? "The engine gave no snapshot" : result.error().message)));
                SurfaceRef surface = *result;
                double scale = cairo_image_surface_get_width(surface.get()) / width;
                double height = cairo_image_surface_get_height(surface.get()) / scale;
                finish(NativeChromeCapture::Image { std::move(surface), { width, height } });
            });
        },
        [] {
            return Result(Unexpected(CaptureFailure::because(CaptureFailure::Kind::TimedOut,
                "The snapshot did not come within " + seconds(snapshotLimitMilliseconds))));
        },
        std::move(done));
}

void waitForFirstPaint(std::weak_ptr<PaneRuntime> runtime, std::function<void()> done)
{
    // A view already shown calls `done` synchronously, before any wait record or timer exists.
    if (auto live = runtime.lock()) {
        if (shown(*live))
            return done();
    }
    auto wait = std::make_shared<PaintWait>();
    wait->runtime = std::move(runtime);
    wait->done = std::move(done);
    wait->deadline = g_get_monotonic_time() + gint64(firstPaintLimitMilliseconds) * 1000;
    pollPaint(wait);
}

// The page and the hung flag are captured by value, so the timer can still mark the page hung and
// reach it after this wrapper is gone. Once a call times out, every later evaluate and snapshot of
// this wrapper fails at once.
void BoundedUnderlayPage::evaluate(const std::string& script, std::function<void(Expected<JSON, std::string>)> done)
{
    using Result = Expected<JSON, std::string>;
    if (*m_hung)
        return done(Unexpected(std::string("The page stopped answering")));
    auto page = m_page;
    auto hung = m_hung;
    bounded<Result>(
        scriptLimitMilliseconds, [page, script](Done<Result> finish) { page->evaluate(script, std::move(finish)); },
        [hung] {
            *hung = true;
            return Result(Unexpected("A script did not answer within " + seconds(scriptLimitMilliseconds)));
        },
        std::move(done));
}

void BoundedUnderlayPage::snapshot(double width, double scale, std::function<void(Expected<NativeChromeCapture::Image, std::string>)> done)
{
    using Result = Expected<NativeChromeCapture::Image, std::string>;
    if (*m_hung)
        return done(Unexpected(std::string("The page stopped answering")));
    auto page = m_page;
    auto hung = m_hung;
    bounded<Result>(
        snapshotLimitMilliseconds, [page, width, scale](Done<Result> finish) { page->snapshot(width, scale, std::move(finish)); },
        [hung] {
            *hung = true;
            return Result(Unexpected("The snapshot did not come within " + seconds(snapshotLimitMilliseconds)));
        },
        std::move(done));
}

// Sleep and settle pass straight through, with no limit, and neither reads nor sets the hung flag.
void BoundedUnderlayPage::sleep(unsigned milliseconds, std::shared_ptr<const bool> cancelled, std::function<void()> done)
{
    m_page->sleep(milliseconds, std::move(cancelled), std::move(done));
}

void BoundedUnderlayPage::settle(std::shared_ptr<const bool> cancelled, std::function<void()> done)
{
    m_page->settle(std::move(cancelled), std::move(done));
}

}
