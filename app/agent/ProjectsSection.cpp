/*
 * Builds the Projects preference group: one row per project in the store, each with an Actions
 * menu for Edit, Duplicate and Delete, followed by the skipped lines and the store's error
 * sentence with a Dismiss button. A Section holds the shared state. The group widget owns it under
 * "lumora-projects-section", and every signal handler and action finds it there or through a weak
 * pointer, so nothing else keeps it alive. Observers on the store rebuild the whole list when
 * projects, presets, skipped or error change, while busy only switches the menus off and on. Menu
 * items carry the project's name, and the "projects" actions look the project up again by that
 * name when chosen.
 */
#include "app/agent/ProjectsSection.h"

#include "app/agent/ProjectEditSheet.h"
#include "app/agent/ProjectLabels.h"
#include "app/agent/ProjectViewParts.h"

#include <adwaita.h>

#include <optional>
#include <string>
#include <vector>

namespace lumora::ProjectsSection {

namespace {

using ProjectViewParts::leadingLabel;

constexpr const char* actionsIcon = "lumora-ellipsis-circle-symbolic";

// The state of one section. Only the group's data slot holds it strongly; handlers and completions
// hold weak pointers and give up once it has gone.
struct Section {
    explicit Section(Catalogue catalogue)
        : catalogue(std::move(catalogue))
    {
    }
    // Weak, so the section does not keep the store alive. Every use locks it first and returns
    // when the store has gone.
    std::weak_ptr<AgentProjects> projects;
    // Kept as a copy so later editors can be given a catalogue after create's argument is gone.
    Catalogue catalogue;
    Hooks hooks;
    // The draft in the editor, while one is open.
    std::optional<ProjectDraft> editing;
    // The project whose deletion waits for the confirmation.
    std::optional<AgentProject> deleting;

    GtkWidget* group = nullptr;
    GtkWidget* content = nullptr;
    std::vector<GtkWidget*> menus; // every row's Actions menu, as last built
    std::vector<sigc::connection> observers;

    ~Section()
    {
        // Disconnecting here keeps the store from calling into a section that is being destroyed.
        for (auto& observer : observers)
            observer.disconnect();
    }
};

using SectionRef = std::shared_ptr<Section>;

// Matches by name, not title, and returns a copy, so later changes to the store's list do not
// alter it. Returns nullopt when the store has gone or no project has that name.
std::optional<AgentProject> projectNamed(const Section& section, const std::string& name)
{
    auto projects = section.projects.lock();
    if (!projects)
        return std::nullopt;
    for (const AgentProject& project : projects->projects().get()) {
        if (project.name() == name)
            return project;
    }
    return std::nullopt;
}

GtkWindow* windowOf(const Section& section)
{
    // The root is null, or not a window, while the group is not placed in a window. Dialogs then
    // get no parent.
    GtkRoot* root = gtk_widget_get_root(section.group);
    return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

// The completion of a duplicate or delete: its sentence replaces the one shown, success clears it.
AgentProjects::Result showingError(std::weak_ptr<AgentProjects> store)
{
    // Holds the store weakly, so a completion that arrives after the store went does nothing. A
    // nullopt message clears the shown error.
    return [store](std::optional<std::string> message) {
        if (auto projects = store.lock())
            projects->error().set(std::move(message));
    };
}

// Builds one row: the title and caption on the leading side and the Actions menu button last.
// `disabled` turns only that button off. rebuild relies on the button being the row's last child.
GtkWidget* projectRow(const AgentProject& project, const std::string& caption, bool disabled)
{
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_valign(row, GTK_ALIGN_CENTER);

    GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
    // Names carry the project's name, so each row and its menu button can be found by project.
    gtk_widget_set_name(lines, ("project-row-" + project.name()).c_str());
    gtk_widget_set_hexpand(lines, TRUE);
    gtk_widget_set_valign(lines, GTK_ALIGN_CENTER);
    GtkWidget* title = leadingLabel(project.title());
    gtk_label_set_wrap(GTK_LABEL(title), TRUE);
    gtk_box_append(GTK_BOX(lines), title);
    gtk_box_append(GTK_BOX(lines), leadingLabel(caption, { "caption", "dim-label" }));
    // Read as one element.
    std::string spoken = project.title() + ", " + caption;
    gtk_accessible_update_property(GTK_ACCESSIBLE(lines), GTK_ACCESSIBLE_PROPERTY_LABEL, spoken.c_str(), -1);
    gtk_box_append(GTK_BOX(row), lines);

    GMenu* menu = g_menu_new();
    GVariant* name = g_variant_new_string(project.name().c_str());
    // Sinking makes the row own the floating variant, so it stays valid while it is set on all
    // three items. The unref after the menus are built releases it.
    g_variant_ref_sink(name);
    GMenu* first = g_menu_new();
    for (auto [title, action] : { std::pair { "Edit…", "projects.edit" }, std::pair { "Duplicate", "projects.duplicate" } }) {
        GMenuItem* item = g_menu_item_new(title, nullptr);
        g_menu_item_set_action_and_target_value(item, action, name);
        g_menu_append_item(first, item);
        g_object_unref(item);
    }
    // A menu item cannot be marked destructive; the confirmation that follows is.
    GMenu* last = g_menu_new();
    GMenuItem* remove = g_menu_item_new("Delete…", nullptr);
    g_menu_item_set_action_and_target_value(remove, "projects.delete", name);
    g_menu_append_item(last, remove);
    g_object_unref(remove);
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(first));
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(last));
    g_object_unref(first);
    g_object_unref(last);
    g_variant_unref(name);

    GtkWidget* actions = gtk_menu_button_new();
    gtk_widget_set_name(actions, ("project-actions-" + project.name()).c_str());
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(actions), actionsIcon);
    gtk_menu_button_set_has_frame(GTK_MENU_BUTTON(actions), FALSE);
    // The button keeps its own reference to the menu, so the local one is dropped right after.
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(actions), G_MENU_MODEL(menu));
    g_object_unref(menu);
    gtk_widget_set_valign(actions, GTK_ALIGN_CENTER);
    gtk_widget_set_tooltip_text(actions, ProjectLabels::actionsLabel(project).c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(actions), GTK_ACCESSIBLE_PROPERTY_LABEL, ProjectLabels::actionsLabel(project).c_str(), -1);
    gtk_widget_set_sensitive(actions, !disabled);
    gtk_box_append(GTK_BOX(row), actions);
    return row;
}

void rebuild(Section& section)
{
    auto projects = section.projects.lock();
    if (!projects)
        return;
    // Every old row goes, and the old menu buttons with them, so `menus` is cleared as well and
    // refilled below.
    while (GtkWidget* child = gtk_widget_get_first_child(section.content))
        gtk_box_remove(GTK_BOX(section.content), child);
    section.menus.clear();
    GtkBox* content = GTK_BOX(section.content);

    const auto& list = projects->projects().get();
    // The empty state does not end the build: skipped lines and an error can still follow it.
    if (list.empty()) {
        GtkWidget* empty = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
        gtk_widget_set_name(empty, "projects-empty");
        gtk_box_append(GTK_BOX(empty), leadingLabel(std::string(ProjectLabels::emptyTitle)));
        GtkWidget* hint = leadingLabel(std::string(ProjectLabels::emptyHint), { "caption", "dim-label" });
        gtk_label_set_selectable(GTK_LABEL(hint), TRUE);
        gtk_label_set_wrap(GTK_LABEL(hint), TRUE);
        gtk_box_append(GTK_BOX(empty), hint);
        std::string spoken = std::string(ProjectLabels::emptyTitle) + " " + std::string(ProjectLabels::emptyHint);
        gtk_accessible_update_property(GTK_ACCESSIBLE(empty), GTK_ACCESSIBLE_PROPERTY_LABEL, spoken.c_str(), -1);
        gtk_box_append(content, empty);
    }
    // Busy is read once, so every row built here starts with the same menu sensitivity. Later
    // changes reach the menus through the busy observer.
    bool busy = projects->busy().get();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) {
            GtkWidget* separator = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
            gtk_widget_set_name(separator, "project-separator");
            gtk_box_append(content, separator);
        }
        GtkWidget* row = projectRow(list[i], list[i].summary(projects->presets().get()), busy);
        // The row's last child is the Actions button, appended last in projectRow. Keeping it lets
        // busy changes reach it without a rebuild.
        section.menus.push_back(gtk_widget_get_last_child(row));
        gtk_box_append(content, row);
    }
    for (const std::string& skipped : projects->skipped().get()) {
        GtkWidget* line = leadingLabel(skipped, { "caption", "dim-label" });
        gtk_label_set_wrap(GTK_LABEL(line), TRUE);
        gtk_box_append(content, line);
    }
    if (const auto& error = projects->error().get()) {
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_name(row, "projects-error");
        GtkWidget* sentence = leadingLabel(*error, { "caption", "error" });
        gtk_widget_set_valign(sentence, GTK_ALIGN_START);
        gtk_label_set_selectable(GTK_LABEL(sentence), TRUE);
        gtk_label_set_wrap(GTK_LABEL(sentence), TRUE);
        gtk_label_set_wrap_mode(GTK_LABEL(sentence), PANGO_WRAP_WORD_CHAR);
        gtk_widget_set_hexpand(sentence, TRUE);
        gtk_box_append(GTK_BOX(row), sentence);
        GtkWidget* dismiss = gtk_button_new_with_label("Dismiss");
        gtk_widget_set_name(dismiss, "projects-error-dismiss");
        gtk_widget_add_css_class(dismiss, "link");
        gtk_widget_add_css_class(dismiss, "caption");
        gtk_widget_set_valign(dismiss, GTK_ALIGN_START);
        // The handler gets the group, not the section, and looks the section up on click, so the
        // button holds no reference to it. Clearing the error fires the error observer, whose
        // rebuild removes this row.
        g_signal_connect_swapped(dismiss, "clicked", G_CALLBACK(+[](gpointer group) {
            auto* held = static_cast<SectionRef*>(g_object_get_data(G_OBJECT(group), "lumora-projects-section"));
            if (auto projects = held ? (*held)->projects.lock() : nullptr)
                projects->error().set(std::nullopt);
        }), section.group);
        gtk_box_append(GTK_BOX(row), dismiss);
        gtk_box_append(content, row);
    }
}

void edit(const SectionRef& section, const AgentProject& project)
{
    auto projects = section->projects.lock();
    if (!projects)
        return;
    ProjectDraft draft = ProjectDraft::fromProject(project);
    // The section keeps its own copy while the editor edits another, so edits made in the editor
    // never show here.
    section->editing = draft;
    std::weak_ptr<Section> weak = section;
    // The id is captured so `done` clears `editing` only when it still holds this editor's draft.
    UUID id = draft.id;
    ProjectEditSheet::present(projects, section->catalogue, std::move(draft), windowOf(*section), [weak, id] {
        // Only this editor's own draft: another one opened meanwhile stays.
        if (auto section = weak.lock(); section && section->editing && section->editing->id == id)
            section->editing.reset();
    });
}

void duplicate(const SectionRef& section, const AgentProject& project)
{
    auto projects = section->projects.lock();
    if (!projects)
        return;
    // Setting busy first makes the busy observer turn off every row's menu before the duplicate
    // starts.
    projects->busy().set(true);
    projects->duplicate(project, 1, showingError(projects));
}

void confirmDelete(const SectionRef& section, const AgentProject& project)
{
    // The pending project is kept on the section, and the response handler takes it from there.
    section->deleting = project;
    GtkWidget* dialog = adw_message_dialog_new(windowOf(*section), ProjectLabels::deleteHeading(&project).c_str(),
        std::string(ProjectLabels::deleteBody).c_str());
    gtk_widget_set_name(dialog, "project-delete-confirmation");
    AdwMessageDialog* message = ADW_MESSAGE_DIALOG(dialog);
    adw_message_dialog_add_response(message, "cancel", "Cancel");
    adw_message_dialog_add_response(message, "project-delete", "Delete");
    adw_message_dialog_set_response_appearance(message, "project-delete", ADW_RESPONSE_DESTRUCTIVE);
    // Cancel is both the default and the close response, so Enter, Escape and closing the window
    // never delete.
    adw_message_dialog_set_default_response(message, "cancel");
    adw_message_dialog_set_close_response(message, "cancel");
    // A heap weak pointer passed to the handler. The closure's destroy callback frees it when the
    // handler is disconnected along with the dialog.
    auto* held = new std::weak_ptr<Section>(section);
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
        auto section = static_cast<std::weak_ptr<Section>*>(data)->lock();
        if (!section)
            return;
        // Any response, Cancel included, takes the pending project and clears it. A deletion runs
        // only for "project-delete", with a pending project and a live store.
        std::optional<AgentProject> pending = std::move(section->deleting);
        section->deleting.reset();
        auto projects = section->projects.lock();
        if (g_strcmp0(response, "project-delete") == 0 && pending && projects)
            projects->deleteProject(pending->name(), true, showingError(projects));
    }), held, +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<Section>*>(data); }, GConnectFlags(0));
    // The host may present the alert itself through the hook. Without a hook, the dialog is shown
    // as a plain window.
    if (section->hooks.presentAlert)
        section->hooks.presentAlert(dialog);
    else
        gtk_window_present(GTK_WINDOW(dialog));
}

// Adds a string-parameter action that runs `run` on the project named by its parameter. The
// function is stored as data on the action because the handler's single user pointer is already
// the owner widget.
void addAction(GSimpleActionGroup* group, const char* name, void (*run)(const SectionRef&, const AgentProject&), GtkWidget* owner)
{
    GSimpleAction* action = g_simple_action_new(name, G_VARIANT_TYPE_STRING);
    g_object_set_data(G_OBJECT(action), "lumora-run", reinterpret_cast<gpointer>(run));
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* action, GVariant* parameter, gpointer owner) {
        auto* held = static_cast<SectionRef*>(g_object_get_data(G_OBJECT(owner), "lumora-projects-section"));
        if (!held)
            return;
        // The row's project as the store has it now; one that went meanwhile is left alone.
        SectionRef section = *held;
        // The parameter is the project name set as the menu item's target in projectRow.
        auto project = projectNamed(*section, g_variant_get_string(parameter, nullptr));
        auto run = reinterpret_cast<void (*)(const SectionRef&, const AgentProject&)>(g_object_get_data(G_OBJECT(action), "lumora-run"));
        if (project)
            run(section, *project);
    }), owner);
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
    g_object_unref(action);
}

}

GtkWidget* create(std::shared_ptr<AgentProjects> projects, const Catalogue& catalogue, Hooks hooks)
{
    auto section = std::make_shared<Section>(catalogue);
    section->projects = projects;
    section->hooks = std::move(hooks);

    section->group = adw_preferences_group_new();
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(section->group), "Projects");
    gtk_widget_set_name(section->group, "projects-section");
    section->content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    gtk_widget_set_hexpand(section->content, TRUE);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(section->group), section->content);
    // The group owns the SectionRef. Its destroy callback deletes it when the group is finalized,
    // dropping the last strong reference to the section.
    g_object_set_data_full(G_OBJECT(section->group), "lumora-projects-section", new SectionRef(section),
        [](gpointer data) { delete static_cast<SectionRef*>(data); });

    GSimpleActionGroup* actions = g_simple_action_group_new();
    addAction(actions, "edit", edit, section->group);
    addAction(actions, "duplicate", duplicate, section->group);
    addAction(actions, "delete", confirmDelete, section->group);
    // The "projects" prefix matches the "projects.edit", "projects.duplicate" and
    // "projects.delete" targets in the row menus.
    gtk_widget_insert_action_group(section->group, "projects", G_ACTION_GROUP(actions));
    g_object_unref(actions);

    // On screen the store follows the projects folder; off screen it stops, keeping its list.
    g_signal_connect(section->group, "map", G_CALLBACK(+[](GtkWidget* group, gpointer) {
        auto* held = static_cast<SectionRef*>(g_object_get_data(G_OBJECT(group), "lumora-projects-section"));
        if (auto projects = held ? (*held)->projects.lock() : nullptr)
            projects->startWatching();
    }), nullptr);
    g_signal_connect(section->group, "unmap", G_CALLBACK(+[](GtkWidget* group, gpointer) {
        auto* held = static_cast<SectionRef*>(g_object_get_data(G_OBJECT(group), "lumora-projects-section"));
        if (auto projects = held ? (*held)->projects.lock() : nullptr)
            projects->stopWatching();
    }), nullptr);

    // Without a store no observers are connected. The rebuild below then returns at once and
    // leaves the content empty.
    if (projects) {
        std::weak_ptr<Section> weak = section;
        // The new value is ignored: any change rebuilds the whole list from the store's current
        // values.
        auto redraw = [weak](const auto&) {
            if (auto section = weak.lock())
                rebuild(*section);
        };
        section->observers.push_back(projects->projects().changed().connect(redraw));
        section->observers.push_back(projects->presets().changed().connect(redraw));
        section->observers.push_back(projects->skipped().changed().connect(redraw));
        section->observers.push_back(projects->error().changed().connect(redraw));
        // Busy only turns the menus off and on: a rebuild would take away the menu whose item
        // is being chosen.
        section->observers.push_back(projects->busy().changed().connect([weak](bool busy) {
            if (auto section = weak.lock()) {
                for (GtkWidget* menu : section->menus)
                    gtk_widget_set_sensitive(menu, !busy);
            }
        }));
    }
    // Fills the list once now; after this, only the observers redraw it.
    rebuild(*section);
    return section->group;
}

}
