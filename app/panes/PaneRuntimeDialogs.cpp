// PaneRuntime: page dialogs, HTTP sign-in, permission requests and downloads.
//
// The engine lets a script dialog and a sign-in wait: the runtime keeps a reference, publishes a
// PaneDialog and answers when the pane card's sheet does. While a dialog waits, the page's web
// process stands still, so a page that opens dialogs without end would hold the pane; the loop
// guard answers such a document's dialogs itself. Every other permission request is refused.
#include "app/panes/PaneRuntime.h"

#include "app/panes/WeakHandler.h"

#include <glib/gstdio.h>

namespace lumora {

namespace {

// The host of the web view's address: the engine names no frame, so a subframe's dialog speaks
// for the top page.
std::string viewHost(WebKitWebView* view)
{
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri)
        return {};
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed)
        return {};
    const char* host = g_uri_get_host(parsed);
    std::string result = host ? host : "";
    g_uri_unref(parsed);
    return result;
}

// Credentials as the sheet encodes them: a JSON array of exactly two strings.
std::optional<std::pair<std::string, std::string>> decodeCredentials(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    auto value = JSON::decode(*text);
    if (!value || !value->isArray() || value->array().size() != 2)
        return std::nullopt;
    const JSON& user = value->array()[0];
    const JSON& password = value->array()[1];
    if (!user.isString() || !password.isString())
        return std::nullopt;
    return std::make_pair(user.string(), password.string());
}

PaneDownloads::Chooser& downloadChooser()
{
    static PaneDownloads::Chooser chooser = PaneDownloads::chooseWithDialog;
    return chooser;
}

std::string downloadPath(const std::optional<std::string>& uri)
{
    if (!uri)
        return {};
    char* path = g_filename_from_uri(uri->c_str(), nullptr, nullptr);
    std::string result = path ? path : *uri;
    g_free(path);
    return result;
}

}

// MARK: Dialogs

void PaneRuntime::publishDialog(std::shared_ptr<PaneDialog> dialog)
{
    if (auto earlier = m_dialog)
        earlier->cancel();
    setDialog(std::move(dialog));
}

void PaneRuntime::cancelDialog()
{
    if (!m_dialog)
        return;
    m_dialog->cancel();
    setDialog(nullptr);
}

bool PaneRuntime::dialogLoopGuarded()
{
    if (m_dialogsSuppressed)
        return true;
    auto now = std::chrono::steady_clock::now();
    bool follows = m_lastDialogAnswer && now - *m_lastDialogAnswer <= dialogLoopWindow;
    if (follows && m_dialogStreak >= dialogLoopLimit) {
        m_dialogsSuppressed = true;
        return true;
    }
    m_dialogStreak = follows ? m_dialogStreak + 1 : 1;
    return false;
}

void PaneRuntime::noteDialogAnswered()
{
    m_lastDialogAnswer = std::chrono::steady_clock::now();
}

bool PaneRuntime::scriptDialog(WebKitScriptDialog* dialog)
{
    auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        // Leaving a page is the user's own decision in this tool: confirmed at once, no sheet.
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return true;
    }
    if (dialogLoopGuarded()) {
        // Answered as cancelled: a confirm is false, a prompt null, an alert simply ends.
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        return true;
    }
    const char* kind = type == WEBKIT_SCRIPT_DIALOG_ALERT ? "alert" : type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? "confirm" : "prompt";
    const char* message = webkit_script_dialog_get_message(dialog);
    std::string defaultText;
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
        defaultText = text ? text : "";
    }
    webkit_script_dialog_ref(dialog);
    std::weak_ptr<PaneRuntime> weak = weak_from_this();
    int generation = m_navigationGeneration;
    auto completion = [dialog, type, weak, generation](bool ok, const std::optional<std::string>& text) {
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, ok);
        else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && ok && text)
            webkit_script_dialog_prompt_set_text(dialog, text->c_str());
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
        if (auto self = weak.lock(); self && self->m_navigationGeneration == generation)
            self->noteDialogAnswered();
    };
    publishDialog(std::make_shared<PaneDialog>(kind, message ? message : "", viewHost(m_webView->view()), defaultText, completion));
    return true;
}

bool PaneRuntime::authenticate(WebKitAuthenticationRequest* request)
{
    // A challenge is the server's answer: the load is not stalled, however long the user takes.
    disarmStallGuard();
    auto scheme = webkit_authentication_request_get_scheme(request);
    if (scheme != WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC && scheme != WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST)
        return false;
    // The engine asks again at once after a refused credential; the retries in a row are the
    // challenge's earlier failures.
    m_signInRetries = webkit_authentication_request_is_retry(request) ? m_signInRetries + 1 : 0;
    if (m_signInRetries >= 2) {
        setError(std::string(PaneDialog::signInFailed));
        webkit_authentication_request_cancel(request);
        return true;
    }
    // Credentials live in this web view's session only, never in a keyring.
    webkit_authentication_request_set_can_save_credentials(request, FALSE);
    g_object_ref(request);
    std::weak_ptr<PaneRuntime> weak = weak_from_this();
    auto completion = [request, weak](bool ok, const std::optional<std::string>& text) {
        auto credentials = ok ? decodeCredentials(text) : std::nullopt;
        if (credentials) {
            if (auto self = weak.lock())
                if (auto session = self->session())
                    session->noteNavigationIntent(self->m_id);
            WebKitCredential* credential = webkit_credential_new(credentials->first.c_str(), credentials->second.c_str(),
                WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
            webkit_authentication_request_authenticate(request, credential);
            webkit_credential_free(credential);
        } else {
            webkit_authentication_request_cancel(request);
        }
        g_object_unref(request);
    };
    const char* host = webkit_authentication_request_get_host(request);
    publishDialog(std::make_shared<PaneDialog>("authentication", std::string(PaneDialog::signInMessage), host ? host : "", "", completion));
    return true;
}

gboolean PaneRuntime::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data)
{
    auto self = WeakHandler::runtimeOf(data);
    if (!self || self->m_stopped) {
        // Nobody to ask: the page's dialog ends as cancelled instead of the engine's own window.
        if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return TRUE;
    }
    return self->scriptDialog(dialog);
}

gboolean PaneRuntime::onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data)
{
    auto self = WeakHandler::runtimeOf(data);
    if (!self || self->m_stopped) {
        webkit_authentication_request_cancel(request);
        return TRUE;
    }
    return self->authenticate(request);
}

gboolean PaneRuntime::onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer)
{
    // Camera, microphone, location, notifications, pointer lock, clipboard, storage access: a
    // pane under test grants nothing and asks nobody.
    webkit_permission_request_deny(request);
    return TRUE;
}

void PaneRuntime::onLoadingChanged(WebKitWebView* view, GParamSpec*, gpointer data)
{
    auto self = WeakHandler::runtimeOf(data);
    if (!self || self->m_stopped || webkit_web_view_is_loading(view))
        return;
    // A cancelled load that nothing replaced (a declined sign-in): the pane is no longer loading.
    if (std::exchange(self->m_cancelledLoadPending, false) && self->m_loading)
        self->setLoading(false);
}

// MARK: Downloads

void PaneRuntime::setDownloadChooser(PaneDownloads::Chooser chooser)
{
    downloadChooser() = chooser ? std::move(chooser) : PaneDownloads::Chooser(PaneDownloads::chooseWithDialog);
}

void PaneRuntime::notify(std::string notice)
{
    if (auto session = this->session())
        session->setNotice(std::move(notice));
}

void PaneRuntime::beginDownload(WebKitDownload* download)
{
    m_activeDownloads.emplace_back(download);
    setLoading(false);
    notify(std::string(PaneDownloads::chooseNotice));

    auto connect = [&](const char* signal, GCallback callback) {
        g_signal_connect_data(download, signal, callback, new WeakHandler { weak_from_this() }, &WeakHandler::release, GConnectFlags(0));
    };
    connect("decide-destination", G_CALLBACK(+[](WebKitDownload* download, char* suggested, gpointer data) -> gboolean {
        auto self = WeakHandler::runtimeOf(data);
        if (!self) {
            webkit_download_cancel(download);
            return TRUE;
        }
        self->decideDestination(download, suggested ? suggested : "");
        return TRUE;
    }));
    connect("finished", G_CALLBACK(+[](WebKitDownload* download, gpointer data) {
        if (auto self = WeakHandler::runtimeOf(data))
            self->downloadFinished(download);
    }));
    connect("failed", G_CALLBACK(+[](WebKitDownload* download, GError* error, gpointer data) {
        auto self = WeakHandler::runtimeOf(data);
        if (!self)
            return;
        bool cancelled = error && error->domain == WEBKIT_DOWNLOAD_ERROR && error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER;
        self->downloadFailed(download, error && error->message ? error->message : "The download failed.", cancelled);
    }));
}

void PaneRuntime::decideDestination(WebKitDownload* download, const std::string& suggestedName)
{
    GtkWidget* view = m_webView->widget();
    if (!gtk_widget_get_root(view)) {
        notify(std::string(PaneDownloads::noWindowNotice));
        m_cancelledDownloads.insert(download);
        webkit_download_cancel(download);
        return;
    }
    // Every download asks, whoever started it (a link, a typed address, a report the page
    // generates later, a redirect chain), but one chooser at a time per pane: a download that
    // arrives while this pane's chooser is open is refused, so a page cannot stack choosers.
    if (m_choosingDestination) {
        m_cancelledDownloads.insert(download);
        notify(std::string(PaneDownloads::cancelledNotice));
        webkit_download_cancel(download);
        return;
    }
    m_choosingDestination = true;
    std::weak_ptr<PaneRuntime> weak = weak_from_this();
    GRef<WebKitDownload> held(download);
    downloadChooser()(view, PaneDownloads::lastComponent(suggestedName), [weak, held](std::optional<std::string> path) {
        WebKitDownload* download = held.get();
        auto self = weak.lock();
        std::optional<std::string> uri;
        if (path) {
            if (char* converted = g_filename_to_uri(path->c_str(), nullptr, nullptr)) {
                uri = converted;
                g_free(converted);
            }
        }
        if (self) {
            self->m_choosingDestination = false;
            if (!uri)
                self->m_cancelledDownloads.insert(download);
            self->setDownloadURL(uri);
            self->notify(uri ? PaneDownloads::downloadingNotice(*path) : std::string(PaneDownloads::cancelledNotice));
        }
        if (!uri) {
            webkit_download_cancel(download);
            return;
        }
        // The chooser confirmed replacing a file that is there.
        if (g_file_test(path->c_str(), G_FILE_TEST_EXISTS))
            webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, path->c_str());
    });
}

void PaneRuntime::forgetDownload(WebKitDownload* download)
{
    std::erase_if(m_activeDownloads, [download](const GRef<WebKitDownload>& held) { return held.get() == download; });
}

void PaneRuntime::downloadFinished(WebKitDownload* download)
{
    // The engine follows a failure with "finished": the failure said it.
    if (m_failedDownloads.erase(download)) {
        forgetDownload(download);
        return;
    }
    // The engine reports a body that was cut short as finished.
    WebKitURIResponse* response = webkit_download_get_response(download);
    std::int64_t announced = response ? static_cast<std::int64_t>(webkit_uri_response_get_content_length(response)) : 0;
    if (PaneDownloads::endedEarly(announced, webkit_download_get_received_data_length(download))) {
        // Nothing half-written stays behind under the chosen name.
        if (const char* destination = webkit_download_get_destination(download))
            g_unlink(destination);
        downloadFailed(download, std::string(PaneDownloads::endedEarlyFailure), false);
        m_failedDownloads.erase(download);
        return;
    }
    forgetDownload(download);
    if (session())
        notify(PaneDownloads::downloadedNotice(m_downloadURL ? std::optional<std::string>(downloadPath(m_downloadURL)) : std::nullopt));
}

void PaneRuntime::downloadFailed(WebKitDownload* download, const std::string& failure, bool cancelled)
{
    forgetDownload(download);
    m_failedDownloads.insert(download);
    setDownloadURL(std::nullopt);
    if (!session())
        return;
    // A refused destination was told when it was refused; the engine's cancellation that follows
    // tells nothing new.
    if (m_cancelledDownloads.erase(download) > 0)
        return;
    notify(cancelled ? std::string(PaneDownloads::cancelledNotice) : PaneDownloads::failedNotice(failure));
}

}
