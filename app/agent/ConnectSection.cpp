/*
 * Builds the Connect preferences group with one row of widgets per installer client. Each row is
 * made once, then updated in place from ConnectRowState whenever one of these values changes: the
 * installer's outcomes, running set or installed set, or the Sidecar's enabled, engines or
 * installing values. The Section is kept on the group under sectionKey and owns the rows and the
 * signal connections; it holds the Sidecar and installer only weakly. Callbacks reach the Section
 * again through sectionOf. Every button carries its client id as object data, so one static
 * handler serves every row.
 */
#include "app/agent/ConnectSection.h"

#include "app/sidecar/agents/AgentConnectionConfig.h"
#include "app/sidecar/agents/AgentInstaller.h"
#include "app/agent/ConnectRowState.h"
#include "app/agent/ProjectViewParts.h"
#include "app/sidecar/Sidecar.h"

#include <adwaita.h>

#include <string>
#include <vector>

namespace lumora::ConnectSection {

namespace {

using ProjectViewParts::leadingLabel;

// The object-data key under which the group keeps its Section; sectionOf looks it up from any
// widget in the group.
constexpr const char* sectionKey = "lumora-connect-section";

// The widgets of one client's row, made once and updated in place.
struct Row {
    // A copy of the entry from AgentInstaller::clients(); its id tags the row's buttons and is the
    // key looked up in the installer's sets.
    AgentInstaller::Client client;
    // The widget pointers are not owned; the widgets belong to the row's widget tree.
    GtkWidget* spinner = nullptr;
    GtkWidget* copy = nullptr;
    GtkWidget* uninstall = nullptr;
    GtkWidget* install = nullptr;
    GtkWidget* result = nullptr;
    GtkWidget* resultIcon = nullptr;
    GtkWidget* resultText = nullptr;
    GtkWidget* installed = nullptr;
};

// State shared by one group. The group keeps it alive, and the refresh handlers reach it only
// through a weak_ptr, so a signal that comes after the group is gone does nothing.
struct Section {
    std::weak_ptr<Sidecar> sidecar;
    std::weak_ptr<AgentInstaller> installer;
    GtkWidget* group = nullptr;
    std::vector<Row> rows;
    std::vector<sigc::connection> observers;

    // Disconnecting here stops the installer and the Sidecar, which can outlive the group, from
    // calling into a section that no longer exists.
    ~Section()
    {
        for (auto& observer : observers)
            observer.disconnect();
    }
};

// Null when no Section is found for the widget; every caller checks for that.
Section* sectionOf(GtkWidget* widget)
{
    return ProjectViewParts::keptAbove<Section>(widget, sectionKey).get();
}

void setLabel(GtkWidget* widget, const std::string& label)
{
    // Sets only the accessible label; the visible title stays whatever the button shows.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

void update(Row& row, const ConnectRowState& state)
{
    // Visibility and spinning are switched together, so a hidden spinner does not keep animating.
    gtk_widget_set_visible(row.spinner, state.showsSpinner);
    gtk_spinner_set_spinning(GTK_SPINNER(row.spinner), state.showsSpinner);
    gtk_widget_set_visible(row.uninstall, state.showsUninstall);
    gtk_widget_set_sensitive(row.uninstall, state.uninstallEnabled);
    // The title and the accessible label follow installTitle together: "Install X" turns into
    // "Reinstall X" once the client is installed.
    gtk_button_set_label(GTK_BUTTON(row.install), state.installTitle.c_str());
    gtk_widget_set_sensitive(row.install, state.installEnabled);
    setLabel(row.install, state.installLabel);

    bool outcome = state.note == ConnectRowState::Note::Outcome;
    gtk_widget_set_visible(row.result, outcome);
    gtk_widget_set_visible(row.installed, state.note == ConnectRowState::Note::Installed);
    // The outcome's icon and text are rewritten only while an outcome is to be shown.
    if (outcome) {
        const char* icon = state.outcomeSucceeded ? ConnectRowState::succeededIcon.data() : ConnectRowState::failedIcon.data();
        gtk_image_set_from_icon_name(GTK_IMAGE(row.resultIcon), icon);
        // The opposite class is removed first, so one icon can switch between success and warning
        // across outcomes without carrying both classes.
        gtk_widget_remove_css_class(row.resultIcon, state.outcomeSucceeded ? "warning" : "success");
        gtk_widget_add_css_class(row.resultIcon, state.outcomeSucceeded ? "success" : "warning");
        gtk_label_set_text(GTK_LABEL(row.resultText), state.outcomeText.c_str());
        // The box carries the outcome as both its label and its value text, because the icon and
        // text inside it are hidden from assistive technology; the box is read in their place.
        gtk_accessible_update_property(GTK_ACCESSIBLE(row.result), GTK_ACCESSIBLE_PROPERTY_LABEL, state.outcomeText.c_str(),
            GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, state.outcomeText.c_str(), -1);
    }
}

void updateAll(Section& section)
{
    // Both models are locked once per refresh, so every row is built from the same pair.
    auto sidecar = section.sidecar.lock();
    auto installer = section.installer.lock();
    // Without its models a row shows what a client with no state shows: nothing runs, nothing
    // can be installed.
    for (Row& row : section.rows) {
        auto inputs = sidecar && installer ? ConnectRowState::inputs(*sidecar, *installer, row.client.id) : ConnectRowState::Inputs {};
        update(row, ConnectRowState::make(row.client, inputs));
    }
}

// Centred vertically so the button lines up with the two-line name and caption beside it.
GtkWidget* button(const std::string& title, const std::string& name, const std::string& label)
{
    GtkWidget* made = gtk_button_new_with_label(title.c_str());
    gtk_widget_set_name(made, name.c_str());
    gtk_widget_set_valign(made, GTK_ALIGN_CENTER);
    setLabel(made, label);
    return made;
}

// Shared by Uninstall and Install. The client id comes from the button's tag, so the handler needs
// no per-row data. Does nothing once the section or the installer is gone.
void run(GtkWidget* button, bool uninstall)
{
    Section* section = sectionOf(button);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(button), "lumora-client"));
    if (auto installer = section ? section->installer.lock() : nullptr)
        installer->run(id, uninstall);
}

// The row's client id, kept on each of its buttons.
void tag(GtkWidget* button, const std::string& id)
{
    // The button gets its own copy of the id, which g_free releases when the button goes or the
    // tag is replaced.
    g_object_set_data_full(G_OBJECT(button), "lumora-client", g_strdup(id.c_str()), g_free);
}

// The outcome: its icon and its selectable lines, read as one element by assistive technology.
GtkWidget* resultBox(Row& row, const std::string& name)
{
    // The label role makes the whole box one element. Its icon and text are hidden below, and
    // update gives the box its label.
    GtkWidget* box = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_HORIZONTAL, "spacing", 6,
        "accessible-role", GTK_ACCESSIBLE_ROLE_LABEL, nullptr));
    gtk_widget_set_name(box, name.c_str());
    row.resultIcon = gtk_image_new();
    gtk_widget_set_valign(row.resultIcon, GTK_ALIGN_START);
    gtk_accessible_update_state(GTK_ACCESSIBLE(row.resultIcon), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_box_append(GTK_BOX(box), row.resultIcon);
    // Selectable so the user can copy an outcome's lines, such as an error message.
    row.resultText = leadingLabel("", { "caption" });
    gtk_label_set_selectable(GTK_LABEL(row.resultText), TRUE);
    gtk_label_set_wrap(GTK_LABEL(row.resultText), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(row.resultText), PANGO_WRAP_WORD_CHAR);
    gtk_widget_set_hexpand(row.resultText, TRUE);
    gtk_accessible_update_state(GTK_ACCESSIBLE(row.resultText), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_box_append(GTK_BOX(box), row.resultText);
    return box;
}

GtkWidget* rowWidget(Row& row)
{
    // The names and labels that never change come from the state of any inputs.
    ConnectRowState names = ConnectRowState::make(row.client, {});
    const std::string& id = row.client.id;

    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_name(outer, ("agent-connect-" + id).c_str());
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_valign(line, GTK_ALIGN_CENTER);

    GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
    gtk_widget_set_hexpand(lines, TRUE);
    gtk_widget_set_valign(lines, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(lines), leadingLabel(row.client.name));
    GtkWidget* caption = leadingLabel(row.client.caption, { "caption", "dim-label" });
    gtk_label_set_wrap(GTK_LABEL(caption), TRUE);
    gtk_box_append(GTK_BOX(lines), caption);
    gtk_box_append(GTK_BOX(line), lines);

    row.spinner = gtk_spinner_new();
    gtk_widget_set_name(row.spinner, ("agent-install-progress-" + id).c_str());
    gtk_widget_set_valign(row.spinner, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(line), row.spinner);

    // Copy is styled as a small caption link, set apart from the two real buttons.
    row.copy = button(std::string(ConnectRowState::copyTitle), names.copyName, names.copyLabel);
    gtk_widget_add_css_class(row.copy, "link");
    gtk_widget_add_css_class(row.copy, "caption");
    tag(row.copy, id);
    g_signal_connect(row.copy, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer) {
        Section* section = sectionOf(GTK_WIDGET(button));
        auto installer = section ? section->installer.lock() : nullptr;
        if (!installer)
            return;
        // The launcher as it is now: the runtime root may have moved since the row was made.
        const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(button), "lumora-client"));
        // The launcher is asked for at click time, not when the row is built, so the copied
        // command matches where the runtime is now.
        std::string command = installCommand(id, installer->launcher());
        gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(button)), command.c_str());
    }), nullptr);
    gtk_box_append(GTK_BOX(line), row.copy);

    row.uninstall = button(std::string(ConnectRowState::uninstallTitle), names.uninstallName, names.uninstallLabel);
    tag(row.uninstall, id);
    g_signal_connect(row.uninstall, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer) { run(GTK_WIDGET(button), true); }), nullptr);
    gtk_box_append(GTK_BOX(line), row.uninstall);

    // The first title comes from default inputs; update sets the live title straight after create
    // builds the rows.
    row.install = button(names.installTitle, names.installName, names.installLabel);
    tag(row.install, id);
    g_signal_connect(row.install, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer) { run(GTK_WIDGET(button), false); }), nullptr);
    gtk_box_append(GTK_BOX(line), row.install);
    gtk_box_append(GTK_BOX(outer), line);

    // resultBox fills row.resultIcon and row.resultText as it builds, so `row` must be the Row
    // that update will later be given.
    row.result = resultBox(row, names.resultName);
    gtk_box_append(GTK_BOX(outer), row.result);

    // The quiet Installed note, shown only for Note::Installed.
    row.installed = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_name(row.installed, names.installedName.c_str());
    gtk_widget_add_css_class(row.installed, "dim-label");
    GtkWidget* check = gtk_image_new_from_icon_name(ConnectRowState::installedIcon.data());
    gtk_box_append(GTK_BOX(row.installed), check);
    gtk_box_append(GTK_BOX(row.installed), leadingLabel(std::string(ConnectRowState::installedText), { "caption" }));
    gtk_box_append(GTK_BOX(outer), row.installed);
    return outer;
}

}

GtkWidget* create(std::shared_ptr<Sidecar> sidecar)
{
    // The Section is shared so the refresh lambdas can hold it weakly; keep gives the group the
    // owning reference.
    auto section = std::make_shared<Section>();
    section->sidecar = sidecar;
    // Without a Sidecar the installer stays empty. The rows are still built, no observers connect,
    // and every row shows default Inputs.
    if (sidecar)
        section->installer = sidecar->installer();

    section->group = adw_preferences_group_new();
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(section->group), ConnectRowState::sectionTitle.data());
    gtk_widget_set_name(section->group, "agent-connect-section");
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_hexpand(content, TRUE);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(section->group), content);
    ProjectViewParts::keep(section->group, sectionKey, section);

    section->rows.reserve(AgentInstaller::clients().size());
    for (const AgentInstaller::Client& client : AgentInstaller::clients()) {
        // Each Row is stored first and its widgets are made next, so rowWidget fills the widget
        // fields of the Row the section keeps.
        section->rows.push_back({ .client = client });
        gtk_box_append(GTK_BOX(content), rowWidget(section->rows.back()));
    }

    // Coming on screen picks up registrations made outside the application.
    g_signal_connect(section->group, "map", G_CALLBACK(+[](GtkWidget* group, gpointer) {
        Section* section = sectionOf(group);
        if (auto installer = section ? section->installer.lock() : nullptr)
            installer->reloadInstalled();
    }), nullptr);

    // Observers connect only if the installer is alive now; sidecar is non-null here, because the
    // installer was taken from it.
    if (auto installer = section->installer.lock()) {
        std::weak_ptr<Section> weak = section;
        // The new value is ignored; any change redraws every row from the models as they are now.
        auto refresh = [weak](const auto&) {
            if (auto section = weak.lock())
                updateAll(*section);
        };
        section->observers.push_back(installer->outcomes().changed().connect(refresh));
        section->observers.push_back(installer->running().changed().connect(refresh));
        section->observers.push_back(installer->installed().changed().connect(refresh));
        // Whether access is on and whether the agent engines are ready (their hint line).
        section->observers.push_back(sidecar->enabled().changed().connect(refresh));
        section->observers.push_back(sidecar->engines().changed().connect(refresh));
        section->observers.push_back(sidecar->installing().changed().connect(refresh));
    }
    // The first fill, so the rows show the current state before any change arrives.
    updateAll(*section);
    return section->group;
}

}
