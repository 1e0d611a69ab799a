/*
 * Builds one GTK row for an engine and redraws it whenever the Sidecar publishes a change. The
 * heap-allocated Row holds the widgets and the observer connections, and it is owned by the outer
 * box: it is deleted when the box goes away, and its destructor disconnects the observers. Every
 * redraw and click recomputes EngineRowState from the Sidecar, held only weakly, so after the
 * Sidecar is gone the row keeps its last texts and its buttons do nothing.
 */
#include "app/sidecar/EngineInstallRow.h"

#include "app/sidecar/EngineRowState.h"
#include "app/sidecar/Sidecar.h"

#include <vector>

namespace lumora::EngineInstallRow {

namespace {

// The widgets are children of the row's box, so these pointers stay valid for as long as the box,
// and with it this Row, exists.
struct Row {
    std::weak_ptr<Sidecar> sidecar;
    std::string id;
    Options options;
    EngineRowState shown;
    GtkWidget* title = nullptr;
    GtkWidget* summary = nullptr;
    GtkWidget* status = nullptr;
    GtkWidget* size = nullptr;
    GtkWidget* bar = nullptr;
    GtkWidget* spinner = nullptr;
    GtkWidget* command = nullptr;
    GtkWidget* action = nullptr;
    std::vector<sigc::connection> observers;
    // Disconnecting here, before the memory is freed, keeps a later Sidecar change from calling
    // the redraw lambda with a dangling Row pointer.
    ~Row()
    {
        for (auto& observer : observers)
            observer.disconnect();
    }
};

GtkWidget* captionLabel(const char* name, bool dim)
{
    GtkWidget* label = gtk_label_new("");
    gtk_widget_set_name(label, name);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_widget_add_css_class(label, "caption");
    if (dim)
        gtk_widget_add_css_class(label, "dim-label");
    return label;
}

void update(Row& row)
{
    auto sidecar = row.sidecar.lock();
    if (!sidecar)
        return;
    EngineRowState state = EngineRowState::make(EngineRowState::inputs(*sidecar, row.id, row.options.showCommand, row.options.allowsRemoval));
    row.shown = state;

    gtk_label_set_text(GTK_LABEL(row.title), state.name.c_str());
    gtk_label_set_text(GTK_LABEL(row.summary), state.summary.c_str());
    gtk_label_set_text(GTK_LABEL(row.status), state.status.c_str());
    // The error colour for a failure, else the secondary one.
    if (state.failed) {
        gtk_widget_remove_css_class(row.status, "dim-label");
        gtk_widget_add_css_class(row.status, "error");
    } else {
        gtk_widget_remove_css_class(row.status, "error");
        gtk_widget_add_css_class(row.status, "dim-label");
    }
    // Both the accessible label and the value text carry the status, so a tool reading either one
    // gets the same line.
    gtk_accessible_update_property(GTK_ACCESSIBLE(row.status), GTK_ACCESSIBLE_PROPERTY_LABEL, state.status.c_str(),
        GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, state.status.c_str(), -1);

    gtk_widget_set_visible(row.size, state.sizeLine.has_value());
    gtk_label_set_text(GTK_LABEL(row.size), state.sizeLine.value_or("").c_str());

    // The bar only while installing with a known percent, the spinner only while installing
    // without one: during an install exactly one of them shows, otherwise neither. A percent of
    // 42.5 becomes a fraction of 0.425.
    gtk_widget_set_visible(row.bar, state.installing && state.percent.has_value());
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(row.bar), state.percent.value_or(0) / 100);
    bool spinning = state.installing && !state.percent;
    gtk_widget_set_visible(row.spinner, spinning);
    gtk_spinner_set_spinning(GTK_SPINNER(row.spinner), spinning);

    gtk_widget_set_visible(row.command, state.showsCommand);

    gtk_widget_set_visible(row.action, state.showsAction);
    gtk_button_set_label(GTK_BUTTON(row.action), state.actionTitle.c_str());
    gtk_widget_set_sensitive(row.action, state.actionEnabled);
    // The button's title joined with the engine name (the title, a blank, then the name), so that
    // readers hear which engine the button acts on.
    std::string actionLabel = state.actionTitle + " " + state.name;
    gtk_accessible_update_property(GTK_ACCESSIBLE(row.action), GTK_ACCESSIBLE_PROPERTY_LABEL, actionLabel.c_str(), -1);
}

void performAction(Row& row)
{
    auto sidecar = row.sidecar.lock();
    if (!sidecar)
        return;
    // From the state as the row shows it: the button's title said what it does.
    EngineRowState state = EngineRowState::make(EngineRowState::inputs(*sidecar, row.id, row.options.showCommand, row.options.allowsRemoval));
    // Each action maps to one Sidecar call with the row's identifier.
    switch (state.action) {
    case EngineRowState::Action::Cancel:
        sidecar->cancelInstall(row.id);
        break;
    case EngineRowState::Action::Remove:
        sidecar->removeEngine(row.id);
        break;
    case EngineRowState::Action::Install:
        sidecar->installEngine(row.id);
        break;
    }
}

void copyInstallCommand(Row& row)
{
    auto sidecar = row.sidecar.lock();
    if (!sidecar)
        return;
    // The command text is built from the Sidecar's launcher and the identifier, and it goes to the
    // clipboard of the display the command button is on.
    std::string line = EngineRowState::installCommand(sidecar->launcher(), row.id);
    gdk_clipboard_set_text(gtk_widget_get_clipboard(row.command), line.c_str());
}

}

GtkWidget* create(std::shared_ptr<Sidecar> sidecar, const std::string& id, Options options)
{
    // Raw allocation; ownership passes to the box further down, where the box's data deleter frees
    // it.
    auto* row = new Row;
    row->sidecar = sidecar;
    row->id = id;
    row->options = options;

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 14);
    gtk_widget_set_name(box, ("engine-" + id).c_str());
    gtk_widget_set_margin_top(box, 5);
    gtk_widget_set_margin_bottom(box, 5);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_hexpand(column, TRUE);
    gtk_box_append(GTK_BOX(box), column);

    row->title = gtk_label_new("");
    gtk_widget_set_name(row->title, ("engine-" + id + "-title").c_str());
    gtk_label_set_xalign(GTK_LABEL(row->title), 0);
    gtk_widget_add_css_class(row->title, "heading");
    row->summary = captionLabel(("engine-" + id + "-summary").c_str(), true);
    row->status = captionLabel(("engine-" + id + "-status").c_str(), true);
    gtk_label_set_selectable(GTK_LABEL(row->status), TRUE);
    row->size = captionLabel(("engine-" + id + "-size").c_str(), true);
    row->bar = gtk_progress_bar_new();
    gtk_widget_set_name(row->bar, ("engine-" + id + "-progress").c_str());
    // A state made from the identifier alone only supplies the engine's name, because this label
    // stays fixed while the rest of the row changes.
    std::string progressLabel = EngineRowState::make({ .id = id }).name + " installation progress";
    gtk_accessible_update_property(GTK_ACCESSIBLE(row->bar), GTK_ACCESSIBLE_PROPERTY_LABEL, progressLabel.c_str(), -1);
    row->spinner = gtk_spinner_new();
    gtk_widget_set_name(row->spinner, ("engine-" + id + "-spinner").c_str());
    gtk_widget_set_halign(row->spinner, GTK_ALIGN_START);
    row->command = gtk_button_new_with_label("Copy command");
    gtk_widget_set_name(row->command, ("engine-" + id + "-command").c_str());
    gtk_widget_set_halign(row->command, GTK_ALIGN_START);
    gtk_widget_add_css_class(row->command, "flat");
    gtk_widget_add_css_class(row->command, "link");
    gtk_widget_add_css_class(row->command, "caption");
    std::string commandLabel = "Copy " + EngineRowState::make({ .id = id }).name + " install command";
    gtk_accessible_update_property(GTK_ACCESSIBLE(row->command), GTK_ACCESSIBLE_PROPERTY_LABEL, commandLabel.c_str(), -1);
    for (GtkWidget* child : { row->title, row->summary, row->status, row->size, row->bar, row->spinner, row->command })
        gtk_box_append(GTK_BOX(column), child);

    row->action = gtk_button_new_with_label("");
    gtk_widget_set_name(row->action, ("engine-" + id + "-action").c_str());
    gtk_widget_set_valign(row->action, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(box), row->action);

    // The handlers receive the raw Row pointer. The buttons live inside the box, and the box owns
    // the Row, so the pointer is valid whenever a click can arrive.
    g_signal_connect(row->action, "clicked", G_CALLBACK(+[](GtkButton*, Row* row) { performAction(*row); }), row);
    g_signal_connect(row->command, "clicked", G_CALLBACK(+[](GtkButton*, Row* row) { copyInstallCommand(*row); }), row);
    // Deletes the Row when the box is finalized, which runs the destructor and disconnects every
    // observer.
    g_object_set_data_full(G_OBJECT(box), "lumora-engine-row", row, [](gpointer data) { delete static_cast<Row*>(data); });

    // Generic so that one lambda fits all six signals; the value each signal carries is ignored
    // and the whole row is redrawn from the Sidecar.
    auto redraw = [row](const auto&) { update(*row); };
    row->observers.push_back(sidecar->engines().changed().connect(redraw));
    row->observers.push_back(sidecar->installing().changed().connect(redraw));
    row->observers.push_back(sidecar->installProgress().changed().connect(redraw));
    row->observers.push_back(sidecar->installPercent().changed().connect(redraw));
    row->observers.push_back(sidecar->installErrors().changed().connect(redraw));
    row->observers.push_back(sidecar->engineActions().changed().connect(redraw));
    // The first draw; the observers fire only on later changes.
    update(*row);
    return box;
}

}
