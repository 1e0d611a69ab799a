#include "app/capture/PanesCapture.h"

#include "app/capture/CaptureRules.h"
#include "app/capture/PaneCapture.h"
#include "app/capture/SheetInProgress.h"
#include "chrome/composition/CaptureSheet.h"
#include "core/resolver/Resolver.h"

#include <algorithm>
#include <utility>

namespace lumora {

namespace {

using Result = Expected<CaptureImage, CaptureFailure>;

// While a board's panes are taken one after the other, the probe that hands each page back
// would refresh its card (the host's chrome, the readouts: a frame of the whole window) and,
// after it, resample the pane's live underlay (a snapshot, or a strip capture): work the next
// panes wait behind, for pages that did not change. The board holds them: its panes' probes are
// asked for when the hold goes, and the live underlays sample after them. Twelve panes doing that
// at once is as much work as the sheet's encoding, so a caller that goes on to encode the sheet
// keeps the hold until it is done.
class BoardHold {
public:
    void hold(const std::shared_ptr<PaneRuntime>& runtime)
    {
        m_held.push_back({ runtime, runtime->liveUnderlayEnabled() });
        runtime->setLiveUnderlayEnabled(false);
    }
    void release()
    {
        for (const auto& [weak, live] : std::exchange(m_held, {})) {
            auto runtime = weak.lock();
            if (!runtime)
                continue;
            runtime->setLiveUnderlayEnabled(live);
            runtime->requestProbe();
        }
    }
    ~BoardHold() { release(); }

private:
    std::vector<std::pair<std::weak_ptr<PaneRuntime>, bool>> m_held;
};

struct PanesJob {
    std::weak_ptr<BoardSessionInterface> session;
    std::vector<Pane> panes;
    PanesCaptureOptions options;
    CaptureSteps::Done<Result> done;
    double scale = 2;
    std::vector<std::string> notes;
    // One picture a pane, in board order, filled as the workers finish them.
    std::vector<std::optional<CaptureImage>> pictures;
    std::size_t next = 0;
    std::size_t finished = 0;
    // The sheet the pictures are drawn into as they are made, when its places fall on whole pixels.
    std::shared_ptr<SheetInProgress> sheet;
    // Shared with the caller: the panes are let go when both have dropped it.
    std::shared_ptr<BoardHold> held = std::make_shared<BoardHold>();

    void finish(Result result)
    {
        held.reset();
        auto report = std::move(done);
        done = nullptr;
        if (report)
            report(std::move(result));
    }
};

CaptureFailure sessionGone()
{
    return CaptureFailure::because(CaptureFailure::Kind::Cancelled, "The board window closed");
}

CaptureFailure unresolved(const ResolverError& error)
{
    return CaptureFailure::because(CaptureFailure::Kind::Unresolved, error.code);
}

void finishSheet(std::shared_ptr<PanesJob> job)
{
    auto session = job->session.lock();
    if (!session)
        return job->finish(Unexpected(sessionGone()));
    std::vector<std::string> captions;
    std::vector<NativeChromeCapture::Image> images;
    std::optional<double> pageScale;
    bool inPlace = job->sheet != nullptr;
    for (std::size_t i = 0; i < job->panes.size(); ++i) {
        auto resolved = Resolver::resolve(job->panes[i], session->catalogue(), 0);
        if (!resolved)
            return job->finish(Unexpected(unresolved(resolved.error())));
        captions.push_back(CaptureRules::captureCaption(job->panes[i], *resolved));
        images.push_back(job->pictures[i]->picture);
        inPlace = inPlace && job->sheet->holds(i, images.back());
        if (auto scale = job->pictures[i]->pageScale)
            pageScale = pageScale ? std::min(*pageScale, *scale) : *scale;
    }
    // Every picture is in its place already, unless a pane's size changed while it was taken:
    // then the sheet is drawn from the pictures.
    std::optional<NativeChromeCapture::Image> placed = inPlace ? job->sheet->finish(captions) : std::nullopt;
    job->sheet.reset();
    auto sheet = placed ? Expected<NativeChromeCapture::Image, NativeChromeCapture::Failure>(std::move(*placed))
                        : captureSheet(images, captions, job->scale);
    if (!sheet)
        return job->finish(Unexpected(CaptureFailure::of(CaptureError::NoImage)));
    job->finish(CaptureImage { std::move(*sheet), std::move(job->notes), std::move(captions), pageScale });
}

void captureNext(std::shared_ptr<PanesJob> job)
{
    if (!job->done)
        return;
    std::size_t index = job->next;
    if (index == job->panes.size())
        return;
    auto session = job->session.lock();
    if (!session)
        return job->finish(Unexpected(sessionGone()));
    const Pane& pane = job->panes[index];
    auto resolved = Resolver::resolve(pane, session->catalogue(), 0);
    if (!resolved)
        return job->finish(Unexpected(unresolved(resolved.error())));
    auto runtime = std::dynamic_pointer_cast<PaneRuntime>(session->runtime(pane));
    if (!runtime)
        return job->finish(Unexpected(CaptureFailure::of(CaptureError::NoImage)));
    bool board = job->panes.size() > 1;
    if (board)
        job->held->hold(runtime);
    ++job->next;
    // Panes are taken strictly one after the other; each is put together on a worker while the
    // next one is taken.
    auto shoot = [job, pane, runtime, resolved = std::move(*resolved), index, board] {
        captureImage(
            pane, runtime, resolved, job->options.withChrome, job->scale,
            [job, index](Result picture) {
                if (!job->done)
                    return;
                if (!picture)
                    return job->finish(Unexpected(picture.error()));
                job->pictures[index] = std::move(*picture);
                if (++job->finished == job->panes.size())
                    finishSheet(job);
            },
            [job] { captureNext(job); }, !board,
            [sheet = job->sheet, index](Size size) { return sheet ? sheet->place(index, size) : std::nullopt; });
    };
    if (job->options.waitForFirstPaint)
        return CaptureSteps::waitForFirstPaint(runtime, shoot);
    shoot();
}

}

std::shared_ptr<void> capturePanes(std::weak_ptr<BoardSessionInterface> session, std::vector<Pane> panes, PanesCaptureOptions options,
    CaptureSteps::Done<Result> done)
{
    auto live = session.lock();
    if (!live) {
        done(Unexpected(sessionGone()));
        return nullptr;
    }
    if (panes.empty()) {
        done(Unexpected(CaptureFailure::of(CaptureError::NoPane)));
        return nullptr;
    }
    // The scale is the same for every picture and the sheet.
    std::vector<ResolvedPane> resolved;
    std::vector<Size> sizes;
    for (const Pane& pane : panes) {
        auto one = Resolver::resolve(pane, live->catalogue(), 0);
        if (!one) {
            done(Unexpected(unresolved(one.error())));
            return nullptr;
        }
        // The pictures take the geometry the panes' hosts hold, as the captures will.
        ResolvedPane geometry = *one;
        if (auto found = live->runtimes().find(pane.id); found != live->runtimes().end()) {
            if (auto runtime = std::dynamic_pointer_cast<PaneRuntime>(found->second)) {
                if (auto host = runtime->deviceHost())
                    geometry = host->resolved();
            }
        }
        sizes.push_back(capturePictureSize(geometry, options.withChrome));
        resolved.push_back(std::move(*one));
    }
    auto job = std::make_shared<PanesJob>();
    job->session = std::move(session);
    job->panes = std::move(panes);
    job->options = options;
    job->done = std::move(done);
    job->pictures.resize(job->panes.size());
    job->scale = CaptureRules::captureScale(resolved);
    // A sheet wider or taller than the largest picture could never be made: it is drawn smaller,
    // as large as fits, before any pane is taken.
    Size sheet = captureSheetGeometry(sizes).sheet;
    double fitted = CaptureRules::fittingScale(sheet.width, sheet.height, job->scale);
    if (fitted < job->scale) {
        job->notes.push_back(CaptureRules::fittedSheetNote(job->scale, fitted));
        job->scale = fitted;
    }
    job->sheet = SheetInProgress::start(sizes, job->scale);
    std::shared_ptr<void> held = job->held;
    captureNext(job);
    return held;
}

}
