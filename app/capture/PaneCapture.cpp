#include "app/capture/PaneCapture.h"

#include "app/capture/CaptureWorker.h"
#include "app/panes/DeviceHost.h"
#include "chrome/composition/LoadFailurePanel.h"
#include "chrome/composition/NativeChromeComposite.h"
#include "chrome/kit/ImageFilters.h"
#include "core/base/UUID.h"
#include "web/WebViewUnderlayPage.h"

#include <cairo.h>

#include <cstring>

namespace lumora {

namespace {

using Result = Expected<CaptureImage, CaptureFailure>;
using Image = NativeChromeCapture::Image;

constexpr std::string_view newTabTitle = "New tab";

bool& reuseLiveUnderlay()
{
    static bool reuse = true;
    return reuse;
}

CaptureFailure paneGone()
{
    return CaptureFailure::because(CaptureFailure::Kind::Cancelled, "The pane went away");
}

// The snapshot of the page, handed to the strip capture once it is made, and kept for the
// picture.
class PageShot {
public:
    using Waiter = std::function<void(std::optional<Image>)>;
    void wait(Waiter waiter)
    {
        if (m_given)
            return waiter(m_image);
        m_waiter = std::move(waiter);
    }
    void give(std::optional<Image> image)
    {
        m_given = true;
        m_image = std::move(image);
        if (auto waiter = std::exchange(m_waiter, nullptr))
            waiter(m_image);
    }
    const std::optional<Image>& image() const { return m_image; }

private:
    bool m_given = false;
    std::optional<Image> m_image;
    Waiter m_waiter;
};

struct PaneJob {
    Pane pane;
    std::weak_ptr<PaneRuntime> runtime;
    ResolvedPane geometry;
    bool withChrome = false;
    bool underlay = false;
    double scale = 2;
    CaptureSteps::Done<Result> done;
    std::function<void()> released;
    bool probe = true;
    CapturePlace place;
    bool handedBack = false;
    // What the card showed over the page when it was taken: the reason its load failed.
    std::optional<std::string> loadFailure;
    std::optional<double> pageScale;
    // A Safari pane's live underlay, when it shows the page as it is now; else the strips are
    // taken as the page's snapshot is made: the strip capture waits for `shot` to scroll, and
    // puts the picture together from it when it ends.
    std::optional<Image> liveUnderlay;
    std::shared_ptr<PageShot> shot;

    // Gives the page back to its runtime, once: the capture needs it no more.
    void handBack()
    {
        if (handedBack)
            return;
        handedBack = true;
        if (auto live = runtime.lock())
            live->finishCapture(probe);
    }

    // Hands the page back and reports, once.
    void finish(Result result)
    {
        handBack();
        auto report = std::move(done);
        done = nullptr;
        if (report)
            report(std::move(result));
    }

    // The page is no longer read: the caller may go on (to its next pane) while this one's
    // page draws again and its picture is put together.
    void goOn()
    {
        auto next = std::move(released);
        released = nullptr;
        if (next)
            next();
    }

    // The page is no longer needed.
    void letGo()
    {
        handBack();
        goOn();
    }
};

Result noImage()
{
    return Unexpected(CaptureFailure::of(CaptureError::NoImage));
}

// A copy of a picture the runtime keeps drawing with: the worker reads its own.
std::optional<Image> copyOf(const std::shared_ptr<cairo_surface_t>& surface, Size size)
{
    if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS || cairo_surface_get_type(surface.get()) != CAIRO_SURFACE_TYPE_IMAGE
        || cairo_image_surface_get_format(surface.get()) != CAIRO_FORMAT_ARGB32)
        return std::nullopt;
    int width = cairo_image_surface_get_width(surface.get()), height = cairo_image_surface_get_height(surface.get());
    auto copy = NativeChromeCapture::adopt(uninitialisedSurface(CAIRO_FORMAT_ARGB32, width, height), size);
    if (!copy)
        return std::nullopt;
    cairo_surface_flush(surface.get());
    copyRows(surface.get(), 0, height, copy->surface.get());
    cairo_surface_mark_dirty(copy->surface.get());
    return copy;
}

// The pane's live underlay, when it was sampled for the state the pane shows now and took the
// page strips under the bars (it covers the whole screen).
std::optional<Image> currentLiveUnderlay(PaneRuntime& runtime, const ResolvedPane& geometry)
{
    if (!reuseLiveUnderlay() || runtime.samplingGlass() || !runtime.chromeUnderlay())
        return std::nullopt;
    std::string key = runtime.liveUnderlayKey();
    if (key.empty() || key != runtime.underlayKey(geometry))
        return std::nullopt;
    const auto& backdrop = runtime.glassBackdrop();
    Dimensions screen = geometry.screen();
    if (!backdrop || backdrop->frame.x != 0 || backdrop->frame.y != 0 || backdrop->frame.width != screen.w || backdrop->frame.height != screen.h)
        return std::nullopt;
    return copyOf(backdrop->surface, { screen.w, screen.h });
}

// The load failure's panel over the finished picture, which covers `area` of the screen.
void drawLoadFailure(const Image& picture, const Rect& area, const std::string& reason, double scale)
{
    cairo_t* cr = cairo_create(picture.surface.get());
    cairo_scale(cr, scale, scale);
    LoadFailurePanel::draw(cr, area, reason, DeviceHost::appScheme() == ColorScheme::Dark);
    cairo_destroy(cr);
    cairo_surface_flush(picture.surface.get());
}

// Puts the picture together on a worker thread (`draw` touches no fonts), then, back on the main
// thread, lays the error panel over it when the page had failed.
void assemble(std::shared_ptr<PaneJob> job, Size size, std::function<void(cairo_t*)> draw)
{
    job->letGo();
    double scale = job->scale;
    CaptureWorker::run<Expected<Image, NativeChromeCapture::Failure>>(
        [size, scale, draw = std::move(draw), place = job->place]() -> Expected<Image, NativeChromeCapture::Failure> {
            auto target = place ? place(size) : std::nullopt;
            if (!target)
                return NativeChromeCapture::render(size, scale, draw);
            return NativeChromeCapture::renderInto(std::move(*target), scale, draw);
        },
        [job, size](Expected<Image, NativeChromeCapture::Failure> picture) {
            if (!picture)
                return job->finish(noImage());
            if (job->loadFailure)
                drawLoadFailure(*picture, { 0, 0, size.width, size.height }, *job->loadFailure, job->scale);
            job->finish(CaptureImage { std::move(*picture), {}, {}, job->pageScale });
        });
}

void compose(std::shared_ptr<PaneJob> job, const Image& snapshot, std::optional<Image> underlay, bool pageOverUnderlay)
{
    auto runtime = job->runtime.lock();
    if (!runtime)
        return job->finish(Unexpected(paneGone()));
    WebKitWebView* view = runtime->webView().view();
    const char* title = webkit_web_view_get_title(view);
    // What the live host draws with; a runtime no host shows takes the place's scheme.
    auto host = std::dynamic_pointer_cast<DeviceHost>(runtime->deviceHost());
    ColorScheme scheme = host ? host->chrome().environment.appScheme : DeviceHost::appScheme();
    auto layers = nativeChromeLayers({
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
    }, pageOverUnderlay);
    if (!layers)
        return job->finish(noImage());
    auto shared = std::make_shared<const NativeChromeLayers>(std::move(*layers));
    assemble(job, shared->screen, [shared](cairo_t* cr) { drawNativeChromeLayers(cr, *shared); });
}

void snapshotTaken(std::shared_ptr<PaneJob> job, Image snapshot)
{
    job->pageScale = snapshot.scale();
    if (!job->withChrome) {
        Viewport current = job->geometry.current();
        Size size { current.w, current.h };
        return assemble(job, size, [snapshot, size](cairo_t* cr) { drawUpscaled(cr, snapshot, { 0, 0, size.width, size.height }); });
    }
    if (!job->underlay)
        return compose(job, snapshot, std::nullopt, false);
    // The live underlay shows the page under the bars as it is now: no need to take it again.
    if (job->liveUnderlay)
        return compose(job, snapshot, std::exchange(job->liveUnderlay, std::nullopt), true);
    job->shot->give(std::move(snapshot));
}

// Starts the strips under the bars at once: the strip capture measures and claims the page while
// the page's snapshot is made, and scrolls once it has come. The strips are taken at the page's
// own density, so the picture scales them up with the page.
void startStrips(std::shared_ptr<PaneJob> job, PaneRuntime& runtime)
{
    ChromeUnderlayRequest request {
        .page = {},
        .resolved = job->geometry,
        .edgeColor = runtime.edgeColor(),
        .topEdgeColor = runtime.topEdgeColor(),
        .columnEdgeColor = runtime.columnEdgeColor(),
        .scale = 1,
        .dark = DeviceHost::appScheme() == ColorScheme::Dark,
        .id = UUID::random().string(),
    };
    if (auto host = std::dynamic_pointer_cast<DeviceHost>(runtime.deviceHost()))
        request.dark = host->chrome().environment.appScheme == ColorScheme::Dark;
    std::weak_ptr<PaneJob> weakJob = job;
    request.pageGivenBack = [weakJob] {
        if (auto job = weakJob.lock())
            job->goOn();
    };
    request.awaitPage = [shot = job->shot](PageShot::Waiter waiter) { shot->wait(std::move(waiter)); };
    auto page = std::make_shared<CaptureSteps::BoundedUnderlayPage>(std::make_shared<WebViewUnderlayPage>(runtime.webView().view()));
    captureChromeUnderlay(page, std::move(request), [job](Expected<Image, UnderlayCaptureError> underlay) {
        if (!job->done)
            return;
        if (!underlay) {
            std::string message = underlay.error().message.empty() ? "The strip capture failed" : underlay.error().message;
            return job->finish(Unexpected(CaptureFailure::because(CaptureFailure::Kind::Underlay, std::move(message))));
        }
        // The strips scroll the page only once its snapshot has come.
        const auto& snapshot = job->shot->image();
        if (!snapshot)
            return job->finish(noImage());
        compose(job, *snapshot, std::move(*underlay), false);
    });
}

}

bool capturesSafariUnderlay(const Pane& pane, bool withChrome)
{
    return withChrome && pane.browserId.find("safari") != std::string::npos && pane.browserId.find("desktop") == std::string::npos;
}

Size capturePictureSize(const ResolvedPane& geometry, bool withChrome)
{
    if (withChrome)
        return { geometry.screen().w, geometry.screen().h };
    return { geometry.current().w, geometry.current().h };
}

void captureImage(const Pane& pane, std::shared_ptr<PaneRuntime> runtime, const ResolvedPane& resolved, bool withChrome, double scale,
    CaptureSteps::Done<Result> done, std::function<void()> released, bool probe, CapturePlace place)
{
    auto job = std::make_shared<PaneJob>(PaneJob {
        .pane = pane,
        .runtime = runtime,
        .geometry = resolved,
        .withChrome = withChrome,
        .underlay = capturesSafariUnderlay(pane, withChrome),
        .scale = scale,
        .done = std::move(done),
        .released = std::move(released),
        .probe = probe,
        .place = std::move(place),
        .handedBack = false,
        .loadFailure = std::nullopt,
        .pageScale = std::nullopt,
        .liveUnderlay = std::nullopt,
        .shot = nullptr,
    });
    CaptureSteps::claim(runtime, [job](Expected<void, CaptureFailure> claimed) {
        // Nothing was claimed when the wait failed: the page is not handed back.
        if (!claimed) {
            job->handedBack = true;
            return job->finish(Unexpected(claimed.error()));
        }
        auto runtime = job->runtime.lock();
        if (!runtime)
            return job->finish(Unexpected(paneGone()));
        if (auto host = runtime->deviceHost())
            job->geometry = host->resolved();
        job->loadFailure = runtime->error();
        if (job->underlay) {
            job->liveUnderlay = currentLiveUnderlay(*runtime, job->geometry);
            if (!job->liveUnderlay)
                job->shot = std::make_shared<PageShot>();
        }
        CaptureSteps::snapshot(runtime, job->geometry.current().w, [job](Expected<Image, CaptureFailure> snapshot) {
            if (!job->done || !snapshot) {
                // The strip capture waiting for it lets the page go.
                if (job->shot)
                    job->shot->give(std::nullopt);
                if (!snapshot)
                    job->finish(Unexpected(snapshot.error()));
                return;
            }
            snapshotTaken(job, std::move(*snapshot));
        });
        if (job->shot)
            startStrips(job, *runtime);
    });
}

namespace PaneCapture {

void setReuseLiveUnderlay(bool reuse)
{
    reuseLiveUnderlay() = reuse;
}

}

}
