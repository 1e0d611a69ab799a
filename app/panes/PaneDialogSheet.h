#pragma once

// PaneDialogSheet: a pane's pending dialog (PaneDialog) as a modal message dialog on the pane's
// window. From top to bottom: the origin as the heading, the message (selectable), a "Response"
// field for a prompt, "Username" and "Password" fields and the note on where credentials live for
// a sign-in, then "Cancel" (Escape; not for an alert) and "OK" (Return). Finishing answers the
// dialog and clears the runtime's `dialog`; a sheet that goes away in any other way (closed,
// replaced, destroyed) answers it as cancelled.
//
// The pane card (or a tool in its place) makes one for every dialog the runtime publishes and
// drops it when the runtime's `dialog` changes. Main thread only.

#include "app/panes/PaneDialog.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace lumora {

class PaneRuntime;

class PaneDialogSheet {
public:
    // Shows `dialog` of `runtime` transient for `parent`.
    PaneDialogSheet(std::weak_ptr<PaneRuntime> runtime, std::shared_ptr<PaneDialog> dialog, GtkWindow* parent);
    ~PaneDialogSheet();
    PaneDialogSheet(const PaneDialogSheet&) = delete;
    PaneDialogSheet& operator=(const PaneDialogSheet&) = delete;

    const std::shared_ptr<PaneDialog>& dialog() const { return m_dialog; }
    GtkWindow* window() const { return m_window; }

    // The view state: the prompt's text, the sign-in's user name and password.
    std::string text() const;
    std::string username() const;
    std::string password() const;
    void setText(const std::string& value);
    void setUsername(const std::string& value);
    void setPassword(const std::string& value);

    // "OK" (true) or "Cancel" (false): answers the dialog, clears the runtime's `dialog` and
    // closes the sheet.
    void finish(bool ok);

    static constexpr std::string_view credentialsNote = "Credentials stay in this WebKit session and are never saved in board URLs.";

private:
    static void responded(GtkWidget*, const char* response, gpointer data);
    static void destroyed(GtkWidget*, gpointer data);
    void disappear();

    std::weak_ptr<PaneRuntime> m_runtime;
    std::shared_ptr<PaneDialog> m_dialog;
    GtkWindow* m_window = nullptr;
    GtkWidget* m_textField = nullptr;
    GtkWidget* m_usernameField = nullptr;
    GtkWidget* m_passwordField = nullptr;
    bool m_destroyed = false;
    bool m_responding = false;
};

}
