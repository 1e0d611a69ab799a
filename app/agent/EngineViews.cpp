/*
 * Building blocks shared by the engine views: the mapped-time observer count, list rows that wrap
 * an EngineInstallRow, wrapping labels and the frame of a settings tab. For the count, each view
 * keeps an Observer as object data. Its counted flag pairs each appeared call with one disappeared
 * call, made either on unmap or when the Observer is destroyed with the view.
 */
#include "app/agent/EngineViews.h"

#include "app/agent/AgentEngineSetupState.h"
#include "app/sidecar/EngineRowState.h"
#include "app/sidecar/Sidecar.h"

#include <adwaita.h>

namespace lumora {

namespace {

struct Observer {
    std::weak_ptr<Sidecar> sidecar;
    bool counted = false;
    // A view let go while still counted gives its count back.
    ~Observer()
    {
        if (auto held = sidecar.lock(); held && counted)
            EngineObservation::disappeared(*held);
    }
};

void mapped(GtkWidget*, Observer* observer)
{
    auto sidecar = observer->sidecar.lock();
    // A repeated map, or a Sidecar that is already gone, leaves the count alone.
    if (!sidecar || observer->counted)
        return;
    observer->counted = true;
    EngineObservation::appeared(*sidecar);
}

void unmapped(GtkWidget*, Observer* observer)
{
    auto sidecar = observer->sidecar.lock();
    if (!sidecar || !observer->counted)
        return;
    observer->counted = false;
    EngineObservation::disappeared(*sidecar);
}

}

void observeEnginesWhileShown(GtkWidget* view, std::weak_ptr<Sidecar> sidecar)
{
    auto* observer = new Observer { std::move(sidecar) };
    // The view owns the Observer: the destroy notify deletes it, and its destructor gives back a
    // count still held. The signal handlers get the raw pointer, which lives exactly as long as
    // the view.
    g_object_set_data_full(G_OBJECT(view), "lumora-engine-observer", observer, [](gpointer data) { delete static_cast<Observer*>(data); });
    g_signal_connect(view, "map", G_CALLBACK(mapped), observer);
    g_signal_connect(view, "unmap", G_CALLBACK(unmapped), observer);
}

GtkWidget* paddedListRow(GtkWidget* child, int verticalMargin)
{
    GtkWidget* row = adw_preferences_row_new();
    // Not activatable: the row only frames its child, whose own buttons take the clicks.
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
    gtk_widget_set_margin_start(child, 12);
    gtk_widget_set_margin_end(child, 12);
    gtk_widget_set_margin_top(child, verticalMargin);
    gtk_widget_set_margin_bottom(child, verticalMargin);
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), child);
    return row;
}

GtkWidget* engineListRow(const std::shared_ptr<Sidecar>& sidecar, const std::string& id, EngineInstallRow::Options options)
{
    GtkWidget* row = paddedListRow(EngineInstallRow::create(sidecar, id, options), 10);
    // The title is the engine's name from a state made with only the id, so it is known before any
    // engine data arrives.
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), EngineRowState::make({ .id = id }).name.c_str());
    return row;
}

GtkWidget* wrappingLabel(const char* name, std::string_view text, std::initializer_list<const char*> classes)
{
    // Copied into a std::string because a string_view need not end in a null character.
    GtkWidget* made = gtk_label_new(std::string(text).c_str());
    if (name)
        gtk_widget_set_name(made, name);
    gtk_label_set_xalign(GTK_LABEL(made), 0);
    gtk_label_set_wrap(GTK_LABEL(made), TRUE);
    // Breaking at words, else anywhere, lets long unbroken text still wrap.
    gtk_label_set_wrap_mode(GTK_LABEL(made), PANGO_WRAP_WORD_CHAR);
    for (const char* cssClass : classes)
        gtk_widget_add_css_class(made, cssClass);
    return made;
}

SettingsPage settingsPage(const char* name, int width, int height)
{
    SettingsPage made;
    made.frame = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(made.frame, name);
    // The size request fixes the frame's size whatever the page holds; the scroller takes in any
    // content that is larger.
    gtk_widget_set_size_request(made.frame, width, height);
    // A scroller that asks for no height of its own: the frame's is the tab's.
    made.scroller = gtk_scrolled_window_new();
    // Never scrolls sideways, because the clamp narrows the column instead; scrolls vertically
    // only when the page outgrows the frame.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(made.scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(made.scroller, TRUE);
    gtk_box_append(GTK_BOX(made.frame), made.scroller);
    GtkWidget* clamp = adw_clamp_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(made.scroller), clamp);
    made.page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 24);
    gtk_widget_set_margin_top(made.page, 12);
    gtk_widget_set_margin_bottom(made.page, 24);
    gtk_widget_set_margin_start(made.page, 12);
    gtk_widget_set_margin_end(made.page, 12);
    adw_clamp_set_child(ADW_CLAMP(clamp), made.page);
    return made;
}

}
