#include "app/capture/PanesCapture.h"

#include "app/capture/CaptureRules.h"
#include "app/capture/PaneCapture.h"
#include "chrome/composition/CaptureSheet.h"
#include "core/resolver/Resolver.h"

namespace lumora {

namespace {

using Result = Expected<CaptureImage, CaptureFailure>;

struct PanesJob {
    std::weak_ptr<BoardSessionInterface> session;
    std::vector<Pane> panes;
    PanesCaptureOptions options;
    CaptureSteps::Done<Result> done;
    double scale = 2;
    std::vector<NativeChromeCapture::Image> pictures;

    void finish(Result result)
    {
        auto report = std::move(done);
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
    for (const Pane& pane : job->panes) {
        auto resolved = Resolver::resolve(pane, session->catalogue(), 0);
        if (!resolved)
            return job->finish(Unexpected(unresolved(resolved.error())));
        captions.push_back(CaptureRules::captureCaption(pane, *resolved));
    }
    auto sheet = captureSheet(job->pictures, captions, job->scale);
    if (!sheet)
        return job->finish(Unexpected(CaptureFailure::of(CaptureError::NoImage)));
    job->finish(CaptureImage { std::move(*sheet), {}, std::move(captions) });
}

void captureNext(std::shared_ptr<PanesJob> job)
{
    std::size_t index = job->pictures.size();
    if (index == job->panes.size())
        return finishSheet(job);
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
    auto shoot = [job, pane, runtime, resolved = std::move(*resolved)] {
        captureImage(pane, runtime, resolved, job->options.withChrome, job->scale, [job](Result picture) {
            if (!picture)
                return job->finish(Unexpected(picture.error()));
            job->pictures.push_back(std::move(picture->picture));
            captureNext(job);
        });
    };
    if (job->options.waitForFirstPaint)
        return CaptureSteps::waitForFirstPaint(runtime, shoot);
    shoot();
}

}

void capturePanes(std::weak_ptr<BoardSessionInterface> session, std::vector<Pane> panes, PanesCaptureOptions options,
    CaptureSteps::Done<Result> done)
{
    auto live = session.lock();
    if (!live)
        return done(Unexpected(sessionGone()));
    if (panes.empty())
        return done(Unexpected(CaptureFailure::of(CaptureError::NoPane)));
    // The scale is the same for every picture and the sheet.
    std::vector<ResolvedPane> resolved;
    for (const Pane& pane : panes) {
        auto one = Resolver::resolve(pane, live->catalogue(), 0);
        if (!one)
            return done(Unexpected(unresolved(one.error())));
        resolved.push_back(std::move(*one));
    }
    auto job = std::make_shared<PanesJob>(PanesJob { std::move(session), std::move(panes), options, std::move(done) });
    job->scale = CaptureRules::captureScale(resolved);
    captureNext(job);
}

}
