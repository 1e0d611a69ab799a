#pragma once

// The system-WebKit renderer of lumora-mac-providers: a render job read from standard input loads
// a page in WebKitGTK at the geometry of a catalogued device and answers with one record.
//
// Renderer: one render, from the job to the result record or the error. It lives on the GLib main
// loop and runs as a chain of continuations: each phase ends by starting something asynchronous
// (the content rules' installation, the page load, a script evaluation, a pause, the snapshot)
// whose completion calls the next phase with the same RenderState. Continuations hold the
// renderer weakly and do nothing once the render has ended. The phases:
//   set-up       the job's checks (RenderJob::check), a display, the web view with its page
//                scripts, the content rules (analytics unless the job turns blocking off;
//                loopback-only in test and QA runs), the render window, the first navigation;
//   navigation   the delegate (SystemWebKitProviderNavigation.cpp) resolves the first load: it
//                finished on a web page, or failed, was refused, timed out or lost its process;
//   capture      (SystemWebKitProviderCapture.cpp) the viewport meta, the layout width, the
//                fidelity notes, the waits the job asks for, the warm-up scroll, the toolbar's
//                scroll position, the shared collector and the QC tracker, the viewport snapshot
//                and the window checks;
//   outputs      (SystemWebKitProviderOutputs.cpp) the document still visible, the chrome images,
//                the screenshot file and the result record.
// Every failure after the web view exists tears the render down (page stopped, handlers and
// scripts removed, window closed) before the error is reported.
//
// The render task (`runSystemWebKitRender`) is the process around one Renderer: it starts GTK for
// capture, reads the job, arms the watchdog and the quit poll, and writes the record of whichever
// of render, watchdog and quit poll finishes first. The process then exits at once, so the others
// never run again.

#include "chrome/composition/NativeChromeCapture.h"
#include "chrome/kit/Color.h"
#include "core/base/Expected.h"
#include "core/base/JSON.h"
#include "providers/webkit/RenderWindow.h"
#include "providers/webkit/SystemWebKitProviderFailure.h"
#include "providers/webkit/SystemWebKitProviderJob.h"
#include "providers/webkit/SystemWebKitRenderSteps.h"
#include "web/GRef.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
        , resolved(job.resolved)
    {
    }

    RenderJob job;
    // The resolved pane; for mobile renders adapted to the page's viewport-fit after the load.
    ResolvedPane resolved;
    GRef<WebKitUserContentManager> contentManager;
    GRef<WebKitNetworkSession> session;
    GRef<WebKitWebView> webView;
    GRef<GdkMonitor> monitor;
    std::unique_ptr<RenderWindow> window;

    // From the first load on.
    double loadSeconds = 0;
    RenderSteps::Layout layout;
    std::vector<std::string> notes;
    // Where the output phase's own notes begin: the dialog note goes before them.
    std::size_t outputNotesStart = 0;
    RenderSteps::Waits waits;
    std::chrono::steady_clock::time_point deadline;
    int warmUpSteps = 0;
    JSON collected;
    JSON tracker;
    // The viewport snapshot at 2 pixels per point, and the PNG files made from the pictures,
    // each encoded on a thread of its own while the render goes on: the screenshot's (an error
    // ends the render), the underlay's (its file is left out when it cannot be encoded) and the
    // chrome image's (an error ends the render).
    std::shared_ptr<cairo_surface_t> viewport;
    std::optional<Expected<std::string, std::string>> png;
    std::optional<std::string> underlayPNG;
    std::optional<Expected<std::string, std::string>> chromePNG;
    // Result members of the chrome images that were written ("nativeChromeScreenshot", …).
    JSON chromeFiles = JSON::emptyObject();
};

class Renderer : public std::enable_shared_from_this<Renderer> {
public:
    using Result = Expected<JSON, RenderError>;
    using Completion = std::function<void(Result)>;

    static constexpr std::string_view noDisplayMessage = "System WebKit capture needs a Linux display session";
    static constexpr std::string_view hiddenWindowMessage = "Render window must remain visible without taking keyboard focus";
    static constexpr std::string_view hiddenDocumentMessage = "WebKit marked the capture document hidden";
    static constexpr std::string_view snapshotFailedMessage = "Viewport snapshot failed";
    static constexpr std::string_view invalidCollectorOutputMessage = "Shared collector returned invalid data";
    static constexpr std::string_view viewportDecodingFailedMessage = "Viewport PNG decoding failed";
    static constexpr std::string_view underlayFailedMessage = "Chrome underlay capture failed";
    static constexpr std::string_view chromeEncodingFailedMessage = "Native chrome encoding failed";
    static constexpr std::string_view chromeNoImageMessage = "Native chrome image could not be drawn";
    static constexpr std::string_view underlaySymlinkMessage = "Underlay destination cannot be a symlink";
    static constexpr std::string_view chromeSymlinkMessage = "Chrome destination cannot be a symlink";
    static constexpr std::string_view captureFailed = "capture_failed";
    // The panes' filter store, in the data folder: compiled lists are shared with the application.
    static constexpr std::string_view filterStoreFolderName = "content-rules";
    // Snapshots and chrome images have 2 pixels per point.
    static constexpr double captureScale = 2;

    // The render's start time (its load time is measured from it) is taken here.
    static std::shared_ptr<Renderer> create(RenderEnvironment environment);
    ~Renderer();

    // Runs the render once. `done` is called at most once, on the main loop (or at once, when the
    // job fails its checks), with the result record or the error.
    void render(const JSON& job, Completion done);

    // Stops the page loading and hides and destroys the render window, whichever exists now;
    // harmless before either exists. The quit poll calls it before answering.
    void cancel();

    std::chrono::steady_clock::time_point started() const { return m_started; }
    // Where the render's time goes; written to the diagnostics channel as it finishes.
    RenderPhases& phases() { return m_phases; }
    // The folder of the filter store: "content-rules" in the data folder.
    static std::filesystem::path filterStoreFolder();

private:
    explicit Renderer(RenderEnvironment environment);

    using ScriptResult = Expected<JSON, RenderError>;
    using ScriptStep = std::function<void(Renderer&, ScriptResult)>;
    using Step = std::function<void(Renderer&)>;

    // MARK: Set-up
    void installAnalytics();
    void installLoopbackOnly();
    // The main monitor into the state; false (and the render failed) without a display.
    bool requireDisplay();
    void rulesInstalled();
    void createWebView();
    void showWindow();
    void beginNavigation();

    // MARK: Navigation (the delegate)
    void connectDelegate();
    void disconnectDelegate();
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError*, gpointer);
    static gboolean onLoadFailedWithTLSErrors(WebKitWebView*, char* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer);
    static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer);
    static gboolean onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer);
    static void onDownloadStarted(WebKitNetworkSession*, WebKitDownload*, gpointer);
    void decideNavigation(WebKitPolicyDecision* decision, WebKitNavigationPolicyDecision* navigation);
    void recordResponse(WebKitResponsePolicyDecision* decision);
    void finishNavigation();
    void failNavigation(RenderError error);

    // MARK: Capture
    void loadEventReceived();
    void configureLayout(const std::optional<std::string>& meta);
    void layoutConfigured();
    void waitForNetworkIdle();
    void waitForSelector();
    void pause();
    void warmUpStep();
    void warmUpEnded(bool bottomReached);
    void scrollForToolbar();
    void runCollector();
    void readTracker();
    void takeSnapshot();
    void checkWindow();

    // MARK: Outputs
    void checkDocumentVisible();
    void writeOutputs();
    // The drawn chrome's images, written before the screenshot: their paths go into
    // `chromeFiles`, their note into the notes; then `next`, unless the render fails.
    void captureChromeImages(Step next);
    // Encodes `picture` as PNG on a thread of its own; `store` gets the bytes (or the error) on
    // the main loop. `whenEncoded` runs `next` once every encoding started has been stored.
    using EncodedStep = std::function<void(Renderer&, Expected<std::string, std::string>)>;
    void encode(std::shared_ptr<cairo_surface_t> picture, std::string_view name, EncodedStep store);
    void whenEncoded(Step next);
    void writeChromeFiles(Step next);
    // What the chrome image is drawn from, gathered across the underlay capture and the theme script.
    struct ChromeInputs {
        NativeChromeCapture::Image page;
        Color bottom = Color::white();
        Color top = Color::white();
        Color side = Color::white();
        std::optional<NativeChromeCapture::Image> underlay;
        std::optional<Color> themeTint;
    };
    void chromeThemeColor(std::shared_ptr<ChromeInputs> chrome, Step next);
    void composeChrome(std::shared_ptr<ChromeInputs> chrome, Step next);
    void writeScreenshot();

    // MARK: Building blocks
    bool running() const { return static_cast<bool>(m_done); }
    // Evaluates `script` in the page (`world`: a script world's name; nothing for the page's own).
    void evaluate(std::string_view script, std::optional<std::string_view> world, ScriptStep next);
    // Runs `next` after `milliseconds` on the monotonic clock.
    void after(unsigned milliseconds, Step next);
    // Runs `next` once the main loop has nothing more urgent to do (timers first).
    void soon(Step next);
    void tearDown();
    void fail(RenderError error);
    void finish(JSON record);

    RenderEnvironment m_environment;
    std::chrono::steady_clock::time_point m_started;
    // The status of the last main-frame response.
    std::optional<int> m_httpStatus;
    // The first load is being awaited: the delegate's outcome decides the render.
    bool m_awaitingNavigation = false;
    bool m_tlsErrorsRaised = false;
    // The page opened a script dialog (answered at once); the record gets the dialog note.
    bool m_dialogOpened = false;
    gulong m_downloadHandler = 0;
    guint m_requestTimeout = 0;
    std::vector<gulong> m_delegateHandlers;
    // The web view and the window of the render in progress; weak, so they empty when released.
    GWeak<WebKitWebView> m_activeWeb;
    GWeak<GtkWindow> m_activeWindow;
    std::unique_ptr<RenderState> m_state;
    Completion m_done;
    RenderPhases m_phases;
    int m_pendingEncodings = 0;
    Step m_afterEncodings;
};

// MARK: Render task

// `lumora-mac-providers system-webkit render`: never returns; the process ends with the record.
[[noreturn]] void runSystemWebKitRender();

}
