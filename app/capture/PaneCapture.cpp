#include "app/capture/PaneCapture.h"

#include "app/panes/DeviceHost.h"
#include "chrome/composition/NativeChromeComposite.h"
#include "core/base/UUID.h"
#include "web/WebViewUnderlayPage.h"

namespace lumora {

namespace {

using Result = Expected<CaptureImage, CaptureFailure>;

constexpr std::string_view newTabTitle = "New tab";

struct PaneJob {
    Pane pane;
    std::weak_ptr<PaneRuntime> runtime;
    ResolvedPane geometry;
    bool withChrome = false;
    bool underlay = false;
    double scale = 2;
    CaptureSteps::Done<Result> done;

    // Hands the page back and reports, once.
    void finish(Result result)
    {
        if (auto live = runtime.lock())
            live->finishCapture();
        auto report = std::move(done);
        if (report)
            report(std::move(result));
    }
};

Result noImage()
{
    return Unexpected(CaptureFailure::of(CaptureError::NoImage));
}

void compose(std::shared_ptr<PaneJob> job, const NativeChromeCapture::Image& snapshot, std::optional<NativeChromeCapture::Image> underlay)
{
    auto runtime = job->runtime.lock();
    if (!runtime)
        return job->finish(Unexpected(CaptureFailure::because(CaptureFailure::Kind::Cancelled, "The pane went away")));
    WebKitWebView* view = runtime->webView().view();
    const char* title = webkit_web_view_get_title(view);
    // What the live host draws with; a runtime no host shows takes the place's scheme.
    auto host = std::dynamic_pointer_cast<DeviceHost>(runtime->deviceHost());
    ColorScheme scheme = host ? host->chrome().environment.appScheme : DeviceHost::appScheme();
    auto picture = composeNativeChrome({
        .page = snapshot,
        .pane = job->pane,
        .resolved = job->geometry,
        .tint = runtime->edgeColor(),
        .topTint = runtime->topEdgeColor(),
        .sideTint = runtime->columnEdgeColor(),
        .scale = job->scale,
        .themeTint = runtime->themeColor(),
        .underlay = std::move(underlay),
        .probe = nullptr,
        .pageTitle = title && *title ? std::string(title) : std::string(newTabTitle),
        .canGoBack = bool(webkit_web_view_can_go_back(view)),
        .canGoForward = bool(webkit_web_view_can_go_forward(view)),
        .scheme = scheme,
    });
    if (!picture)
        return job->finish(noImage());
    job->finish(CaptureImage { std::move(*picture), {}, {} });
}

void snapshotTaken(std::shared_ptr<PaneJob> job, NativeChromeCapture::Image snapshot)
{
    Viewport current = job->geometry.current();
    if (!job->withChrome) {
        Size size { current.w, current.h };
        auto picture = NativeChromeCapture::renderImage(snapshot, size, size, job->scale);
        if (!picture)
            return job->finish(noImage());
        return job->finish(CaptureImage { std::move(*picture), {}, {} });
    }
    if (!job->underlay)
        return compose(job, snapshot, std::nullopt);

    auto runtime = job->runtime.lock();
    if (!runtime)
        return job->finish(Unexpected(CaptureFailure::because(CaptureFailure::Kind::Cancelled, "The pane went away")));
    ChromeUnderlayRequest request {
        .page = snapshot,
        .resolved = job->geometry,
        .edgeColor = runtime->edgeColor(),
        .topEdgeColor = runtime->topEdgeColor(),
        .columnEdgeColor = runtime->columnEdgeColor(),
        .scale = job->scale,
        .dark = DeviceHost::appScheme() == ColorScheme::Dark,
        .id = UUID::random().string(),
    };
    if (auto host = std::dynamic_pointer_cast<DeviceHost>(runtime->deviceHost()))
        request.dark = host->chrome().environment.appScheme == ColorScheme::Dark;
    auto page = std::make_shared<CaptureSteps::BoundedUnderlayPage>(std::make_shared<WebViewUnderlayPage>(runtime->webView().view()));
    captureChromeUnderlay(page, std::move(request), [job, snapshot](Expected<NativeChromeCapture::Image, UnderlayCaptureError> underlay) {
        if (!underlay) {
            std::string message = underlay.error().message.empty() ? "The strip capture failed" : underlay.error().message;
            return job->finish(Unexpected(CaptureFailure::because(CaptureFailure::Kind::Underlay, std::move(message))));
        }
        compose(job, snapshot, std::move(*underlay));
    });
}

}

bool capturesSafariUnderlay(const Pane& pane, bool withChrome)
{
    return withChrome && pane.browserId.find("safari") != std::string::npos && pane.browserId.find("desktop") == std::string::npos;
}

void captureImage(const Pane& pane, std::shared_ptr<PaneRuntime> runtime, const ResolvedPane& resolved, bool withChrome, double scale,
    CaptureSteps::Done<Result> done)
{
    auto job = std::make_shared<PaneJob>(PaneJob { pane, runtime, resolved, withChrome, capturesSafariUnderlay(pane, withChrome), scale, std::move(done) });
    CaptureSteps::claim(runtime, [job](Expected<void, CaptureFailure> claimed) {
        // Nothing was claimed when the wait failed: the page is not handed back.
        if (!claimed) {
            auto report = std::move(job->done);
            return report(Unexpected(claimed.error()));
        }
        auto runtime = job->runtime.lock();
        if (!runtime)
            return job->finish(Unexpected(CaptureFailure::because(CaptureFailure::Kind::Cancelled, "The pane went away")));
        if (auto host = runtime->deviceHost())
            job->geometry = host->resolved();
        CaptureSteps::snapshot(runtime, job->geometry.current().w, job->scale,
            [job](Expected<NativeChromeCapture::Image, CaptureFailure> snapshot) {
                if (!snapshot)
                    return job->finish(Unexpected(snapshot.error()));
                snapshotTaken(job, std::move(*snapshot));
            });
    });
}

}
