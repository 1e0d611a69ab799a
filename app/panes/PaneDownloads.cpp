/*
 * Routes each engine download to the pane whose web view started it, and builds the download
 * notice texts. A process-wide table maps each web view to a weak pointer to its pane's runtime.
 * `route` fills the table and hooks "download-started" once per network session, and `forget`
 * removes a view. The handler looks a download up by its web view and hands it to that runtime's
 * `beginDownload`, or cancels it when no live, unstopped runtime claims it. `chooseWithDialog`
 * runs a native save chooser and passes the answer the chosen path when the chooser responds.
 */
#include "app/panes/PaneDownloads.h"

#include "app/panes/PaneRuntime.h"

#include <map>
#include <set>

namespace lumora::PaneDownloads {

namespace {

// A function-local static, built on first use. Its values are weak pointers, so the table never
// keeps a runtime alive.
std::map<WebKitWebView*, std::weak_ptr<PaneRuntime>>& runtimes()
{
    static std::map<WebKitWebView*, std::weak_ptr<PaneRuntime>> map;
    return map;
}

void downloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer)
{
    WebKitWebView* view = webkit_download_get_web_view(download);
    auto found = runtimes().find(view);
    // `lock()` gives null for a runtime that is gone, so an expired entry is treated like a
    // missing one.
    auto runtime = found == runtimes().end() ? nullptr : found->second.lock();
    if (!runtime || runtime->stopped()) {
        // A download no pane owns would ask nobody: it does not happen.
        webkit_download_cancel(download);
        return;
    }
    runtime->beginDownload(download);
}

}

void route(WebKitNetworkSession* session, WebKitWebView* view, std::weak_ptr<PaneRuntime> runtime)
{
    static std::set<WebKitNetworkSession*> routed;
    // `insert(...).second` is true only the first time a session is seen, so a session shared by
    // many panes gets one handler. The handler carries no user data and finds the runtime through
    // the table.
    if (routed.insert(session).second)
        g_signal_connect(session, "download-started", G_CALLBACK(downloadStarted), nullptr);
    // A view registered again replaces its earlier runtime.
    runtimes()[view] = std::move(runtime);
}

void forget(WebKitWebView* view)
{
    runtimes().erase(view);
}

void chooseWithDialog(GtkWidget* view, const std::string& name, Answer answer)
{
    auto* window = GTK_WINDOW(gtk_widget_get_root(view));
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new("Save Download", window, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    if (!name.empty())
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
    // The answer moves to the heap because the signal carries only a raw pointer. The response
    // handler takes it back into a `unique_ptr` and deletes it after one call.
    auto* data = new Answer(std::move(answer));
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
        std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
        // Stays empty on cancel or close, or on an accept that yields no local path, so the answer
        // hears "declined".
        std::optional<std::string> path;
        if (response == GTK_RESPONSE_ACCEPT) {
            if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
                if (char* chosen = g_file_get_path(file)) {
                    path = chosen;
                    g_free(chosen);
                }
                g_object_unref(file);
            }
        }
        (*answer)(std::move(path));
        // Drops the reference from `gtk_file_chooser_native_new`, so the chooser lives until it
        // responds.
        g_object_unref(dialog);
    }), data);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

std::string lastComponent(const std::string& path)
{
    std::string trimmed = path;
    // Trailing slashes go first: "a/b/" gives "b" and not an empty string, and "/" gives an empty
    // string.
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    std::size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool endedEarly(std::int64_t announced, std::uint64_t received)
{
    // An unknown length (announced 0 or below) never counts as early. For example, announced 100
    // and received 60 gives true.
    return announced > 0 && received < static_cast<std::uint64_t>(announced);
}

std::string downloadingNotice(const std::string& path)
{
    return "Downloading " + lastComponent(path) + "\u2026";
}

std::string downloadedNotice(const std::optional<std::string>& destination)
{
    std::string name = destination ? lastComponent(*destination) : std::string();
    // Falls back to "file" when there is no destination or its last component is empty, so "/"
    // gives "Downloaded file.".
    return "Downloaded " + (name.empty() ? std::string("file") : name) + ".";
}

std::string failedNotice(const std::string& description)
{
    return "Download failed: " + description;
}

}
