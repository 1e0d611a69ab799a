// Renderer: the output phase. The page must still report itself visible; the chrome images come
// first, then the viewport screenshot, written aside and moved into place, and the result record.
#include "providers/SystemWebKitProvider.h"

#include "core/AtomicFile.h"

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
    RenderWindow& window = *m_state->window;
    if (auto bounds = window.serverBounds()) {
        RenderWindow::Frame frame = window.frame();
        providerDiagnostic("snapshot window frame " + RenderSteps::rectangle(frame.x, frame.y, frame.width, frame.height)
            + "; X server bounds " + RenderWindow::describeBounds(*bounds));
    }
    captureChromeImages([](Renderer& self) { self.writeScreenshot(); });
}

void Renderer::captureChromeImages(Step next)
{
    // Chrome is drawn unless the job's "chrome" is false. Drawing it over the page is not built
    // yet: every render goes on as one without chrome.
    next(*this);
}

void Renderer::writeScreenshot()
{
    RenderState& state = *m_state;
    WebKitWebView* view = state.webView.get();
    const char* uri = webkit_web_view_get_uri(view);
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
