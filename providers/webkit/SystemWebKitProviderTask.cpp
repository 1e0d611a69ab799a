// The render task of `lumora-mac-providers system-webkit render`: the process around one Renderer.
//
// Three contenders on the main loop can end the process, and whichever writes its record first
// does (emit exits at once):
//   the render       its result record, or the failure of its error;
//   the watchdog     one GLib timeout (monotonic clock) of the job's clamped "timeoutMs":
//                    "Navigation or capture timed out";
//   the quit poll    a look at the cancellation flag at once and then every 50 ms; once it is
//                    set (SIGTERM, or the parent process gone) the renderer stops its page and
//                    closes its window, then "Lumora quit before the run finished".

#include "providers/base/ProviderCancellation.h"
#include "providers/base/ProviderOutput.h"
#include "providers/webkit/SystemWebKitProvider.h"

#include <fcntl.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace lumora {

namespace {

constexpr unsigned quitPollMilliseconds = 50;

// The phases from the process's start to the render's: the toolkit's start.
RenderPhases& toolkitPhases()
{
    static RenderPhases phases;
    return phases;
}

[[noreturn]] void emitFailure(const RenderError& error)
{
    ProviderFailure failure = providerFailure(error);
    emit(failureRecord(failure.message, failure.code), 0);
}

// The renderer of this process; kept until the process exits.
std::shared_ptr<Renderer>& processRenderer()
{
    static std::shared_ptr<Renderer> renderer;
    return renderer;
}

// Ends the render once cancellation was asked for; does nothing before.
void pollForQuit()
{
    if (!ProviderCancellation::shared().requested())
        return;
    if (auto& renderer = processRenderer())
        renderer->cancel();
    emitFailure(ProviderFailure { "Lumora quit before the run finished", std::string(ProviderFailure::appQuit) });
}

void runRenderTask()
{
    toolkitPhases().mark("main loop");
    auto input = readStandardInput();
    if (!input)
        emitFailure(ProviderFailure { input.error(), std::string(ProviderFailure::providerFailed) });
    auto parsed = JSON::decode(*input);
    if (!parsed)
        emitFailure(parsed.error());
    JSON job = parsed->isObject() ? *parsed : JSON::emptyObject();

    g_timeout_add(static_cast<guint>(renderTimeoutMilliseconds(job)), [](gpointer) -> gboolean {
        emitFailure(ProviderFailure { "Navigation or capture timed out", std::string(ProviderFailure::navigationTimeout) });
    }, nullptr);

    processRenderer() = Renderer::create(RenderEnvironment::current());
    processRenderer()->phases() = toolkitPhases();
    pollForQuit();
    g_timeout_add(quitPollMilliseconds, [](gpointer) -> gboolean {
        pollForQuit();
        return G_SOURCE_CONTINUE;
    }, nullptr);

    processRenderer()->render(job, [](Renderer::Result result) {
        if (!result)
            emitFailure(result.error());
        emit(*result, 0);
    });
}

// The libraries' own messages (GLib, GTK, WebKit's UI side) are diagnostics of the render: they
// go where its diagnostics go, or nowhere.
GLogWriterOutput writeLibraryMessage(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer)
{
    if (level & (G_LOG_LEVEL_DEBUG | G_LOG_LEVEL_INFO))
        return G_LOG_WRITER_HANDLED;
    std::string domain;
    std::string message;
    for (gsize i = 0; i < count; ++i) {
        std::string_view key = fields[i].key;
        if (fields[i].length != -1 || !fields[i].value)
            continue;
        if (key == "GLIB_DOMAIN")
            domain = static_cast<const char*>(fields[i].value);
        else if (key == "MESSAGE")
            message = static_cast<const char*>(fields[i].value);
    }
    providerDiagnostic("library message" + (domain.empty() ? std::string() : " (" + domain + ")") + ": " + message);
    return G_LOG_WRITER_HANDLED;
}

// A render writes nothing to standard error but its diagnostics (the QC engine shows the last line
// there as the detail of a failure). Nobody uses the render window, so it runs without the
// desktop's accessibility bus (which, like the session bus GTK would look for it on, is often
// missing where renders run); the libraries' messages become diagnostics; and without
// diagnostics the standard error that WebKit's own processes inherit leads nowhere.
void quietStandardError()
{
    ::setenv("GTK_A11Y", "none", 1);
    // Empty: WebKit's web process connects to no accessibility bus either.
    ::setenv("WEBKIT_A11Y_BUS_ADDRESS", "", 1);
    g_log_set_writer_func(writeLibraryMessage, nullptr, nullptr);
    if (providerDiagnosticsOn())
        return;
    int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) {
        ::dup2(nowhere, STDERR_FILENO);
        ::close(nowhere);
    }
}

// GTK set up for capture: 2 device pixels per CSS pixel (the capture density) and X11 first, for
// the render window's hints. Without a display GTK stays uninitialised; the renderer finds no
// display when it looks for one, after the job's checks.
void startToolkitForCapture()
{
    // Pages then report devicePixelRatio 2 and snapshots come at 2 pixels per CSS pixel natively.
    ::setenv("GDK_SCALE", "2", 1);
    // X11 lets the render window keep out of the way (no focus, no taskbar entry, above others).
    gdk_set_allowed_backends("x11,*");
    // GTK draws the nearly transparent window with Cairo: nobody looks at it, the snapshots come
    // from WebKit's own painting, and realising GTK's GL renderer for it took about 0.3 s under
    // Xvfb. GL itself stays available: WebKit's hardware acceleration (WebGL, compositing)
    // depends on GTK's.
    ::setenv("GSK_RENDERER", "cairo", 0);
    gtk_init_check();
    toolkitPhases().mark("toolkit");
}

}

void runSystemWebKitRender()
{
    toolkitPhases() = RenderPhases();
    ProviderCancellation::shared().start(false);
    keepAnswerFromChildren();
    quietStandardError();
    startToolkitForCapture();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_idle_add([](gpointer) -> gboolean {
        runRenderTask();
        return G_SOURCE_REMOVE;
    }, nullptr);
    g_main_loop_run(loop);
    ::_exit(0);
}

}
