/*
 * Fills the board window's header bar. The constructor creates and packs every button and menu,
 * then ties the location entry to the session in two directions. Typing calls setAddress. The
 * session's addressChanged goes through showAddress, which raises a flag so that echo isn't
 * written back. Session and library change signals call refresh, which restyles the linking button
 * and sets the sensitivity of Save as project. refreshDevices fills the Add pane menu's device
 * section from the catalogue at construction. The sigc connections are kept so release can cut
 * them, and the destructor also drops the device menu reference it holds.
 */
#include "app/workspace/BoardToolbar.h"

#include "app/workspace/LumoraCommands.h"
#include "app/workspace/NotificationBus.h"

#include <adwaita.h>

namespace lumora {

namespace {

// The address bar is never narrower than 240; the clamp caps it at 600 and starts tightening below
// 460.
constexpr int locationMinimumWidth = 240;
constexpr int locationNaturalWidth = 460;
constexpr int locationMaximumWidth = 600;

std::string symbolIcon(const char* symbol)
{
    // symbolIcon("globe") gives "lumora-globe-symbolic".
    return std::string("lumora-") + symbol + "-symbolic";
}

void setLabel(GtkWidget* widget, const char* label)
{
    // Sets the accessible label; the trailing -1 ends the property list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

// An icon button bound to action; a null label skips the accessible label, and the tooltip is
// built from help and the action name.
GtkWidget* actionButton(GtkApplication* app, const char* symbol, const char* name, const char* label, const char* help,
    const char* action)
{
    GtkWidget* button = gtk_button_new_from_icon_name(symbolIcon(symbol).c_str());
    gtk_widget_set_name(button, name);
    if (label)
        setLabel(button, label);
    gtk_widget_set_tooltip_text(button, LumoraCommands::tooltip(app, help, action).c_str());
    gtk_actionable_set_action_name(GTK_ACTIONABLE(button), action);
    return button;
}

// An icon plus a visible title through AdwButtonContent, with no action attached; callers connect
// clicked themselves.
GtkWidget* labelButton(const char* symbol, const char* title, const char* name)
{
    GtkWidget* button = gtk_button_new();
    gtk_widget_set_name(button, name);
    GtkWidget* content = adw_button_content_new();
    adw_button_content_set_icon_name(ADW_BUTTON_CONTENT(content), symbolIcon(symbol).c_str());
    adw_button_content_set_label(ADW_BUTTON_CONTENT(content), title);
    gtk_button_set_child(GTK_BUTTON(button), content);
    return button;
}

}

BoardToolbar::BoardToolbar(std::shared_ptr<BoardSession> session, GtkApplication* app, GtkWidget* headerBar)
    : m_session(std::move(session))
{
    AdwHeaderBar* bar = ADW_HEADER_BAR(headerBar);

    // History and reload.
    adw_header_bar_pack_start(bar, actionButton(app, "chevron-left", "back", "Back", "Back", "win.back"));
    adw_header_bar_pack_start(bar, actionButton(app, "chevron-right", "forward", "Forward", "Forward", "win.forward"));
    adw_header_bar_pack_start(bar, actionButton(app, "arrow-clockwise", "reload", "Reload", "Reload linked panes", "win.reload"));

    // The address bar.
    GtkWidget* address = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_add_css_class(address, "lumora-address-bar");
    gtk_widget_set_size_request(address, locationMinimumWidth, -1);
    GtkWidget* globe = gtk_image_new_from_icon_name(symbolIcon("globe").c_str());
    gtk_widget_add_css_class(globe, "dim-label");
    gtk_box_append(GTK_BOX(address), globe);
    m_location = gtk_entry_new();
    gtk_widget_set_name(m_location, "location");
    gtk_entry_set_placeholder_text(GTK_ENTRY(m_location), "URL or localhost:3000");
    gtk_entry_set_has_frame(GTK_ENTRY(m_location), false);
    // The entry takes the box's spare width between the globe and Go.
    gtk_widget_set_hexpand(m_location, true);
    setLabel(m_location, "Location");
    gtk_box_append(GTK_BOX(address), m_location);
    GtkWidget* go = gtk_button_new_from_icon_name(symbolIcon("arrow-right-circle-fill").c_str());
    gtk_widget_set_name(go, "location-go");
    gtk_widget_add_css_class(go, "flat");
    setLabel(go, "Go");
    gtk_box_append(GTK_BOX(address), go);
    // As wide as the title allows, up to 600; ideally 460.
    GtkWidget* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), locationMaximumWidth);
    adw_clamp_set_tightening_threshold(ADW_CLAMP(clamp), locationNaturalWidth);
    adw_clamp_set_child(ADW_CLAMP(clamp), address);
    gtk_widget_set_hexpand(clamp, true);
    adw_header_bar_set_title_widget(bar, clamp);

    // Typing writes the session's address; the session's own changes are shown without being
    // written back (setting the text passes through an empty field on the way).
    g_signal_connect_swapped(m_location, "changed", G_CALLBACK(+[](BoardToolbar* toolbar) {
        if (!toolbar->m_showingAddress)
            toolbar->m_session->setAddress(gtk_editable_get_text(GTK_EDITABLE(toolbar->m_location)));
    }), this);
    g_signal_connect_swapped(m_location, "activate", G_CALLBACK(+[](BoardToolbar* toolbar) { toolbar->m_session->goToAddress(); }), this);
    g_signal_connect_swapped(go, "clicked", G_CALLBACK(+[](BoardToolbar* toolbar) { toolbar->m_session->goToAddress(); }), this);

    // The primary menu first: the end of a header bar fills from the outside in.
    GtkWidget* primary = gtk_menu_button_new();
    gtk_widget_set_name(primary, "primary-menu");
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(primary), "open-menu-symbolic");
    gtk_menu_button_set_primary(GTK_MENU_BUTTON(primary), true);
    GMenuModel* menu = LumoraCommands::primaryMenu();
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(primary), menu);
    // The button holds its own reference to the model, so the returned one is dropped.
    g_object_unref(menu);
    setLabel(primary, "Main Menu");
    gtk_widget_set_tooltip_text(primary, "Main Menu");
    adw_header_bar_pack_end(bar, primary);

    // Read from the right edge, the end row comes out as: primary menu, Inspector, Capture, Save
    // as project, Run QC, Add pane, Dual theme, Toggle linking.
    adw_header_bar_pack_end(bar, actionButton(app, "sidebar-right", "toggle-inspector", "Inspector", "Inspector", "win.toggle-inspector"));

    GtkWidget* capture = gtk_menu_button_new();
    gtk_widget_set_name(capture, "capture");
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(capture), symbolIcon("camera").c_str());
    setLabel(capture, "Capture");
    GMenu* captures = g_menu_new();
    g_menu_append(captures, "Pane with Chrome", "win.capture-pane");
    g_menu_append(captures, "Page Only", "win.capture-page");
    g_menu_append(captures, "Whole Board", "win.capture-board");
    g_menu_append(captures, "Light + Dark Pair", "win.capture-pair");
    g_menu_append(captures, "Copy Pane", "win.capture-copy");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(capture), G_MENU_MODEL(captures));
    // The button keeps the capture menu alive after this reference is dropped.
    g_object_unref(captures);
    adw_header_bar_pack_end(bar, capture);

    m_saveAsProject = labelButton("folder-badge-plus", "Save as project…", "board-save-as-project");
    setLabel(m_saveAsProject, "Save as project…");
    gtk_widget_set_tooltip_text(m_saveAsProject, "Save as project…");
    g_signal_connect_swapped(m_saveAsProject, "clicked", G_CALLBACK(+[](BoardToolbar* toolbar) {
        NotificationBus::shared().post(NotificationBus::saveAsProject, toolbar->m_session);
    }), this);
    adw_header_bar_pack_end(bar, m_saveAsProject);

    GtkWidget* runQC = labelButton("checkmark-circle", "Run QC", "run-qc");
    // The tooltip names the application's run-qc action.
    gtk_widget_set_tooltip_text(runQC, LumoraCommands::tooltip(app, "Run QC", "app.run-qc").c_str());
    g_signal_connect_swapped(runQC, "clicked", G_CALLBACK(+[](BoardToolbar* toolbar) {
        NotificationBus::shared().post(NotificationBus::runQC, toolbar->m_session);
    }), this);
    adw_header_bar_pack_end(bar, runQC);

    GtkWidget* add = gtk_menu_button_new();
    gtk_widget_set_name(add, "add-pane");
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(add), symbolIcon("plus").c_str());
    setLabel(add, "Add pane");
    gtk_widget_set_tooltip_text(add, LumoraCommands::tooltip(app, "Add pane", "win.add-pane").c_str());
    GMenu* addMenu = g_menu_new();
    GMenu* first = g_menu_new();
    g_menu_append(first, "Add Pane", "win.add-pane");
    g_menu_append_section(addMenu, nullptr, G_MENU_MODEL(first));
    g_object_unref(first);
    // The device section is kept as a member so refreshDevices can refill it; this object holds
    // its own reference, released in the destructor.
    m_devices = g_menu_new();
    g_menu_append_section(addMenu, nullptr, G_MENU_MODEL(m_devices));
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(add), G_MENU_MODEL(addMenu));
    // Dropping addMenu here leaves it owned by the button.
    g_object_unref(addMenu);
    adw_header_bar_pack_end(bar, add);

    adw_header_bar_pack_end(bar, actionButton(app, "circle-lefthalf-filled", "dual-theme", "Dual theme", "Dual theme", "win.dual-theme"));
    // Kept so refresh can restyle it.
    m_linking = actionButton(app, "link", "toggle-linking", "Toggle linking", "Toggle linking", "win.toggle-linking");
    adw_header_bar_pack_end(bar, m_linking);

    m_connections.push_back(m_session->addressChanged().connect([this](const std::string& address) {
        showAddress(address);
    }));
    // Board edits, switching boards and library changes all redraw through refresh.
    m_connections.push_back(m_session->changed().connect([this] { refresh(); }));
    m_connections.push_back(m_session->boardIDChanged().connect([this](const auto&) { refresh(); }));
    m_connections.push_back(m_session->library().boardsChanged().connect([this] { refresh(); }));
    // The current state is shown once here, since the signals only report later changes.
    showAddress(m_session->address());
    refreshDevices();
    refresh();
}

BoardToolbar::~BoardToolbar()
{
    release();
    // Clears the pointer after dropping the reference taken at construction.
    g_clear_object(&m_devices);
}

void BoardToolbar::release()
{
    // Cut so no session or library signal reaches this object once it is gone.
    for (auto& connection : m_connections)
        connection.disconnect();
    m_connections.clear();
}

void BoardToolbar::refresh()
{
    const Board& board = m_session->board();
    // A linking board shows the link icon in indigo; otherwise link-badge-plus, dimmed.
    gtk_button_set_icon_name(GTK_BUTTON(m_linking), symbolIcon(board.linking ? "link" : "link-badge-plus").c_str());
    if (board.linking) {
        gtk_widget_add_css_class(m_linking, "lumora-indigo");
        gtk_widget_remove_css_class(m_linking, "dim-label");
    } else {
        gtk_widget_remove_css_class(m_linking, "lumora-indigo");
        gtk_widget_add_css_class(m_linking, "dim-label");
    }
    gtk_widget_set_sensitive(m_saveAsProject, !board.panes.empty());
}

void BoardToolbar::showAddress(const std::string& address)
{
    // Equal text returns early, so when typing makes the session echo the same address, the cursor
    // isn't moved to the end under the user.
    if (address == gtk_editable_get_text(GTK_EDITABLE(m_location)))
        return;
    m_showingAddress = true;
    // The flag is set around the write so the changed signals it fires don't call setAddress;
    // position -1 puts the cursor at the end.
    gtk_editable_set_text(GTK_EDITABLE(m_location), address.c_str());
    gtk_editable_set_position(GTK_EDITABLE(m_location), -1);
    m_showingAddress = false;
}

void BoardToolbar::refreshDevices()
{
    // The section is emptied and rebuilt in catalogue order: one item per device, labelled with
    // its name and firing win.add-device with the device id as target.
    g_menu_remove_all(m_devices);
    for (const JSON& device : m_session->catalogue().devices()) {
        GMenuItem* item = g_menu_item_new(device["name"].string().c_str(), nullptr);
        g_menu_item_set_action_and_target_value(item, "win.add-device", g_variant_new_string(device["id"].string().c_str()));
        g_menu_append_item(m_devices, item);
        // The menu copies the item's attributes, so this reference is released after appending.
        g_object_unref(item);
    }
}

}
