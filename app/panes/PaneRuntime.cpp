// PaneRuntime: creation, published state, teardown, the underlay reset, linked scrolling and the
// toolbar transition. Configuration, navigation and page messages have files of their own.
#include "app/panes/PaneRuntime.h"

#include "app/panes/AnalyticsBlocking.h"
#include "app/panes/NavigationRules.h"
#include "app/panes/WeakHandler.h"
#include "app/panes/WebsiteData.h"
#include "core/base/AtomicFile.h"
#include "core/linking/PageBridge.h"
#include "core/scripts/CaptureReadiness.h"
#include "web/ScriptValue.h"
#include "web/WebFeatures.h"

#include <algorithm>
#include <cmath>

// The page script `resetUnderlay` runs to undo a scroll take-over that a capture left in the page.
extern const std::string_view lumora_pane_script_restore_chrome_capture;

namespace lumora {

namespace {

// GTK's default window background, what a pane shows before its page reported any colour.
Color windowBackground()
{
    return Color::hex("FAFAFA");
}

// Each colour channel is clamped to 0–1 and rounded onto 0–255, and a non-finite channel becomes
// 0. Alpha goes through `scriptNumber` unclamped. For example, red 0.5 gives lround(127.5) = 128
// and red 1.2 gives 255.
std::string cssText(const Color& color)
{
    auto byte = [](double component) {
        double value = std::isfinite(component) ? std::clamp(component, 0.0, 1.0) : 0.0;
        return std::to_string(static_cast<int>(std::lround(value * 255)));
    };
    return "rgba(" + byte(color.red) + "," + byte(color.green) + "," + byte(color.blue) + ","
        + PageBridge::scriptNumber(color.alpha) + ")";
}

// `publish` picks one of these overloads by the field's type to build the JSON that `stateChanged`
// carries.
JSON stateValue(const JSON& value) { return value; }
JSON stateValue(bool value) { return JSON(value); }
JSON stateValue(int value) { return JSON(value); }
JSON stateValue(const std::string& value) { return JSON(value); }
JSON stateValue(const Color& value) { return JSON(cssText(value)); }
// An image is reported only by its pixel size, and a null image becomes JSON null. The sizes come
// from the cairo image-surface getters.
JSON stateValue(const PageImage& image)
{
    if (!image)
        return JSON();
    return JSON { { "width", cairo_image_surface_get_width(image.get()) }, { "height", cairo_image_surface_get_height(image.get()) } };
}
// Members follow the map's sorted key order, each colour as CSS text.
JSON stateValue(const std::map<std::string, Color>& colors)
{
    JSON::Object members;
    for (const auto& [key, color] : colors)
        members.emplace_back(key, cssText(color));
    return JSON(std::move(members));
}
// A null dialog is JSON null. Otherwise the id, kind, message, origin and default text are sent.
JSON stateValue(const std::shared_ptr<PaneDialog>& dialog)
{
    if (!dialog)
        return JSON();
    return JSON { { "id", dialog->id().string() }, { "kind", dialog->kind() }, { "message", dialog->message() },
        { "origin", dialog->origin() }, { "defaultText", dialog->defaultText() } };
}
// An empty optional is JSON null. Otherwise the overload of the inner type is used.
template<typename T>
JSON stateValue(const std::optional<T>& value)
{
    return value ? stateValue(*value) : JSON();
}

// The network session of a fixed-home process: one persistent store for all its panes.
WebKitNetworkSession* networkSession(const std::optional<UUID>& identifier)
{
    // Without an identifier, every pane uses WebKit's default session.
    if (!identifier)
        return webkit_network_session_get_default();
    // A cached session is returned as is, so all panes given the same identifier share one session
    // and its stores. The map keeps each session for the rest of the process.
    static std::map<UUID, GRef<WebKitNetworkSession>> sessions;
    auto found = sessions.find(*identifier);
    if (found != sessions.end())
        return found->second.get();
    auto folder = WebsiteData::storeFolder(WebsiteData::dataFolder(), *identifier);
    (void)createDirectories(folder / "data", 0700);
    (void)createDirectories(folder / "cache", 0700);
    auto session = GRef<WebKitNetworkSession>::adopt(
        webkit_network_session_new((folder / "data").c_str(), (folder / "cache").c_str()));
    // The raw pointer is read before the `GRef` moves into the map, which then keeps the session
    // alive.
    WebKitNetworkSession* raw = session.get();
    sessions.emplace(*identifier, std::move(session));
    return raw;
}

// A heap box carried through the asynchronous evaluation's user data. The callback deletes it on
// every path.
struct Evaluation {
    std::weak_ptr<PaneRuntime> runtime;
    PaneRuntime::ScriptCompletion completion;
};

}

// MARK: Creation

std::shared_ptr<PaneRuntime> PaneRuntime::create(const UUID& id, std::weak_ptr<BoardSessionInterface> session, bool preparingCapture)
{
    // `Private` is a private type, so only members can name it and outside code must go through
    // `create`. `setUp` runs after `make_shared` because it needs `weak_from_this()`, which is
    // empty inside the constructor.
    auto runtime = std::make_shared<PaneRuntime>(Private {}, id, std::move(session), preparingCapture);
    runtime->setUp();
    return runtime;
}

// The edge colours start at the window background until the page reports its own. Analytics count
// as ready at once except in test or QA runs, where `setUp` waits for them.
PaneRuntime::PaneRuntime(Private, const UUID& id, std::weak_ptr<BoardSessionInterface> session, bool preparingCapture)
    : m_id(id)
    , m_edgeColor(windowBackground())
    , m_topEdgeColor(windowBackground())
    , m_columnEdgeColor(windowBackground())
    , m_preparingCapture(preparingCapture)
    , m_session(std::move(session))
    , m_analyticsReady(!AnalyticsBlocking::isTestOrQARun())
{
}

std::optional<UUID> PaneRuntime::websiteDataStoreIdentifier(const ProcessEnvironment& environment)
{
    return WebsiteData::storeIdentifier(environment);
}

void PaneRuntime::setUp()
{
    // Inactive scheduling: WebKitGTK has no policy to set; a view that is not mapped runs its
    // page throttled (hidden, timers about once a second), whatever the host wants.
    m_contentManager = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // Runs before the view exists and passes no emulation. `installPageScripts` removes every
    // script before adding, so a later call with emulation replaces this set.
    installPageScripts(nullptr);

    // No related view: every pane has a web process of its own, so that one pane's dialog, busy
    // script or crash never stops the others.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "network-session", networkSession(websiteDataStoreIdentifier(processEnvironment())),
        "user-content-manager", m_contentManager.get(), nullptr));
    m_webView = std::make_unique<TrackedWebView>(view);
    setUpLiveUnderlay();

    // Each handler below gets its own `WeakHandler` that holds this weak pointer. GLib releases it
    // through `WeakHandler::release` when the handler is disconnected or the object finalized.
    std::weak_ptr<PaneRuntime> weak = weak_from_this();
    std::string handler(PageBridge::messageHandlerName);
    std::string world(PageBridge::scriptWorldName);
    // The detailed signal name fires only for messages sent to this handler's name. The handler is
    // then registered in the application's script world, where the relay script posts.
    m_messageHandler = g_signal_connect_data(m_contentManager.get(), ("script-message-received::" + handler).c_str(),
        G_CALLBACK(onScriptMessage), new WeakHandler { weak }, &WeakHandler::release, GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler(m_contentManager.get(), handler.c_str(), world.c_str());

    // Every handler id is kept in `m_viewHandlers` so that `stop` and the destructor can
    // disconnect them.
    auto connect = [&](const char* signal, GCallback callback) {
        m_viewHandlers.push_back(g_signal_connect_data(view, signal, callback, new WeakHandler { weak }, &WeakHandler::release, GConnectFlags(0)));
    };
    connect("decide-policy", G_CALLBACK(onDecidePolicy));
    connect("load-changed", G_CALLBACK(onLoadChanged));
    connect("load-failed", G_CALLBACK(onLoadFailed));
    connect("web-process-terminated", G_CALLBACK(onProcessTerminated));
    connect("create", G_CALLBACK(onCreate));
    connect("script-dialog", G_CALLBACK(onScriptDialog));
    connect("authenticate", G_CALLBACK(onAuthenticate));
    connect("permission-request", G_CALLBACK(onPermissionRequest));
    connect("notify::is-loading", G_CALLBACK(onLoadingChanged));
    // The destructor undoes this with `PaneDownloads::forget`.
    PaneDownloads::route(webkit_web_view_get_network_session(view), view, weak);

    m_webView->onNavigationIntent = [weak] {
        if (auto self = weak.lock()) {
            if (auto session = self->session())
                session->noteNavigationIntent(self->m_id);
        }
    };
    m_webView->onInteraction = [weak] {
        if (auto self = weak.lock())
            self->claimScroll();
    };
    m_webView->prepareForScroll = [weak](std::function<void()> continuation) {
        auto self = weak.lock();
        // False tells the view there is no take-over to release, so it scrolls at once.
        return self ? self->releaseScrollTakeover(std::move(continuation)) : false;
    };
    m_webView->onScrollActivity = [weak](bool active) {
        if (auto self = weak.lock())
            self->reportNativeMotion(active);
    };
    // The application-wide wheel monitor: the view's own capture-phase controller, which sees
    // every wheel and touchpad event inside the view before the page does.
    m_webView->routeScroll = [weak](const ScrollEvent& event) {
        auto self = weak.lock();
        // Once the runtime is gone, wheel events go to the page.
        return self ? self->routeScrollWheel(event) : true;
    };

    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    // Off by default in WebKitGTK; the orientation emulation needs `screen.orientation`.
    enableFeature(settings, "ScreenOrientationAPI");

    // In test or QA runs, a `load` that arrives first is held in `m_waitingAddress` until the
    // blocking is installed.
    if (!m_analyticsReady)
        waitForAnalytics();
}

PaneRuntime::~PaneRuntime()
{
    // `stop` already disconnected and cleared these handlers, so after `stop` this loop finds
    // nothing. `m_messageHandler` is zeroed there for the same reason.
    if (m_webView) {
        PaneDownloads::forget(m_webView->view());
        for (gulong handler : m_viewHandlers)
            g_signal_handler_disconnect(m_webView->view(), handler);
    }
    if (m_messageHandler)
        g_signal_handler_disconnect(m_contentManager.get(), m_messageHandler);
}

void PaneRuntime::installPageScripts(const EmulationScripts* emulation)
{
    WebKitUserContentManager* manager = m_contentManager.get();
    // Removes every earlier script, including the emulation set, so each call installs a complete
    // set anew.
    webkit_user_content_manager_remove_all_scripts(manager);
    // The source is copied into a `std::string` because a `string_view` need not end in NUL. A
    // null world means the page's own world. The manager keeps its own reference, so the local one
    // is dropped.
    auto add = [&](std::string_view source, bool allFrames, bool atEnd, const char* world = nullptr) {
        std::string text(source);
        auto frames = allFrames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
        auto time = atEnd ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
        WebKitUserScript* script = world
            ? webkit_user_script_new_for_world(text.c_str(), frames, time, world, nullptr, nullptr)
            : webkit_user_script_new(text.c_str(), frames, time, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    };
    std::string world(PageBridge::scriptWorldName);
    // The relay carries the page scripts' messages to the handler, which lives out of the page's
    // reach in the application's own world.
    add(PageBridge::relayScript(), true, false, world.c_str());
    add(PageBridge::permissionScript(), true, false);
    if (emulation)
        add(PageBridge::colorSchemeScript(emulation->theme), true, false);
    // The readiness bootstrap and the bridge are joined into one top-frame script. The active
    // bootstrap is used only while preparing a capture, the passive one otherwise.
    std::string readiness(m_preparingCapture ? CaptureReadiness::bootstrap() : CaptureReadiness::passiveBootstrap());
    add(readiness + "\n" + std::string(PageBridge::script()), false, false);
    add(PageBridge::viewportMetaScript(), false, true);
    add(PageBridge::editableFocusScript(), true, false);
    // Names the installed scripts for `scriptEvaluated`. For example, a mobile emulation gives the
    // long form followed by " emulation mobileScrollbar".
    std::string summary = emulation ? "relay permission colorScheme readiness+bridge viewportMeta editableFocus orientation"
                                    : "relay permission readiness+bridge viewportMeta editableFocus";
    if (emulation) {
        // Orientation goes into all frames. The emulation and mobile scrollbar scripts go only
        // into the top frame, and only for a mobile configuration.
        add(emulation->orientation, true, false);
        if (emulation->mobile) {
            add(emulation->emulation, false, false);
            add(PageBridge::mobileScrollbarScript(), false, false);
            summary += " emulation mobileScrollbar";
        }
    }
    scriptEvaluated.emit("install", summary);
}

void PaneRuntime::waitForAnalytics()
{
    std::weak_ptr<PaneRuntime> weak = weak_from_this();
    // The callback does nothing for a runtime that is gone or stopped. On failure it publishes the
    // error and keeps the parked address. On success `std::exchange` empties the parked address
    // before loading it, so it loads at most once.
    AnalyticsBlocking::installForTestRun(m_contentManager.get(), [weak](std::optional<std::string> failure) {
        auto self = weak.lock();
        if (!self || self->m_stopped)
            return;
        if (failure) {
            self->setError(std::string(NavigationRules::analyticsFailurePrefix) + *failure);
            return;
        }
        self->m_analyticsReady = true;
        if (auto address = std::exchange(self->m_waitingAddress, std::nullopt))
            self->load(*address);
    });
}


void PaneRuntime::setViewSize(double width, double height)
{
    auto clamp = [](double value) {
        // Non-finite values become 0. Others are rounded and clamped to 0–100000, so 390.6 gives
        // 391 and -5 gives 0.
        return std::isfinite(value) ? static_cast<int>(std::clamp(std::round(value), 0.0, 100000.0)) : 0;
    };
    gtk_widget_set_size_request(m_webView->widget(), clamp(width), clamp(height));
}


// MARK: Published state

template<typename T, typename U>
void PaneRuntime::publish(T& field, std::string_view name, U&& value)
{
    // The new value is built first and announced while the field still holds the old one; only
    // then is it moved in. The JSON is not built when nobody listens, and equal values are
    // announced too.
    T next(std::forward<U>(value));
    if (!stateChanged.empty())
        stateChanged.emit(name, stateValue(next));
    field = std::move(next);
}

void PaneRuntime::setNotInSync(bool value)
{
    publish(m_notInSync, "notInSync", value);
}

void PaneRuntime::setMetrics(JSON value)
{
    publish(m_metrics, "metrics", std::move(value));
}

void PaneRuntime::setFindings(JSON value)
{
    publish(m_findings, "findings", std::move(value));
}

void PaneRuntime::setEdgeColor(Color value)
{
    publish(m_edgeColor, "edgeColor", value);
}

void PaneRuntime::setTopEdgeColor(Color value)
{
    publish(m_topEdgeColor, "topEdgeColor", value);
}

void PaneRuntime::setColumnEdgeColor(Color value)
{
    publish(m_columnEdgeColor, "columnEdgeColor", value);
}

void PaneRuntime::setThemeColor(std::optional<Color> value)
{
    publish(m_themeColor, "themeColor", value);
}

void PaneRuntime::setChromeUnderlay(PageImage value)
{
    publish(m_chromeUnderlay, "chromeUnderlay", std::move(value));
}

void PaneRuntime::setKeyboardBackdrop(PageImage value)
{
    publish(m_keyboardBackdrop, "keyboardBackdrop", std::move(value));
}

void PaneRuntime::setGlassUnderlays(std::map<std::string, Color> value)
{
    publish(m_glassUnderlays, "glassUnderlays", std::move(value));
}

void PaneRuntime::setError(std::optional<std::string> value)
{
    publish(m_error, "error", std::move(value));
}

void PaneRuntime::setAddressFocusUnsupported(bool value)
{
    publish(m_addressFocusUnsupported, "addressFocusUnsupported", value);
}

void PaneRuntime::setHTTPStatus(std::optional<int> value)
{
    publish(m_httpStatus, "httpStatus", value);
}

void PaneRuntime::setLoading(bool value)
{
    publish(m_loading, "loading", value);
}

void PaneRuntime::setDownloadURL(std::optional<std::string> value)
{
    publish(m_downloadURL, "downloadURL", std::move(value));
}

void PaneRuntime::setToolbarTarget(std::optional<std::string> value)
{
    publish(m_toolbarTarget, "toolbarTarget", std::move(value));
}

void PaneRuntime::setDialog(std::shared_ptr<PaneDialog> value)
{
    publish(m_dialog, "dialog", std::move(value));
}

// MARK: Scripts

void PaneRuntime::evaluate(const std::string& script, std::function<void(const JSON&)> completion)
{
    evaluateInWorld({}, script, std::move(completion));
}

// An empty world name is the page's own world.
void PaneRuntime::evaluateInWorld(const std::string& world, const std::string& script, std::function<void(const JSON&)> completion)
{
    // Without a completion the script runs fire-and-forget, with no callback and no error report.
    if (!completion) {
        scriptEvaluated.emit("evaluate", script);
        webkit_web_view_evaluate_javascript(m_webView->view(), script.c_str(), -1, world.empty() ? nullptr : world.c_str(),
            nullptr, nullptr, nullptr, nullptr);
        return;
    }
    // Any engine error reaches the plain completion as JSON null.
    evaluateReportingErrors(world, script, [completion = std::move(completion)](Expected<JSON, ScriptError> answer) {
        completion(answer ? *answer : JSON::null());
    });
}

void PaneRuntime::evaluateReportingErrors(const std::string& world, const std::string& script, ScriptCompletion completion)
{
    scriptEvaluated.emit("evaluate", script);
    const char* worldName = world.empty() ? nullptr : world.c_str();
    webkit_web_view_evaluate_javascript(m_webView->view(), script.c_str(), -1, worldName, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // The `unique_ptr` takes the box back first, so the early return below frees it as
            // well.
            std::unique_ptr<Evaluation> call(static_cast<Evaluation*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            std::optional<ScriptError> failure;
            // The value is converted before its reference is dropped. After an error the value is
            // null, and the answer is built from that.
            JSON answer = jsonFromScriptValue(value);
            if (value)
                g_object_unref(value);
            if (error) {
                // The error is copied into a `ScriptError` before `g_error_free`, because the
                // message does not outlive it.
                failure = ScriptError { g_quark_to_string(error->domain), error->code, error->message ? error->message : "" };
                g_error_free(error);
            }
            // All cleanup is done by this point; for a runtime that is gone, only the completion
            // call is skipped.
            if (!call->runtime.lock())
                return;
            if (failure)
                call->completion(Unexpected(std::move(*failure)));
            else
                call->completion(std::move(answer));
        },
        new Evaluation { weak_from_this(), std::move(completion) });
}

void PaneRuntime::finishCapture(bool probe)
{
    m_capturingChromeUnderlay = false;
    // Scroll reports in the next 300 ms count as the capture's own.
    m_captureScrollUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    if (probe)
        requestProbe();
}

void PaneRuntime::requestProbe()
{
    evaluate("window.__lmNative?.probe()");
}

// MARK: Teardown

void PaneRuntime::stop()
{
    // Set first, so callbacks already queued see the runtime as finished and bail out.
    m_stopped = true;
    if (m_liveUnderlay)
        m_liveUnderlay->cancel();
    m_viewportFollowUp.cancel();
    m_waitingAddress.reset();
    m_requestTimeout.cancel();
    m_transitionTask.cancel();
    m_focusRevealTask.cancel();
    // The page waits for its dialog's answer: it is cancelled, so that the page can end.
    cancelDialog();
    WebKitWebView* view = m_webView->view();
    webkit_web_view_stop_loading(view);
    // Cleared after disconnecting, so the destructor does not disconnect the same ids again.
    for (gulong handler : m_viewHandlers)
        g_signal_handler_disconnect(view, handler);
    m_viewHandlers.clear();
    std::string handler(PageBridge::messageHandlerName);
    std::string world(PageBridge::scriptWorldName);
    webkit_user_content_manager_unregister_script_message_handler(m_contentManager.get(), handler.c_str(), world.c_str());
    if (m_messageHandler) {
        g_signal_handler_disconnect(m_contentManager.get(), m_messageHandler);
        // Zeroed so the destructor skips it.
        m_messageHandler = 0;
    }
    // An empty document stops the page and its scripts.
    webkit_web_view_load_html(view, "", nullptr);
    // Drops the weak link, so teardown no longer reaches the device host.
    m_host.reset();
}

// MARK: Underlay reset

void PaneRuntime::resetUnderlay(std::function<void()> completion)
{
    // Incremented on every reset, before anything else the reset does.
    ++m_documentGeneration;
    if (m_liveUnderlay)
        m_liveUnderlay->cancel();
    std::string script(lumora_pane_script_restore_chrome_capture);
    if (completion) {
        std::weak_ptr<PaneRuntime> weak = weak_from_this();
        // The completion waits for the page's answer and then `restoreSettleMilliseconds` (40 ms)
        // more. It is dropped if the runtime is gone by the time the page answers.
        evaluate(script, [weak, completion = std::move(completion)](const JSON&) mutable {
            if (!weak.lock())
                return;
            // The page scrolls back in its next frame; held input waits for that.
            MainLoopTask::detached(restoreSettleMilliseconds, std::move(completion));
        });
    } else {
        evaluate(script);
    }
    // The claim and the published underlay state are cleared now, without waiting for the page's
    // answer.
    m_capturingChromeUnderlay = false;
    m_captureScrollUntil = {};
    if (m_liveUnderlay)
        m_liveUnderlay->clearKey();
    setChromeUnderlay(nullptr);
    if (auto host = m_host.lock())
        host->clearUnderlay();
    setKeyboardBackdrop(nullptr);
    m_glassBackdrop.reset();
    setGlassUnderlays({});
}

// MARK: History

void PaneRuntime::reload()
{
    // The pending dialog is cancelled before the reload so the page waiting on it can end.
    cancelDialog();
    webkit_web_view_reload(m_webView->view());
}

void PaneRuntime::goBack()
{
    webkit_web_view_go_back(m_webView->view());
}

void PaneRuntime::goForward()
{
    webkit_web_view_go_forward(m_webView->view());
}

// MARK: Linked scrolling

void PaneRuntime::applyLinking()
{
    // True only with a live session, linking on for the board, and this pane's entry marked
    // linked. A pane missing from the board counts as unlinked.
    bool linked = false;
    if (auto session = this->session()) {
        const Board& board = session->board();
        if (board.linking) {
            for (const Pane& pane : board.panes) {
                if (pane.id == m_id) {
                    linked = pane.linked;
                    break;
                }
            }
        }
    }
    // The document already knows: a configuration that changes nothing runs nothing in the page.
    if (m_linkingSent == linked)
        return;
    m_linkingSent = linked;
    evaluate(std::string("window.__lmNative?.setLinked(") + (linked ? "true" : "false") + ")");
}

void PaneRuntime::claimScroll()
{
    // Clears the suppression window that `applyScroll` opened, so this pane's own input counts at
    // once.
    m_suppressionUntil = {};
    resetUnderlay();
    // The session records the input on the link bus and selects this pane.
    if (auto session = this->session())
        session->noteInput(m_id);
    evaluate("window.__lmNative?.claim()");
}

void PaneRuntime::reportNativeMotion(bool active)
{
    m_nativeScrollActive = active;
    auto session = this->session();
    if (active) {
        // The suppression is cleared only when this pane leads the link bus.
        if (session && session->linkBus().leader() == m_id)
            m_suppressionUntil = {};
        resetUnderlay();
    }
    if (session) {
        // Marks this pane as the moving leader when it may send and its settle is still due.
        session->linkBus().scrollActivity(m_id, ToolbarMachine::nowMilliseconds());
    }
    // The page hears of motion both when it starts and when it stops.
    evaluate(std::string("window.__lmNative?.motion(") + (active ? "true" : "false") + ")");
}

bool PaneRuntime::releaseScrollTakeover(std::function<void()> continuation)
{
    // Only a capture's take-over counts. True means the continuation now waits for the reset, and
    // false means the caller goes on at once.
    if (!m_capturingChromeUnderlay)
        return false;
    resetUnderlay(std::move(continuation));
    return true;
}

namespace {

double clampedProgress(double progress)
{
    // A non-finite progress becomes 0, and others are clamped to 0–1, so 1.3 gives 1.
    return std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
}

std::optional<ToolbarMachine::Offset> offsetAnswer(const JSON& answer)
{
    // An answer that is not an object gives no offset.
    if (!answer.isObject())
        return std::nullopt;
    return ToolbarMachine::Offset { answer["x"].number(), answer["y"].number() };
}

}

void PaneRuntime::applyScroll(double progressY, double progressX, std::optional<double> leaderEventAt, bool preserveProgress)
{
    resetUnderlay();
    // A preserving scroll during the user's own gesture gets only the follow-up. Every other
    // scroll opens the 150 ms suppression window, and a preserving one also gets the follow-up.
    if (preserveProgress && m_nativeScrollActive) {
        // The user's own gesture owns the scroll: no suppression, only the settling follow-up.
        scheduleViewportFollowUp();
    } else {
        m_suppressionUntil = std::chrono::steady_clock::now() + suppressionWindow;
        if (preserveProgress)
            scheduleViewportFollowUp();
    }
    // While loading, the raw, unclamped `progressY` is kept in `m_pendingProgress`.
    if (m_loading)
        m_pendingProgress = progressY;
    // Calls `preserveProgress` or `scroll` with the clamped progresses and the leader time or
    // null. For example, a `progressY` of 1.5 and a NaN `progressX` are sent as 1 and 0.
    std::string script = std::string("window.__lmNative?.") + (preserveProgress ? "preserveProgress" : "scroll") + "("
        + PageBridge::scriptNumber(clampedProgress(progressY)) + "," + PageBridge::scriptNumber(clampedProgress(progressX)) + ","
        + (leaderEventAt ? PageBridge::scriptNumber(*leaderEventAt) : std::string("null")) + ")";
    std::weak_ptr<PaneRuntime> weak = weak_from_this();
    // The page's answered offset becomes the scroll offset and resizes the toolbar machine's
    // viewport. The answer is dropped if the runtime is gone or the answer is not an object.
    evaluate(script, [weak](const JSON& answer) {
        auto self = weak.lock();
        auto offset = offsetAnswer(answer);
        if (!self || !offset)
            return;
        self->setScrollOffset(*offset);
        if (self->m_toolbarMachine)
            self->m_toolbarMachine->viewportResized(*offset, ToolbarMachine::nowMilliseconds());
    });
}

void PaneRuntime::scheduleViewportFollowUp()
{
    // Wakes after the follow-up starts while the page's viewport settles.
    static constexpr unsigned wakes[] = { 30, 60, 100, 150, 220, 320, 480, 700, 850, 1000, 1500 };
    struct FollowUp {
        std::weak_ptr<PaneRuntime> runtime;
        // The index is shared between the chained timers through the `shared_ptr`.
        std::size_t next = 0;
        static void arm(const std::shared_ptr<FollowUp>& followUp, unsigned elapsed)
        {
            auto self = followUp->runtime.lock();
            if (!self || followUp->next >= std::size(wakes))
                return;
            unsigned wake = wakes[followUp->next];
            self->m_viewportFollowUp = MainLoopTask::after(wake - elapsed, [followUp, wake] {
                auto self = followUp->runtime.lock();
                if (!self || self->m_stopped)
                    return;
                ++followUp->next;
                // The revision is captured when the page is asked. An answer that arrives after
                // `m_scrollOffsetRevision` changed is ignored.
                int revision = self->m_scrollOffsetRevision;
                std::weak_ptr<PaneRuntime> weak = self;
                self->evaluate("window.__lmNative?.viewportSettled()", [weak, revision](const JSON& answer) {
                    auto self = weak.lock();
                    auto offset = offsetAnswer(answer);
                    if (!self || self->m_stopped || !offset || self->m_scrollOffsetRevision != revision)
                        return;
                    // Differences of half a pixel or less are ignored, so rounding noise does not
                    // reposition the toolbar.
                    if (std::fabs(offset->x - self->m_scrollOffset.x) > 0.5 || std::fabs(offset->y - self->m_scrollOffset.y) > 0.5) {
                        self->setScrollOffset(*offset);
                        if (self->m_toolbarMachine)
                            self->m_toolbarMachine->repositioned(*offset);
                    }
                });
                // The next wake is armed right after asking, without waiting for the answer. The
                // chain ends after the last wake, or once the runtime is gone or stopped.
                arm(followUp, wake);
            });
        }
    };
    // Cancels any running chain, so a new follow-up restarts from the first wake.
    m_viewportFollowUp.cancel();
    auto followUp = std::make_shared<FollowUp>();
    followUp->runtime = weak_from_this();
    FollowUp::arm(followUp, 0);
}

// MARK: Toolbar transition

void PaneRuntime::beginToolbarTransition(bool recordState)
{
    // Nothing happens without a toolbar machine or a pending transition.
    if (!m_toolbarMachine || !m_toolbarMachine->pending())
        return;
    ToolbarMachine::State target = m_toolbarMachine->pending()->to;
    if (recordState) {
        if (auto session = this->session())
            session->requestToolbar(target, m_id);
    }
    // The target is published as its raw value while the transition runs. The task below always
    // clears it.
    setToolbarTarget(std::string(ToolbarMachine::rawValue(target)));
    m_transitionTask.cancel();
    if (m_liveUnderlay)
        m_liveUnderlay->cancel();
    std::weak_ptr<PaneRuntime> weak = weak_from_this();
    // After 250 ms the machine is ticked. Only if it then rests, with nothing pending, in the
    // target state is the pane's `toolbarState` stored and the host laid out anew.
    m_transitionTask = MainLoopTask::after(toolbarCommitMilliseconds, [weak, target] {
        auto self = weak.lock();
        if (!self)
            return;
        if (self->m_toolbarMachine)
            self->m_toolbarMachine->tick(ToolbarMachine::nowMilliseconds());
        if (self->m_toolbarMachine && !self->m_toolbarMachine->pending() && self->m_toolbarMachine->state() == target) {
            if (auto session = self->session()) {
                std::string state(ToolbarMachine::rawValue(target));
                session->updatePane(self->m_id, [state](Pane& pane) { pane.toolbarState = state; });
            }
            if (auto host = self->m_host.lock())
                host->setNeedsLayout();
        }
        self->setToolbarTarget(std::nullopt);
    });
}

}
