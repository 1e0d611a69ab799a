// Renderer: the web view's delegate. It awaits the first page load and settles it once — finished
// on a web page, failed, refused by the navigation policy, answered with a download, timed out,
// or its web process gone — records the status of every main-frame response, and keeps the page
// on web pages (loopback ones in test and QA runs) for the whole render. After the first load a
// refused navigation is only cancelled, except a page that has replaced itself with a document
// that is not a web page: that cannot be cancelled any more, and ends the render.
//
// Nobody sits in front of a render, so nothing the page asks of a person may wait for one: script
// dialogs are answered at once as a browser that shows none answers them, an HTTP sign-in goes on
// without credentials (the 401 page loads and is reported like any other error status), a print
// request prints nothing, and a download is never saved.
#include "providers/webkit/SystemWebKitProvider.h"

namespace lumora {

namespace {

std::shared_ptr<Renderer> rendererOf(gpointer data)
{
    return static_cast<std::weak_ptr<Renderer>*>(data)->lock();
}

ProviderFailure denial()
{
    return { std::string(RenderSteps::deniedNavigationMessage), std::string(ProviderFailure::providerFailed) };
}

}

void Renderer::connectDelegate()
{
    WebKitWebView* view = m_state->webView.get();
    std::weak_ptr<Renderer> weak = weak_from_this();
    auto connect = [&](const char* signal, GCallback callback) {
        m_delegateHandlers.push_back(g_signal_connect_data(view, signal, callback, new std::weak_ptr<Renderer>(weak),
            [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<Renderer>*>(data); }, GConnectFlags(0)));
    };
    connect("decide-policy", G_CALLBACK(onDecidePolicy));
    connect("load-changed", G_CALLBACK(onLoadChanged));
    connect("load-failed", G_CALLBACK(onLoadFailed));
    connect("load-failed-with-tls-errors", G_CALLBACK(onLoadFailedWithTLSErrors));
    connect("web-process-terminated", G_CALLBACK(onProcessTerminated));
    connect("create", G_CALLBACK(onCreate));
    connect("script-dialog", G_CALLBACK(onScriptDialog));
    connect("authenticate", G_CALLBACK(onAuthenticate));
    // window.print() would open GTK's print dialog and wait for a person: nothing is printed.
    connect("print", G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer) -> gboolean { return TRUE; }));
    // The render's own network session: nothing else downloads through it.
    m_downloadHandler = g_signal_connect_data(m_state->session.get(), "download-started", G_CALLBACK(onDownloadStarted),
        new std::weak_ptr<Renderer>(weak), [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<Renderer>*>(data); },
        GConnectFlags(0));
}

void Renderer::disconnectDelegate()
{
    if (m_state && m_state->webView) {
        for (gulong handler : m_delegateHandlers)
            g_signal_handler_disconnect(m_state->webView.get(), handler);
    }
    m_delegateHandlers.clear();
    if (m_state && m_state->session && m_downloadHandler)
        g_signal_handler_disconnect(m_state->session.get(), m_downloadHandler);
    m_downloadHandler = 0;
}

gboolean Renderer::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto self = rendererOf(data);
    if (!self)
        return FALSE;
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        self->decideNavigation(decision, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        self->recordResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
        return TRUE;
    }
    return FALSE;
}

void Renderer::decideNavigation(WebKitPolicyDecision* decision, WebKitNavigationPolicyDecision* navigation)
{
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri && RenderSteps::mayNavigate(uri, m_environment.testOrQARun)) {
        webkit_policy_decision_use(decision);
        return;
    }
    webkit_policy_decision_ignore(decision);
    failNavigation(denial());
}

namespace {

// A response a browser saves instead of showing: an attachment, or a type the engine cannot show.
bool becomesDownload(WebKitResponsePolicyDecision* decision, WebKitURIResponse* response)
{
    if (!webkit_response_policy_decision_is_mime_type_supported(decision))
        return true;
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return disposition && RenderSteps::isAttachment(disposition);
}

}

void Renderer::recordResponse(WebKitResponsePolicyDecision* decision)
{
    if (webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
        const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
        guint status = response ? webkit_uri_response_get_status_code(response) : 0;
        // Only HTTP responses have a status.
        if (uri && RenderSteps::isWebURI(uri) && status > 0 && status < 1000)
            m_httpStatus = static_cast<int>(status);
        else
            m_httpStatus.reset();
        // Shown, such a response would be photographed as text and pass for a page. Later in the
        // render the page simply stays where it is, as in a browser.
        if (becomesDownload(decision, response)) {
            webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
            failNavigation(ProviderFailure { std::string(RenderSteps::downloadMessage), std::string(ProviderFailure::providerFailed) });
            return;
        }
    }
    // Error pages are loaded and photographed like any other.
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
}

void Renderer::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto self = rendererOf(data);
    if (!self || (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED))
        return;
    // Frames may hold about:blank, about:srcdoc, data: and blob: documents; the page itself may
    // not. WebKit asks about every frame's navigation alike, so the page's own shows only here,
    // once committed, when it can no longer be cancelled.
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || !RenderSteps::isWebURI(uri)) {
        providerDiagnostic(std::string("page ") + (event == WEBKIT_LOAD_COMMITTED ? "committed " : "finished ") + (uri ? uri : "without address"));
        webkit_web_view_stop_loading(view);
        // During the first load: WebKit refuses some ports (1, for one) without reporting a
        // failure and commits about:blank instead; or the page left at once.
        if (self->m_awaitingNavigation)
            self->failNavigation(ProviderFailure { std::string(RenderSteps::notWebPageMessage), std::string(ProviderFailure::providerFailed) });
        else
            self->fail(denial());
        return;
    }
    if (event == WEBKIT_LOAD_FINISHED)
        self->finishNavigation();
}

gboolean Renderer::onLoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data)
{
    if (auto self = rendererOf(data))
        self->failNavigation(LoadError::from(error, self->m_tlsErrorsRaised));
    // Handled: WebKit shows no error page of its own.
    return TRUE;
}

gboolean Renderer::onLoadFailedWithTLSErrors(WebKitWebView*, char*, GTlsCertificate*, GTlsCertificateFlags, gpointer data)
{
    if (auto self = rendererOf(data))
        self->m_tlsErrorsRaised = true;
    // Not handled: the load goes on to fail with WebKit's own error.
    return FALSE;
}

void Renderer::onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data)
{
    if (auto self = rendererOf(data))
        self->failNavigation(ProviderFailure { std::string(RenderSteps::terminatedMessage), std::string(ProviderFailure::providerFailed) });
}

GtkWidget* Renderer::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    // A render opens no other window.
    return nullptr;
}

gboolean Renderer::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data)
{
    if (auto self = rendererOf(data))
        self->m_dialogOpened = true;
    // Handled here and answered at once: an alert is dismissed, a prompt left without text
    // answers null, confirm() is false, and leaving the page (beforeunload) is allowed.
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        break;
    }
    return TRUE;
}

gboolean Renderer::onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer)
{
    // Without credentials the server's 401 answer becomes the page (cancelling would stop the
    // load instead); its status reaches the record's "error" as any status of 400 or more does.
    webkit_authentication_request_authenticate(request, nullptr);
    return TRUE;
}

void Renderer::onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer)
{
    // A render saves no file but its own outputs: a download the page starts is dropped.
    webkit_download_cancel(download);
}

void Renderer::finishNavigation()
{
    if (!m_awaitingNavigation)
        return;
    m_awaitingNavigation = false;
    if (m_requestTimeout) {
        g_source_remove(m_requestTimeout);
        m_requestTimeout = 0;
    }
    loadEventReceived();
}

void Renderer::failNavigation(RenderError error)
{
    if (!m_awaitingNavigation)
        return;
    m_awaitingNavigation = false;
    fail(std::move(error));
}

}
