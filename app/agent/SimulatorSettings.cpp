/*
 * Builds the simulator budget controls as a vertical box with one shared Controls state kept on
 * it, which every signal handler finds again from its own widget through controlsOf. Values flow
 * in from the Sidecar's Published values through observers that call showValues, showGuard and
 * updateRemove. They flow out through picked, commitGuard and the removal dialog, which set a
 * value and save the settings or start maintenance. The showing flag keeps selections set by code
 * from counting as picks, and map and unmap attach and detach the window focus watch that decides
 * when the guard draft is committed.
 */
#include "app/agent/SimulatorSettings.h"

#include "app/agent/ProjectViewParts.h"
#include "app/agent/SimulatorChoices.h"
#include "app/sidecar/Sidecar.h"

#include <adwaita.h>

#include <string>
#include <vector>

namespace lumora::SimulatorSettings {

namespace {

using ProjectViewParts::leadingLabel;

// Every handler passes its own widget and this key to keptAbove to reach the state the box keeps.
constexpr const char* controlsKey = "lumora-simulator-settings";

// One dropdown with its choices; the member pointer chooses which Sidecar getter it reads and
// writes, so a single handler serves all three pickers.
struct Picker {
    GtkWidget* dropDown = nullptr;
    std::vector<SimulatorChoices::Choice> choices;
    Published<int>& (Sidecar::*value)() = nullptr;
    bool sweeps = false; // a new value also applies the budget to the pool at once
};

// The box holds the shared pointer; observers and the removal dialog hold only weak ones, so they
// stop acting once the state is gone.
struct Controls {
    std::weak_ptr<Sidecar> sidecar;
    Hooks hooks;
    GtkWidget* box = nullptr;
    std::vector<Picker> pickers;
    GtkWidget* guard = nullptr;
    GtkWidget* remove = nullptr;
    // While the controls show the Sidecar's values, picker changes are not the user's.
    bool showing = false;
    // The removal confirmation is open.
    bool confirmSimulatorRemoval = false;
    // While on screen: the window whose focus is followed, and whether the field had the focus.
    GtkWidget* window = nullptr;
    // Zero while no focus watch is connected; unmap disconnects only a nonzero id.
    gulong focusHandler = 0;
    // Whether the guard had the focus at the last focus change, compared with the new state to
    // notice the focus leaving it.
    bool typing = false;
    std::vector<sigc::connection> observers;

    // Disconnecting here leaves no Sidecar signal connected to freed state.
    ~Controls()
    {
        for (auto& observer : observers)
            observer.disconnect();
    }
};

Controls* controlsOf(GtkWidget* widget)
{
    return ProjectViewParts::keptAbove<Controls>(widget, controlsKey).get();
}

void showValues(Controls& controls)
{
    // With the Sidecar gone the widgets keep whatever they show.
    auto sidecar = controls.sidecar.lock();
    if (!sidecar)
        return;
    // Setting a selection fires notify::selected; this flag makes picked ignore it, so showing a
    // value never stores and saves it again.
    controls.showing = true;
    for (Picker& picker : controls.pickers) {
        // Reads through the picker's member pointer; a value outside the choices clears the
        // selection instead of selecting a neighbour.
        auto at = SimulatorChoices::position(picker.choices, ((*sidecar).*picker.value)().get());
        gtk_drop_down_set_selected(GTK_DROP_DOWN(picker.dropDown), at ? guint(*at) : GTK_INVALID_LIST_POSITION);
    }
    controls.showing = false;
}

// Whether the keyboard focus of the window is in the guard field (also while the window is not
// the active one).
bool typingGuard(const Controls& controls)
{
    GtkRoot* root = gtk_widget_get_root(controls.guard);
    // A guard not yet in a window has no root and counts as not being typed in.
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    // The ancestor test covers the focus sitting on a child inside the entry rather than on the
    // entry itself.
    return focus && (focus == controls.guard || gtk_widget_is_ancestor(focus, controls.guard));
}

void showGuard(Controls& controls)
{
    auto sidecar = controls.sidecar.lock();
    // A draft being typed stays as it is.
    if (!sidecar || typingGuard(controls))
        return;
    // Otherwise the stored command replaces the field text.
    gtk_editable_set_text(GTK_EDITABLE(controls.guard), sidecar->simulatorGuardCommand().get().c_str());
}

void updateRemove(Controls& controls)
{
    // While the Sidecar is busy the button is insensitive, so removal never starts during other
    // work.
    if (auto sidecar = controls.sidecar.lock())
        gtk_widget_set_sensitive(controls.remove, !sidecar->isBusy());
}

void picked(GtkDropDown* dropDown, GParamSpec*, gpointer)
{
    Controls* controls = controlsOf(GTK_WIDGET(dropDown));
    // Selections set by showValues stop here.
    if (!controls || controls->showing)
        return;
    auto sidecar = controls->sidecar.lock();
    // A cleared selection is GTK_INVALID_LIST_POSITION, larger than any choice count, so the loop
    // below stores nothing for it.
    guint selected = gtk_drop_down_get_selected(dropDown);
    for (Picker& picker : controls->pickers) {
        // Only the picker that owns this dropdown acts.
        if (picker.dropDown != GTK_WIDGET(dropDown) || !sidecar || selected >= picker.choices.size())
            continue;
        // A false result from set ends here, with no save and no sweep.
        if (!((*sidecar).*picker.value)().set(picker.choices[selected].value))
            return;
        sidecar->saveSettings();
        if (picker.sweeps)
            sidecar->runSimulatorMaintenance("sweep");
    }
}

void commitGuard(Controls& controls)
{
    auto sidecar = controls.sidecar.lock();
    if (!sidecar)
        return;
    // The draft is the field's current text, checked against what the Sidecar holds now.
    auto commit = SimulatorChoices::guardCommit(gtk_editable_get_text(GTK_EDITABLE(controls.guard)),
        sidecar->simulatorGuardCommand().get());
    // Relative, half-typed or unchanged text stores nothing and stays in the field.
    if (!commit)
        return;
    // This set fires the guard observer, which leaves the field alone while the focus is still in
    // it.
    sidecar->simulatorGuardCommand().set(*commit);
    sidecar->saveSettings();
}

GtkWidget* caption(std::string_view text)
{
    return leadingLabel(std::string(text), { "caption" });
}

// "Lead [picker] tail." in the caption font.
GtkWidget* pickerRow(Controls& controls, std::string_view lead, std::string_view title, std::string_view tail, const char* name,
    int width, std::vector<SimulatorChoices::Choice> choices, Published<int>& (Sidecar::*value)(), bool sweeps)
{
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_append(GTK_BOX(row), caption(lead));
    std::vector<const char*> labels;
    for (const auto& choice : choices)
        labels.push_back(choice.label.c_str());
    // gtk_drop_down_new_from_strings reads the array up to this null terminator.
    labels.push_back(nullptr);
    GtkWidget* dropDown = gtk_drop_down_new_from_strings(labels.data());
    gtk_widget_set_name(dropDown, name);
    gtk_widget_add_css_class(dropDown, "caption");
    gtk_widget_set_size_request(dropDown, width, -1);
    gtk_widget_set_valign(dropDown, GTK_ALIGN_CENTER);
    // The title names the picker in its tooltip and for accessibility, since the visible row text
    // is split around the dropdown.
    gtk_widget_set_tooltip_text(dropDown, std::string(title).c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(dropDown), GTK_ACCESSIBLE_PROPERTY_LABEL, std::string(title).c_str(), -1);
    // No user data: picked finds its state through the widget.
    g_signal_connect(dropDown, "notify::selected", G_CALLBACK(picked), nullptr);
    gtk_box_append(GTK_BOX(row), dropDown);
    gtk_box_append(GTK_BOX(row), caption(tail));
    // The picker's choice order matches the dropdown's item order, so a selected index maps
    // straight to a stored value.
    controls.pickers.push_back({ dropDown, std::move(choices), value, sweeps });
    return row;
}

void confirmRemoval(Controls& controls)
{
    // A second click while the dialog is open opens nothing more.
    if (controls.confirmSimulatorRemoval)
        return;
    controls.confirmSimulatorRemoval = true;
    GtkRoot* root = gtk_widget_get_root(controls.box);
    // The parent is the window holding the box, or none when the box is in no window.
    GtkWidget* dialog = adw_message_dialog_new(GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr,
        SimulatorChoices::removeHeading.data(), SimulatorChoices::removeBody.data());
    gtk_widget_set_name(dialog, "simulator-remove-confirmation");
    AdwMessageDialog* message = ADW_MESSAGE_DIALOG(dialog);
    adw_message_dialog_add_response(message, "remove", "Remove");
    adw_message_dialog_add_response(message, "cancel", "Cancel");
    adw_message_dialog_set_response_appearance(message, "remove", ADW_RESPONSE_DESTRUCTIVE);
    adw_message_dialog_set_default_response(message, "cancel");
    // Escape and closing the window count as Cancel.
    adw_message_dialog_set_close_response(message, "cancel");
    // The response handler holds the state weakly on the heap; the destroy notify frees that
    // pointer when the handler goes.
    auto* held = new std::weak_ptr<Controls>(ProjectViewParts::keptAbove<Controls>(controls.box, controlsKey));
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
        auto controls = static_cast<std::weak_ptr<Controls>*>(data)->lock();
        if (!controls)
            return;
        // Any response, Cancel included, clears the open flag before the choice is checked.
        controls->confirmSimulatorRemoval = false;
        if (g_strcmp0(response, "remove") != 0)
            return;
        if (auto sidecar = controls->sidecar.lock())
            sidecar->runSimulatorMaintenance("remove");
    }), held, +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<Controls>*>(data); }, GConnectFlags(0));
    // The caller's presenter is used when given, otherwise the dialog is presented directly.
    if (controls.hooks.presentAlert)
        controls.hooks.presentAlert(dialog);
    else
        gtk_window_present(GTK_WINDOW(dialog));
}

}

GtkWidget* create(std::shared_ptr<Sidecar> sidecar, Hooks hooks)
{
    // Every widget built below reaches this state through the box that keeps it.
    auto controls = std::make_shared<Controls>();
    controls->sidecar = sidecar;
    controls->hooks = std::move(hooks);
    controls->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_name(controls->box, "simulator-settings");
    ProjectViewParts::keep(controls->box, controlsKey, controls);
    GtkBox* box = GTK_BOX(controls->box);

    using namespace SimulatorChoices;
    // Only the kept picker passes true for sweeps.
    gtk_box_append(box, pickerRow(*controls, keptLead, keptTitle, keptTail, "simulator-max-kept", 60, keptChoices(),
        &Sidecar::simulatorMaxKept, true));
    gtk_box_append(box, pickerRow(*controls, bootedLead, bootedTitle, bootedTail, "simulator-max-booted", 60, bootedChoices(),
        &Sidecar::simulatorMaxBooted, false));
    // Wider than the other two pickers, for the minute labels.
    gtk_box_append(box, pickerRow(*controls, idleLead, idleTitle, idleTail, "simulator-idle-shutdown", 85, idleChoices(),
        &Sidecar::simulatorIdleSeconds, false));
    GtkWidget* names = caption(namesText);
    gtk_label_set_wrap(GTK_LABEL(names), TRUE);
    gtk_box_append(box, names);

    controls->guard = gtk_entry_new();
    gtk_widget_set_name(controls->guard, "simulator-guard-command");
    gtk_entry_set_placeholder_text(GTK_ENTRY(controls->guard), guardPlaceholder.data());
    gtk_editable_set_alignment(GTK_EDITABLE(controls->guard), 0);
    gtk_accessible_update_property(GTK_ACCESSIBLE(controls->guard), GTK_ACCESSIBLE_PROPERTY_LABEL, guardPlaceholder.data(), -1);
    // Return commits through the same rules as the focus leaving.
    g_signal_connect(controls->guard, "activate", G_CALLBACK(+[](GtkEntry* entry, gpointer) {
        if (Controls* controls = controlsOf(GTK_WIDGET(entry)))
            commitGuard(*controls);
    }), nullptr);
    gtk_box_append(box, controls->guard);

    GtkWidget* help = leadingLabel(std::string(guardHelp), { "caption", "dim-label" });
    gtk_label_set_wrap(GTK_LABEL(help), TRUE);
    gtk_box_append(box, help);

    controls->remove = gtk_button_new_with_label(removeTitle.data());
    gtk_widget_set_name(controls->remove, "simulator-remove");
    gtk_widget_set_halign(controls->remove, GTK_ALIGN_START);
    g_signal_connect(controls->remove, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer) {
        if (Controls* controls = controlsOf(GTK_WIDGET(button)))
            confirmRemoval(*controls);
    }), nullptr);
    gtk_box_append(box, controls->remove);

    // On screen the window's focus is followed: the focus moving from the field to another
    // control commits the draft. The window merely losing the focus to another window (the user
    // looks something up mid-path) moves nothing and commits nothing. Leaving the screen (the
    // pane closing, another tab) commits as Return would.
    g_signal_connect(controls->box, "map", G_CALLBACK(+[](GtkWidget* box, gpointer) {
        Controls* controls = controlsOf(box);
        GtkRoot* root = gtk_widget_get_root(box);
        if (!controls || !GTK_IS_WINDOW(root))
            return;
        // The focus state at mapping is the starting point, so a field already focused commits
        // when the focus later leaves it.
        controls->typing = typingGuard(*controls);
        controls->window = GTK_WIDGET(root);
        // The box is the user data; the handler looks the state up again and does nothing once it
        // is gone.
        controls->focusHandler = g_signal_connect(root, "notify::focus-widget", G_CALLBACK(+[](GtkWindow*, GParamSpec*, gpointer box) {
            Controls* controls = controlsOf(GTK_WIDGET(box));
            if (!controls)
                return;
            bool typing = typingGuard(*controls);
            // Commits only on the change from inside the field to outside it.
            if (controls->typing && !typing)
                commitGuard(*controls);
            controls->typing = typing;
        }), box);
    }), nullptr);
    g_signal_connect(controls->box, "unmap", G_CALLBACK(+[](GtkWidget* box, gpointer) {
        Controls* controls = controlsOf(box);
        if (!controls)
            return;
        // Disconnects from the window watched so far; the next map connects to whichever window
        // holds the box then.
        if (controls->window && controls->focusHandler)
            g_signal_handler_disconnect(controls->window, controls->focusHandler);
        controls->window = nullptr;
        controls->focusHandler = 0;
        controls->typing = false;
        commitGuard(*controls);
    }), nullptr);

    // Without a Sidecar no observers connect, and showValues and updateRemove below return at
    // once.
    if (sidecar) {
        std::weak_ptr<Controls> weak = controls;
        // One lambda serves all three pickers and refreshes every picker, whichever value changed.
        auto values = [weak](const auto&) {
            if (auto controls = weak.lock())
                showValues(*controls);
        };
        controls->observers.push_back(sidecar->simulatorMaxKept().changed().connect(values));
        controls->observers.push_back(sidecar->simulatorMaxBooted().changed().connect(values));
        controls->observers.push_back(sidecar->simulatorIdleSeconds().changed().connect(values));
        controls->observers.push_back(sidecar->simulatorGuardCommand().changed().connect([weak](const std::string&) {
            if (auto controls = weak.lock())
                showGuard(*controls);
        }));
        // What makes the Sidecar busy: a QC run, simulator work, an engine command.
        auto busy = [weak](const auto&) {
            if (auto controls = weak.lock())
                updateRemove(*controls);
        };
        controls->observers.push_back(sidecar->running().changed().connect(busy));
        controls->observers.push_back(sidecar->simulatorBusy().changed().connect(busy));
        controls->observers.push_back(sidecar->jobs().changed().connect(busy));
        // The field starts with the stored command; later changes arrive through showGuard.
        gtk_editable_set_text(GTK_EDITABLE(controls->guard), sidecar->simulatorGuardCommand().get().c_str());
    }
    // Initial selections and button state, before any Sidecar change fires.
    showValues(*controls);
    updateRemove(*controls);
    return controls->box;
}

}
