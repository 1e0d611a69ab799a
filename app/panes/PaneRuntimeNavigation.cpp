// PaneRuntime: loading, the navigation policy and the navigation's progress.
//
// Every address passes two gates: `load` (what the application asks for) and the navigation
// policy (what the page starts). WebKitGTK names no frame in a navigation decision, so the policy
// judges each navigation by its address alone: documents of a frame's own making (about:blank,
// about:srcdoc, data:, blob:) pass in any frame, and the main frame's provisional start, where
// the engine does say the frame, stops a main-frame navigation to one of them and records the
// navigation intent of the action it matches. New windows come through "create" and open in
// place.
#include "app/panes/PaneRuntime.h"

#include "app/panes/AnalyticsBlocking.h"
#include "app/panes/NavigationRules.h"
#include "app/panes/WeakHandler.h"
#include "core/base/LocalPages.h"
#include "core/base/ResourceBundle.h"
#include "core/scripts/AnalyticsRules.h"

#include <unistd.h>

namespace lumora {

namespace {

std::optional<std::string> viewURI(WebKitWebView* view)
{
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || !*uri)
        return std::nullopt;
    return std::string(uri);
}

// The code a failure reports: -999 for a cancelled load and for one that turned into a download
// (the engine interrupts it by policy), which are no failures to show; the engine's own else.
int failureCode(const GError* error)
{
    if (!error)
        return 0;
    if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
        return NavigationRules::cancelledCode;
    if (error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        return NavigationRules::cancelledCode;
    return error->code;
}

constexpr std::size_t admittedNavigationLimit = 32;

}

// MARK: Local pages

std::optional<std::string> PaneRuntime::localPageURI(const std::string& resource)
{
    auto file = ResourceBundle::application().find(resource, "html", "pages");
    if (!file)
        return std::nullopt;
    g_autofree char* uri = g_filename_to_uri(file->c_str(), nullptr, nullptr);
    if (!uri)
        return std::nullopt;
    return std::string(uri);
}

bool PaneRuntime::matchesLocalPage(const std::string& resource, const std::optional<std::string>& uri)
{
    auto page = localPageURI(resource);
    if (!page || !uri)
        return !page && !uri;
    return *page == *uri;
}

// MARK: Loading

void PaneRuntime::load(const std::string& address)
{
    if (m_stopped)
        return;
    bool testRun = AnalyticsBlocking::isTestOrQARun();
    if (NavigationRules::refusedInTestRun(address, testRun)) {
        if (m_error != NavigationRules::loopbackRequired)
            setError(std::string(NavigationRules::loopbackRequired));
        return;
    }
    if (!m_analyticsReady) {
        m_waitingAddress = address;
        return;
    }
    // A page waiting for its dialog's answer would hold the new load: it is cancelled first.
    cancelDialog();
    m_loadedAddress = address;
    if (m_configuredUA.empty()) {
        if (m_error != NavigationRules::noUserAgent)
            setError(std::string(NavigationRules::noUserAgent));
        return;
    }

    // A new document, also for an address refused below: it becomes the pane's address and its
    // own refusal replaces the previous error.
    m_currentURL = address;
    m_waitingAddress.reset();
    resetUnderlay();
    if (m_addressFocusUnsupported)
        setAddressFocusUnsupported(false);
    setError(std::nullopt);
    setHTTPStatus(std::nullopt);
    m_processRecoveries = 0;
    m_stallRetried = false;

    if (auto resource = LocalPages::resource(address)) {
        if (auto page = localPageURI(*resource)) {
            setLoading(true);
            m_localPageRequests.insert(*page);
            webkit_web_view_load_uri(m_webView->view(), page->c_str());
            armStallGuard();
            return;
        }
    }
    if (auto refusal = NavigationRules::addressRefusal(address)) {
        disarmStallGuard();
        setError(std::string(*refusal));
        return;
    }
    if (NavigationRules::usesBlockedPort(address)) {
        refuseBlockedPort(address, true);
        return;
    }
    setLoading(true);
    webkit_web_view_load_uri(m_webView->view(), address.c_str());
    armStallGuard();
}

void PaneRuntime::armStallGuard()
{
    std::weak_ptr<PaneRuntime> weak = weak_from_this();
    auto timeout = std::clamp<std::chrono::milliseconds::rep>(m_stallTimeoutDuration.count(), 0, 24 * 3600 * 1000);
    m_stallGuard = MainLoopTask::after(static_cast<unsigned>(timeout), [weak] {
        auto self = weak.lock();
        if (self && !self->m_stopped)
            self->loadStalled();
    });
}

void PaneRuntime::loadStalled()
{
    // A load that ended without a word (stopped, or cancelled by a load of the page's own) is
    // not stalled: nothing is pending any more. (The pane's own mark counts too: a load the
    // engine never even started does not make the view report loading.)
    if (!m_loading && !webkit_web_view_is_loading(m_webView->view()))
        return;
    if (m_stallRetried) {
        logNavigation("stall");
        failed(true, NavigationRules::timedOutCode, std::string(NavigationRules::requestTimedOut));
        webkit_web_view_stop_loading(m_webView->view());
        return;
    }
    logNavigation("stall-retry");
    std::string address = m_loadedAddress;
    webkit_web_view_stop_loading(m_webView->view());
    load(address);
    m_stallRetried = true;
}

void PaneRuntime::armRequestTimeout()
{
    // WebKitGTK's requests carry no timeout of their own: a navigation that has not committed by
    // then fails as timed out, and the engine's load is stopped.
    std::weak_ptr<PaneRuntime> weak = weak_from_this();
    int generation = m_navigationGeneration;
    auto timeout = std::clamp<std::chrono::milliseconds::rep>(m_requestTimeoutDuration.count(), 0, 24 * 3600 * 1000);
    m_requestTimeout = MainLoopTask::after(static_cast<unsigned>(timeout), [weak, generation] {
        auto self = weak.lock();
        if (!self || self->m_stopped || self->m_navigationGeneration != generation)
            return;
        self->failed(true, NavigationRules::timedOutCode, std::string(NavigationRules::requestTimedOut));
        webkit_web_view_stop_loading(self->m_webView->view());
    });
}

// MARK: Policy

bool PaneRuntime::decideNavigation(WebKitPolicyDecision* decision, bool newWindow)
{
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* raw = request ? webkit_uri_request_get_uri(request) : nullptr;
    std::optional<std::string> uri = raw ? std::optional<std::string>(raw) : std::nullopt;

    bool localPage = false;
    if (auto resource = LocalPages::resource(m_currentURL))
        localPage = matchesLocalPage(*resource, uri);
    // A local page the pane asked for itself reaches the policy only once the web process is up,
    // which can be after a later `load` has replaced it (an address typed while the first page of
    // a new pane was still waiting for its process). The later load supersedes it: it is dropped
    // without a word, as the engine drops a superseded load, rather than refused as if the page
    // had tried to leave for a file. When the later load never reached the engine (an address
    // refused before it), nothing follows, and loading ends once the engine stops.
    if (uri && !newWindow && m_localPageRequests.erase(*uri) && !localPage) {
        m_cancelledLoadPending = true;
        webkit_policy_decision_ignore(decision);
        return true;
    }
    auto verdict = NavigationRules::navigationVerdict(uri, AnalyticsBlocking::isTestOrQARun(), localPage);
    if (verdict.admitted && uri && NavigationRules::usesBlockedPort(*uri)) {
        // The engine names no frame: the pane's page is not known to be the one leaving.
        refuseBlockedPort(*uri, false);
        webkit_policy_decision_ignore(decision);
        return true;
    }
    if (!verdict.admitted) {
        setError(std::string(*verdict.error));
        webkit_policy_decision_ignore(decision);
        return true;
    }
    int kind = static_cast<int>(webkit_navigation_action_get_navigation_type(action));
    if (newWindow) {
        // A new window is always for the main frame: it opens in place.
        if (uri)
            noteMainFrameNavigation(*uri, kind);
        openInPlace(action);
        webkit_policy_decision_ignore(decision);
        return true;
    }
    if (uri) {
        m_admittedNavigations.emplace_back(*uri, kind);
        if (m_admittedNavigations.size() > admittedNavigationLimit)
            m_admittedNavigations.pop_front();
    }
    webkit_policy_decision_use(decision);
    return true;
}

void PaneRuntime::refuseBlockedPort(const std::string& uri, bool mainFrame)
{
    // Left to the engine, the load would not fail: it would show about:blank in place of the
    // page. Refused here, the page stays and the failure is told as the engine would tell one;
    // a load of the pane's own also fails as a refused connection does, for the linked panes.
    logNavigation("provisional-failure " + std::to_string(NavigationRules::blockedPortCode), uri);
    if (mainFrame)
        reportFailure(std::string(NavigationRules::blockedPort));
    else
        setError(std::string(NavigationRules::blockedPort));
}

void PaneRuntime::openInPlace(WebKitNavigationAction* action)
{
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    if (request)
        webkit_web_view_load_request(m_webView->view(), request);
}

void PaneRuntime::noteMainFrameNavigation(const std::string& uri, int kind)
{
    auto session = this->session();
    if (!session)
        return;
    if (NavigationRules::isNavigationIntent(kind))
        session->noteNavigationIntent(m_id);
    session->linkBus().navigationStarted(m_id, uri, ToolbarMachine::nowMilliseconds());
    session->scheduleNavigationDeadline();
}

void PaneRuntime::decideResponse(WebKitResponsePolicyDecision* decision)
{
    bool mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(decision);
    if (mainFrame) {
        WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        if (uri && !mayShowInMainFrame(uri)) {
            // A frame's own kind of document (data:, blob:) opened in the main frame: the
            // response is the first moment the engine says which frame a navigation is for.
            refuseMainFrameNavigation();
            webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
            return;
        }
    }
    if (mainFrame) {
        disarmStallGuard();
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
        int status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
        if (NavigationRules::isHTTPError(status)) {
            setHTTPStatus(status);
            setError(NavigationRules::httpErrorSentence(status));
        } else {
            setHTTPStatus(std::nullopt);
            setError(std::nullopt);
        }
    }
    if (webkit_response_policy_decision_is_mime_type_supported(decision))
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    else
        webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
}

// MARK: Progress

bool PaneRuntime::mayShowInMainFrame(const std::string& uri) const
{
    if (auto resource = LocalPages::resource(m_currentURL); resource && matchesLocalPage(*resource, uri))
        return true;
    return NavigationRules::isShowableMainFrameAddress(uri);
}

void PaneRuntime::refuseMainFrameNavigation()
{
    m_admittedNavigations.clear();
    m_refusedNavigation = true;
    setLoading(false);
    setError(std::string(NavigationRules::httpOnlyNavigation));
}

void PaneRuntime::provisionalStart()
{
    // A view that has shown nothing yet, and whose requested load was dropped before this one,
    // names no address at the start of its next load: that start is the navigation the policy
    // admitted last (no frame exists yet whose navigation it could be). Only an address the view
    // does name can be one the main frame may not show; about:blank, which it names only at the
    // commit, is refused there.
    std::optional<std::string> named = viewURI(m_webView->view());
    std::string uri = named ? *named : m_admittedNavigations.empty() ? std::string() : m_admittedNavigations.back().first;
    if (named && !mayShowInMainFrame(uri)) {
        // A frame's own kind of document (about:blank, about:srcdoc) opened in the main frame.
        navigationEvent.emit("start", uri);
        refuseMainFrameNavigation();
        webkit_web_view_stop_loading(m_webView->view());
        return;
    }
    m_refusedNavigation = false;
    m_cancelledLoadPending = false;
    // The old page will not answer a restore any more.
    m_webView->releaseHeldScrollEvents();
    // The action this start belongs to: the newest admitted one for the same address.
    for (auto entry = m_admittedNavigations.rbegin(); entry != m_admittedNavigations.rend(); ++entry) {
        if (entry->first != uri)
            continue;
        if (auto session = this->session(); session && NavigationRules::isNavigationIntent(entry->second))
            session->noteNavigationIntent(m_id);
        break;
    }
    m_admittedNavigations.clear();

    // A keyboard that focus opened closes with the old document.
    m_focusedFrames.clear();
    setEditableFocused(false);
    m_viewportMeta.reset();
    m_hasViewportMetaReport = false;
    ++m_navigationGeneration;
    logNavigation("start", uri.empty() ? std::nullopt : std::optional<std::string>(uri));
    setLoading(true);
    armRequestTimeout();
    resetUnderlay();
    if (auto session = this->session(); session && !uri.empty()) {
        session->linkBus().navigationStarted(m_id, uri, ToolbarMachine::nowMilliseconds());
        session->scheduleNavigationDeadline();
    }
}

void PaneRuntime::committed()
{
    m_requestTimeout.cancel();
    disarmStallGuard();
    logNavigation("commit");
    auto committedURI = viewURI(m_webView->view());
    if (committedURI && !mayShowInMainFrame(*committedURI)) {
        // about:blank reaches the main frame without a start or a response that names it; the
        // empty document stays, but the pane neither takes it as its address nor reports it.
        refuseMainFrameNavigation();
        return;
    }
    m_linkingSent.reset();
    // A new document: the dialog loop guard starts afresh. Not at the provisional start: until
    // the commit the old document still runs, and its dialogs stay guarded.
    m_dialogStreak = 0;
    m_lastDialogAnswer.reset();
    m_dialogsSuppressed = false;
    resetUnderlay();
    setMetrics(JSON::emptyObject());
    setScrollOffset({});
    if (m_toolbarMachine && m_toolbarMachine->config().mode == "auto") {
        if (m_toolbarMachine->request(ToolbarMachine::State::Expanded, ToolbarMachine::nowMilliseconds()))
            beginToolbarTransition(false);
    }
    auto uri = viewURI(m_webView->view());
    if (uri && !LocalPages::resource(m_currentURL)) {
        m_currentURL = *uri;
        if (auto session = this->session())
            session->didCommitNavigation(m_id, *uri);
    }
}

void PaneRuntime::finished()
{
    m_requestTimeout.cancel();
    if (std::exchange(m_failedLoadPending, false)) {
        // The engine's "finished" for a load that failed: the failure said what there is to say.
        return;
    }
    logNavigation("finish");
    setLoading(false);
    if (m_refusedNavigation)
        return;
    if (!m_httpStatus)
        setError(std::nullopt);
    auto uri = viewURI(m_webView->view());
    if (uri && !LocalPages::resource(m_currentURL))
        m_currentURL = *uri;
    if (auto progress = std::exchange(m_pendingProgress, std::nullopt))
        applyScroll(*progress, 0, std::nullopt, false);
    runQuirkLens();
}

void PaneRuntime::failed(bool provisional, int code, const std::string& message)
{
    m_requestTimeout.cancel();
    // The engine follows a failure with a "finished" for the page that stays; it changes nothing.
    m_failedLoadPending = true;
    logNavigation(std::string(provisional ? "provisional-failure " : "failure ") + std::to_string(code));
    // A cancelled load, or the end of one the pane refused itself: the refusal said it all.
    if (code == NavigationRules::cancelledCode && !m_refusedNavigation) {
        // A cancellation that no other load replaces (a declined sign-in) ends the loading once
        // the engine stops; a superseding load starts before that and clears the mark.
        m_cancelledLoadPending = true;
        std::weak_ptr<PaneRuntime> weak = weak_from_this();
        MainLoopTask::detached(100, [weak] {
            auto self = weak.lock();
            if (!self || self->m_stopped || !self->m_cancelledLoadPending || webkit_web_view_is_loading(self->m_webView->view()))
                return;
            self->m_cancelledLoadPending = false;
            if (self->m_loading)
                self->setLoading(false);
        });
    }
    if (code == NavigationRules::cancelledCode || m_refusedNavigation)
        return;
    reportFailure(message);
}

void PaneRuntime::reportFailure(const std::string& message)
{
    disarmStallGuard();
    setLoading(false);
    // A linked position that waited for this document must not land on the next one.
    m_pendingProgress.reset();
    if (auto session = this->session()) {
        session->linkBus().navigationFailed(m_id);
        session->publishSyncState();
        session->scheduleNavigationDeadline();
    }
    setError(message);
}

void PaneRuntime::processEnded()
{
    m_requestTimeout.cancel();
    navigationEvent.emit("process-ended", viewURI(m_webView->view()).value_or(std::string()));
    m_webView->releaseHeldScrollEvents();
    setLoading(false);
    if (m_processRecoveries == 0) {
        m_processRecoveries = 1;
        setError(std::string(NavigationRules::processRestarted));
        webkit_web_view_reload(m_webView->view());
        return;
    }
    setError(std::string(NavigationRules::processStopped));
}

void PaneRuntime::logNavigation(std::string_view event)
{
    logNavigation(event, viewURI(m_webView->view()));
}

void PaneRuntime::logNavigation(std::string_view event, const std::optional<std::string>& uri)
{
    navigationEvent.emit(event, uri.value_or(std::string()));
    if (!NavigationRules::diagnosticsEnabled(processEnvironment()))
        return;
    if (!uri || !AnalyticsRules::isLoopback(*uri))
        return;
    WebKitWebView* view = m_webView->view();
    const char* title = webkit_web_view_get_title(view);
    std::optional<std::string> meta;
    if (const JSON& value = m_metrics["meta"]; value.exists())
        meta = value.isString() ? value.string() : value.encode();
    std::string line = NavigationRules::diagnosticsLine(static_cast<double>(g_get_real_time()) / 1e6, m_id, event, *uri,
        webkit_web_view_is_loading(view), gtk_widget_get_root(GTK_WIDGET(view)) != nullptr,
        title ? std::optional<std::string>(title) : std::nullopt, meta);
    line += '\n';
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}

// MARK: Signals

gboolean PaneRuntime::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto self = WeakHandler::runtimeOf(data);
    if (!self || self->m_stopped)
        return FALSE;
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        return self->decideNavigation(decision, false);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        return self->decideNavigation(decision, true);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        self->decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
        return TRUE;
    }
    return FALSE;
}

GtkWidget* PaneRuntime::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data)
{
    auto self = WeakHandler::runtimeOf(data);
    if (!self || self->m_stopped)
        return nullptr;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* raw = request ? webkit_uri_request_get_uri(request) : nullptr;
    std::optional<std::string> uri = raw ? std::optional<std::string>(raw) : std::nullopt;
    auto verdict = NavigationRules::navigationVerdict(uri, AnalyticsBlocking::isTestOrQARun(), false);
    if (!verdict.admitted) {
        self->setError(std::string(*verdict.error));
        return nullptr;
    }
    if (uri)
        self->noteMainFrameNavigation(*uri, static_cast<int>(webkit_navigation_action_get_navigation_type(action)));
    self->openInPlace(action);
    return nullptr;
}

void PaneRuntime::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    auto self = WeakHandler::runtimeOf(data);
    if (!self || self->m_stopped)
        return;
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        self->m_failedLoadPending = false;
        self->provisionalStart();
        return;
    case WEBKIT_LOAD_REDIRECTED:
        self->disarmStallGuard();
        self->navigationEvent.emit("redirect", viewURI(self->m_webView->view()).value_or(std::string()));
        return;
    case WEBKIT_LOAD_COMMITTED:
        self->committed();
        return;
    case WEBKIT_LOAD_FINISHED:
        self->finished();
        return;
    }
}

gboolean PaneRuntime::onLoadFailed(WebKitWebView*, WebKitLoadEvent event, char*, GError* error, gpointer data)
{
    auto self = WeakHandler::runtimeOf(data);
    if (!self || self->m_stopped)
        return FALSE;
    std::string message = error && error->message ? error->message : "The page could not be loaded.";
    self->failed(event != WEBKIT_LOAD_COMMITTED, failureCode(error), message);
    // The pane shows its own sentence, not the engine's error page: the previous page stays, and
    // no error page commits (which would reach the board as a navigation).
    return TRUE;
}

void PaneRuntime::onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data)
{
    auto self = WeakHandler::runtimeOf(data);
    if (!self || self->m_stopped)
        return;
    self->processEnded();
}

}
