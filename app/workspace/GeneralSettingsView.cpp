/*
 * Builds the General settings page: a boxed list with the appearance and update rows, a selectable
 * versions label and a Support link, inside a fixed-width padded column. A heap State holds the
 * appearance binding and the updater pointer, and the rows' signal handlers receive its address.
 * It is attached to the view with g_object_set_data_full, so it is deleted, and its updater
 * connection dropped, when the view is finalized.
 */
#include "app/workspace/GeneralSettingsView.h"

#include "app/common/URIOpener.h"
#include "app/workspace/BuildInfo.h"
#include "app/workspace/UpdaterController.h"
#include "core/catalogue/Catalogue.h"

#include <adwaita.h>

#include <array>
#include <string_view>

namespace lumora::GeneralSettingsView {

namespace {

struct Choice {
    const char* label;
    std::string_view value;
};
// A choice's index here is also its position in the combo row, so the selected index maps straight
// back to the value written.
constexpr std::array<Choice, 3> appearanceChoices { { { "System", "system" }, { "Light", "light" }, { "Dark", "dark" } } };

// What the view keeps while it lives: the binding and the updater's signal connection.
struct State {
    AppearanceBinding appearance;
    UpdaterController* updater = nullptr;
    sigc::connection automaticObserver;
    // Disconnecting keeps the updater from setting the switch after the view is gone.
    ~State() { automaticObserver.disconnect(); }
};

GtkWidget* appearanceRow(State& state)
{
    GtkWidget* row = adw_combo_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), "App appearance");
    const char* labels[] = { appearanceChoices[0].label, appearanceChoices[1].label, appearanceChoices[2].label, nullptr };
    GtkStringList* model = gtk_string_list_new(labels);
    adw_combo_row_set_model(ADW_COMBO_ROW(row), G_LIST_MODEL(model));
    g_object_unref(model);
    // A binding without a getter counts as "system". A stored value that matches no choice leaves
    // index 0, System.
    const std::string stored = state.appearance.get ? state.appearance.get() : std::string("system");
    guint selected = 0;
    for (guint index = 0; index < appearanceChoices.size(); ++index) {
        if (appearanceChoices[index].value == stored)
            selected = index;
    }
    adw_combo_row_set_selected(ADW_COMBO_ROW(row), selected);
    // The handler is connected after the initial selection, so showing the stored value does not
    // write it back. An index outside the choices, or a binding without a setter, writes nothing.
    g_signal_connect(row, "notify::selected", G_CALLBACK(+[](AdwComboRow* row, GParamSpec*, State* state) {
        guint index = adw_combo_row_get_selected(row);
        if (index < appearanceChoices.size() && state->appearance.set)
            state->appearance.set(std::string(appearanceChoices[index].value));
    }),
        &state);
    return row;
}

GtkWidget* updatesRow(State& state)
{
    GtkWidget* row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), "Automatically check for updates");
    GtkWidget* toggle = gtk_switch_new();
    gtk_widget_set_valign(toggle, GTK_ALIGN_CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), toggle);
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), toggle);
    // The switch starts from the updater's current setting, and the whole row is insensitive while
    // the updater is disabled.
    gtk_switch_set_active(GTK_SWITCH(toggle), state.updater->automaticallyChecksForUpdates().get());
    gtk_widget_set_sensitive(row, state.updater->isEnabled());
    // When the updater changes, the switch follows. Its notify::active handler then passes the
    // same value back to the updater if the updater is enabled.
    state.automaticObserver = state.updater->automaticallyChecksForUpdates().changed().connect(
        [toggle](bool value) { gtk_switch_set_active(GTK_SWITCH(toggle), value); });
    g_signal_connect(toggle, "notify::active", G_CALLBACK(+[](GtkSwitch* toggle, GParamSpec*, State* state) {
        // Off, nothing is written: the switch is insensitive then anyway.
        if (state->updater->isEnabled())
            state->updater->setAutomaticallyChecksForUpdates(gtk_switch_get_active(toggle));
    }),
        &state);
    return row;
}

}

GtkWidget* create(const Catalogue& catalogue, UpdaterController& updater, AppearanceBinding appearance)
{
    // The state lives on the heap because the handlers keep its address after this call returns.
    auto* state = new State { std::move(appearance), &updater, {} };

    GtkWidget* view = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_widget_set_name(view, "general-settings");
    gtk_widget_set_size_request(view, 560, -1);
    gtk_widget_set_halign(view, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(view, GTK_ALIGN_START);
    // The padding lies inside the 560 points.
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_widget_set_margin_start(content, 24);
    gtk_widget_set_margin_end(content, 24);
    gtk_widget_set_margin_top(content, 36);
    gtk_widget_set_margin_bottom(content, 24);
    gtk_box_append(GTK_BOX(view), content);

    GtkWidget* rows = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(rows), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(rows, "boxed-list");
    gtk_list_box_append(GTK_LIST_BOX(rows), appearanceRow(*state));
    gtk_list_box_append(GTK_LIST_BOX(rows), updatesRow(*state));
    gtk_box_append(GTK_BOX(content), rows);

    const std::string versions = BuildInfo::versionsText(BuildInfo::version(), BuildInfo::buildNumber(), catalogue.version());
    GtkWidget* label = gtk_label_new(versions.c_str());
    gtk_widget_set_name(label, "versions");
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    gtk_widget_add_css_class(label, "dim-label");
    gtk_box_append(GTK_BOX(content), label);

    const std::string support = BuildInfo::supportURL();
    GtkWidget* link = gtk_link_button_new_with_label(support.c_str(), "Support");
    gtk_widget_set_name(link, "support-link");
    gtk_widget_set_halign(link, GTK_ALIGN_START);
    // Opened as every address of the application is.
    g_signal_connect(link, "activate-link", G_CALLBACK(+[](GtkLinkButton* button, gpointer) -> gboolean {
        URIOpener::open(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(button))), gtk_link_button_get_uri(button));
        return TRUE;
    }), nullptr);
    gtk_box_append(GTK_BOX(content), link);

    // Until this point the state has no owner; from here on, the view's finalization deletes it.
    g_object_set_data_full(G_OBJECT(view), "lumora-general-settings", state, +[](gpointer data) { delete static_cast<State*>(data); });
    return view;
}

}
