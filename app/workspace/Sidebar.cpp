#include "app/workspace/Sidebar.h"

#include "app/workspace/AppIdentity.h"
#include "app/workspace/BoardControls.h"

namespace lumora {

namespace {

constexpr int iconSize = 28;

std::string symbolIcon(std::string_view symbol)
{
    return "lumora-" + std::string(symbol) + "-symbolic";
}

GtkWidget* plainButton(const std::string& name, GtkWidget* content)
{
    GtkWidget* button = gtk_button_new();
    gtk_widget_set_name(button, name.c_str());
    gtk_widget_add_css_class(button, "flat");
    gtk_widget_add_css_class(button, "lumora-sidebar-entry");
    gtk_button_set_child(GTK_BUTTON(button), content);
    return button;
}

GtkWidget* leftLabel(const std::string& text)
{
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    return label;
}

// The data a row's button carries to its action.
struct Entry {
    std::weak_ptr<BoardSession> session;
    std::optional<UUID> board;
    std::optional<std::string> device;
    std::optional<std::string> browser;
    bool newBoard = false;

    static Entry forBoard(const UUID& id)
    {
        Entry entry;
        entry.board = id;
        return entry;
    }
    static Entry forNewBoard()
    {
        Entry entry;
        entry.newBoard = true;
        return entry;
    }
    static Entry forPane(std::optional<std::string> device, std::optional<std::string> browser)
    {
        Entry entry;
        entry.device = std::move(device);
        entry.browser = std::move(browser);
        return entry;
    }
};

void connectEntry(GtkWidget* button, const std::shared_ptr<BoardSession>& session, Entry entry)
{
    entry.session = session;
    g_object_set_data_full(G_OBJECT(button), "lumora-entry", new Entry(std::move(entry)), [](gpointer data) {
        delete static_cast<Entry*>(data);
    });
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer) {
        Entry entry = *static_cast<Entry*>(g_object_get_data(G_OBJECT(button), "lumora-entry"));
        auto session = entry.session.lock();
        if (!session)
            return;
        if (entry.newBoard)
            session->newBoard();
        else if (entry.board)
            session->open(*entry.board);
        else
            session->addPane(entry.device, entry.browser);
    }), nullptr);
}

}

Sidebar::Sidebar(std::shared_ptr<BoardSession> session, GtkWidget* slot)
    : m_session(std::move(session))
{
    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    gtk_widget_add_css_class(header, "lumora-sidebar-header");
    // The application's icon; test and QA runs have ids of their own but the same icon.
    GtkWidget* icon = gtk_image_new_from_icon_name(AppIdentity::releaseID.data());
    gtk_image_set_pixel_size(GTK_IMAGE(icon), iconSize);
    gtk_widget_set_size_request(icon, iconSize, iconSize);
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_STATE_HIDDEN, true, -1);
    gtk_box_append(GTK_BOX(header), icon);
    GtkWidget* title = gtk_label_new(AppIdentity::displayName.data());
    gtk_widget_set_name(title, "sidebar-title");
    gtk_widget_add_css_class(title, "heading");
    gtk_accessible_update_property(GTK_ACCESSIBLE(title), GTK_ACCESSIBLE_PROPERTY_LEVEL, 1, -1);
    gtk_box_append(GTK_BOX(header), title);
    gtk_box_append(GTK_BOX(slot), header);

    m_search = gtk_search_entry_new();
    gtk_widget_set_name(m_search, "sidebar-search");
    g_object_set(m_search, "placeholder-text", "Find a device", nullptr);
    gtk_widget_add_css_class(m_search, "lumora-sidebar-search");
    gtk_box_append(GTK_BOX(slot), m_search);

    m_list = gtk_list_box_new();
    gtk_widget_set_name(m_list, "sidebar-list");
    gtk_widget_add_css_class(m_list, "navigation-sidebar");
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(m_list), GTK_SELECTION_NONE);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), m_list);
    gtk_widget_set_vexpand(scroller, true);
    gtk_box_append(GTK_BOX(slot), scroller);

    GtkWidget* footer = gtk_label_new(("Catalogue " + m_session->catalogue().version()).c_str());
    gtk_widget_set_name(footer, "catalogue-version");
    gtk_widget_add_css_class(footer, "lumora-sidebar-footer");
    gtk_widget_add_css_class(footer, "dim-label");
    gtk_label_set_xalign(GTK_LABEL(footer), 0);
    gtk_box_append(GTK_BOX(slot), footer);
    gtk_widget_set_visible(slot, true);

    g_signal_connect_swapped(m_search, "search-changed", G_CALLBACK(+[](Sidebar* sidebar) { sidebar->scheduleRebuild(); }), this);
    m_connections.push_back(m_session->library().boardsChanged().connect([this] { scheduleRebuild(); }));
    m_connections.push_back(m_session->boardIDChanged().connect([this](const auto&) { scheduleRebuild(); }));
    m_connections.push_back(m_session->changed().connect([this] { scheduleRebuild(); }));
    rebuild();
}

Sidebar::~Sidebar()
{
    release();
}

void Sidebar::release()
{
    for (auto& connection : m_connections)
        connection.disconnect();
    m_connections.clear();
    if (m_rebuild)
        g_source_remove(std::exchange(m_rebuild, 0));
}

void Sidebar::scheduleRebuild()
{
    if (m_rebuild)
        return;
    m_rebuild = g_idle_add_once([](gpointer data) {
        auto* sidebar = static_cast<Sidebar*>(data);
        sidebar->m_rebuild = 0;
        sidebar->rebuild();
    }, this);
}

GtkWidget* Sidebar::sectionHeader(const char* title)
{
    GtkWidget* label = gtk_label_new(title);
    gtk_widget_add_css_class(label, "heading");
    gtk_widget_add_css_class(label, "dim-label");
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    GtkWidget* row = gtk_list_box_row_new();
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), label);
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), false);
    gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(row), false);
    gtk_widget_add_css_class(row, "lumora-sidebar-section");
    return row;
}

void Sidebar::appendRow(GtkWidget* button, bool current)
{
    GtkWidget* row = gtk_list_box_row_new();
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), button);
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), false);
    gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(row), false);
    if (current)
        gtk_widget_add_css_class(row, "lumora-current-board");
    gtk_list_box_append(GTK_LIST_BOX(m_list), row);
}

void Sidebar::rebuild()
{
    while (GtkWidget* row = gtk_widget_get_first_child(m_list))
        gtk_list_box_remove(GTK_LIST_BOX(m_list), row);
    const Library& library = m_session->library();
    const Catalogue& catalogue = library.catalogue();

    gtk_list_box_append(GTK_LIST_BOX(m_list), sectionHeader("Boards"));
    const auto& boards = library.boards();
    for (std::size_t i = 0; i < boards.size(); ++i) {
        const Board& board = boards[i];
        GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        GtkWidget* symbol = gtk_image_new_from_icon_name(symbolIcon(BoardControls::boardSymbol(board)).c_str());
        gtk_widget_set_name(symbol, "board-symbol");
        gtk_box_append(GTK_BOX(content), symbol);
        GtkWidget* name = leftLabel(board.name);
        gtk_widget_set_hexpand(name, true);
        gtk_box_append(GTK_BOX(content), name);
        GtkWidget* count = gtk_label_new(std::to_string(board.panes.size()).c_str());
        gtk_widget_set_name(count, "board-count");
        gtk_widget_add_css_class(count, "caption");
        gtk_widget_add_css_class(count, "dim-label");
        gtk_box_append(GTK_BOX(content), count);
        GtkWidget* button = plainButton("board-" + std::to_string(i), content);
        connectEntry(button, m_session, Entry::forBoard(board.id));
        appendRow(button, board.id == m_session->boardID());
    }
    GtkWidget* newContent = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_add_css_class(newContent, "dim-label");
    gtk_box_append(GTK_BOX(newContent), gtk_image_new_from_icon_name(symbolIcon("plus").c_str()));
    gtk_box_append(GTK_BOX(newContent), leftLabel("New board"));
    GtkWidget* newBoard = plainButton("new-board", newContent);
    connectEntry(newBoard, m_session, Entry::forNewBoard());
    appendRow(newBoard);

    gtk_list_box_append(GTK_LIST_BOX(m_list), sectionHeader("Devices"));
    for (const JSON& device : BoardControls::filteredDevices(catalogue.devices(), gtk_editable_get_text(GTK_EDITABLE(m_search)))) {
        GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_box_append(GTK_BOX(content), gtk_image_new_from_icon_name(symbolIcon(BoardControls::deviceSymbol(device)).c_str()));
        gtk_box_append(GTK_BOX(content), leftLabel(device["name"].string()));
        GtkWidget* button = plainButton("device-" + device["id"].string(), content);
        gtk_widget_add_css_class(button, "lumora-device-entry");
        connectEntry(button, m_session, Entry::forPane(device["id"].string(), std::nullopt));
        appendRow(button);
    }

    gtk_list_box_append(GTK_LIST_BOX(m_list), sectionHeader("Browsers"));
    for (const JSON& browser : catalogue.browsers()) {
        GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        gtk_box_append(GTK_BOX(content), leftLabel(browser["name"].string()));
        GtkWidget* platform = leftLabel(BoardControls::platformLabel(browser["platform"].string()));
        gtk_widget_add_css_class(platform, "lumora-sidebar-platform");
        gtk_widget_add_css_class(platform, "dim-label");
        gtk_box_append(GTK_BOX(content), platform);
        GtkWidget* button = plainButton("browser-" + browser["id"].string(), content);
        connectEntry(button, m_session, Entry::forPane(BoardControls::browserDevice(browser), browser["id"].string()));
        appendRow(button);
    }
}

}
