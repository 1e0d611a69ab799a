/*
 * Shows the agent engine set-up: `create` builds the sheet's content, and `bind` opens and closes
 * that content in its own modal window. A `Content`, owned by the frame, holds the widgets that
 * `update` sets from an AgentEngineSetupState. Each of five Sidecar values redraws it through
 * connections that end when the Content is freed. A `Binding`, owned by the host window, watches
 * `presentEngineSetup` to present or close the window. Its leading button, Escape and window close
 * all go through `dismiss`, so the window only goes away once the Sidecar's value turns false.
 */
#include "app/agent/AgentEngineSetupSheet.h"

#include "app/agent/AgentEngineSetupState.h"
#include "app/agent/EngineViews.h"
#include "app/sidecar/Sidecar.h"

#include <adwaita.h>

#include <string>

namespace lumora::AgentEngineSetupSheet {

namespace {

using Block = AgentEngineSetupState::Block;

// MARK: Content

// Its connections to the Sidecar end with it.
struct Content : sigc::trackable {
    // Weak, so that the content never keeps the Sidecar alive; each action and redraw locks it and
    // does nothing once it is gone.
    std::weak_ptr<Sidecar> sidecar;
    GtkWidget* title = nullptr;
    GtkWidget* rows = nullptr;
    GtkWidget* total = nullptr;
    GtkWidget* ready = nullptr;
    GtkWidget* checking = nullptr;
    GtkWidget* spinner = nullptr;
    GtkWidget* unchecked = nullptr;
    GtkWidget* leading = nullptr;
    GtkWidget* install = nullptr;
};

// Rebuilds the whole state from the Sidecar on every call rather than applying the single change
// that fired. Any of the five connected values can therefore redraw it, and the order in which
// they change does not matter.
void update(Content& content)
{
    auto sidecar = content.sidecar.lock();
    // With the Sidecar gone, the widgets keep whatever they last showed.
    if (!sidecar)
        return;
    const AgentEngineSetupState state = AgentEngineSetupState::make(AgentEngineSetupState::inputs(*sidecar));
    gtk_label_set_text(GTK_LABEL(content.title), state.title.c_str());

    gtk_widget_set_visible(content.rows, state.block == Block::Engines);
    gtk_widget_set_visible(content.total, state.downloadTotal.has_value());
    // A label is hidden whenever there is no total, and its text is reset at the same time.
    gtk_label_set_text(GTK_LABEL(content.total), state.downloadTotal.value_or("").c_str());
    gtk_widget_set_visible(content.ready, state.showsReady);
    gtk_widget_set_visible(content.checking, state.block == Block::Checking);
    // Spinning follows the same condition as visibility, so a spinner never runs while its block
    // is hidden.
    gtk_spinner_set_spinning(GTK_SPINNER(content.spinner), state.block == Block::Checking);
    gtk_widget_set_visible(content.unchecked, state.block == Block::CouldNotCheck);

    gtk_button_set_label(GTK_BUTTON(content.leading), state.leadingTitle.c_str());
    gtk_widget_set_visible(content.install, state.showsInstall);
    // "Install engines" can be visible yet insensitive, for example while the list is not yet
    // fetched or an agent engine is already installing.
    gtk_widget_set_sensitive(content.install, state.installEnabled);
}

void install(Content& content)
{
    if (auto sidecar = content.sidecar.lock())
        sidecar->installMissingAgentEngines();
}

void tryAgain(Content& content)
{
    if (auto sidecar = content.sidecar.lock())
        sidecar->refreshEngines(true);
}

// Takes the weak pointer itself so that the leading button, Escape and close-request can all share
// it. Nothing happens once the Sidecar is gone.
void dismiss(const std::weak_ptr<Sidecar>& weak)
{
    if (auto sidecar = weak.lock())
        AgentEngineSetupState::dismiss(*sidecar);
}

// One row per entry of `Sidecar::agentEngineIDs`, built once. The rows are never rebuilt by
// `update`, which only shows or hides the whole list.
GtkWidget* rowsOf(const std::shared_ptr<Sidecar>& sidecar)
{
    GtkWidget* list = gtk_list_box_new();
    gtk_widget_set_name(list, "agent-engine-setup-rows");
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(list, "boxed-list");
    for (const std::string& id : Sidecar::agentEngineIDs)
        gtk_list_box_append(GTK_LIST_BOX(list), engineListRow(sidecar, id, { .showCommand = false, .allowsRemoval = false }));
    return list;
}

}

GtkWidget* create(std::shared_ptr<Sidecar> sidecar)
{
    // Owned by the frame through the object data set below and deleted when the frame is
    // finalized. Because Content is a `sigc::trackable`, that deletion also drops its Sidecar
    // connections.
    auto* content = new Content;
    content->sidecar = sidecar;

    GtkWidget* frame = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(frame, "agent-engine-setup");
    gtk_widget_set_size_request(frame, width, -1);
    g_object_set_data_full(G_OBJECT(frame), "lumora-engine-setup", content, [](gpointer data) { delete static_cast<Content*>(data); });

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, spacing);
    gtk_widget_set_margin_top(column, padding);
    gtk_widget_set_margin_bottom(column, padding);
    gtk_widget_set_margin_start(column, padding);
    gtk_widget_set_margin_end(column, padding);
    gtk_widget_set_vexpand(column, TRUE);
    gtk_box_append(GTK_BOX(frame), column);

    content->title = wrappingLabel("agent-engine-setup-title", "");
    gtk_widget_add_css_class(content->title, "title-2");
    PangoAttrList* semibold = pango_attr_list_new();
    pango_attr_list_insert(semibold, pango_attr_weight_new(PANGO_WEIGHT_SEMIBOLD));
    // The label keeps its own reference to the attribute list, so this one is released right
    // after.
    gtk_label_set_attributes(GTK_LABEL(content->title), semibold);
    pango_attr_list_unref(semibold);
    gtk_box_append(GTK_BOX(column), content->title);

    gtk_box_append(GTK_BOX(column), wrappingLabel("agent-engine-setup-explanation", AgentEngineSetupState::explanation));

    // The engine block: the rows with their total and the ready line, the check in progress, or
    // the check that could not be made.
    content->rows = rowsOf(sidecar);
    gtk_box_append(GTK_BOX(column), content->rows);

    content->total = wrappingLabel("agent-engine-download-total", "");
    gtk_widget_add_css_class(content->total, "dim-label");
    gtk_box_append(GTK_BOX(column), content->total);

    content->ready = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_name(content->ready, "agent-engines-ready");
    gtk_widget_add_css_class(content->ready, "success");
    GtkWidget* check = gtk_image_new_from_icon_name("lumora-checkmark-circle-fill-symbolic");
    gtk_box_append(GTK_BOX(content->ready), check);
    gtk_box_append(GTK_BOX(content->ready), wrappingLabel(nullptr, AgentEngineSetupState::readyText));
    // Gives the icon-and-text box a single accessible name, so it is read as one line rather than
    // as an unnamed image followed by text.
    gtk_accessible_update_property(GTK_ACCESSIBLE(content->ready), GTK_ACCESSIBLE_PROPERTY_LABEL,
        std::string(AgentEngineSetupState::readyText).c_str(), -1);
    gtk_box_append(GTK_BOX(column), content->ready);

    content->checking = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_name(content->checking, "agent-engines-checking");
    content->spinner = gtk_spinner_new();
    gtk_box_append(GTK_BOX(content->checking), content->spinner);
    gtk_box_append(GTK_BOX(content->checking), wrappingLabel(nullptr, AgentEngineSetupState::checkingText));
    gtk_box_append(GTK_BOX(column), content->checking);

    content->unchecked = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_name(content->unchecked, "agent-engines-unchecked");
    GtkWidget* why = wrappingLabel(nullptr, AgentEngineSetupState::couldNotCheckText);
    gtk_widget_add_css_class(why, "dim-label");
    gtk_box_append(GTK_BOX(content->unchecked), why);
    GtkWidget* again = gtk_button_new_with_label(std::string(AgentEngineSetupState::tryAgainTitle).c_str());
    gtk_widget_set_name(again, "agent-engines-try-again");
    gtk_widget_set_halign(again, GTK_ALIGN_START);
    // The raw Content pointer stays valid for as long as the frame and its child buttons exist,
    // since the frame owns it.
    g_signal_connect(again, "clicked", G_CALLBACK(+[](GtkButton*, Content* content) { tryAgain(*content); }), content);
    gtk_box_append(GTK_BOX(content->unchecked), again);
    gtk_box_append(GTK_BOX(column), content->unchecked);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    // Pins the button row to the bottom of the vertically expanding column.
    gtk_widget_set_valign(buttons, GTK_ALIGN_END);
    content->leading = gtk_button_new_with_label("");
    gtk_widget_set_name(content->leading, "agent-engine-setup-leading");
    // The leading button never closes anything itself; it asks the Sidecar to hide the set-up, and
    // the binding reacts to that.
    g_signal_connect(content->leading, "clicked", G_CALLBACK(+[](GtkButton*, Content* content) { dismiss(content->sidecar); }), content);
    gtk_box_append(GTK_BOX(buttons), content->leading);
    GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(space, TRUE);
    gtk_box_append(GTK_BOX(buttons), space);
    content->install = gtk_button_new_with_label(std::string(AgentEngineSetupState::installTitle).c_str());
    gtk_widget_set_name(content->install, "agent-install-engines");
    gtk_widget_add_css_class(content->install, "suggested-action");
    g_signal_connect(content->install, "clicked", G_CALLBACK(+[](GtkButton*, Content* content) { install(*content); }), content);
    gtk_box_append(GTK_BOX(buttons), content->install);
    gtk_box_append(GTK_BOX(column), buttons);

    auto redraw = [content] { update(*content); };
    // `track_obj` ends each connection when `*content` is destroyed, so no redraw reaches freed
    // widgets after the frame goes.
    sidecar->engines().changed().connect(sigc::track_obj([redraw](const JSON&) { redraw(); }, *content));
    sidecar->installing().changed().connect(sigc::track_obj([redraw](const std::set<std::string>&) { redraw(); }, *content));
    sidecar->engineActions().changed().connect(sigc::track_obj([redraw](const std::set<std::string>&) { redraw(); }, *content));
    sidecar->refreshingEngines().changed().connect(sigc::track_obj([redraw](const bool&) { redraw(); }, *content));
    sidecar->enabled().changed().connect(sigc::track_obj([redraw](const bool&) { redraw(); }, *content));
    observeEnginesWhileShown(frame, sidecar);
    // Draws the current state at once, since the connections only report later changes.
    update(*content);
    return frame;
}

// MARK: Binding

namespace {

constexpr const char* bindingKey = "lumora-engine-setup-binding";

// Lives as object data on the host window and is deleted when the host is finalized. `sheet`
// points to the open window, or is null while none is up.
struct Binding {
    std::weak_ptr<Sidecar> sidecar;
    GtkWindow* host = nullptr;
    GtkWindow* sheet = nullptr;
    sigc::connection presence;
    ~Binding()
    {
        // Disconnects first so that a later change of `presentEngineSetup` cannot reach this freed
        // Binding.
        presence.disconnect();
        if (GtkWindow* open = sheet) {
            // Cleared before the destroy, so the window's destroy handler finds nothing of its own
            // to clear.
            sheet = nullptr;
            gtk_window_destroy(open);
        }
    }
};

gboolean closeRequested(GtkWindow*, Binding* binding)
{
    // Closing the sheet is its leading button; the binding closes it when the Sidecar agrees.
    dismiss(binding->sidecar);
    // Returning TRUE keeps the window open; it is destroyed by `close` only when the Sidecar's
    // value turns false. A handler that re-asks for the set-up keeps it up.
    return TRUE;
}

void present(Binding& binding)
{
    auto sidecar = binding.sidecar.lock();
    // At most one sheet per binding: a second true value while one is up changes nothing.
    if (!sidecar || binding.sheet)
        return;
    GtkWidget* window = adw_window_new();
    binding.sheet = GTK_WINDOW(window);
    gtk_widget_set_name(window, "agent-engine-setup-window");
    gtk_window_set_title(GTK_WINDOW(window), "");
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_transient_for(GTK_WINDOW(window), binding.host);
    // If the host is destroyed, the sheet goes with it, and the destroy handler below clears
    // `sheet`.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    // As tall as the content, whatever it shows at the moment.
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    // Wrapping texts ask for their whole length on one line; the clamp holds the sheet to its
    // width, so that they wrap there and the height follows.
    GtkWidget* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), width);
    // The maximum size and the tightening threshold are both `width`, so the content is held at
    // exactly `width` with no gradual tightening.
    adw_clamp_set_tightening_threshold(ADW_CLAMP(clamp), width);
    adw_clamp_set_child(ADW_CLAMP(clamp), create(sidecar));
    adw_window_set_content(ADW_WINDOW(window), clamp);

    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(keys), GTK_SHORTCUT_SCOPE_GLOBAL);
    GtkShortcutAction* action = gtk_callback_action_new(
        [](GtkWidget*, GVariant*, gpointer data) -> gboolean {
            dismiss(static_cast<Binding*>(data)->sidecar);
            return TRUE;
        },
        &binding, nullptr);
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)), action));
    gtk_widget_add_controller(window, keys);

    g_signal_connect(window, "close-request", G_CALLBACK(closeRequested), &binding);
    // Covers windows destroyed other than by `close`, such as by destroy-with-parent, so that
    // `sheet` never dangles. The check ignores a window that is no longer this binding's sheet.
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* window, Binding* binding) {
        if (binding->sheet == GTK_WINDOW(window))
            binding->sheet = nullptr;
    }),
        &binding);
    gtk_window_present(GTK_WINDOW(window));
}

void close(Binding& binding)
{
    if (GtkWindow* open = binding.sheet) {
        binding.sheet = nullptr;
        // Drops this binding's close-request and destroy handlers before destroying, so neither
        // runs during the teardown this call itself starts.
        g_signal_handlers_disconnect_by_data(open, &binding);
        gtk_window_destroy(open);
    }
}

}

void bind(GtkWindow* host, std::shared_ptr<Sidecar> sidecar)
{
    // A null host or Sidecar is ignored. A host that already carries a binding keeps it, so
    // binding it again adds no second observer or second sheet.
    if (!host || !sidecar || g_object_get_data(G_OBJECT(host), bindingKey))
        return;
    auto* binding = new Binding;
    binding->sidecar = sidecar;
    binding->host = host;
    g_object_set_data_full(G_OBJECT(host), bindingKey, binding, [](gpointer data) { delete static_cast<Binding*>(data); });
    // The lambda captures the raw Binding; this is sound because the Binding's destructor
    // disconnects `presence`.
    binding->presence = sidecar->presentEngineSetup().changed().connect([binding](const bool& wanted) {
        if (wanted)
            AgentEngineSetupSheet::present(*binding);
        else
            close(*binding);
    });
    // The signal only reports changes, so a set-up already wanted when binding takes place is
    // presented here.
    if (sidecar->presentEngineSetup().get())
        present(*binding);
}

GtkWindow* shown(GtkWindow* host)
{
    // A null or never-bound host yields nullptr, the same as a bound host with no sheet up.
    auto* binding = host ? static_cast<Binding*>(g_object_get_data(G_OBJECT(host), bindingKey)) : nullptr;
    return binding ? binding->sheet : nullptr;
}

}
