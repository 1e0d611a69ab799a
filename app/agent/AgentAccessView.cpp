/*
 * Builds the agent access settings pane from GTK and libadwaita widgets and keeps it in step with
 * a Sidecar. create allocates a View that holds the widgets to redraw and ties its lifetime to the
 * frame. It then builds each section, connects the Sidecar's published values to update functions,
 * and runs each update once. Each update locks the weak Sidecar pointer, derives what to show
 * through AgentAccessState, and writes that into the widgets. Button handlers call the Sidecar,
 * and where a change is not a published value they redraw directly.
 */
#include "app/agent/AgentAccessView.h"

#include "app/agent/AgentAccessState.h"
#include "app/agent/AgentEngineSetupSheet.h"
#include "app/sidecar/agents/AgentText.h"
#include "app/agent/EngineViews.h"
#include "app/agent/ConnectSection.h"
#include "app/agent/ProjectsSection.h"
#include "app/agent/SimulatorSettings.h"
#include "app/common/URIOpener.h"
#include "app/sidecar/QCStatusChip.h"
#include "app/sidecar/Sidecar.h"

#include <adwaita.h>

#include <string>
#include <vector>

namespace lumora::AgentAccessView {

namespace {

namespace State = AgentAccessState;

// The widgets of a built-in engine row whose texts follow the engine list.
struct BuiltInRow {
    // The state label, rewritten in place while the engine list keeps its shape.
    GtkWidget* state = nullptr;
};

// The pane's own state and the widgets it redraws. Its connections to the Sidecar end with it.
struct View : sigc::trackable {
    // Weak, so the pane does not keep the Sidecar alive. Every use locks it first and does nothing
    // once it is gone.
    std::weak_ptr<Sidecar> sidecar;
    // Supplies presentAlert for the simulator and project sections, and an optional showItem used
    // by "Show in File Manager".
    Hooks hooks;

    GtkWidget* noticeRow = nullptr;
    GtkWidget* noticeText = nullptr;
    GtkWidget* toggle = nullptr;
    // Stored so that updateAccess can block the state-set handler while it moves the switch.
    gulong toggleHandler = 0;
    GtkWidget* stateLabel = nullptr;
    GtkWidget* statusRow = nullptr;
    GtkWidget* statusLabel = nullptr;
    GtkWidget* installRow = nullptr;
    GtkWidget* downloadsRow = nullptr;
    GtkWidget* downloadsLabel = nullptr;
    GtkWidget* hintRow = nullptr;
    GtkWidget* tailRow = nullptr;
    GtkWidget* tailLabel = nullptr;
    GtkWidget* retryRow = nullptr;

    // Whether the HTTP rows are expanded. This is pane-local, starts collapsed and is not kept in
    // the Sidecar.
    bool showHTTP = false;
    GtkWidget* disclosure = nullptr;
    GtkWidget* disclosureIcon = nullptr;
    // Every HTTP row below the disclosure; updateEndpoint shows or hides them all together.
    std::vector<GtkWidget*> httpRows;
    GtkWidget* endpointLabel = nullptr;
    GtkWidget* endpointButton = nullptr;
    GtkWidget* tokenEntry = nullptr;

    // The engine list box. It is hidden while the list has no rows.
    GtkWidget* engineRows = nullptr;
    // What the engine rows were built for: each row's kind and id, in order.
    std::vector<std::pair<State::EngineRow::Kind, std::string>> engineShape;
    // One entry per built-in row, in list order. updateEngines indexes it by counting built-in
    // rows as it walks the list.
    std::vector<BuiltInRow> builtIns;

    GtkWidget* noActivity = nullptr;
    GtkWidget* runRows = nullptr;
};

// Every label wraps. The selectable ones let their text be selected and copied.
GtkWidget* label(const char* name, std::string_view text, std::initializer_list<const char*> classes, bool selectable = false)
{
    GtkWidget* made = wrappingLabel(name, text, classes);
    gtk_label_set_selectable(GTK_LABEL(made), selectable);
    return made;
}

GtkWidget* button(const char* name, std::string_view title)
{
    GtkWidget* made = gtk_button_new_with_label(std::string(title).c_str());
    gtk_widget_set_name(made, name);
    gtk_widget_set_valign(made, GTK_ALIGN_CENTER);
    return made;
}

// A list row that only holds `child`, padded as the rows around it.
GtkWidget* row(GtkWidget* child)
{
    return paddedListRow(child, 8);
}

GtkWidget* group(const char* name, const char* title)
{
    GtkWidget* made = adw_preferences_group_new();
    gtk_widget_set_name(made, name);
    if (title)
        adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(made), title);
    return made;
}

void setAccessibleLabel(GtkWidget* widget, const std::string& text)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

// Removes the first child until none is left, so it works on a list of any length, including an
// empty one.
void clearList(GtkWidget* list)
{
    while (GtkWidget* child = gtk_widget_get_first_child(list))
        gtk_list_box_remove(GTK_LIST_BOX(list), child);
}

// Null while the widget is not in a window, or when its root is not a window.
GtkWindow* windowOf(GtkWidget* widget)
{
    GtkRoot* root = gtk_widget_get_root(widget);
    return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

// track_obj ties the connection to the View, which is a sigc::trackable. The connection ends when
// the View is deleted with its frame, so a later change does not reach a freed View.
template<typename T>
void follow(Published<T>& field, View* view, void (*redraw)(View&))
{
    field.changed().connect(sigc::track_obj([view, redraw](const T&) { redraw(*view); }, *view));
}

// MARK: Agent access

void updateAccess(View& view)
{
    // Once the Sidecar is gone the widgets keep their last texts.
    auto sidecar = view.sidecar.lock();
    if (!sidecar)
        return;
    const State::Access shown = State::access(State::inputs(*sidecar));
    gtk_widget_set_visible(view.noticeRow, shown.notice.has_value());
    gtk_label_set_text(GTK_LABEL(view.noticeText), shown.notice.value_or("").c_str());
    // The switch shows the Sidecar's value, never one of its own.
    g_signal_handler_block(view.toggle, view.toggleHandler);
    gtk_switch_set_active(GTK_SWITCH(view.toggle), shown.toggleOn);
    // The state is set here as well, because toggled returns TRUE, and that leaves setting the
    // switch's state to the code.
    gtk_switch_set_state(GTK_SWITCH(view.toggle), shown.toggleOn);
    g_signal_handler_unblock(view.toggle, view.toggleHandler);
    gtk_label_set_text(GTK_LABEL(view.stateLabel), shown.state.c_str());
    gtk_widget_set_visible(view.statusRow, shown.status.has_value());
    gtk_label_set_text(GTK_LABEL(view.statusLabel), shown.status.value_or("").c_str());
    gtk_widget_set_visible(view.installRow, shown.showsInstallEngines);
    gtk_widget_set_visible(view.downloadsRow, shown.downloadsNote.has_value());
    gtk_label_set_text(GTK_LABEL(view.downloadsLabel), shown.downloadsNote.value_or("").c_str());
    gtk_widget_set_visible(view.hintRow, shown.showsTurnOnHint);
    // The tail and Retry rows show and hide together; both follow failureTail.
    gtk_widget_set_visible(view.tailRow, shown.failureTail.has_value());
    gtk_widget_set_visible(view.retryRow, shown.failureTail.has_value());
    gtk_label_set_text(GTK_LABEL(view.tailLabel), shown.failureTail.value_or("").c_str());
}

// Returning TRUE tells GtkSwitch that the handler sets the state itself. updateAccess then sets
// both active and state from the Sidecar, so a change the Sidecar does not take springs back.
gboolean toggled(GtkSwitch*, gboolean on, View* view)
{
    if (auto sidecar = view->sidecar.lock())
        sidecar->setAgentAccess(on);
    // Whatever the Sidecar made of it, the switch shows its value again (no change, no signal).
    updateAccess(*view);
    return TRUE;
}

// Shared by Retry and Refresh, so both refresh the engine list the same way.
void refreshEngines(GtkButton*, View* view)
{
    if (auto sidecar = view->sidecar.lock())
        sidecar->refreshEngines(true);
}

// Every row is built here once. updateAccess only changes visibility and texts, so the rows keep
// this order. The View's widget fields must all be set before the first updateAccess.
GtkWidget* accessSection(View& view)
{
    GtkWidget* section = group("agent-access-section", "Agent access");
    auto add = [&](GtkWidget* made) {
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(section), made);
        return made;
    };

    GtkWidget* notice = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_name(notice, "settings-recovery-notice");
    GtkWidget* noticeLine = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_add_css_class(noticeLine, "warning");
    GtkWidget* icon = gtk_image_new_from_icon_name("lumora-exclamationmark-triangle-symbolic");
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(noticeLine), icon);
    view.noticeText = label("settings-notice-text", "", {}, true);
    gtk_widget_set_hexpand(view.noticeText, TRUE);
    gtk_box_append(GTK_BOX(noticeLine), view.noticeText);
    gtk_box_append(GTK_BOX(notice), noticeLine);
    GtkWidget* dismiss = button("settings-notice-dismiss", State::dismissNoticeTitle);
    gtk_widget_set_halign(dismiss, GTK_ALIGN_START);
    // Clearing the notice is a published change, so the follow in create hides the row; the
    // handler draws nothing itself.
    g_signal_connect(dismiss, "clicked", G_CALLBACK(+[](GtkButton*, View* view) {
        if (auto sidecar = view->sidecar.lock())
            sidecar->settingsNotice().set(std::nullopt);
    }),
        &view);
    gtk_box_append(GTK_BOX(notice), dismiss);
    view.noticeRow = add(row(notice));

    GtkWidget* toggleRow = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(toggleRow), std::string(State::toggleTitle).c_str());
    adw_action_row_set_subtitle(ADW_ACTION_ROW(toggleRow), std::string(State::explanation).c_str());
    view.toggle = gtk_switch_new();
    gtk_widget_set_name(view.toggle, "agent-access-toggle");
    gtk_widget_set_valign(view.toggle, GTK_ALIGN_CENTER);
    setAccessibleLabel(view.toggle, std::string(State::toggleTitle));
    // The handler id is kept so that updateAccess can block this handler.
    view.toggleHandler = g_signal_connect(view.toggle, "state-set", G_CALLBACK(toggled), &view);
    adw_action_row_add_suffix(ADW_ACTION_ROW(toggleRow), view.toggle);
    // Activating the row anywhere toggles the switch.
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(toggleRow), view.toggle);
    add(toggleRow);

    view.stateLabel = label("agent-access-state", "", {});
    add(row(view.stateLabel));
    view.statusLabel = label("agent-access-status", "", {}, true);
    view.statusRow = add(row(view.statusLabel));

    GtkWidget* install = button("agent-engine-setup-button", State::installEnginesTitle);
    gtk_widget_set_halign(install, GTK_ALIGN_START);
    // Sets presentEngineSetup and refreshes the engine list. The pane itself draws no sheet.
    g_signal_connect(install, "clicked", G_CALLBACK(+[](GtkButton*, View* view) {
        auto sidecar = view->sidecar.lock();
        if (!sidecar)
            return;
        sidecar->presentEngineSetup().set(true);
        sidecar->refreshEngines(true);
    }),
        &view);
    view.installRow = add(row(install));
    view.downloadsLabel = label("agent-engine-downloads-note", "", { "caption", "dim-label" }, true);
    view.downloadsRow = add(row(view.downloadsLabel));

    // The text is fixed; only its visibility changes, following showsTurnOnHint.
    view.hintRow = add(row(label("agent-access-hint", State::turnOnHint, { "caption", "dim-label" })));

    view.tailLabel = label("agent-access-error-tail", "", { "caption", "monospace" }, true);
    // Selectable and monospace, so the engine's error output can be copied as it was written.
    view.tailRow = add(row(view.tailLabel));
    GtkWidget* retry = button("agent-access-retry", "Retry");
    gtk_widget_set_halign(retry, GTK_ALIGN_START);
    g_signal_connect(retry, "clicked", G_CALLBACK(refreshEngines), &view);
    view.retryRow = add(row(retry));
    return section;
}

// MARK: Manual configuration

std::string clientKey(std::string_view client)
{
    // Example: "Claude Code" gives "claude-code". Spaces become hyphens and ASCII letters become
    // lowercase; other bytes are kept.
    std::string key;
    for (char c : client)
        key += c == ' ' ? '-' : char(g_ascii_tolower(c));
    return key;
}

// Built once from a const Sidecar. The section follows no published value, so its texts never
// change after creation.
GtkWidget* manualConfigSection(const Sidecar& sidecar)
{
    GtkWidget* section = group("agent-manual-config-section", nullptr);
    GtkWidget* expander = gtk_expander_new(std::string(State::manualConfigTitle).c_str());
    gtk_widget_set_name(expander, "agent-manual-config");

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_top(content, 6);
    for (std::string_view client : State::manualClients) {
        const std::string name(client);
        const std::string key = clientKey(client);
        GtkWidget* block = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
        GtkWidget* heading = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        GtkWidget* title = label(nullptr, name, { "heading" });
        gtk_widget_set_hexpand(title, TRUE);
        gtk_box_append(GTK_BOX(heading), title);
        // Widget names end in the client key, for example "agent-snippet-copy-codex".
        GtkWidget* copy = button(("agent-snippet-copy-" + key).c_str(), "Copy");
        setAccessibleLabel(copy, "Copy " + name + " connection snippet");
        // The snippet names the launcher of the runtime root, which never changes while we run.
        const std::string snippet = State::manualSnippet(client, sidecar.runtimeRoot());
        // The snippet lives on the button and is freed with it by g_free. The clicked handler
        // therefore needs no View and is connected with null data.
        g_object_set_data_full(G_OBJECT(copy), "lumora-snippet", g_strdup(snippet.c_str()), g_free);
        g_signal_connect(copy, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer) {
            const char* text = static_cast<const char*>(g_object_get_data(G_OBJECT(button), "lumora-snippet"));
            gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(button)), text);
        }),
            nullptr);
        gtk_box_append(GTK_BOX(heading), copy);
        gtk_box_append(GTK_BOX(block), heading);
        // Shown without the final line break that the copied text keeps.
        GtkWidget* text = label(("agent-snippet-" + key).c_str(), agenttext::trimmed(snippet), { "caption", "monospace" }, true);
        gtk_widget_set_hexpand(text, TRUE);
        setAccessibleLabel(text, name + " connection snippet");
        gtk_box_append(GTK_BOX(block), text);
        gtk_box_append(GTK_BOX(content), block);
    }
    gtk_box_append(GTK_BOX(content), label("agent-data-dir-explanation", State::dataDirExplanation, { "caption", "dim-label" }));
    gtk_box_append(GTK_BOX(content), label("agent-data-dir-example", State::dataDirExample, { "caption", "monospace" }, true));
    gtk_box_append(GTK_BOX(content), label("agent-data-dir-clients", State::dataDirPerClient, { "caption", "dim-label" }, true));
    gtk_expander_set_child(GTK_EXPANDER(expander), content);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(section), row(expander));
    return section;
}

// MARK: HTTP endpoint

void updateEndpoint(View& view)
{
    // Draws the disclosure's state as well as the endpoint. It runs both after the disclosure is
    // clicked and after any followed Sidecar value changes.
    auto sidecar = view.sidecar.lock();
    if (!sidecar)
        return;
    gtk_image_set_from_icon_name(GTK_IMAGE(view.disclosureIcon), std::string(State::disclosureIcon(view.showHTTP)).c_str());
    // The expanded state and value text give assistive tools the open or closed state the chevron
    // shows.
    gtk_accessible_update_state(GTK_ACCESSIBLE(view.disclosure), GTK_ACCESSIBLE_STATE_EXPANDED, view.showHTTP, -1);
    gtk_accessible_update_property(GTK_ACCESSIBLE(view.disclosure), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
        std::string(State::disclosureValue(view.showHTTP)).c_str(), -1);
    for (GtkWidget* httpRow : view.httpRows)
        gtk_widget_set_visible(httpRow, view.showHTTP);

    // serverRuns is whether a server process exists, not whether an address is known. A started
    // server that has not announced an address therefore shows "Stopped" together with "Stop
    // HTTP".
    const State::Endpoint shown = State::endpoint(sidecar->enabled().get(), sidecar->endpoint().get(), sidecar->serverProcessID().has_value());
    gtk_label_set_text(GTK_LABEL(view.endpointLabel), shown.address.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(view.endpointLabel), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, shown.address.c_str(), -1);
    gtk_button_set_label(GTK_BUTTON(view.endpointButton), shown.buttonTitle.c_str());
    gtk_widget_set_sensitive(view.endpointButton, shown.buttonSensitive);
}

// The token field holds a mask of the token's length, never the token: what a widget holds can
// be read back (by accessibility, by inspection), and this text must not be.
void updateToken(View& view)
{
    auto sidecar = view.sidecar.lock();
    if (!sidecar)
        return;
    std::string mask;
    // One bullet for each byte of the token. Example: a 32-byte token gives 32 bullets, and an
    // empty token gives an empty field.
    for (std::size_t i = 0; i < sidecar->token().get().size(); ++i)
        mask += "•";
    gtk_editable_set_text(GTK_EDITABLE(view.tokenEntry), mask.c_str());
}

GtkWidget* httpSection(View& view)
{
    // Untitled; the disclosure button below serves as its heading.
    GtkWidget* section = group("agent-http-section", nullptr);
    auto add = [&](GtkWidget* made) {
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(section), made);
        return made;
    };

    view.disclosure = gtk_button_new();
    gtk_widget_set_name(view.disclosure, "agent-http-disclosure");
    gtk_widget_add_css_class(view.disclosure, "flat");
    GtkWidget* disclosureLine = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    view.disclosureIcon = gtk_image_new();
    gtk_box_append(GTK_BOX(disclosureLine), view.disclosureIcon);
    GtkWidget* disclosureTitle = label(nullptr, State::httpTitle, {});
    gtk_widget_set_hexpand(disclosureTitle, TRUE);
    gtk_box_append(GTK_BOX(disclosureLine), disclosureTitle);
    gtk_button_set_child(GTK_BUTTON(view.disclosure), disclosureLine);
    setAccessibleLabel(view.disclosure, std::string(State::httpTitle));
    g_signal_connect(view.disclosure, "clicked", G_CALLBACK(+[](GtkButton*, View* view) {
        // Only the pane-local flag changes, so the handler redraws directly; no Sidecar value
        // would do it.
        view->showHTTP = !view->showHTTP;
        updateEndpoint(*view);
    }),
        &view);
    add(row(view.disclosure));
    // The margins are set after row wraps the button, and only pad the button inside that row.
    gtk_widget_set_margin_start(view.disclosure, 4);
    gtk_widget_set_margin_end(view.disclosure, 4);
    gtk_widget_set_margin_top(view.disclosure, 4);
    gtk_widget_set_margin_bottom(view.disclosure, 4);

    view.httpRows.push_back(add(row(label("agent-http-explanation", State::httpExplanation, { "caption", "dim-label" }))));

    GtkWidget* endpointLine = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    view.endpointLabel = label("agent-http-endpoint", "", {}, true);
    gtk_widget_set_hexpand(view.endpointLabel, TRUE);
    setAccessibleLabel(view.endpointLabel, "HTTP endpoint address");
    gtk_box_append(GTK_BOX(endpointLine), view.endpointLabel);
    view.endpointButton = button("agent-http-toggle", "Start HTTP");
    g_signal_connect(view.endpointButton, "clicked", G_CALLBACK(+[](GtkButton*, View* view) {
        auto sidecar = view->sidecar.lock();
        if (!sidecar)
            return;
        // The choice rests on the process, the same value that picks the button title, so the
        // click does what the button says.
        if (sidecar->serverProcessID())
            sidecar->stopHTTPServer();
        else
            sidecar->startHTTPServer();
        // The server itself is not a published value: redraw for it now.
        updateEndpoint(*view);
    }),
        &view);
    gtk_box_append(GTK_BOX(endpointLine), view.endpointButton);
    view.httpRows.push_back(add(row(endpointLine)));

    GtkWidget* tokenLine = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* tokenTitle = label(nullptr, "Token", { "dim-label" });
    gtk_label_set_wrap(GTK_LABEL(tokenTitle), FALSE);
    gtk_box_append(GTK_BOX(tokenLine), tokenTitle);
    view.tokenEntry = gtk_password_entry_new();
    gtk_widget_set_name(view.tokenEntry, "agent-token");
    // Not editable and without the peek icon: the field only ever holds the mask from updateToken.
    gtk_password_entry_set_show_peek_icon(GTK_PASSWORD_ENTRY(view.tokenEntry), FALSE);
    gtk_editable_set_editable(GTK_EDITABLE(view.tokenEntry), FALSE);
    gtk_widget_set_hexpand(view.tokenEntry, TRUE);
    gtk_widget_set_valign(view.tokenEntry, GTK_ALIGN_CENTER);
    setAccessibleLabel(view.tokenEntry, "Token");
    gtk_box_append(GTK_BOX(tokenLine), view.tokenEntry);
    GtkWidget* copy = button("agent-token-copy", "Copy");
    // The token is read from the Sidecar at click time, because the entry holds only the mask.
    g_signal_connect(copy, "clicked", G_CALLBACK(+[](GtkButton* button, View* view) {
        if (auto sidecar = view->sidecar.lock())
            gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(button)), sidecar->token().get().c_str());
    }),
        &view);
    gtk_box_append(GTK_BOX(tokenLine), copy);
    GtkWidget* regenerate = button("agent-token-regenerate", "Regenerate");
    // updateEndpoint runs afterwards because the restart changes the server process, which is not
    // published. The token field redraws on its own through the token's published change.
    g_signal_connect(regenerate, "clicked", G_CALLBACK(+[](GtkButton*, View* view) {
        if (auto sidecar = view->sidecar.lock())
            State::regenerateToken(*sidecar);
        updateEndpoint(*view);
    }),
        &view);
    gtk_box_append(GTK_BOX(tokenLine), regenerate);
    view.httpRows.push_back(add(row(tokenLine)));
    return section;
}

// MARK: Engines

GtkWidget* builtInRow(View& view, const State::EngineRow& engine)
{
    // Widget names are built from the id. Example: id "foo" gives "engine-foo-builtin-state".
    const std::string prefix = "engine-" + engine.id + "-builtin";
    GtkWidget* stack = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_name(stack, prefix.c_str());
    gtk_widget_set_valign(stack, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(stack), label((prefix + "-title").c_str(), engine.title, { "heading" }));
    BuiltInRow built;
    built.state = label((prefix + "-state").c_str(), engine.state, { "caption", "dim-label" });
    gtk_box_append(GTK_BOX(stack), built.state);
    if (engine.description)
        gtk_box_append(GTK_BOX(stack), label((prefix + "-description").c_str(), *engine.description, { "caption", "dim-label" }));
    if (engine.simulatorControls) {
        // Without a Sidecar the simulator controls are left out, and the row is still built.
        if (auto sidecar = view.sidecar.lock()) {
            GtkWidget* controls = SimulatorSettings::create(sidecar, { .presentAlert = view.hooks.presentAlert });
            gtk_widget_set_margin_top(controls, 6);
            gtk_box_append(GTK_BOX(stack), controls);
        }
    }
    // Pushed in list order, which matches the count updateEngines keeps when it rewrites state
    // labels.
    view.builtIns.push_back(built);
    GtkWidget* made = row(stack);
    // The preferences row title gives the row the engine's name, even though the visible title is
    // the label inside.
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(made), engine.title.c_str());
    return made;
}

void updateEngines(View& view)
{
    auto sidecar = view.sidecar.lock();
    if (!sidecar)
        return;
    // Rebuilt from the current engine JSON on each change. A non-array list gives no rows, which
    // hides the box.
    const std::vector<State::EngineRow> rows = State::engineRows(sidecar->engines().get());
    std::vector<std::pair<State::EngineRow::Kind, std::string>> shape;
    for (const State::EngineRow& engine : rows)
        shape.emplace_back(engine.kind, engine.id);
    // The same engines in the same order keep their rows (an install row follows the Sidecar by
    // itself), so that a list that only changes states leaves a control being used alone.
    gtk_widget_set_visible(view.engineRows, !rows.empty());
    // Example: the same ids in the same order with only a new simulator state rewrite that one
    // label. Title and description depend only on the id, so they stay right. An added, removed or
    // reordered id rebuilds every row, with builtIns cleared first so its indices start again at
    // zero.
    if (shape == view.engineShape) {
        std::size_t builtIn = 0;
        for (const State::EngineRow& engine : rows) {
            if (engine.kind == State::EngineRow::Kind::BuiltIn)
                gtk_label_set_text(GTK_LABEL(view.builtIns[builtIn++].state), engine.state.c_str());
        }
        return;
    }
    view.engineShape = std::move(shape);
    view.builtIns.clear();
    clearList(view.engineRows);
    for (const State::EngineRow& engine : rows) {
        // Install rows come from engineListRow, showing their command and allowing removal;
        // built-in rows are drawn here.
        GtkWidget* made = engine.kind == State::EngineRow::Kind::Install
            ? engineListRow(sidecar, engine.id, { .showCommand = true, .allowsRemoval = true })
            : builtInRow(view, engine);
        gtk_list_box_append(GTK_LIST_BOX(view.engineRows), made);
    }
}

GtkWidget* enginesSection(View& view)
{
    GtkWidget* section = group("agent-engines-section", "Engines");
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    view.engineRows = gtk_list_box_new();
    gtk_widget_set_name(view.engineRows, "agent-engine-rows");
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(view.engineRows), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(view.engineRows, "boxed-list");
    gtk_box_append(GTK_BOX(column), view.engineRows);
    // Never insensitive: a listing that already runs makes the call do nothing.
    GtkWidget* refresh = button("agent-engines-refresh", "Refresh");
    gtk_widget_set_halign(refresh, GTK_ALIGN_START);
    g_signal_connect(refresh, "clicked", G_CALLBACK(refreshEngines), &view);
    gtk_box_append(GTK_BOX(column), refresh);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(section), column);
    return section;
}

// MARK: Activity

// Opens a file or folder with the desktop's default application, for `from`'s window.
void openPath(GtkWidget* from, const std::filesystem::path& path)
{
    // A path that cannot be turned into a file URI opens nothing.
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri)
        URIOpener::open(windowOf(from), uri);
}

std::filesystem::path runFolder(GtkButton* button)
{
    // Reads the folder that runRow stored on the button; both action buttons carry the same
    // folder.
    return static_cast<const char*>(g_object_get_data(G_OBJECT(button), "lumora-run-folder"));
}

void openReport(GtkButton* button, gpointer)
{
    openPath(GTK_WIDGET(button), State::reportFile(runFolder(button)));
}

void revealRun(GtkButton* button, View* view)
{
    // A showItem hook takes over when given. Without one, the folder opens like a file, in the
    // default application.
    if (view->hooks.showItem)
        return view->hooks.showItem(runFolder(button), windowOf(GTK_WIDGET(button)));
    openPath(GTK_WIDGET(button), runFolder(button));
}

GtkWidget* runRow(View& view, const ActivityRun& run)
{
    const std::string& id = run.id;
    // A run's rows are rebuilt on every activity change, so the widgets here are never updated in
    // place.
    GtkWidget* stack = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_widget_set_name(stack, ("agent-run-" + id).c_str());
    GtkWidget* heading = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* time = label(("agent-run-time-" + id).c_str(), run.time, { "caption" });
    gtk_widget_set_hexpand(time, TRUE);
    gtk_box_append(GTK_BOX(heading), time);
    GtkWidget* chip = QCStatusChip::create(run.status);
    gtk_widget_set_valign(chip, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(heading), chip);
    gtk_box_append(GTK_BOX(stack), heading);
    gtk_box_append(GTK_BOX(stack), label(("agent-run-url-" + id).c_str(), run.url, { "caption" }, true));
    gtk_box_append(GTK_BOX(stack), label(("agent-run-detail-" + id).c_str(), State::runDetail(run.device, run.tool), { "caption", "dim-label" }));
    GtkWidget* actions = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* open = button(("agent-run-open-" + id).c_str(), "Open report");
    GtkWidget* reveal = button(("agent-run-reveal-" + id).c_str(), "Show in File Manager");
    // Each button owns its own copy of the folder path, freed with the button.
    for (GtkWidget* made : { open, reveal })
        g_object_set_data_full(G_OBJECT(made), "lumora-run-folder", g_strdup(run.directory.c_str()), g_free);
    // openReport needs no View, so it is connected with null data; revealRun needs the View for
    // its hook.
    g_signal_connect(open, "clicked", G_CALLBACK(openReport), nullptr);
    g_signal_connect(reveal, "clicked", G_CALLBACK(revealRun), &view);
    gtk_box_append(GTK_BOX(actions), open);
    gtk_box_append(GTK_BOX(actions), reveal);
    gtk_box_append(GTK_BOX(stack), actions);
    return row(stack);
}

void updateActivity(View& view)
{
    auto sidecar = view.sidecar.lock();
    if (!sidecar)
        return;
    // The log's own lines: a run history alone still reads "No activity yet" above its runs.
    gtk_widget_set_visible(view.noActivity, State::showsNoActivity(sidecar->logEntries()));
    // Every run row is removed and built again on each change of the log or the runs.
    clearList(view.runRows);
    for (const ActivityRun& run : sidecar->activityRuns().get())
        gtk_list_box_append(GTK_LIST_BOX(view.runRows), runRow(view, run));
    // The run list hides when there are no runs, whatever the log holds.
    gtk_widget_set_visible(view.runRows, !sidecar->activityRuns().get().empty());
}

GtkWidget* activitySection(View& view)
{
    GtkWidget* section = group("agent-activity-section", "Activity");
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    view.noActivity = label("agent-activity-empty", State::noActivityText, { "dim-label" });
    gtk_box_append(GTK_BOX(column), view.noActivity);
    view.runRows = gtk_list_box_new();
    gtk_widget_set_name(view.runRows, "agent-run-rows");
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(view.runRows), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(view.runRows, "boxed-list");
    gtk_box_append(GTK_BOX(column), view.runRows);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(section), column);
    return section;
}

}

GtkWidget* create(std::shared_ptr<Sidecar> sidecar, Hooks hooks)
{
    // Deleted by the frame's data destroy notify, so the View lives exactly as long as the frame.
    // The raw pointer given to signal handlers stays valid while their widgets exist.
    auto* view = new View;
    view->sidecar = sidecar;
    view->hooks = std::move(hooks);

    // The frame the settings window fits itself to; the page inside scrolls.
    auto [frame, scroller, page] = settingsPage("agent-access", width, height);
    gtk_widget_set_name(scroller, "agent-access-scroller");
    g_object_set_data_full(G_OBJECT(frame), "lumora-agent-access-view", view, [](gpointer data) { delete static_cast<View*>(data); });

    gtk_box_append(GTK_BOX(page), accessSection(*view));
    // The projects section is added only when the Sidecar has a library.
    if (const auto& library = sidecar->library()) {
        ProjectsSection::Hooks projectHooks { .presentAlert = view->hooks.presentAlert };
        gtk_box_append(GTK_BOX(page), ProjectsSection::create(sidecar->projects(), library->catalogue(), projectHooks));
    }
    gtk_box_append(GTK_BOX(page), ConnectSection::create(sidecar));
    gtk_box_append(GTK_BOX(page), manualConfigSection(*sidecar));
    gtk_box_append(GTK_BOX(page), httpSection(*view));
    gtk_box_append(GTK_BOX(page), enginesSection(*view));
    gtk_box_append(GTK_BOX(page), activitySection(*view));

    // enabled, status, stderrTail and endpoint each redraw both the access and the endpoint
    // sections, since the endpoint button's sensitivity follows enabled.
    follow(sidecar->enabled(), view, +[](View& view) { updateAccess(view); updateEndpoint(view); });
    for (auto* field : { &sidecar->status(), &sidecar->stderrTail(), &sidecar->endpoint() })
        follow(*field, view, +[](View& view) { updateAccess(view); updateEndpoint(view); });
    follow(sidecar->settingsNotice(), view, updateAccess);
    // A change of installing redraws the access rows, which read engine readiness and download
    // availability again.
    follow(sidecar->installing(), view, updateAccess);
    // A new engine list redraws the access rows too, since whether engines are ready can change
    // with it.
    follow(sidecar->engines(), view, +[](View& view) { updateAccess(view); updateEngines(view); });
    follow(sidecar->token(), view, updateToken);
    // The activity log and the run history both rebuild the whole activity section.
    follow(sidecar->activity(), view, updateActivity);
    follow(sidecar->activityRuns(), view, updateActivity);

    // While it shows it counts as an engine observer, and the engine set-up sheet is bound to
    // its window (binding the same window again changes nothing).
    observeEnginesWhileShown(frame, sidecar);
    // Bound on each map, since the window is only known once the frame is inside one.
    g_signal_connect(frame, "map", G_CALLBACK(+[](GtkWidget* frame, View* view) {
        auto sidecar = view->sidecar.lock();
        if (GtkWindow* window = windowOf(frame); sidecar && window)
            AgentEngineSetupSheet::bind(window, sidecar);
    }),
        view);

    // Each update runs once so that the pane is fully drawn before any value changes.
    updateAccess(*view);
    updateEndpoint(*view);
    updateToken(*view);
    updateEngines(*view);
    updateActivity(*view);
    return frame;
}

}
