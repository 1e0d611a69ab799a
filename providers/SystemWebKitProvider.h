#pragma once

// The system-WebKit renderer of lumora-mac-providers: a render job read from standard input loads
// a page in WebKitGTK at the geometry of a catalogued device and answers with one record.
//
// Renderer: one render, from the job to the result record or the error. It lives on the GLib main
// loop and runs as a chain of continuations: each phase ends by starting something asynchronous
// (the content rules' installation, and later the page load, script evaluations, the snapshot)
// whose completion calls the next phase with the same RenderState. Continuations hold the
// renderer weakly, so nothing runs for a renderer that is gone. The phases so far:
//   set-up         the job's checks (RenderJob::check) and the web view's user-content manager;
//   analytics      the analytics content rules compiled (or found) in the panes' filter store and
//                  added to the user-content manager, unless the job turns blocking off;
//   display        a display with a monitor must exist, or no web view can.
// A job that passes them all waits: the render task's watchdog or quit poll ends it.
//
// The render task (`runSystemWebKitRender`) is the process around one Renderer: it starts GTK for
// capture, reads the job, arms the watchdog and the quit poll, and writes the record of whichever
// of render, watchdog and quit poll finishes first. The process then exits at once, so the others
// never run again.

#include "core/Expected.h"
#include "core/JSON.h"
#include "providers/SystemWebKitProviderFailure.h"
#include "providers/SystemWebKitProviderJob.h"
#include "web/GRef.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumora {

// A weak reference to a GObject: empty once the object is finalised.
template<typename T>
class GWeak {
public:
    GWeak() { g_weak_ref_init(&m_ref, nullptr); }
    ~GWeak() { g_weak_ref_clear(&m_ref); }
    GWeak(const GWeak&) = delete;
    GWeak& operator=(const GWeak&) = delete;

    void set(T* object) { g_weak_ref_set(&m_ref, object); }
    // A strong reference while the object lives, else an empty one.
    GRef<T> get() const { return GRef<T>::adopt(static_cast<T*>(g_weak_ref_get(&m_ref))); }

private:
    mutable GWeakRef m_ref;
};

// What the phases of one render hand on to each other.
struct RenderState {
    explicit RenderState(RenderJob checked)
        : job(std::move(checked))
    {
    }

    RenderJob job;
    // The web view's user-content manager: the content rules now, the page scripts later.
    GRef<WebKitUserContentManager> contentManager;
};

class Renderer : public std::enable_shared_from_this<Renderer> {
public:
    using Result = Expected<JSON, RenderError>;
    using Completion = std::function<void(Result)>;

    static constexpr std::string_view noDisplayMessage = "System WebKit capture needs a Linux display session";
    // The panes' filter store, in the data folder: compiled lists are shared with the application.
    static constexpr std::string_view filterStoreFolderName = "content-rules";

    // The render's start time (its load time is measured from it) is taken here.
    static std::shared_ptr<Renderer> create(RenderEnvironment environment);

    // Runs the render once. `done` is called at most once, on the main loop (or at once, when the
    // job fails its checks), with the result record or the error.
    void render(const JSON& job, Completion done);

    // Stops the page loading and hides and destroys the render window, whichever exists now;
    // harmless before either exists. The quit poll calls it before answering.
    void cancel();

    std::chrono::steady_clock::time_point started() const { return m_started; }
    // The folder of the filter store: "content-rules" in the data folder.
    static std::filesystem::path filterStoreFolder();

private:
    explicit Renderer(RenderEnvironment environment);

    // MARK: Phases
    void installAnalytics();
    void analyticsInstalled(const std::optional<std::string>& error);
    void requireDisplay();
    void fail(RenderError error);

    RenderEnvironment m_environment;
    std::chrono::steady_clock::time_point m_started;
    // The web view and the window of the render in progress; weak, so they empty when released.
    GWeak<WebKitWebView> m_activeWeb;
    GWeak<GtkWindow> m_activeWindow;
    std::unique_ptr<RenderState> m_state;
    Completion m_done;
};

// MARK: Render task

// `lumora-mac-providers system-webkit render`: never returns; the process ends with the record.
[[noreturn]] void runSystemWebKitRender();

}
