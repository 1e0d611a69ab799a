// Renderer: the output phase. The page must still report itself visible; the chrome images come
// first, then the viewport screenshot, written aside and moved into place, and the result record.
//
// The PNG files are encoded on threads of their own, each as soon as its picture exists (the
// screenshot's right after the snapshot), while the main loop goes on with the window checks, the
// underlay and the chrome; the files are then written in their fixed order: underlay, chrome
// image, screenshot.
#include "providers/webkit/SystemWebKitProvider.h"

#include "chrome/composition/ChromeUnderlayCapture.h"
#include "chrome/composition/NativeChromeComposite.h"
#include "chrome/kit/PNGFile.h"
#include "core/base/AtomicFile.h"
#include "core/base/UUID.h"
#include "providers/text/SnapshotPNG.h"
#include "providers/webkit/BackgroundWork.h"
#include "web/WebViewUnderlayPage.h"

#include <algorithm>
#include <system_error>

namespace lumora {

// Only the exact text "visible" starts the output phase; a script error keeps its own RenderError,
// and any other answer (another text, null, a number) fails with the hidden-document message.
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
    m_phases.mark("window checks");
    // Marks where this phase's notes begin, so writeScreenshot can insert the dialog note ahead of
    // them rather than after them.
    m_state->outputNotesStart = m_state->notes.size();
    RenderWindow& window = *m_state->window;
    if (auto bounds = window.serverBounds()) {
        RenderWindow::Frame frame = window.frame();
        providerDiagnostic("snapshot window frame " + RenderSteps::rectangle(frame.x, frame.y, frame.width, frame.height)
            + "; X server bounds " + RenderWindow::describeBounds(*bounds));
    }
    // The chrome images come first; writeScreenshot runs once they are written, or at once when no
    // chrome is drawn.
    captureChromeImages([](Renderer& self) { self.writeScreenshot(); });
}

namespace {

// The colour of member `key` of the page's edge colours, when it is a text that gives one.
std::optional<Color> edgeColor(const JSON& edges, std::string_view key)
{
    const JSON& member = edges[key];
    // An absent member, one that is not text, or a text that NativeChromeCapture::color cannot
    // read all give nullopt.
    return member.isString() ? NativeChromeCapture::color(member.string()) : std::nullopt;
}

// Refuses an existing symbolic link at `path`; anything else (no file, a regular file) is fine.
bool isSymbolicLink(const std::filesystem::path& path)
{
    // The error_code form reports false instead of throwing when the path is missing or cannot be
    // examined.
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
}

Expected<void, RenderError> writePNGFile(const std::filesystem::path& path, const std::string& bytes)
{
    // Mode 0600 leaves the file to its owner alone; a write failure becomes a provider_failed
    // failure carrying the write error's own description.
    if (auto written = writeFileAtomically(path, bytes, 0600); !written)
        return Unexpected(RenderError(ProviderFailure { written.error().describe(), std::string(ProviderFailure::providerFailed) }));
    return {};
}

}

void Renderer::encode(std::shared_ptr<cairo_surface_t> picture, std::string_view name, EncodedStep store)
{
    // Counted before the work is queued, so a whenEncoded call made right after this one already
    // sees it pending.
    ++m_pendingEncodings;
    // Finished on this thread before another reads it; nothing draws into it afterwards.
    cairo_surface_flush(picture.get());
    struct Encoded {
        Expected<std::string, std::string> bytes;
        double milliseconds = 0;
    };
    // The background task holds only a weak reference: a renderer that is gone or no longer
    // running drops the result, and its store and parked step never run.
    std::weak_ptr<Renderer> weak = weak_from_this();
    inBackground<Encoded>(
        [picture = std::move(picture)] {
            auto start = std::chrono::steady_clock::now();
            // The time is measured on the worker, around the encoding alone, and recorded beside
            // the phases under `name`.
            auto bytes = encodePNG(picture.get(), PNGEncoding::Fast);
            return Encoded { std::move(bytes), std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() };
        },
        [weak, name = std::string(name), store = std::move(store)](Encoded encoded) {
            auto self = weak.lock();
            if (!self || !self->running())
                return;
            self->m_phases.beside(name, encoded.milliseconds);
            store(*self, std::move(encoded.bytes));
            if (--self->m_pendingEncodings == 0 && self->m_afterEncodings) {
                // exchange empties the slot before the step runs, so a step that parks a new one
                // through whenEncoded is not wiped out afterwards.
                Step next = std::exchange(self->m_afterEncodings, nullptr);
                next(*self);
            }
        });
}

// Runs next at once when nothing is pending, otherwise parks it; only one step is held, so a
// second call before the encodings finish replaces the first.
void Renderer::whenEncoded(Step next)
{
    if (m_pendingEncodings == 0) {
        next(*this);
        return;
    }
    m_afterEncodings = std::move(next);
}

void Renderer::captureChromeImages(Step next)
{
    RenderState& state = *m_state;
    // Without chrome the screenshot follows directly, and no chrome files or browser-bars note are
    // written.
    if (!RenderSteps::drawsChrome(state.job.job)) {
        next(*this);
        return;
    }
    // The snapshot's own pixels: the same the screenshot file holds, without decoding it again.
    Viewport current = state.resolved.current();
    // The viewport surface gets a new reference rather than a re-decoded copy; no viewport
    // surface, or one that adopt refuses, fails with captureFailed.
    auto page = state.viewport ? NativeChromeCapture::adopt(cairo_surface_reference(state.viewport.get()), { current.w, current.h })
                               : std::nullopt;
    if (!page) {
        fail(ProviderFailure { std::string(viewportDecodingFailedMessage), std::string(captureFailed) });
        return;
    }
    state.job.pane.url = state.job.url;

    // Edge colours: bottom (white when absent), top and side (the bottom's when absent).
    const JSON& edges = state.collected["edgeColors"];
    // One non-text member discards the whole object: {"bottom": "#fff", "top": 3} keeps no colour
    // at all, so every edge falls back to white.
    bool strings = edges.isObject();
    for (const auto& [key, value] : edges.object())
        strings = strings && value.isString();
    JSON edgeTexts = strings ? edges : JSON::emptyObject();
    auto chrome = std::make_shared<ChromeInputs>();
    chrome->page = *page;
    // Bottom is set first because top and side fall back to it: with only "top" given, bottom and
    // side are both white.
    chrome->bottom = edgeColor(edgeTexts, "bottom").value_or(Color::white());
    chrome->top = edgeColor(edgeTexts, "top").value_or(chrome->bottom);
    chrome->side = edgeColor(edgeTexts, "side").value_or(chrome->bottom);

    // Browsers without an underlay go straight to the theme colour, with chrome->underlay left
    // unset.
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
            // A renderer gone or stopped meanwhile ignores the capture.
            if (!self || !self->running())
                return;
            if (!underlay) {
                // An error without text is reported with the generic underlay message.
                std::string message = underlay.error().message.empty() ? std::string(underlayFailedMessage) : underlay.error().message;
                self->fail(ProviderFailure { std::move(message), std::string(ProviderFailure::providerFailed) });
                return;
            }
            self->m_phases.mark("underlay");
            chrome->underlay = *underlay;
            // An underlay that cannot be encoded still lies under the chrome; only its file is missing.
            self->encode(underlay->surface, "png underlay", [](Renderer& self, Expected<std::string, std::string> bytes) {
                // Only non-empty bytes are kept; otherwise underlayPNG stays unset and
                // writeChromeFiles writes no underlay file.
                if (bytes && !bytes->empty())
                    self.m_state->underlayPNG = std::move(*bytes);
            });
            self->chromeThemeColor(std::move(chrome), std::move(next));
        });
}

void Renderer::chromeThemeColor(std::shared_ptr<ChromeInputs> chrome, Step next)
{
    // With no theme-colour text in the collected data the chrome is composed at once, without a
    // theme tint.
    std::optional<std::string> css = RenderSteps::themeColorText(m_state->collected);
    if (!css) {
        composeChrome(std::move(chrome), std::move(next));
        return;
    }
    // A script error ends the render; an answer that is not text, or a text
    // NativeChromeCapture::color cannot read, leaves the theme tint empty.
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
    // A null or empty page title is drawn as "New tab".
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
    m_phases.mark("chrome");
    // The whole Expected is stored, failure included, so writeChromeFiles can tell an encoding
    // error from bytes.
    encode(image->surface, "png chrome", [](Renderer& self, Expected<std::string, std::string> bytes) {
        self.m_state->chromePNG = std::move(bytes);
    });
    // Waits for every pending encoding, the underlay's and possibly the screenshot's included,
    // before any chrome file is written.
    whenEncoded([next = std::move(next)](Renderer& self) mutable { self.writeChromeFiles(std::move(next)); });
}

// The underlay's file (when it could be encoded), then the chrome image's; their paths go into
// the record and the browser-bars note into the notes.
void Renderer::writeChromeFiles(Step next)
{
    RenderState& state = *m_state;
    std::filesystem::path folder = state.job.screenshotPath.parent_path();
    // Without encoded underlay bytes no underlay file is written and the record gets no
    // chromeUnderlayScreenshot member.
    if (state.underlayPNG) {
        std::filesystem::path path = folder / (state.job.id + ".underlay.png");
        if (isSymbolicLink(path)) {
            fail(ProviderFailure { std::string(underlaySymlinkMessage), std::string(ProviderFailure::providerFailed) });
            return;
        }
        if (auto written = writePNGFile(path, *state.underlayPNG); !written) {
            fail(std::move(written.error()));
            return;
        }
        state.chromeFiles = state.chromeFiles.with("chromeUnderlayScreenshot", path.string());
    }
    // Fails on each of: nothing stored, a stored encoding error, or empty bytes.
    if (!state.chromePNG || !*state.chromePNG || (*state.chromePNG)->empty()) {
        fail(ProviderFailure { std::string(chromeEncodingFailedMessage), std::string(captureFailed) });
        return;
    }
    // All files share the screenshot's folder: for id "home" they are home.underlay.png,
    // home.native-chrome.png and home.png.
    std::filesystem::path path = folder / (state.job.id + ".native-chrome.png");
    if (isSymbolicLink(path)) {
        fail(ProviderFailure { std::string(chromeSymlinkMessage), std::string(ProviderFailure::providerFailed) });
        return;
    }
    if (auto written = writePNGFile(path, **state.chromePNG); !written) {
        fail(std::move(written.error()));
        return;
    }
    state.chromeFiles = state.chromeFiles.with("nativeChromeScreenshot", path.string());
    // Added only after the chrome image's file is written.
    state.notes.emplace_back(RenderSteps::browserBarsNote);
    next(*this);
}

void Renderer::writeScreenshot()
{
    // Waits for the screenshot's encoding, which may still be running on its thread.
    whenEncoded([](Renderer& self) {
        RenderState& state = *self.m_state;
        // Same three-way test as for the chrome image: unset, encoding error, or empty bytes.
        if (!state.png || !*state.png || (*state.png)->empty()) {
            self.fail(ProviderFailure { std::string(SnapshotPNG::describe(SnapshotPNG::Failure::NoImage)), std::string(ProviderFailure::providerFailed) });
            return;
        }
        WebKitWebView* view = state.webView.get();
        const char* uri = webkit_web_view_get_uri(view);
        // A dialog may open until the page is photographed and measured; one note says so.
        if (self.m_dialogOpened) {
            // min bounds the insertion point by the list's current size, so the iterator stays
            // valid.
            auto at = state.notes.begin() + static_cast<std::ptrdiff_t>(std::min(state.outputNotesStart, state.notes.size()));
            state.notes.insert(at, std::string(RenderSteps::dialogNote));
        }
        // The final address is the web view's current one, or the job's url when the view reports
        // none or an empty one; the load time goes from seconds to milliseconds.
        RenderSteps::Outcome outcome {
            .screenshotPath = state.job.screenshotPath.string(),
            .httpStatus = self.m_httpStatus,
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
        if (auto written = writeFileAtomically(state.job.screenshotPath, **state.png, 0600); !written) {
            self.fail(ProviderFailure { written.error().describe(), std::string(ProviderFailure::providerFailed) });
            return;
        }
        self.m_phases.mark("files");
        providerDiagnostic(self.m_phases.line());
        self.finish(std::move(record));
    });
}

}
