/*
 * Captures a light and dark pair of one pane. `capturePair` sets up a PairJob. `attempt` refreshes
 * the pane from the board. `capturePairOnce` claims the live page to read its scroll position,
 * starts both halves together and joins them, and `composePair` lays them side by side. A half the
 * board holds is captured from its own runtime. Any other half is built by an OffscreenCopy, which
 * waits for paint, scrolls, may run a Safari underlay pass, waits for readiness, re-settles the
 * scroll, checks for change, captures, and tears itself down. If the live page navigated during an
 * attempt, the job waits for the load and tries once more.
 */
#include "app/capture/PairCapture.h"

#include "app/capture/CaptureReadinessWait.h"
#include "app/capture/CaptureRules.h"
#include "app/capture/CaptureWindow.h"
#include "app/capture/PaneCapture.h"
#include "app/panes/DeviceHost.h"
#include "chrome/composition/CaptureSheet.h"
#include "core/base/UUID.h"
#include "core/resolver/Resolver.h"
#include "web/WebViewUnderlayPage.h"

#include <array>

namespace lumora {

namespace {

using Result = Expected<CaptureImage, CaptureFailure>;
using Position = std::pair<double, double>;

CaptureFailure gone(std::string what)
{
    return CaptureFailure::because(CaptureFailure::Kind::Cancelled, std::move(what));
}

CaptureFailure notReady()
{
    return CaptureFailure::of(CaptureError::PageNotReady);
}

// Each call makes a new wrapper with its own hung flag, so a hang seen at one step does not carry
// over to the next.
std::shared_ptr<UnderlayPage> boundedPage(PaneRuntime& runtime)
{
    return std::make_shared<CaptureSteps::BoundedUnderlayPage>(std::make_shared<WebViewUnderlayPage>(runtime.webView().view()));
}

// A script in the runtime's page, bounded by `limit`; its value or the failure.
void evaluate(std::weak_ptr<PaneRuntime> runtime, const std::string& script, unsigned limit, CaptureSteps::Done<Expected<JSON, CaptureFailure>> done)
{
    using Answer = Expected<JSON, CaptureFailure>;
    CaptureSteps::bounded<Answer>(
        limit,
        [runtime, script](CaptureSteps::Done<Answer> finish) {
            auto live = runtime.lock();
            if (!live)
                return finish(Unexpected(gone("The pane went away")));
            live->evaluateReportingErrors({}, script, [finish](Expected<JSON, PaneRuntime::ScriptError> result) {
                if (!result)
                    return finish(Unexpected(CaptureFailure::because(CaptureFailure::Kind::Script, result.error().message)));
                finish(std::move(*result));
            });
        },
        [limit] { return Answer(Unexpected(CaptureFailure::because(CaptureFailure::Kind::TimedOut,
                      "A script did not answer within " + std::to_string(limit / 1000) + " s"))); },
        std::move(done));
}

// MARK: Offscreen copy

// One half taken from a copy of the pane that no board holds, from its creation to its teardown.
class OffscreenCopy : public std::enable_shared_from_this<OffscreenCopy> {
public:
    // `done` is moved out exactly once, in `finish`. `cancelled` may be shared with the pair's
    // join, so a copy can be stopped from outside between its steps.
    struct Setup {
        Pane half;
        ResolvedPane resolved;
        std::weak_ptr<BoardSessionInterface> session;
        std::weak_ptr<PaneRuntime> live;
        Position scroll;
        GtkWindow* boardWindow = nullptr;
        std::shared_ptr<const bool> cancelled;
        CaptureSteps::Done<Result> done;
    };

    explicit OffscreenCopy(Setup setup)
        : m_setup(std::move(setup))
        , m_clock(std::make_shared<ContinuousClock>())
    {
    }

    // The order is required: the host wraps the runtime, and the window is built over the host,
    // whose scale it sets. The paint deadline is measured from the moment the window is shown.
    void start()
    {
        m_runtime = PaneRuntime::create(m_setup.half.id, m_setup.session, true);
        m_host = DeviceHost::create(m_runtime, m_setup.half, m_setup.resolved);
        m_window = CaptureWindow::create(*m_host, m_setup.boardWindow);
        // Without a screen the copy is let go without ever being shown.
        if (!m_window)
            return finish(Unexpected(notReady()));
        m_window->show();
        m_paintDeadline = m_clock->nowMilliseconds() + PairCapture::paintLimitMilliseconds;
        waitForPaint();
    }

private:
    bool cancelled() const { return *m_setup.cancelled; }

    // Each round evaluates with the rest of the paint wait as its limit. A false answer or a
    // failure polls again after paintPollMilliseconds. The next round ends the copy as not ready
    // once the deadline passes or the runtime reports an error.
    void waitForPaint()
    {
        if (cancelled())
            return finish(Unexpected(gone("Cancelled")));
        double now = m_clock->nowMilliseconds();
        if (now >= m_paintDeadline || m_runtime->error())
            return finish(Unexpected(notReady()));
        constexpr const char* paintedScript = "location.href !== 'about:blank' && document.readyState !== 'loading' && !!document.body"
                                              " && innerWidth > 0 && window.__lmCaptureReady?.painted === true";
        auto self = shared_from_this();
        // Clamped to at least 1 ms: with 0.4 ms left, the limit is 1.
        unsigned left = unsigned(std::max(1.0, m_paintDeadline - now));
        evaluate(m_runtime, paintedScript, left, [self](Expected<JSON, CaptureFailure> painted) {
            if (painted && painted->isBool() && painted->boolean())
                return self->painted();
            self->m_poll = MainLoopTask::after(PairCapture::paintPollMilliseconds, [self] { self->waitForPaint(); });
        });
    }

    // The readiness window is measured from the first paint, not from the copy's start.
    void painted()
    {
        double paintedAt = m_clock->nowMilliseconds();
        m_earliest = paintedAt + PairCapture::earliestAfterPaintMilliseconds;
        m_deadline = paintedAt + PairCapture::deadlineAfterPaintMilliseconds;
        auto self = shared_from_this();
        scrollCopy([self] { self->safariPass(); });
    }

    // A failed scroll script ends the whole half with that failure, and `then` is not called.
    void scrollCopy(std::function<void()> then)
    {
        auto self = shared_from_this();
        evaluate(m_runtime, CaptureRules::scrollScript(m_setup.scroll.first, m_setup.scroll.second), CaptureSteps::scriptLimitMilliseconds,
            [self, then = std::move(then)](Expected<JSON, CaptureFailure> result) {
                if (!result)
                    return self->finish(Unexpected(result.error()));
                then();
            });
    }

    // A mobile Safari copy samples its strips once before it is waited for, as the live pane's
    // own underlay has: the page then shows what the picture's strip capture will find.
    void safariPass()
    {
        if (cancelled())
            return finish(Unexpected(gone("Cancelled")));
        // A half that needs no Safari pass goes straight to readiness; its earliest time and
        // deadline were already set in `painted`.
        if (!capturesSafariUnderlay(m_setup.half, true))
            return waitForReadiness();
        // The claim flag is held for the whole pass and cleared in afterSafariPass on every
        // outcome.
        m_runtime->setCapturingChromeUnderlay(true);
        auto self = shared_from_this();
        auto page = boundedPage(*m_runtime);
        ResolvedPane geometry = m_host->resolved();
        // The page is snapshotted at scale 1 and the copy's current width. The underlay request
        // also uses scale 1, and `geometry` is copied so the callbacks see the resolved pane as it
        // was at the pass.
        page->snapshot(geometry.current().w, 1, [self, page, geometry](Expected<NativeChromeCapture::Image, std::string> snapshot) {
            if (!snapshot)
                return self->afterSafariPass(CaptureFailure::because(CaptureFailure::Kind::Snapshot, snapshot.error()));
            ChromeUnderlayRequest request {
                .page = *snapshot,
                .resolved = geometry,
                .edgeColor = self->m_runtime->edgeColor(),
                .topEdgeColor = self->m_runtime->topEdgeColor(),
                .columnEdgeColor = self->m_runtime->columnEdgeColor(),
                .scale = 1,
                .dark = self->m_setup.half.theme == "dark",
                .id = UUID::random().string(),
            };
            captureChromeUnderlay(page, std::move(request), [self](Expected<NativeChromeCapture::Image, UnderlayCaptureError> underlay) {
                if (!underlay)
                    return self->afterSafariPass(CaptureFailure::because(CaptureFailure::Kind::Underlay, underlay.error().message));
                self->afterSafariPass(std::nullopt);
            });
        });
    }

    void afterSafariPass(std::optional<CaptureFailure> failure)
    {
        m_runtime->setCapturingChromeUnderlay(false);
        // The scroll hold is set whether or not the pass failed, before either ending the half or
        // going on to readiness.
        m_runtime->setCaptureScrollUntil(std::chrono::steady_clock::now() + PairCapture::scrollHoldAfterUnderlay);
        if (failure)
            return finish(Unexpected(*failure));
        waitForReadiness();
    }

    void waitForReadiness()
    {
        auto live = m_setup.live.lock();
        if (!live)
            return finish(Unexpected(gone("The pane went away")));
        auto self = shared_from_this();
        // The copy is compared with the live page through separate bounded wrappers. The callback
        // records only whether readiness went unconfirmed; a copy is captured either way.
        waitForCaptureReadiness(boundedPage(*m_runtime), boundedPage(*live), m_earliest, m_deadline, m_clock, m_setup.cancelled,
            [self](bool unconfirmed) {
                self->m_unconfirmed = unconfirmed;
                // Two more scroll rounds: for 2, scroll then wait scrollSettleMilliseconds; for 1,
                // the same; at 0, go on to the change check.
                self->settleScroll(2);
            });
    }

    // The page may have moved while it loaded late content: it is put in place twice more.
    void settleScroll(int times)
    {
        if (cancelled())
            return finish(Unexpected(gone("Cancelled")));
        if (times == 0)
            return checkStillChanging();
        auto self = shared_from_this();
        scrollCopy([self, times] {
            self->m_poll = MainLoopTask::after(PairCapture::scrollSettleMilliseconds, [self, times] { self->settleScroll(times - 1); });
        });
    }

    void checkStillChanging()
    {
        auto live = m_setup.live.lock();
        if (!live)
            return finish(Unexpected(gone("The pane went away")));
        auto self = shared_from_this();
        pageStillChanging(boundedPage(*m_runtime), boundedPage(*live), [self](bool changing) {
            self->m_changing = changing;
            self->capture();
        });
    }

    void capture()
    {
        if (cancelled())
            return finish(Unexpected(gone("Cancelled")));
        // Clears the copy's capture preparation before captureImage runs.
        m_runtime->setPreparingCapture(false);
        auto self = shared_from_this();
        captureImage(m_setup.half, m_runtime, m_host->resolved(), true, PairCapture::scale, [self](Result image) {
            // The note is added only when readiness was unconfirmed and the page was still
            // changing. It replaces any notes the image had rather than adding to them.
            if (image && self->m_unconfirmed && self->m_changing)
                image->notes = { CaptureRules::stillChangingNote(self->m_setup.half.theme) };
            self->finish(std::move(image));
        });
    }

    // Only the first outcome counts, so any later callback of a step is ignored. Every callback
    // holds `self`, which keeps the copy alive until the last one has run. The runtime is stopped
    // before the window closes, and all three objects are released before `done` is called.
    void finish(Result result)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_poll.cancel();
        // Teardown: the copy stops for good, its window goes, and nothing of it is kept.
        if (m_runtime)
            m_runtime->stop();
        if (m_window)
            m_window->close();
        m_window.reset();
        m_host.reset();
        m_runtime.reset();
        auto done = std::move(m_setup.done);
        done(std::move(result));
    }

    Setup m_setup;
    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<PaneRuntime> m_runtime;
    std::shared_ptr<DeviceHost> m_host;
    std::unique_ptr<CaptureWindow> m_window;
    double m_paintDeadline = 0;
    double m_earliest = 0;
    double m_deadline = 0;
    bool m_unconfirmed = false;
    bool m_changing = false;
    bool m_finished = false;
    MainLoopTask m_poll;
};

// MARK: The pair

struct PairJob {
    std::weak_ptr<BoardSessionInterface> session;
    std::weak_ptr<PaneRuntime> live;
    Pane pane;
    GtkWindow* boardWindow = nullptr; // weak
    int generation = 0;
    bool retryAllowed = true;
    gint64 retryDeadline = 0;
    MainLoopTask poll;
    CaptureSteps::Done<Result> done;

    explicit PairJob(Pane selected)
        : pane(std::move(selected))
    {
    }
    ~PairJob()
    {
        if (boardWindow)
            g_object_remove_weak_pointer(G_OBJECT(boardWindow), reinterpret_cast<gpointer*>(&boardWindow));
    }
};

// One half: from the live pane or its twin when the board holds the half, else from a copy.
void captureHalf(std::shared_ptr<PairJob> job, const Pane& half, Position scroll, std::shared_ptr<const bool> cancelled,
    CaptureSteps::Done<Result> done)
{
    // The half is resolved against the session's catalogue first; if it does not resolve, the
    // failure carries the resolver's code.
    auto session = job->session.lock();
    if (!session)
        return done(Unexpected(gone("The board window closed")));
    auto resolved = Resolver::resolve(half, session->catalogue(), 0);
    if (!resolved)
        return done(Unexpected(CaptureFailure::because(CaptureFailure::Kind::Unresolved, resolved.error().code)));
    // A half with the id of a board pane is captured straight from that pane's runtime, with no
    // copy and no scrolling.
    for (const Pane& onBoard : session->board().panes) {
        if (onBoard.id != half.id)
            continue;
        // A runtime that is not a PaneRuntime gives NoImage.
        auto runtime = std::dynamic_pointer_cast<PaneRuntime>(session->runtime(half));
        if (!runtime)
            return done(Unexpected(CaptureFailure::of(CaptureError::NoImage)));
        return captureImage(half, runtime, *resolved, true, PairCapture::scale, std::move(done));
    }
    auto copy = std::make_shared<OffscreenCopy>(OffscreenCopy::Setup {
        .half = half,
        .resolved = std::move(*resolved),
        .session = job->session,
        .live = job->live,
        .scroll = scroll,
        .boardWindow = job->boardWindow,
        .cancelled = std::move(cancelled),
        .done = std::move(done),
    });
    copy->start();
}

// The two halves side by side, with their captions and notes.
void composePair(std::shared_ptr<PairJob> job, const std::array<Pane, 2>& halves, std::array<CaptureImage, 2> images,
    CaptureSteps::Done<Result> done)
{
    auto session = job->session.lock();
    if (!session)
        return done(Unexpected(gone("The board window closed")));
    // Captions come from a fresh resolve of each half; if either fails to resolve, the whole pair
    // fails.
    std::vector<std::string> captions;
    for (const Pane& half : halves) {
        auto resolved = Resolver::resolve(half, session->catalogue(), 0);
        if (!resolved)
            return done(Unexpected(CaptureFailure::because(CaptureFailure::Kind::Unresolved, resolved.error().code)));
        captions.push_back(CaptureRules::captureCaption(half, *resolved));
    }
    auto sheet = captureSheet({ images[0].picture, images[1].picture }, captions, PairCapture::scale);
    if (!sheet)
        return done(Unexpected(CaptureFailure::of(CaptureError::NoImage)));
    std::vector<std::string> notes = images[0].notes;
    notes.insert(notes.end(), images[1].notes.begin(), images[1].notes.end());
    // The pair keeps the lower page scale of its halves: 1 and 3 give 1, a single value is kept,
    // and none gives nullopt.
    std::optional<double> pageScale = images[0].pageScale;
    if (images[1].pageScale)
        pageScale = pageScale ? std::min(*pageScale, *images[1].pageScale) : images[1].pageScale;
    done(CaptureImage { std::move(*sheet), std::move(notes), std::move(captions), pageScale });
}

void capturePairOnce(std::shared_ptr<PairJob> job, const Pane& pane, CaptureSteps::Done<Result> done)
{
    auto session = job->session.lock();
    auto live = job->live.lock();
    if (!session || !live)
        return done(Unexpected(gone("The board window closed")));
    // A "system" pane shows the scheme the engine follows: the toolkit's.
    bool dark = pane.theme == "system" ? DeviceHost::appScheme() == ColorScheme::Dark : pane.theme == "dark";
    std::array<Pane, 2> halves = CaptureRules::themePairPanes(pane, session->board().panes, dark);
    // The live page's scroll position is read once, and both halves are placed at it.
    scrollPosition(live, [job, halves, done = std::move(done)](Expected<Position, CaptureFailure> scroll) mutable {
        if (!scroll)
            return done(Unexpected(scroll.error()));
        struct Join {
            std::optional<Result> light;
            std::optional<Result> dark;
            // Only the dark half receives this flag; the light half gets one that is never set. A
            // dark copy checks the flag at its next step, but a dark half the board holds is
            // captured regardless.
            std::shared_ptr<bool> cancelDark = std::make_shared<bool>(false);
            CaptureSteps::Done<Result> done;
            bool finished = false;
        };
        auto join = std::make_shared<Join>();
        join->done = std::move(done);
        // The light outcome is taken first; a light failure cancels the dark half and waits for
        // it to end (its copy torn down) before the pair fails with the light failure.
        auto settle = [job, halves, join] {
            // Both outcomes must be in, in whichever order they arrive. `finished` keeps a late
            // second call from finishing twice, and the light failure is reported even when the
            // dark half also failed.
            if (join->finished || !join->light || !join->dark)
                return;
            join->finished = true;
            auto done = std::move(join->done);
            if (!*join->light)
                return done(Unexpected(join->light->error()));
            if (!*join->dark)
                return done(Unexpected(join->dark->error()));
            composePair(job, halves, { std::move(**join->light), std::move(**join->dark) }, std::move(done));
        };
        captureHalf(job, halves[0], *scroll, std::make_shared<const bool>(false), [join, settle](Result light) {
            if (!light)
                *join->cancelDark = true;
            join->light = std::move(light);
            settle();
        });
        captureHalf(job, halves[1], *scroll, join->cancelDark, [join, settle](Result dark) {
            join->dark = std::move(dark);
            settle();
        });
    });
}

void attempt(std::shared_ptr<PairJob> job);

// The page navigated during the attempt: after its load (at most 15 s), once more.
void waitForLoadThenRetry(std::shared_ptr<PairJob> job)
{
    auto live = job->live.lock();
    if (!live)
        return job->done(Unexpected(gone("The pane went away")));
    if (live->loading() && g_get_monotonic_time() < job->retryDeadline) {
        job->poll = MainLoopTask::after(PairCapture::retryPollMilliseconds, [job] { waitForLoadThenRetry(job); });
        return;
    }
    job->generation = live->navigationGeneration();
    job->retryAllowed = false;
    attempt(job);
}

void attempt(std::shared_ptr<PairJob> job)
{
    // The pane is looked up on the board by id so a retry uses its current settings. The stored
    // pane is used when the session is gone or the pane is no longer on the board.
    Pane pane = job->pane;
    if (auto session = job->session.lock()) {
        for (const Pane& onBoard : session->board().panes) {
            if (onBoard.id == pane.id) {
                pane = onBoard;
                break;
            }
        }
    }
    capturePairOnce(job, pane, [job](Result result) {
        auto live = job->live.lock();
        if (!live)
            return job->done(Unexpected(gone("The pane went away")));
        // An unchanged generation hands the result over as it is, whether it succeeded or failed.
        if (live->navigationGeneration() == job->generation)
            return job->done(std::move(result));
        // A picture of a page that moved on shows neither page.
        CaptureFailure outcome = result ? notReady() : result.error();
        if (!job->retryAllowed)
            return job->done(Unexpected(outcome));
        job->retryDeadline = g_get_monotonic_time() + gint64(PairCapture::retryLoadingLimitMilliseconds) * 1000;
        waitForLoadThenRetry(job);
    });
}

}

// The page is claimed so no other capture or underlay moves it during the read. The claim is let
// go after the script answers, whether it failed or not. A coordinate that is missing, not a
// number or not finite falls back to the runtime's own scroll offset.
void scrollPosition(std::weak_ptr<PaneRuntime> runtime, CaptureSteps::Done<Expected<Position, CaptureFailure>> done)
{
    CaptureSteps::claim(runtime, [runtime, done = std::move(done)](Expected<void, CaptureFailure> claimed) mutable {
        if (!claimed)
            return done(Unexpected(claimed.error()));
        evaluate(runtime, "({x:scrollX,y:scrollY})", CaptureSteps::scriptLimitMilliseconds,
            [runtime, done = std::move(done)](Expected<JSON, CaptureFailure> result) {
                auto live = runtime.lock();
                if (!live)
                    return done(Unexpected(gone("The pane went away")));
                live->setCapturingChromeUnderlay(false);
                if (!result)
                    return done(Unexpected(result.error()));
                auto read = [&](const char* key, double fallback) {
                    const JSON& value = (*result)[key];
                    return value.isNumber() && std::isfinite(value.number()) ? value.number() : fallback;
                };
                done(Position { read("x", live->scrollOffset().x), read("y", live->scrollOffset().y) });
            });
    });
}

void capturePair(std::weak_ptr<BoardSessionInterface> session, const Pane& pane, GtkWindow* boardWindow, CaptureSteps::Done<Result> done)
{
    auto live = session.lock();
    if (!live)
        return done(Unexpected(gone("The board window closed")));
    auto runtime = std::dynamic_pointer_cast<PaneRuntime>(live->runtime(pane));
    if (!runtime)
        return done(Unexpected(CaptureFailure::of(CaptureError::NoImage)));
    // A pane with no PaneRuntime fails as NoImage before any job exists.
    auto job = std::make_shared<PairJob>(pane);
    job->session = std::move(session);
    job->live = runtime;
    job->boardWindow = boardWindow;
    if (job->boardWindow)
        g_object_add_weak_pointer(G_OBJECT(job->boardWindow), reinterpret_cast<gpointer*>(&job->boardWindow));
    // The generation is recorded before the first attempt, so a navigation at any point during it
    // is detected.
    job->generation = runtime->navigationGeneration();
    job->done = std::move(done);
    attempt(job);
}

}
