/*
 * Builds and runs a modal editor for one ProjectDraft: a form whose fields write straight into the
 * Sheet's draft, a target list drawn from the store's presets, and Cancel and Save. The Sheet is
 * held by a shared_ptr stored on the window; callbacks reach it with sheetOf, and the store's save
 * completion holds it only weakly. Every way out goes through end, which runs once, destroys the
 * window, then calls done. These are Cancel, Escape, the close button, a successful save and the
 * window's destruction. After every edit, update redraws the warning, error, spinner and Save.
 */
#include "app/agent/ProjectEditSheet.h"

#include "app/agent/ProjectLabels.h"
#include "app/agent/ProjectViewParts.h"

#include <adwaita.h>

#include <optional>
#include <string>
#include <vector>

namespace lumora::ProjectEditSheet {

namespace {

using ProjectViewParts::leadingLabel;

// Runs once per display: the provider is kept on the display as object data, which marks the style
// as installed and releases the provider along with the display.
void installStyle(GdkDisplay* display)
{
    if (!display || g_object_get_data(G_OBJECT(display), "lumora-project-sheet-style"))
        return;
    GtkCssProvider* provider = gtk_css_provider_new();
    // The address editor sits in a rounded frame of its own; the text view draws no background
    // of its own inside it.
    gtk_css_provider_load_from_data(provider,
        "scrolledwindow.project-urls-frame { border-radius: 6px; border: 1px solid alpha(@window_fg_color, 0.15);"
        " padding: 4px; background-color: @view_bg_color; }"
        "scrolledwindow.project-urls-frame textview, scrolledwindow.project-urls-frame textview text"
        " { background-color: transparent; }",
        -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data_full(G_OBJECT(display), "lumora-project-sheet-style", provider, g_object_unref);
}

// One row label of the form's label column.
GtkWidget* formLabel(const char* text)
{
    GtkWidget* label = gtk_label_new(text);
    // Right-aligned, so the labels line up against the controls in the second column.
    gtk_label_set_xalign(GTK_LABEL(label), 1);
    // Baseline alignment puts each label on the line of the entry text beside it; addRow moves the
    // labels of taller controls to the top instead.
    gtk_widget_set_valign(label, GTK_ALIGN_BASELINE);
    return label;
}

// The state of one open editor; `ended` makes end run once and makes late callbacks do nothing.
struct Sheet {
    explicit Sheet(Catalogue catalogue)
        : catalogue(std::move(catalogue))
    {
    }
    std::weak_ptr<AgentProjects> projects;
    Catalogue catalogue;
    // The working copy that every field edits; save hands it to the store as it stands.
    ProjectDraft draft;
    // Called once, from end, after the window has been destroyed.
    std::function<void()> done;
    // The store's last failure message; it shows until the next save starts.
    std::optional<std::string> error;
    bool saving = false;
    bool ended = false;

    GtkWindow* window = nullptr;
    GtkWidget* targets = nullptr;
    GtkWidget* warning = nullptr;
    GtkWidget* errorLabel = nullptr;
    GtkWidget* spinner = nullptr;
    GtkWidget* save = nullptr;
    std::vector<sigc::connection> observers;

    ~Sheet()
    {
        for (auto& observer : observers)
            observer.disconnect();
    }
};

// Holders of the sheet for callbacks that may outlive its window (the store's completion).
using SheetRef = std::shared_ptr<Sheet>;

// Finds the sheet through the root window's object data; null when the widget has no root or the
// root holds no sheet.
Sheet* sheetOf(GtkWidget* widget)
{
    GtkRoot* root = gtk_widget_get_root(widget);
    auto* held = root ? static_cast<SheetRef*>(g_object_get_data(G_OBJECT(root), "lumora-project-sheet")) : nullptr;
    return held ? held->get() : nullptr;
}

void showTargets(Sheet& sheet)
{
    // The list is rebuilt from empty, so a change of presets replaces the lines rather than adding
    // to them.
    while (GtkWidget* child = gtk_widget_get_first_child(sheet.targets))
        gtk_box_remove(GTK_BOX(sheet.targets), child);
    auto projects = sheet.projects.lock();
    std::vector<AgentPreset> presets = projects ? projects->presets().get() : std::vector<AgentPreset> {};
    std::vector<std::string> lines = ProjectLabels::targetLines(sheet.draft.base, sheet.catalogue, presets);
    if (lines.empty()) {
        gtk_box_append(GTK_BOX(sheet.targets), leadingLabel(std::string(ProjectLabels::noTargets), { "dim-label" }));
        // The placeholder joins `lines` only for the spoken label; its visible label was appended
        // just above.
        lines.emplace_back(ProjectLabels::noTargets);
    } else {
        for (const std::string& line : lines) {
            GtkWidget* label = leadingLabel(line);
            gtk_label_set_wrap(GTK_LABEL(label), TRUE);
            gtk_box_append(GTK_BOX(sheet.targets), label);
        }
    }
    // Read as one element.
    std::string spoken;
    // The lines "A" and "B" give the label "A\nB".
    for (const std::string& line : lines)
        spoken += (spoken.empty() ? "" : "\n") + line;
    gtk_accessible_update_property(GTK_ACCESSIBLE(sheet.targets), GTK_ACCESSIBLE_PROPERTY_LABEL, spoken.c_str(), -1);
}

void update(Sheet& sheet)
{
    gtk_widget_set_visible(sheet.warning, ProjectLabels::notesWarning(sheet.draft).has_value());
    gtk_widget_set_visible(sheet.errorLabel, sheet.error.has_value());
    gtk_label_set_text(GTK_LABEL(sheet.errorLabel), sheet.error.value_or("").c_str());
    gtk_widget_set_visible(sheet.spinner, sheet.saving);
    gtk_spinner_set_spinning(GTK_SPINNER(sheet.spinner), sheet.saving);
    // saveEnabled is told whether a save runs, so Save stays insensitive during one, as well as
    // whenever the draft cannot be saved.
    gtk_widget_set_sensitive(sheet.save, ProjectLabels::saveEnabled(sheet.draft, sheet.saving));
}

// Ends the editor: its window goes, then `done` runs (the sheet itself is gone by then).
void end(Sheet& sheet)
{
    // A second call returns here, for example the destroy signal that follows end's own
    // gtk_window_destroy.
    if (sheet.ended)
        return;
    sheet.ended = true;
    // done and the window are moved into locals first, because destroying the window can free the
    // Sheet. Nothing of the sheet is touched after gtk_window_destroy.
    std::function<void()> done = std::move(sheet.done);
    GtkWindow* window = sheet.window;
    sheet.window = nullptr;
    if (window)
        gtk_window_destroy(window);
    if (done)
        done();
}

void save(Sheet& sheet)
{
    // Repeats Save's sensitivity check, so a press while a save runs, or with a draft that cannot
    // be saved, does nothing.
    if (sheet.ended || !ProjectLabels::saveEnabled(sheet.draft, sheet.saving))
        return;
    auto projects = sheet.projects.lock();
    if (!projects)
        return;
    sheet.saving = true;
    sheet.error.reset();
    update(sheet);
    // The window's SheetRef supplies the weak_ptr that the completion holds; the completion can
    // run after the window is gone.
    auto* held = static_cast<SheetRef*>(g_object_get_data(G_OBJECT(sheet.window), "lumora-project-sheet"));
    std::weak_ptr<Sheet> weak = *held;
    projects->save(sheet.draft, [weak](std::optional<std::string> message) {
        // An editor that was closed meanwhile (Cancel during the save) takes no part.
        auto sheet = weak.lock();
        if (!sheet || sheet->ended)
            return;
        sheet->saving = false;
        if (message) {
            // On failure the editor stays open, shows the message, and Save can be pressed again.
            sheet->error = std::move(message);
            update(*sheet);
            return;
        }
        // On success the editor closes the same way Cancel closes it.
        end(*sheet);
    });
}

GtkWidget* oneLineEntry(const char* name, const std::string& text)
{
    GtkWidget* entry = gtk_entry_new();
    gtk_widget_set_name(entry, name);
    gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
    // Return in this entry activates the window's default widget, which is Save.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_widget_set_hexpand(entry, TRUE);
    return entry;
}

}

GtkWindow* present(std::shared_ptr<AgentProjects> projects, const Catalogue& catalogue, ProjectDraft draft, GtkWindow* parent,
    std::function<void()> done)
{
    installStyle(gdk_display_get_default());
    auto sheet = std::make_shared<Sheet>(catalogue);
    sheet->projects = projects;
    sheet->draft = std::move(draft);
    sheet->done = std::move(done);

    GtkWidget* window = adw_window_new();
    sheet->window = GTK_WINDOW(window);
    gtk_widget_set_name(window, "project-edit-sheet");
    gtk_window_set_title(GTK_WINDOW(window), ProjectLabels::heading(sheet->draft).c_str());
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), width, -1);
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(window), parent);
        // The editor closes together with its parent; the destroy handler below then ends it.
        gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
        if (GtkApplication* application = gtk_window_get_application(parent))
            gtk_window_set_application(GTK_WINDOW(window), application);
    }
    // Once present returns, this SheetRef is the sheet's only owner, so the sheet lives as long as
    // the window keeps its data.
    g_object_set_data_full(G_OBJECT(window), "lumora-project-sheet", new SheetRef(sheet),
        [](gpointer data) { delete static_cast<SheetRef*>(data); });

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
    for (auto margin : { gtk_widget_set_margin_top, gtk_widget_set_margin_bottom, gtk_widget_set_margin_start, gtk_widget_set_margin_end })
        margin(column, 20);
    // The 40 is the column's two 20-pixel side margins, so the column plus its margins fills the
    // window's default width.
    gtk_widget_set_size_request(column, width - 40, -1);
    adw_window_set_content(ADW_WINDOW(window), column);

    GtkWidget* heading = leadingLabel(ProjectLabels::heading(sheet->draft), { "title-3" });
    gtk_widget_set_name(heading, "project-edit-heading");
    gtk_box_append(GTK_BOX(column), heading);

    GtkWidget* form = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(form), 12);
    gtk_grid_set_row_spacing(GTK_GRID(form), 10);
    gtk_box_append(GTK_BOX(column), form);
    int row = 0;
    auto addRow = [&](const char* label, GtkWidget* control) {
        GtkWidget* title = formLabel(label);
        // Entries keep their baseline-aligned title; any other control gets its title at the top.
        if (!GTK_IS_ENTRY(control))
            gtk_widget_set_valign(title, GTK_ALIGN_START);
        gtk_grid_attach(GTK_GRID(form), title, 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(form), control, 1, row, 1, 1);
        ++row;
    };

    GtkWidget* name = oneLineEntry("project-name", sheet->draft.name);
    gtk_accessible_update_property(GTK_ACCESSIBLE(name), GTK_ACCESSIBLE_PROPERTY_LABEL, "Name", -1);
    g_signal_connect(name, "changed", G_CALLBACK(+[](GtkEditable* entry, gpointer) {
        if (Sheet* sheet = sheetOf(GTK_WIDGET(entry))) {
            sheet->draft.name = gtk_editable_get_text(entry);
            update(*sheet);
        }
    }), nullptr);
    addRow("Name", name);

    GtkWidget* urlsColumn = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    GtkWidget* frame = gtk_scrolled_window_new();
    gtk_widget_add_css_class(frame, "project-urls-frame");
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(frame), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(frame, -1, 64);
    GtkWidget* urls = gtk_text_view_new();
    gtk_widget_set_name(urls, "project-urls");
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(urls), TRUE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(urls), GTK_WRAP_NONE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(urls), GTK_ACCESSIBLE_PROPERTY_LABEL, "URLs", -1);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(urls));
    gtk_text_buffer_set_text(buffer, sheet->draft.urlsText.c_str(), -1);
    // The text view is passed as the data because a text buffer is no widget, and sheetOf needs a
    // widget to find the root.
    g_signal_connect(buffer, "changed", G_CALLBACK(+[](GtkTextBuffer* buffer, gpointer view) {
        if (Sheet* sheet = sheetOf(GTK_WIDGET(view))) {
            GtkTextIter first;
            GtkTextIter last;
            gtk_text_buffer_get_bounds(buffer, &first, &last);
            // The whole buffer is copied into the draft, then the GLib string is freed.
            char* text = gtk_text_buffer_get_text(buffer, &first, &last, FALSE);
            sheet->draft.urlsText = text;
            g_free(text);
            update(*sheet);
        }
    }), urls);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(frame), urls);
    gtk_box_append(GTK_BOX(urlsColumn), frame);
    gtk_box_append(GTK_BOX(urlsColumn), leadingLabel("One per line.", { "caption", "dim-label" }));
    addRow("URLs", urlsColumn);

    GtkWidget* themes = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
    gtk_widget_set_valign(themes, GTK_ALIGN_CENTER);
    // Both checks share one handler; the lumora-dark tag tells it which flag to write.
    struct Theme {
        const char* title;
        const char* name;
        bool ProjectDraft::*flag;
    };
    for (const Theme& theme : { Theme { "Light", "project-theme-light", &ProjectDraft::light },
             Theme { "Dark", "project-theme-dark", &ProjectDraft::dark } }) {
        GtkWidget* check = gtk_check_button_new_with_label(theme.title);
        gtk_widget_set_name(check, theme.name);
        gtk_check_button_set_active(GTK_CHECK_BUTTON(check), sheet->draft.*theme.flag);
        g_object_set_data(G_OBJECT(check), "lumora-dark", GINT_TO_POINTER(theme.flag == &ProjectDraft::dark));
        g_signal_connect(check, "toggled", G_CALLBACK(+[](GtkCheckButton* check, gpointer) {
            if (Sheet* sheet = sheetOf(GTK_WIDGET(check))) {
                // The pointer data is non-null only on the Dark check.
                bool dark = g_object_get_data(G_OBJECT(check), "lumora-dark");
                (dark ? sheet->draft.dark : sheet->draft.light) = gtk_check_button_get_active(check);
                update(*sheet);
            }
        }), nullptr);
        gtk_box_append(GTK_BOX(themes), check);
    }
    addRow("Themes", themes);

    GtkWidget* notes = oneLineEntry("project-notes", sheet->draft.notes);
    gtk_accessible_update_property(GTK_ACCESSIBLE(notes), GTK_ACCESSIBLE_PROPERTY_LABEL, "Notes", -1);
    g_signal_connect(notes, "changed", G_CALLBACK(+[](GtkEditable* entry, gpointer) {
        if (Sheet* sheet = sheetOf(GTK_WIDGET(entry))) {
            sheet->draft.notes = gtk_editable_get_text(entry);
            update(*sheet);
        }
    }), nullptr);
    addRow("Notes", notes);

    sheet->targets = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
    gtk_widget_set_name(sheet->targets, "project-targets");
    gtk_widget_set_hexpand(sheet->targets, TRUE);
    // Drawn once now, and again each time the store's presets change.
    showTargets(*sheet);
    addRow("Targets", sheet->targets);

    sheet->warning = leadingLabel(std::string(ProjectLabels::notesTooLong), { "caption", "error" });
    gtk_widget_set_name(sheet->warning, "project-notes-warning");
    gtk_box_append(GTK_BOX(column), sheet->warning);

    sheet->errorLabel = leadingLabel("", { "caption", "error" });
    gtk_widget_set_name(sheet->errorLabel, "project-save-error");
    gtk_label_set_selectable(GTK_LABEL(sheet->errorLabel), TRUE);
    gtk_label_set_wrap(GTK_LABEL(sheet->errorLabel), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(sheet->errorLabel), PANGO_WRAP_WORD_CHAR);
    gtk_box_append(GTK_BOX(column), sheet->errorLabel);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_valign(buttons, GTK_ALIGN_CENTER);
    GtkWidget* cancel = gtk_button_new_with_label("Cancel");
    gtk_widget_set_name(cancel, "project-cancel");
    g_signal_connect(cancel, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer) {
        if (Sheet* sheet = sheetOf(GTK_WIDGET(button)))
            end(*sheet);
    }), nullptr);
    gtk_box_append(GTK_BOX(buttons), cancel);
    GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(space, TRUE);
    gtk_box_append(GTK_BOX(buttons), space);
    sheet->spinner = gtk_spinner_new();
    gtk_widget_set_name(sheet->spinner, "project-saving");
    gtk_box_append(GTK_BOX(buttons), sheet->spinner);
    sheet->save = gtk_button_new_with_label("Save");
    gtk_widget_set_name(sheet->save, "project-save");
    gtk_widget_add_css_class(sheet->save, "suggested-action");
    g_signal_connect(sheet->save, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer) {
        if (Sheet* sheet = sheetOf(GTK_WIDGET(button)))
            save(*sheet);
    }), nullptr);
    gtk_box_append(GTK_BOX(buttons), sheet->save);
    gtk_box_append(GTK_BOX(column), buttons);
    // Return in the one-line fields presses Save, and only while it can be pressed.
    gtk_window_set_default_widget(GTK_WINDOW(window), sheet->save);

    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
            gtk_callback_action_new(+[](GtkWidget* widget, GVariant*, gpointer) -> gboolean {
                if (Sheet* sheet = sheetOf(widget))
                    end(*sheet);
                return TRUE;
            }, nullptr, nullptr)));
    gtk_widget_add_controller(window, keys);

    // The close button, or the window going any other way, ends the editor as Cancel does.
    g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow* window, gpointer) -> gboolean {
        if (Sheet* sheet = sheetOf(GTK_WIDGET(window)))
            end(*sheet);
        // TRUE stops GTK's own close; end destroys the window itself.
        return TRUE;
    }), nullptr);
    // Handles destruction that did not come through end, such as the parent closing. The window is
    // cleared first so end does not destroy it a second time, and done still runs.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* window, gpointer) {
        auto* held = static_cast<SheetRef*>(g_object_get_data(G_OBJECT(window), "lumora-project-sheet"));
        if (held && !(*held)->ended) {
            (*held)->window = nullptr;
            end(**held);
        }
    }), nullptr);

    // Without a store there are no preset updates; the target list keeps what showTargets drew
    // from an empty preset list.
    if (projects) {
        std::weak_ptr<Sheet> weak = sheet;
        // Weak, so the store's signal never keeps the sheet alive; ~Sheet disconnects it.
        sheet->observers.push_back(projects->presets().changed().connect([weak](const std::vector<AgentPreset>&) {
            if (auto sheet = weak.lock(); sheet && !sheet->ended)
                showTargets(*sheet);
        }));
    }
    // Sets Save's sensitivity and the warning for the draft as given, before the window shows.
    update(*sheet);
    gtk_window_present(GTK_WINDOW(window));
    // Focus starts in the name field.
    gtk_widget_grab_focus(name);
    return GTK_WINDOW(window);
}

}
