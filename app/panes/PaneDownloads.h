#pragma once

// PaneDownloads: what the panes' downloads share. The engine announces a download on the network
// session, not on the web view, so one router per session hands each download to the runtime of
// the web view it came from. The destination is asked through a chooser: the application's is a
// save chooser on the pane's window; tools and tests put their own in its place. The notice
// texts and the check for a body that ended early live here as plain functions.
//
// Main thread only.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumora {

class PaneRuntime;

namespace PaneDownloads {

// Asks where to save a download of `view` (shown in a window) suggested as `name`; `answer` gets
// the chosen path, or nothing when the user declined. It may be called later, once.
using Answer = std::function<void(std::optional<std::string>)>;
using Chooser = std::function<void(GtkWidget* view, const std::string& name, Answer answer)>;

// The application's chooser: a save chooser titled "Save Download", transient for the view's
// window, its name field holding `name`.
void chooseWithDialog(GtkWidget* view, const std::string& name, Answer answer);

// Routes the downloads of `session` to the runtimes of their web views (once per session), and
// makes `view` known as the web view of `runtime`.
void route(WebKitNetworkSession* session, WebKitWebView* view, std::weak_ptr<PaneRuntime> runtime);
void forget(WebKitWebView* view);

// The last path component of a suggested name or a path ("a/b/c.bin" → "c.bin"); empty for none.
std::string lastComponent(const std::string& path);
// Whether a download that ended received fewer bytes than its response announced.
bool endedEarly(std::int64_t announced, std::uint64_t received);

inline constexpr std::string_view chooseNotice = "Choose where to save the download.";
inline constexpr std::string_view noWindowNotice = "Download cancelled: this pane is no longer in a window.";
inline constexpr std::string_view cancelledNotice = "Download cancelled.";
inline constexpr std::string_view endedEarlyFailure = "The download ended early.";
std::string downloadingNotice(const std::string& path);
// "Downloaded NAME." for the chosen destination, "Downloaded file." without one.
std::string downloadedNotice(const std::optional<std::string>& destination);
std::string failedNotice(const std::string& description);

}

}
