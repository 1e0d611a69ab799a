#include "app/evidence/AgentAccessEvidence.h"

#include "app/agent/AgentAccessView.h"
#include "app/sidecar/agents/AgentConnectionConfig.h"
#include "app/evidence/AgentAccessChecks.h"
#include "app/evidence/EvidenceCapture.h"
#include "app/evidence/PhaseTwoScenarios.h"
#include "app/evidence/QAAwaits.h"
#include "app/sidecar/RunQCSheet.h"
#include "app/sidecar/Sidecar.h"
#include "app/workspace/BoardSession.h"
#include "app/workspace/SidecarBridge.h"
#include "core/base/AtomicFile.h"
#include "core/base/FileError.h"

#include <adwaita.h>

namespace lumora {

namespace {

using namespace std::chrono_literals;
namespace Checks = AgentAccessChecks;

constexpr auto runLimit = 180s;
constexpr int accessWidth = 680;
constexpr int accessHeight = 760;
constexpr int runQCWidth = 820;
constexpr int runQCHeight = 720;

// MARK: Windows and Sidecars

// Makes `window` a window of the harness: closable, hidden rather than destroyed when closed, and not shown
// until its image is taken. Placing it is the window manager's: the toolkit cannot.
GtkWindow* harnessWindow(GtkWindow* window, const char* title, int width, int height)
{
    gtk_window_set_title(window, title);
    gtk_window_set_default_size(window, width, height);
    gtk_window_set_hide_on_close(window, TRUE);
    gtk_window_set_deletable(window, TRUE);
    // Kept alive by the harness until its teardown, whatever the toolkit does on close.
    g_object_ref_sink(window);
    return window;
}

// A new agent-access pane for `sidecar`, drawn from scratch, with its endpoint and manual
// config closed: the token is never in an image.
void showAccessPane(GtkWindow* window, const std::shared_ptr<Sidecar>& sidecar)
{
    adw_window_set_content(ADW_WINDOW(window), AgentAccessView::create(sidecar));
}

std::shared_ptr<Sidecar> harnessSidecar(const std::shared_ptr<SidecarLibrary>& library, std::filesystem::path folder,
    std::optional<std::filesystem::path> runtimeRoot)
{
    Sidecar::Options options;
    options.folder = std::move(folder);
    options.runtimeRoot = std::move(runtimeRoot);
    options.startServices = false;
    return Sidecar::create(library, std::move(options));
}

// What the harness made; its end is the teardown, so every way out of the harness runs it: the
// failing Sidecar first, then the Run QC window, the main Sidecar and the agent-access window.
struct Harness {
    std::shared_ptr<Sidecar> main;
    std::shared_ptr<Sidecar> failing;
    GtkWindow* accessWindow = nullptr;
    GtkWindow* runQCWindow = nullptr;

    Harness() = default;
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;
    ~Harness()
    {
        stop(failing);
        close(runQCWindow);
        stop(main);
        close(accessWindow);
    }

    static void stop(std::shared_ptr<Sidecar>& sidecar)
    {
        if (!sidecar)
            return;
        sidecar->setAgentAccess(false);
        sidecar->shutdown();
        sidecar.reset();
    }
    static void close(GtkWindow*& window)
    {
        if (!window)
            return;
        gtk_window_close(window);
        gtk_window_destroy(window);
        g_object_unref(std::exchange(window, nullptr));
    }
};

}

// MARK: The harness

QATask<void> runAgentAccessEvidence(AgentAccessEvidenceOptions options)
{
    Harness harness;
    const Checks::Places places = Checks::places(options.store);
    if (auto made = createDirectories(places.folder); !made)
        co_return Unexpected(qaError(made.error()));

    // 1–2. Access off, the engine list, and the pane showing it.
    harness.main = harnessSidecar(options.library, places.folder, options.runtimeRoot);
    Sidecar& sidecar = *harness.main;
    sidecar.setAgentAccess(false);
    harness.accessWindow = harnessWindow(GTK_WINDOW(adw_window_new()), "Lumora · Agent access", accessWidth, accessHeight);
    showAccessPane(harness.accessWindow, harness.main);
    sidecar.refreshEngines(true);
    auto listed = waitForQACondition([&sidecar] { return Checks::enginesListed(sidecar.engines().get()) || sidecar.status().get() == Sidecar::couldNotStartStatus; });
    if (QAResult done = co_await listed; !done)
        co_return done;
    if (!Checks::enginesListed(sidecar.engines().get()))
        co_return Unexpected(Checks::failure(sidecar.stderrTail().get()));
    auto off = captureWindowImage(std::string(Checks::accessOffImage), harness.accessWindow);
    if (QAResult captured = co_await off; !captured)
        co_return captured;

    // 3. Access over standard input and output starts no listener; then the listener on request.
    sidecar.setAgentAccess(true);
    if (sidecar.serverProcessID() || !sidecar.endpoint().get().empty())
        co_return Unexpected(Checks::failure(Checks::stdioStartedHTTPText));
    sidecar.startHTTPServer();

    // 4. The listener's address, and the pane drawn anew with it.
    auto listening = waitForQACondition([&sidecar] { return !sidecar.endpoint().get().empty() || sidecar.status().get() == Sidecar::couldNotStartStatus; });
    if (QAResult done = co_await listening; !done)
        co_return done;
    if (sidecar.endpoint().get().empty())
        co_return Unexpected(Checks::failure(sidecar.stderrTail().get()));
    showAccessPane(harness.accessWindow, harness.main);
    auto on = captureWindowImage(std::string(Checks::accessOnImage), harness.accessWindow);
    if (QAResult captured = co_await on; !captured)
        co_return captured;

    // 5. The settings as written, and the snippet an agent client takes.
    auto bytes = readFileBytes(sidecar.folder() / "settings.json");
    if (!bytes)
        co_return Unexpected(qaError(bytes.error()));
    auto settings = JSON::decode(*bytes);
    if (!settings)
        co_return Unexpected(qaError(FileError::json(settings.error())));
    std::string launcher = sidecar.launcher().string();
    if (QAResult matched = Checks::settingsAndLauncherMatch(*settings, connectionSnippet(Checks::snippetClient, launcher), launcher); !matched)
        co_return matched;

    // 6–7. Run QC on the planted-faults page with System WebKit.
    auto page = Checks::plantedFaultsURL(options.fixtureURL);
    if (!page)
        co_return Unexpected(page.error());
    sidecar.qcURL().set(*page);
    sidecar.qcDevice().set(std::string(Checks::qcDevice));
    sidecar.qcBrowser().set(std::string(Checks::qcBrowser));
    sidecar.qcTheme().set(std::string(Checks::qcTheme));
    sidecar.qcEngine().set(std::string(Checks::qcEngine));
    harness.runQCWindow = harnessWindow(RunQCSheet::make(harness.main, nullptr, { .open = {}, .height = runQCHeight }), "Lumora · Run QC",
        runQCWidth, runQCHeight);
    sidecar.runQC();
    auto ran = waitForQACondition([&sidecar] { return !sidecar.running().get(); }, runLimit);
    if (QAResult done = co_await ran; !done)
        co_return done;

    // 8–9. The report, its picture and its file.
    if (QAResult shown = Checks::reportHasSystemWebKitScreenshot(sidecar.report().get(), sidecar.reportText().get()); !shown)
        co_return shown;
    auto report = captureWindowImage(std::string(Checks::runQCImage), harness.runQCWindow);
    if (QAResult captured = co_await report; !captured)
        co_return captured;
    if (QAResult written = writeEvidenceJSON(std::string(Checks::reportFileName), sidecar.report().get()); !written)
        co_return written;

    // 10. A Sidecar whose runtime is missing says so at once when its listener is asked for.
    if (auto made = createDirectories(places.missingRuntime); !made)
        co_return Unexpected(qaError(made.error()));
    harness.failing = harnessSidecar(options.library, places.failedFolder, places.missingRuntime);
    harness.failing->setAgentAccess(true);
    harness.failing->startHTTPServer();
    if (harness.failing->status().get() != Sidecar::couldNotStartStatus)
        co_return Unexpected(Checks::failure(Checks::missingSidecarText));
    showAccessPane(harness.accessWindow, harness.failing);
    auto failed = captureWindowImage(std::string(Checks::sidecarFailedImage), harness.accessWindow);
    if (QAResult captured = co_await failed; !captured)
        co_return captured;

    // 11. The checks file; the teardown follows as the harness ends.
    if (auto written = writeFileAtomically(evidenceSettings().evidenceDirectory / std::string(Checks::checksFileName), Checks::checksText); !written)
        co_return Unexpected(qaError(written.error()));
    co_return QAResult {};
}

QATask<void> runAgentAccessEvidence(std::shared_ptr<BoardSession> session)
{
    const EvidenceSettings& settings = evidenceSettings();
    auto store = settings.requireStore();
    if (!store)
        co_return Unexpected(store.error());
    auto harness = runAgentAccessEvidence(AgentAccessEvidenceOptions { std::make_shared<SidecarLibraryAdapter>(session->sharedLibrary()), *store, settings.fixtureURL(), std::nullopt });
    co_return co_await harness;
}

void installAgentAccessEvidenceHook()
{
    AgentAccessEvidenceHook& hook = agentAccessEvidenceHook();
    if (hook)
        return;
    hook = [](std::shared_ptr<BoardSession> session) { return runAgentAccessEvidence(std::move(session)); };
}

}
