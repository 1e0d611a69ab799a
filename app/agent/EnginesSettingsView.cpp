/*
 * Builds the Engines settings tab inside a settingsPage frame: a group of engine rows, a refresh
 * action and a failure group. A View is owned by the frame as object data and keeps the failure
 * group and the error-tail label. The Sidecar's status and stderr tail redraw these through sigc
 * connections, which end when the View is deleted because View is trackable. Both buttons call
 * refreshEngines(true). The frame counts as an engine observer while it is mapped.
 */
#include "app/agent/EnginesSettingsView.h"

#include "app/agent/EngineViews.h"
#include "app/sidecar/Sidecar.h"

#include <adwaita.h>

#include <string>

namespace lumora::EnginesSettingsView {

namespace {

// Its connections to the Sidecar end with it.
struct View : sigc::trackable {
    // Weak, so the view never keeps the Sidecar alive; update and refresh do nothing once it is
    // gone.
    std::weak_ptr<Sidecar> sidecar;
    GtkWidget* failure = nullptr;
    GtkWidget* tail = nullptr;
};

void update(View& view)
{
    auto sidecar = view.sidecar.lock();
    if (!sidecar)
        return;
    // Only this exact status means the engine itself could not be started (or listed).
    const bool failed = sidecar->status().get() == Sidecar::couldNotStartStatus;
    gtk_widget_set_visible(view.failure, failed);
    gtk_label_set_text(GTK_LABEL(view.tail), sidecar->stderrTail().get().c_str());
    // An empty tail hides its label, so the failure group then shows only the sentence and Retry.
    gtk_widget_set_visible(view.tail, !sidecar->stderrTail().get().empty());
}

void refresh(View& view)
{
    // A listing that already runs makes this do nothing, so the button never needs disabling.
    if (auto sidecar = view.sidecar.lock())
        sidecar->refreshEngines(true);
}

// The View pointer is the handler's data; the frame owns both the View and these buttons.
GtkWidget* button(const char* name, const char* title, View* view)
{
    GtkWidget* made = gtk_button_new_with_label(title);
    gtk_widget_set_name(made, name);
    gtk_widget_set_halign(made, GTK_ALIGN_START);
    g_signal_connect(made, "clicked", G_CALLBACK(+[](GtkButton*, View* view) { refresh(*view); }), view);
    return made;
}

}

GtkWidget* create(std::shared_ptr<Sidecar> sidecar)
{
    auto* view = new View;
    view->sidecar = sidecar;

    // The frame the settings window fits itself to; the page inside scrolls when it must.
    auto [frame, scroller, page] = settingsPage("engines-settings", width, height);
    // The frame owns the View. Deleting it when the frame is destroyed also disconnects the
    // Sidecar's signals, through sigc::trackable.
    g_object_set_data_full(G_OBJECT(frame), "lumora-engines-view", view, [](gpointer data) { delete static_cast<View*>(data); });

    GtkWidget* engines = adw_preferences_group_new();
    gtk_widget_set_name(engines, "engines-group");
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(engines), "Browser engines");
    adw_preferences_group_set_description(ADW_PREFERENCES_GROUP(engines), std::string(explanation).c_str());
    for (std::string_view id : engineIDs)
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(engines), engineListRow(sidecar, std::string(id), { .showCommand = true, .allowsRemoval = true }));
    gtk_box_append(GTK_BOX(page), engines);

    GtkWidget* actions = adw_preferences_group_new();
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(actions), button("engines-refresh", "Refresh engines", view));
    gtk_box_append(GTK_BOX(page), actions);

    view->failure = adw_preferences_group_new();
    gtk_widget_set_name(view->failure, "engines-failure");
    GtkWidget* failureBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_box_append(GTK_BOX(failureBox), wrappingLabel("engines-failure-text", Sidecar::couldNotStartStatus, { "error" }));
    view->tail = wrappingLabel("engines-failure-tail", "", { "caption" });
    gtk_label_set_selectable(GTK_LABEL(view->tail), TRUE);
    gtk_box_append(GTK_BOX(failureBox), view->tail);
    gtk_box_append(GTK_BOX(failureBox), button("engines-retry", "Retry", view));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(view->failure), failureBox);
    gtk_box_append(GTK_BOX(page), view->failure);

    // track_obj ties the lambda to the View, so a status change after the frame is gone never
    // reaches a deleted View.
    auto redraw = sigc::track_obj([view](const std::string&) { update(*view); }, *view);
    sidecar->status().changed().connect(redraw);
    sidecar->stderrTail().changed().connect(redraw);
    observeEnginesWhileShown(frame, sidecar);
    // The first draw, before any change arrives.
    update(*view);
    return frame;
}

}
