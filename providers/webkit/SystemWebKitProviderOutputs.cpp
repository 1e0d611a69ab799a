// Renderer: the output phase. The page must still report itself visible; the chrome images come
// first, then the viewport screenshot, written aside and moved into place, and the result record.
#include "providers/webkit/SystemWebKitProvider.h"

#include "chrome/composition/ChromeUnderlayCapture.h"
#include "chrome/composition/NativeChromeComposite.h"
#include "chrome/kit/PNGFile.h"
#include "core/base/AtomicFile.h"
#include "core/base/UUID.h"
#include "web/WebViewUnderlayPage.h"

#include <algorithm>
#include <system_error>

namespace lumora {

void Renderer::checkDocumentVisible()
{
    evaluate(RenderSteps::visibilityScript, std::nullopt, [](Renderer& self, ScriptResult visibility) {
        if (!visibility) {
            self.fail(std::move(visibility.error()));
            return;
        }
        if (!visibility->isString() || visibility->string() != "visible") {
            self.fail(ProviderFailure { std::string(hiddenDocumentMessage), std::string(ProviderFailure::providerFailed) });
            return;
        }
        self.writeOutputs();
    });
}

void Renderer::writeOutputs()
{
    m_state->outputNotesStart = m_state->notes.size();
    RenderWindow& window = *m_state->window;
    if (auto bounds = window.serverBounds()) {
        RenderWindow::Frame frame = window.frame();
        providerDiagnostic("snapshot window frame " + RenderSteps::rectangle(frame.x, frame.y, frame.width, frame.height)
            + "; X server bounds " + RenderWindow::describeBounds(*bounds));
    }
    captureChromeImages([](Renderer& self) { self.writeScreenshot(); });
}

namespace {

// The colour of member `key` of the page's edge colours, when it is a text that gives one.
std::optional<Color> edgeColor(const JSON& edges, std::string_view key)
{
    const JSON& member = edges[key];
    return member.isString() ? NativeChromeCapture::color(member.string()) : std::nullopt;
}

// Refuses an existing symbolic link at `path`; anything else (no file, a regular file) is fine.
bool isSymbolicLink(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
}

Expected<void, RenderError> writePNGFile(const std::filesystem::path& path, const std::string& bytes)
{
    if (auto written = writeFileAtomically(path, bytes, 0600); !written)
        return Unexpected(RenderError(ProviderFailure { written.error().describe(), std::string(ProviderFailure::providerFailed) }));
    return {};
}

}

void Renderer::captureChromeImages(Step next)
{
    RenderState& state = *m_state;
    if (!RenderSteps::drawsChrome(state.job.job)) {
        next(*this);
        return;
    }
    auto decoded = decodePNG(state.png);
    if (!decoded) {
        fail(ProviderFailure { std::string(viewportDecodingFailedMessage), std::string(captureFailed) });
        return;
    }
    Viewport current = state.resolved.current();
    auto page = NativeChromeCapture::adopt(cairo_surface_reference(decoded->get()), { current.w, current.h });
    if (!page) {
        fail(ProviderFailure { std::string(viewportDecodingFailedMessage), std::string(captureFailed) });
        return;
    }
    state.job.pane.url = state.job.url;

    // Edge colours: bottom (white when absent), top and side (the bottom's when absent).
    const JSON& edges = state.collected["edgeColors"];
    bool strings = edges.isObject();
    for (const auto& [key, value] : edges.object())
        strings = strings && value.isString();
    JSON edgeTexts = strings ? edges : JSON::emptyObject();
    auto chrome = std::make_shared<ChromeInputs>();
    chrome->page = *page;
    chrome->bottom = edgeColor(edgeTexts, "bottom").value_or(Color::white());
    chrome->top = edgeColor(edgeTexts, "top").value_or(chrome->bottom);
    chrome->side = edgeColor(edgeTexts, "side").value_or(chrome->bottom);

    if (!RenderSteps::wantsUnderlay(state.job.pane.browserId)) {
        chromeThemeColor(std::move(chrome), std::move(next));
        return;
    }
    ChromeUnderlayRequest request {
        .page = *page,
        .resolved = state.resolved,
        .edgeColor = chrome->bottom,
        .topEdgeColor = chrome->top,
        .columnEdgeColor = chrome->side,
        .scale = captureScale,
        .dark = state.job.pane.theme == "dark",
        .id = UUID::random().string(),
    };
    std::weak_ptr<Renderer> weak = weak_from_this();
    captureChromeUnderlay(std::make_shared<WebViewUnderlayPage>(state.webView.get()), std::move(request),
        [weak, chrome, next = std::move(next)](Expected<NativeChromeCapture::Image, UnderlayCaptureError> underlay) mutable {
            auto self = weak.lock();
            if (!self || !self->running())
                return;
            if (!underlay) {
                std::string message = underlay.error().message.empty() ? "Chrome underlay capture failed" : underlay.error().message;
                self->fail(ProviderFailure { std::move(message), std::string(ProviderFailure::providerFailed) });
                return;
            }
            chrome->underlay = *underlay;
            // An underlay that cannot be encoded still lies under the chrome; only its file is missing.
            if (auto bytes = encodePNG(underlay->surface.get())) {
                std::filesystem::path path = self->m_state->job.screenshotPath.parent_path() / (self->m_state->job.id + ".underlay.png");
                if (isSymbolicLink(path)) {
                    self->fail(ProviderFailure { std::string(underlaySymlinkMessage), std::string(ProviderFailure::providerFailed) });
                    return;
                }
                if (auto written = writePNGFile(path, *bytes); !written) {
                    self->fail(std::move(written.error()));
                    return;
                }
                self->m_state->chromeFiles = self->m_state->chromeFiles.with("chromeUnderlayScreenshot", path.string());
            }
            self->chromeThemeColor(std::move(chrome), std::move(next));
        });
}

void Renderer::chromeThemeColor(std::shared_ptr<ChromeInputs> chrome, Step next)
{
    std::optional<std::string> css = RenderSteps::themeColorText(m_state->collected);
    if (!css) {
        composeChrome(std::move(chrome), std::move(next));
        return;
    }
    evaluate(RenderSteps::themeColorScript(*css), std::nullopt, [chrome, next = std::move(next)](Renderer& self, ScriptResult result) mutable {
        if (!result) {
            self.fail(std::move(result.error()));
            return;
        }
        if (result->isString())
            chrome->themeTint = NativeChromeCapture::color(result->string());
        self.composeChrome(std::move(chrome), std::move(next));
    });
}

void Renderer::composeChrome(std::shared_ptr<ChromeInputs> chrome, Step next)
{
    RenderState& state = *m_state;
    const char* title = webkit_web_view_get_title(state.webView.get());
    auto image = composeNativeChrome({
        .page = chrome->page,
        .pane = state.job.pane,
        .resolved = state.resolved,
        .tint = chrome->bottom,
        .topTint = chrome->top,
        .sideTint = chrome->side,
        .scale = captureScale,
        .themeTint = chrome->themeTint,
        .underlay = chrome->underlay,
        .probe = nullptr,
        .pageTitle = title && *title ? std::string(title) : std::string("New tab"),
        .canGoBack = false,
        .canGoForward = false,
    });
    if (!image) {
        fail(ProviderFailure { std::string(chromeNoImageMessage), std::string(ProviderFailure::providerFailed) });
        return;
    }
    auto bytes = encodePNG(image->surface.get());
    if (!bytes) {
        fail(ProviderFailure { std::string(chromeEncodingFailedMessage), std::string(captureFailed) });
        return;
    }
    std::filesystem::path path = state.job.screenshotPath.parent_path() / (state.job.id + ".native-chrome.png");
    if (isSymbolicLink(path)) {
        fail(ProviderFailure { std::string(chromeSymlinkMessage), std::string(ProviderFailure::providerFailed) });
        return;
    }
    if (auto written = writePNGFile(path, *bytes); !written) {
        fail(std::move(written.error()));
        return;
    }
    state.chromeFiles = state.chromeFiles.with("nativeChromeScreenshot", path.string());
    state.notes.emplace_back(RenderSteps::browserBarsNote);
    next(*this);
}

void Renderer::writeScreenshot()
{
    RenderState& state = *m_state;
    WebKitWebView* view = state.webView.get();
    const char* uri = webkit_web_view_get_uri(view);
    // A dialog may open until the page is photographed and measured; one note says so.
    if (m_dialogOpened) {
        auto at = state.notes.begin() + static_cast<std::ptrdiff_t>(std::min(state.outputNotesStart, state.notes.size()));
        state.notes.insert(at, std::string(RenderSteps::dialogNote));
    }
    RenderSteps::Outcome outcome {
        .screenshotPath = state.job.screenshotPath.string(),
        .httpStatus = m_httpStatus,
        .finalURL = uri && *uri ? std::string(uri) : state.job.url,
        .loadMilliseconds = state.loadSeconds * 1000,
        .collected = state.collected,
        .tracker = state.tracker,
        .notes = state.notes,
    };
    JSON record = RenderSteps::result(state.job.job, std::move(outcome));
    for (const auto& [key, value] : state.chromeFiles.object())
        record = record.with(key, value);
    // Private, complete or absent: written aside with its final mode, then moved into place.
    if (auto written = writeFileAtomically(state.job.screenshotPath, state.png, 0600); !written) {
        fail(ProviderFailure { written.error().describe(), std::string(ProviderFailure::providerFailed) });
        return;
    }
    finish(std::move(record));
}

}
