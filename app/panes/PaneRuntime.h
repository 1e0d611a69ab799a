#pragma once

// PaneRuntime: the live side of one pane. It owns the pane's web view (a TrackedWebView in a web
// process of its own), sets WebKit up for it (website data, the page scripts, the script-message
// handler "lumora"), decides every navigation under the pane's rules, follows the navigation's
// progress, emulates the pane's device in the page (orientation, safe area, viewport units,
// colour scheme, user agent, layout width), turns the user's input into signals for linked
// scrolling and publishes the pane's observable state.
//
// One runtime per pane. The board session creates it (through a factory, so the session itself
// needs no toolkit) and holds it; a device host holds it strongly while it shows it; the runtime
// holds both weakly. Every callback that WebKit, GTK or a timer calls holds the runtime weakly
// and does nothing once it is gone; once `stop()` ran the runtime is finished for good.
//
// Published state: each assignment of a published property announces the property's name and
// its new value to `stateChanged` before it takes effect, also when the value does not change.
// Besides, `messageReceived` hears every page message, `navigationEvent` every navigation event
// and `scriptEvaluated` every script the runtime runs in the page or installs, for tools and
// tests that watch a pane.
//
// Main thread only.

#include "app/panes/BoardSessionInterface.h"
#include "app/panes/DeviceHostInterface.h"
#include "app/panes/LiveUnderlay.h"
#include "app/panes/MainLoopTask.h"
#include "app/panes/NavigationRules.h"
#include "app/panes/PageAdaptation.h"
#include "app/panes/PageEmulation.h"
#include "app/panes/PaneDialog.h"
#include "app/panes/PaneDownloads.h"
#include "app/panes/PaneRuntimeInterface.h"
#include "app/panes/Signal.h"
#include "app/panes/TrackedWebView.h"
#include "chrome/kit/Color.h"
#include "core/base/JSON.h"
#include "core/base/TestOrQARun.h"
#include "core/linking/ToolbarMachine.h"
#include "core/readouts/PaneReadouts.h"
#include "web/GRef.h"

#include <cairo.h>
#include <webkit/webkit.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace lumora {

// A page image (underlay, keyboard backdrop).
using PageImage = std::shared_ptr<cairo_surface_t>;

class PaneRuntime final : public PaneRuntimeInterface, public std::enable_shared_from_this<PaneRuntime> {
public:
    // A ready runtime whose web view has no page yet. `session` may be empty.
    static std::shared_ptr<PaneRuntime> create(const UUID& id, std::weak_ptr<BoardSessionInterface> session,
        bool preparingCapture = false);
    // Runtimes as a board session makes them (a PaneRuntimeFactory).
    static std::shared_ptr<PaneRuntimeInterface> make(const UUID& id, std::weak_ptr<BoardSessionInterface> session)
    {
        return create(id, std::move(session), false);
    }
    ~PaneRuntime() override;
    PaneRuntime(const PaneRuntime&) = delete;
    PaneRuntime& operator=(const PaneRuntime&) = delete;

    // MARK: What the board session asks (PaneRuntimeInterface)

    const UUID& id() const override { return m_id; }
    void configure(const Pane& pane, const ResolvedPane& resolved) override;
    void load(const std::string& address) override;
    void reload() override;
    void goBack() override;
    void goForward() override;
    void stop() override;
    void applyLinking() override;
    void applyScroll(double progressY, double progressX, std::optional<double> leaderEventAt, bool preserveProgress) override;
    void beginToolbarTransition(bool recordState) override;
    const std::string& currentURL() const override { return m_currentURL; }
    bool notInSync() const override { return m_notInSync; }
    void setNotInSync(bool value) override;
    ToolbarMachine* toolbarMachine() override { return m_toolbarMachine ? &*m_toolbarMachine : nullptr; }
    bool keyboardOpen() const override { return m_lastConfiguration && m_lastConfiguration->keyboardOpen; }
    std::shared_ptr<DeviceHostInterface> deviceHost() const override { return m_host.lock(); }
    void setViewSize(double width, double height) override;

    // MARK: Published state

    const JSON& metrics() const { return m_metrics; }
    void setMetrics(JSON value);
    const JSON& findings() const { return m_findings; }
    void setFindings(JSON value);
    const Color& edgeColor() const { return m_edgeColor; }
    void setEdgeColor(Color value);
    const Color& topEdgeColor() const { return m_topEdgeColor; }
    void setTopEdgeColor(Color value);
    const Color& columnEdgeColor() const { return m_columnEdgeColor; }
    void setColumnEdgeColor(Color value);
    const std::optional<Color>& themeColor() const { return m_themeColor; }
    void setThemeColor(std::optional<Color> value);
    const PageImage& chromeUnderlay() const { return m_chromeUnderlay; }
    void setChromeUnderlay(PageImage value);
    const PageImage& keyboardBackdrop() const { return m_keyboardBackdrop; }
    void setKeyboardBackdrop(PageImage value);
    const std::map<std::string, Color>& glassUnderlays() const { return m_glassUnderlays; }
    void setGlassUnderlays(std::map<std::string, Color> value);
    // The picture the glass colours were sampled from, which the glass material blurs; it
    // changes with them.
    const std::optional<ScreenPicture>& glassBackdrop() const { return m_glassBackdrop; }
    const std::optional<std::string>& error() const { return m_error; }
    void setError(std::optional<std::string> value);
    bool addressFocusUnsupported() const { return m_addressFocusUnsupported; }
    void setAddressFocusUnsupported(bool value);
    const std::optional<int>& httpStatus() const { return m_httpStatus; }
    void setHTTPStatus(std::optional<int> value);
    bool loading() const { return m_loading; }
    void setLoading(bool value);
    const std::optional<std::string>& downloadURL() const { return m_downloadURL; }
    void setDownloadURL(std::optional<std::string> value);
    const std::optional<std::string>& toolbarTarget() const { return m_toolbarTarget; }
    void setToolbarTarget(std::optional<std::string> value);
    // The pending page dialog or sign-in; the pane card shows it as a sheet.
    const std::shared_ptr<PaneDialog>& dialog() const { return m_dialog; }
    void setDialog(std::shared_ptr<PaneDialog> value);

    // Property name and the value being assigned, before the assignment.
    Signal<std::string_view, const JSON&> stateChanged;
    // Every page message the handler receives, before it is handled.
    Signal<const JSON&> messageReceived;
    // A probe the runtime took into its metrics, after it did.
    Signal<const JSON&> probeAccepted;
    // Navigation events: "start", "redirect", "commit", "finish", "provisional-failure <code>",
    // "failure <code>", "process-ended", with the web view's address.
    Signal<std::string_view, std::string_view> navigationEvent;
    // ("evaluate", script text) for each script run in the page; ("install", a summary) when
    // the page scripts are installed anew.
    Signal<std::string_view, std::string_view> scriptEvaluated;

    // MARK: Other state, read by hosts, capture, tools and tests

    TrackedWebView& webView() { return *m_webView; }
    bool preparingCapture() const { return m_preparingCapture; }
    bool stopped() const { return m_stopped; }
    bool analyticsReady() const { return m_analyticsReady; }
    const std::optional<std::string>& waitingAddress() const { return m_waitingAddress; }
    const std::optional<double>& layoutWidth() const { return m_layoutWidth; }
    bool mobileLayout() const { return m_mobileLayout; }
    const std::optional<Pane>& lastConfiguration() const { return m_lastConfiguration; }
    const std::string& configuredUA() const { return m_configuredUA; }
    int documentGeneration() const { return m_documentGeneration; }
    // A snapshot for the live underlay is in flight.
    bool samplingGlass() const { return m_liveUnderlay && m_liveUnderlay->samplingGlass(); }
    // The state the last live underlay sample was taken for; empty after a reset.
    std::string liveUnderlayKey() const { return m_liveUnderlay ? m_liveUnderlay->key() : std::string(); }
    // The text that tells one sampled state from another: the address, the vertical position
    // (the probe's, else the scroll offset), the horizontal one, the current viewport and the
    // configured theme, joined by "|".
    std::string underlayKey(const ResolvedPane& resolved) const;
    int navigationGeneration() const { return m_navigationGeneration; }
    const ToolbarMachine::Offset& scrollOffset() const { return m_scrollOffset; }
    int scrollOffsetRevision() const { return m_scrollOffsetRevision; }
    const std::optional<std::string>& viewportMeta() const { return m_viewportMeta; }
    bool hasViewportMetaReport() const { return m_hasViewportMetaReport; }
    const std::set<std::string>& focusedFrames() const { return m_focusedFrames; }
    bool editableFocused() const { return m_editableFocused; }
    // The insets the engine would take from the browser toolbar, had it a way to take them: the
    // bottom viewport inset and the obscured bottom inset of the last viewport geometry.
    double viewportInsetBottom() const { return m_viewportInsetBottom; }
    double obscuredInsetBottom() const { return m_obscuredInsetBottom; }

    // The board session, while it lives.
    std::shared_ptr<BoardSessionInterface> boardSession() const { return m_session.lock(); }
    // The device host that shows the web view sets itself here when it enters a window.
    void setHost(std::weak_ptr<DeviceHostInterface> host) { m_host = std::move(host); }

    // How long a main-frame request may go from its provisional start to its commit before the
    // pane stops it as timed out (the engine has no timeout of its own). 60 s unless a tool says.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeoutDuration = timeout; }
    // How long a load the pane starts may go without an answer, a commit or a failure before it
    // is taken as stalled and started once more (a second stall fails as timed out). 20 s unless
    // a tool says.
    void setStallTimeout(std::chrono::milliseconds timeout) { m_stallTimeoutDuration = timeout; }

    // MARK: Adapted geometry and readouts

    // The pane's resolved geometry adapted to what the runtime knows of its page (viewport meta,
    // scroll offset); the device host configures itself and the runtime with it.
    ResolvedPane pageAdaptedResolved(const Pane& pane, const ResolvedPane& resolved) const;

    // Where the emulation falls short, from the resolved pane and the page's last probe.
    std::optional<std::string> safeAreaReadout(const ResolvedPane& resolved) const
    {
        return lumora::safeAreaReadout(resolved, m_metrics);
    }
    std::optional<std::string> keyboardReadout(const ResolvedPane& resolved) const
    {
        return lumora::keyboardReadout(resolved, m_metrics);
    }
    std::optional<std::string> toolbarCollapseReadout(const ResolvedPane& resolved) const
    {
        return lumora::toolbarCollapseReadout(resolved, m_metrics);
    }

    // MARK: Operations other parts of the pane use

    // Clears the live underlay state and undoes a scroll take-over left in the page; the
    // completion runs 40 ms after the page answered.
    void resetUnderlay(std::function<void()> completion = {});
    // After every probe: samples the page for the live underlay 180 ms later (see LiveUnderlay).
    void scheduleLiveUnderlay();
    // Tools that study scrolling or probes on their own turn the live underlay off; on by default.
    void setLiveUnderlayEnabled(bool enabled) { m_liveUnderlayEnabled = enabled; }
    bool liveUnderlayEnabled() const { return m_liveUnderlayEnabled; }
    void updateLayoutWidth(const ResolvedPane& resolved);
    void applyViewportGeometry(const ResolvedPane& resolved);
    // The page's scroll offset; every assignment runs the scroll-offset observer: when the page
    // crosses its top on a device whose safe area depends on that, the host is configured anew
    // (and "scrollOffset" is announced on `stateChanged`).
    void setScrollOffset(ToolbarMachine::Offset offset);
    // Editable focus in the page: the focus state of all frames, and the reveal of the element
    // that the frame `frame` (the main frame or another) reported focused.
    void setEditableFocused(bool focused);
    void scheduleFocusReveal(const std::string& frame, bool mainFrame);
    void claimScroll();
    void reportNativeMotion(bool active);
    // The wheel monitor's handler: true delivers the event to the page, false swallows it.
    bool routeScrollWheel(const ScrollEvent& event);
    bool releaseScrollTakeover(std::function<void()> continuation);
    void scheduleViewportFollowUp();
    // Runs a script in the page, optionally with its result (null when it failed).
    void evaluate(const std::string& script, std::function<void(const JSON&)> completion = {});
    // Runs a script in the script world `world` of the main frame, with its result.
    void evaluateInWorld(const std::string& world, const std::string& script, std::function<void(const JSON&)> completion);
    // What the engine reports when a script throws or its value cannot be handed back.
    struct ScriptError {
        std::string domain;
        int code = 0;
        std::string message;
    };
    using ScriptCompletion = std::function<void(Expected<JSON, ScriptError>)>;
    // The same, with the engine's error in place of a null result. An empty world is the page's
    // own, where the bridge's `window.__lmNative` lives. The completion is not called once the
    // runtime is gone.
    void evaluateReportingErrors(const std::string& world, const std::string& script, ScriptCompletion completion);

    // MARK: Captures

    // A capture owns the page while this is set (it reads or scrolls it); the live underlay and
    // the wheel leave the page alone meanwhile. Loading, linked scrolls and user input clear it.
    bool capturingChromeUnderlay() const { return m_capturingChromeUnderlay; }
    void setCapturingChromeUnderlay(bool value) { m_capturingChromeUnderlay = value; }
    // Scroll reports that arrive before this time are the capture's own, not the user's.
    std::chrono::steady_clock::time_point captureScrollUntil() const { return m_captureScrollUntil; }
    void setCaptureScrollUntil(std::chrono::steady_clock::time_point until) { m_captureScrollUntil = until; }
    // Hands the page back after a capture: clears the claim, takes the scroll reports of the next
    // 0.3 s as the capture's and asks the page for a fresh probe, without waiting for it (unless
    // `probe` is false: a board capture asks every pane at its end, so that the cards it has
    // taken do not redraw one by one while it takes the others).
    void finishCapture(bool probe = true);
    // Asks the page for a fresh probe, without waiting for it.
    void requestProbe();
    // An offscreen copy stops preparing its capture just before its picture is taken.
    void setPreparingCapture(bool value) { m_preparingCapture = value; }

    // MARK: Dialogs and downloads

    // Publishes a dialog; a pending one is answered as cancelled first.
    void publishDialog(std::shared_ptr<PaneDialog> dialog);
    // Answers a pending dialog as cancelled and clears `dialog`.
    void cancelDialog();
    // Takes over a download of this pane's web view: it asks for a destination, and tells the
    // board's notice line how it goes.
    void beginDownload(WebKitDownload* download);
    const std::vector<GRef<WebKitDownload>>& activeDownloads() const { return m_activeDownloads; }
    // How every pane asks the user where to save a download (a save chooser on the pane's window
    // unless a tool or test says otherwise).
    static void setDownloadChooser(PaneDownloads::Chooser chooser);

    // Dialogs of one document that each follow the previous answer this closely count towards
    // the loop guard; after `dialogLoopLimit` of them the document's dialogs go unasked.
    static constexpr std::chrono::milliseconds dialogLoopWindow { 1000 };
    static constexpr int dialogLoopLimit = 3;

    // MARK: Quirk lens and highlight

    // Runs the quirk lens over the page: `findings` empties now and fills when the page answers,
    // unless the pane has navigated since; the page is then asked for a fresh probe. Nothing
    // happens without a session.
    void runQuirkLens();
    // Frames the first element matching `selector` in the page for two seconds, captioned
    // "Zariz Ozod: " and `label`. Both are passed to the page as string literals.
    void highlight(const std::string& selector, const std::string& label);
    void handleScriptMessage(const JSON& message);
    // Whether `uri` is the shipped file of the local page `resource`.
    static bool matchesLocalPage(const std::string& resource, const std::optional<std::string>& uri);
    // The file of a local page in the application's resources, as a file: URI.
    static std::optional<std::string> localPageURI(const std::string& resource);

    // The fixed identifier of the shared website data store in a fixed-home process; nothing
    // for normal processes (see WebsiteData).
    static std::optional<UUID> websiteDataStoreIdentifier(const ProcessEnvironment& environment);

    static constexpr unsigned toolbarCommitMilliseconds = 250;
    static constexpr unsigned restoreSettleMilliseconds = 40;
    static constexpr std::chrono::milliseconds suppressionWindow { 150 };

private:
    struct Private { };

public:
    PaneRuntime(Private, const UUID& id, std::weak_ptr<BoardSessionInterface> session, bool preparingCapture);

private:
    template<typename T, typename U>
    void publish(T& field, std::string_view name, U&& value);

    // The scripts a configuration adds to the first five.
    struct EmulationScripts {
        std::string theme;
        std::string orientation;
        std::string emulation;
        bool mobile = true;
    };

    void setUp();
    void setUpLiveUnderlay();
    void installPageScripts(const EmulationScripts* emulation);
    void waitForAnalytics();
    void logNavigation(std::string_view event);
    // The same for a navigation to `uri`, which the web view does not show.
    void logNavigation(std::string_view event, const std::optional<std::string>& uri);
    void armRequestTimeout();
    void armStallGuard();
    // The engine has given a sign of life for the pane's load (an answer, a commit, a failure).
    void disarmStallGuard() { m_stallGuard.cancel(); }
    void loadStalled();
    std::shared_ptr<BoardSessionInterface> session() const { return m_session.lock(); }

    // Navigation (policy and progress).
    bool decideNavigation(WebKitPolicyDecision* decision, bool newWindow);
    void decideResponse(WebKitResponsePolicyDecision* decision);
    void openInPlace(WebKitNavigationAction* action);
    void noteMainFrameNavigation(const std::string& uri, int kind);
    bool mayShowInMainFrame(const std::string& uri) const;
    void refuseMainFrameNavigation();
    // Stops a navigation to a port the engine blocks, before the engine would blank the page.
    // `mainFrame`: the pane's own load, which fails as a whole (`reportFailure`).
    void refuseBlockedPort(const std::string& uri, bool mainFrame);
    // A main-frame load that failed for good: loading ends, the link bus hears of it, `message`
    // becomes the error.
    void reportFailure(const std::string& message);
    void provisionalStart();
    void committed();
    void finished();
    // A failed load; `code` as the pane reports it (cancellations are -999).
    void failed(bool provisional, int code, const std::string& message);
    void processEnded();

    // Page messages, one handler per message type.
    void handleEditableFocus(const JSON& message);
    void handleViewportMeta(const JSON& message);
    void handleScroll(const JSON& message);
    void handleProbe(const JSON& message);
    void handleExpand();
    // A frame's answer to the reveal of its focused field.
    void handleFocusReveal(const JSON& message);
    // The height of the visual viewport, in the page's CSS pixels, as script text.
    std::string visualHeightScript() const;
    // The toolbar step of a scroll message: the pane's toolbar machine follows the page.
    void followScrollWithToolbar(BoardSessionInterface& session, const Pane& pane, double x, std::optional<double> y,
        double progress, double range, std::optional<double> clientHeight);

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer);
    static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer);
    static gboolean onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer);
    static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest*, gpointer);
    static void onLoadingChanged(WebKitWebView*, GParamSpec*, gpointer);

    // Dialogs and downloads.
    bool scriptDialog(WebKitScriptDialog* dialog);
    bool authenticate(WebKitAuthenticationRequest* request);
    // Whether the loop guard answers this document's next dialog itself.
    bool dialogLoopGuarded();
    void noteDialogAnswered();
    void decideDestination(WebKitDownload* download, const std::string& suggestedName);
    void downloadFinished(WebKitDownload* download);
    void downloadFailed(WebKitDownload* download, const std::string& failure, bool cancelled);
    void forgetDownload(WebKitDownload* download);
    void notify(std::string notice);
    static void onScriptMessage(WebKitUserContentManager*, JSCValue*, gpointer);

    // 0–61: the pane's state.
    UUID m_id;
    std::unique_ptr<TrackedWebView> m_webView;
    JSON m_metrics = JSON::emptyObject();
    JSON m_findings = JSON(JSON::Array {});
    Color m_edgeColor;
    Color m_topEdgeColor;
    Color m_columnEdgeColor;
    std::optional<Color> m_themeColor;
    PageImage m_chromeUnderlay;
    PageImage m_keyboardBackdrop;
    bool m_preparingCapture = false;
    bool m_capturingChromeUnderlay = false;
    std::chrono::steady_clock::time_point m_captureScrollUntil {};
    std::map<std::string, Color> m_glassUnderlays;
    std::optional<ScreenPicture> m_glassBackdrop;
    int m_documentGeneration = 0;
    int m_navigationGeneration = 0;
    std::optional<std::string> m_error;
    bool m_addressFocusUnsupported = false;
    std::optional<int> m_httpStatus;
    int m_processRecoveries = 0;
    bool m_loading = false;
    bool m_notInSync = false;
    std::optional<std::string> m_downloadURL;
    std::optional<double> m_layoutWidth;
    bool m_mobileLayout = true;
    std::optional<std::string> m_viewportMeta;
    bool m_hasViewportMetaReport = false;
    bool m_editableFocused = false;
    bool m_focusOpenedKeyboard = false;
    bool m_changingFocusKeyboard = false;
    std::set<std::string> m_focusedFrames;
    std::string m_viewportGeometryKey;
    std::optional<bool> m_mobileScriptsInstalled;
    std::string m_configuredOrientation;
    std::string m_configuredEmulation;
    std::string m_configuredColorScheme;
    std::weak_ptr<BoardSessionInterface> m_session;
    std::string m_currentURL;
    std::string m_configuredUA;
    std::chrono::steady_clock::time_point m_suppressionUntil {};
    bool m_nativeScrollActive = false;
    std::optional<Pane> m_lastConfiguration;
    std::weak_ptr<DeviceHostInterface> m_host;
    std::optional<double> m_pendingProgress;
    std::optional<Viewport> m_small;
    std::optional<Viewport> m_large;
    std::optional<ToolbarMachine> m_toolbarMachine;
    std::optional<std::string> m_toolbarTarget;
    int m_scrollOffsetRevision = 0;
    ToolbarMachine::Offset m_scrollOffset;
    MainLoopTask m_transitionTask;
    MainLoopTask m_viewportFollowUp;
    MainLoopTask m_focusRevealTask;
    // Counts reveals: an answer of an earlier one, or one cancelled since, is void.
    int m_focusRevealGeneration = 0;
    // The frame asked to reveal its field, until it answers.
    std::string m_focusRevealFrame;
    bool m_analyticsReady = false;
    std::optional<std::string> m_waitingAddress;
    bool m_stopped = false;
    std::shared_ptr<PaneDialog> m_dialog;
    std::vector<GRef<WebKitDownload>> m_activeDownloads;
    std::set<WebKitDownload*> m_cancelledDownloads;

    // The loop guard: dialogs of this document in a row that each opened within the window of
    // the previous answer, when that answer came, and whether the document's dialogs go unasked.
    int m_dialogStreak = 0;
    std::optional<std::chrono::steady_clock::time_point> m_lastDialogAnswer;
    bool m_dialogsSuppressed = false;
    // Sign-in challenges refused in a row (the engine says only whether one is a retry).
    int m_signInRetries = 0;
    // A cancelled load that nothing may replace: `loading` ends when the engine stops loading.
    bool m_cancelledLoadPending = false;
    // A destination chooser is open for this pane.
    bool m_choosingDestination = false;
    // Downloads that failed: the engine's "finished" that follows means nothing.
    std::set<WebKitDownload*> m_failedDownloads;

    // What the engine needs beyond the pane's state.
    GRef<WebKitUserContentManager> m_contentManager;
    std::vector<gulong> m_viewHandlers;
    gulong m_messageHandler = 0;
    double m_viewportInsetBottom = 0;
    double m_obscuredInsetBottom = 0;
    // Navigations the policy admitted, newest last, until a main-frame start claims one: the
    // engine does not say which frame a navigation is for, so its start does.
    std::deque<std::pair<std::string, int>> m_admittedNavigations;
    // The files of local pages the pane asked the engine for, until the policy decides their
    // navigation (see `decideNavigation`).
    std::set<std::string> m_localPageRequests;
    // The pane refused a main-frame navigation itself; the engine's failure for it changes nothing.
    bool m_refusedNavigation = false;
    // A load failed; the engine's own "finished" for it follows and changes nothing.
    bool m_failedLoadPending = false;
    // The linked flag the current document was last told.
    std::optional<bool> m_linkingSent;
    // The live underlay, and what it reaches of this runtime (declared first: it outlives the
    // underlay that refers to it).
    class UnderlayLink;
    std::shared_ptr<UnderlayLink> m_underlayLink;
    std::shared_ptr<LiveUnderlay> m_liveUnderlay;
    bool m_liveUnderlayEnabled = true;
    // Ends a request that has not been answered in time.
    MainLoopTask m_requestTimeout;
    std::chrono::milliseconds m_requestTimeoutDuration { std::chrono::seconds(NavigationRules::requestTimeoutSeconds) };
    // Starts a stalled load once more, or fails it after its one retry.
    MainLoopTask m_stallGuard;
    std::chrono::milliseconds m_stallTimeoutDuration { std::chrono::seconds(NavigationRules::stallTimeoutSeconds) };
    bool m_stallRetried = false;
    // The address `load` was last given: a stalled load is started once more with it.
    std::string m_loadedAddress;
};

}
