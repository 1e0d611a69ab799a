/*
 * Builds the modal message dialog for one PaneDialog and turns what the user does with it into
 * that dialog's answer. The constructor assembles the widgets for the dialog's kind and connects
 * "response" and "destroy" to static callbacks that receive the sheet as user data: a response
 * leads to `finish`, a destroy to `disappear`. The destructor disconnects those handlers before
 * tearing the window down, so no callback reaches a freed sheet. Because PaneDialog hands out its
 * completion only once, whichever of `finish`, the destroy signal or the destructor comes first
 * decides the answer, and the later ones change nothing.
 */
#include "app/panes/PaneDialogSheet.h"

#include "app/panes/PaneRuntime.h"
#include "core/base/JSON.h"

#include <adwaita.h>

namespace lumora {

namespace {

std::string editableText(GtkWidget* field)
{
    // A field not built for this kind reads as empty, and setting it does nothing, so the
    // accessors work for every kind.
    if (!field)
        return {};
    const char* text = gtk_editable_get_text(GTK_EDITABLE(field));
    return text ? text : "";
}

void setEditableText(GtkWidget* field, const std::string& value)
{
    if (field)
        gtk_editable_set_text(GTK_EDITABLE(field), value.c_str());
}

GtkWidget* field(const char* placeholder, const char* name, bool secure)
{
    GtkWidget* entry = secure ? gtk_password_entry_new() : gtk_entry_new();
    // The password entry is not a GtkEntry, so its properties go through g_object_set;
    // "activates-default" lets Return trigger the default "ok" response.
    if (secure) {
        g_object_set(entry, "placeholder-text", placeholder, "activates-default", TRUE, nullptr);
    } else {
        gtk_entry_set_placeholder_text(GTK_ENTRY(entry), placeholder);
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    }
    if (name)
        gtk_widget_set_name(entry, name);
    // The fields have no visible label, so the placeholder doubles as the accessible name.
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, placeholder, -1);
    return entry;
}

}

PaneDialogSheet::PaneDialogSheet(std::weak_ptr<PaneRuntime> runtime, std::shared_ptr<PaneDialog> dialog, GtkWindow* parent)
    : m_runtime(std::move(runtime))
    , m_dialog(std::move(dialog))
{
    adw_init();
    const std::string& kind = m_dialog->kind();
    GtkWidget* window = adw_message_dialog_new(parent, m_dialog->origin().c_str(), nullptr);
    // Sinking and holding a reference keeps `m_window` valid after the window is destroyed, until
    // the destructor's unref.
    m_window = GTK_WINDOW(g_object_ref_sink(window));
    gtk_window_set_modal(m_window, TRUE);
    gtk_widget_set_size_request(window, 300, -1);

    GtkWidget* stack = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_size_request(stack, 300, -1);
    GtkWidget* message = gtk_label_new(m_dialog->message().c_str());
    gtk_label_set_selectable(GTK_LABEL(message), TRUE);
    gtk_label_set_wrap(GTK_LABEL(message), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(message), 60);
    gtk_label_set_xalign(GTK_LABEL(message), 0);
    gtk_box_append(GTK_BOX(stack), message);
    if (kind == "prompt") {
        m_textField = field("Response", "prompt-response", false);
        gtk_box_append(GTK_BOX(stack), m_textField);
    } else if (kind == "authentication") {
        m_usernameField = field("Username", "basic-auth-username", false);
        m_passwordField = field("Password", "basic-auth-password", true);
        GtkWidget* note = gtk_label_new(std::string(credentialsNote).c_str());
        gtk_label_set_wrap(GTK_LABEL(note), TRUE);
        gtk_label_set_xalign(GTK_LABEL(note), 0);
        gtk_widget_add_css_class(note, "caption");
        gtk_widget_add_css_class(note, "dim-label");
        gtk_box_append(GTK_BOX(stack), m_usernameField);
        gtk_box_append(GTK_BOX(stack), m_passwordField);
        gtk_box_append(GTK_BOX(stack), note);
    }
    adw_message_dialog_set_extra_child(ADW_MESSAGE_DIALOG(window), stack);

    if (kind != "alert")
        adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(window), "cancel", "Cancel");
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(window), "ok", "OK");
    adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(window), "ok", ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(window), "ok");
    // Escape (or closing the window) answers "cancel", also for an alert without that button.
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(window), "cancel");
    // `this` is the user data for both signals, which is why the destructor must disconnect them.
    g_signal_connect(window, "response", G_CALLBACK(responded), this);
    g_signal_connect(window, "destroy", G_CALLBACK(destroyed), this);

    // On appearance the field holds the prompt's default text.
    setText(m_dialog->defaultText());
    gtk_window_present(m_window);
    if (m_textField)
        gtk_widget_grab_focus(m_textField);
    else if (m_usernameField)
        gtk_widget_grab_focus(m_usernameField);
}

PaneDialogSheet::~PaneDialogSheet()
{
    if (m_window) {
        // Disconnecting first keeps the destroy signal raised by gtk_window_destroy from calling
        // back into a sheet being torn down.
        g_signal_handlers_disconnect_by_data(m_window, this);
        // A window already destroyed by the toolkit is not destroyed a second time.
        if (!m_destroyed)
            gtk_window_destroy(m_window);
        g_object_unref(m_window);
    }
    // An unanswered dialog is cancelled here; an answered one is left as it is.
    disappear();
}

std::string PaneDialogSheet::text() const { return editableText(m_textField); }
std::string PaneDialogSheet::username() const { return editableText(m_usernameField); }
std::string PaneDialogSheet::password() const { return editableText(m_passwordField); }
void PaneDialogSheet::setText(const std::string& value) { setEditableText(m_textField, value); }
void PaneDialogSheet::setUsername(const std::string& value) { setEditableText(m_usernameField, value); }
void PaneDialogSheet::setPassword(const std::string& value) { setEditableText(m_passwordField, value); }

void PaneDialogSheet::finish(bool ok)
{
    std::optional<std::string> answer;
    // A sign-in answers with the JSON array [username, password] encoded as text, a prompt with
    // its field's text; a cancel sends no text.
    if (ok)
        answer = m_dialog->kind() == "authentication" ? JSON::array({ username(), password() }).encode() : text();
    m_dialog->answer(ok, std::move(answer));
    // The runtime's dialog is cleared only while it is still this one, so a newer dialog published
    // meanwhile stays.
    if (auto runtime = m_runtime.lock(); runtime && runtime->dialog() == m_dialog)
        runtime->setDialog(nullptr);
    // The message dialog closes itself after its own responses.
    if (m_window && !m_destroyed && !m_responding)
        gtk_window_close(m_window);
}

void PaneDialogSheet::disappear()
{
    // Does nothing when the dialog has already been answered.
    m_dialog->cancel();
}

void PaneDialogSheet::responded(GtkWidget*, const char* response, gpointer data)
{
    auto* sheet = static_cast<PaneDialogSheet*>(data);
    // The flag tells `finish` that the message dialog is already closing itself after this
    // response.
    sheet->m_responding = true;
    // Every response other than "ok", including "cancel" from Escape or a missing response id,
    // answers as cancelled.
    sheet->finish(response && std::string_view(response) == "ok");
    sheet->m_responding = false;
}

void PaneDialogSheet::destroyed(GtkWidget*, gpointer data)
{
    auto* sheet = static_cast<PaneDialogSheet*>(data);
    // Marking the window destroyed keeps `finish` and the destructor from closing or destroying it
    // again.
    sheet->m_destroyed = true;
    sheet->disappear();
}

}
