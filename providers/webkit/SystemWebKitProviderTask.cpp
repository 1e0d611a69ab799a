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

#include <cstdlib>
#include <unistd.h>

namespace lumora {

namespace {

constexpr unsigned quitPollMilliseconds = 50;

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

// GTK set up for capture: 2 device pixels per CSS pixel (the capture density) and X11 first, for
// the render window's hints. Without a display GTK stays uninitialised; the renderer finds no
// display when it looks for one, after the job's checks.
void startToolkitForCapture()
{
    // Pages then report devicePixelRatio 2 and snapshots come at 2 pixels per CSS pixel natively.
    ::setenv("GDK_SCALE", "2", 1);
    // X11 lets the render window keep out of the way (no focus, no taskbar entry, above others).
    gdk_set_allowed_backends("x11,*");
    gtk_init_check();
}

}

void runSystemWebKitRender()
{
    ProviderCancellation::shared().start(false);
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
