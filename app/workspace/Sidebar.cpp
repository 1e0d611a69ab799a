/*
 * Builds a board window's sidebar into the given slot (header, search entry, a scrolling list box
 * and the catalogue footer) and keeps the list's board rows in step with the session. Each row's
 * button stores an Entry as object data, and one click handler reads it to open a board, make a
 * new board or add a pane through the session. buildList creates the section headers, the New
 * board row and one row per catalogue device and browser once. refreshBoards then adds, drops and
 * rewrites only the board rows, and the search only re-runs the list filter, which hides device
 * rows whose names don't match.
 */
#include "app/workspace/Sidebar.h"

#include "app/workspace/AppIdentity.h"
#include "app/workspace/BoardControls.h"

namespace lumora {

namespace {

// Pixel size of the application icon in the header, also used as its requested size.
constexpr int iconSize = 28;

std::string symbolIcon(std::string_view symbol)
{
    // Example: "plus" becomes "lumora-plus-symbolic".
    return "lumora-" + std::string(symbol) + "-symbolic";
}

// The name is the button's widget name; board buttons start with an empty name and refreshBoards
// names them.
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
    // A click chooses its action in this order: newBoard, then board, then a pane from device and
    // browser. The session is held weakly, so a button never keeps its session alive.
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

// A row's button carries its entry as object data; a board row's entry is replaced when the
// board at its place changes.
void setEntry(GtkWidget* button, const std::shared_ptr<BoardSession>& session, Entry entry)
{
    entry.session = session;
    // Setting the key again runs this deleter on the previous Entry, which is how a board row's
    // entry gets replaced.
    g_object_set_data_full(G_OBJECT(button), "lumora-entry", new Entry(std::move(entry)), [](gpointer data) {
        delete static_cast<Entry*>(data);
    });
}

void connectEntry(GtkWidget* button, const std::shared_ptr<BoardSession>& session, Entry entry)
{
    setEntry(button, session, std::move(entry));
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer) {
        // The entry is copied before acting. open or newBoard can make the session announce a
        // change, refreshBoards may then replace this button's data and free the stored Entry, and
        // the copy stays valid through that.
        Entry entry = *static_cast<Entry*>(g_object_get_data(G_OBJECT(button), "lumora-entry"));
        auto session = entry.session.lock();
        // A session that is already gone makes the click do nothing.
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

void setText(GtkWidget* label, const std::string& text)
{
    // Sets the text only when it differs, so a refresh that changes nothing leaves the label
    // untouched.
    if (text != gtk_label_get_text(GTK_LABEL(label)))
        gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

// Object-data key carried only by device rows; its presence is what puts a row under the search
// filter.
constexpr const char* deviceNameKey = "lumora-device-name";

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
    // The icon is hidden from assistive technology; the title label beside it carries the name.
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_STATE_HIDDEN, true, -1);
    gtk_box_append(GTK_BOX(header), icon);
    GtkWidget* title = gtk_label_new(AppIdentity::displayName.data());
    gtk_widget_set_name(title, "sidebar-title");
    gtk_widget_add_css_class(title, "heading");
    // Marks the title as a level-1 heading for assistive technology.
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
    gtk_widget_set_name(scroller, "sidebar-scroller");
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), m_list);
    gtk_widget_set_vexpand(scroller, true);
    gtk_box_append(GTK_BOX(slot), scroller);

    // The footer reads "Catalogue " followed by the catalogue's version string.
    GtkWidget* footer = gtk_label_new(("Catalogue " + m_session->catalogue().version()).c_str());
    gtk_widget_set_name(footer, "catalogue-version");
    gtk_widget_add_css_class(footer, "lumora-sidebar-footer");
    gtk_widget_add_css_class(footer, "dim-label");
    gtk_label_set_xalign(GTK_LABEL(footer), 0);
    gtk_box_append(GTK_BOX(slot), footer);
    gtk_widget_set_visible(slot, true);

    // Rows are built before the change signals are connected, and all three connections below lead
    // to refreshBoards.
    buildList();
    // The search filters the device rows only; every other change updates the board rows.
    g_signal_connect_swapped(m_search, "search-changed", G_CALLBACK(+[](Sidebar* sidebar) {
        gtk_list_box_invalidate_filter(GTK_LIST_BOX(sidebar->m_list));
    }), this);
    // These slots capture this; release disconnects them, and the destructor calls release.
    m_connections.push_back(m_session->library().boardsChanged().connect([this] { refreshBoards(); }));
    m_connections.push_back(m_session->boardIDChanged().connect([this](const auto&) { refreshBoards(); }));
    m_connections.push_back(m_session->changed().connect([this] { refreshBoards(); }));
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

GtkWidget* Sidebar::appendRow(GtkWidget* button)
{
    GtkWidget* row = gtk_list_box_row_new();
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), button);
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), false);
    gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(row), false);
    gtk_list_box_append(GTK_LIST_BOX(m_list), row);
    return row;
}

gboolean Sidebar::showsRow(GtkListBoxRow* row, gpointer data)
{
    auto* sidebar = static_cast<Sidebar*>(data);
    // Rows without a device name (section headers, board rows, New board, browsers) always show,
    // so the section headers stay even when every device is filtered out.
    const char* name = static_cast<const char*>(g_object_get_data(G_OBJECT(row), deviceNameKey));
    return !name || BoardControls::deviceNameMatches(name, gtk_editable_get_text(GTK_EDITABLE(sidebar->m_search)));
}

Sidebar::BoardRow Sidebar::makeBoardRow()
{
    // A blank row: empty name, no icon, no text and an Entry with no action; refreshBoards gives
    // it its board right after inserting it.
    BoardRow made;
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    made.symbol = gtk_image_new();
    gtk_widget_set_name(made.symbol, "board-symbol");
    gtk_box_append(GTK_BOX(content), made.symbol);
    made.name = leftLabel("");
    gtk_widget_set_hexpand(made.name, true);
    gtk_box_append(GTK_BOX(content), made.name);
    made.count = gtk_label_new("");
    gtk_widget_set_name(made.count, "board-count");
    gtk_widget_add_css_class(made.count, "caption");
    gtk_widget_add_css_class(made.count, "dim-label");
    gtk_box_append(GTK_BOX(content), made.count);
    made.button = plainButton("", content);
    // The empty Entry holds no board, so the first refreshBoards sees a mismatch with the board's
    // id and stores the board's entry.
    connectEntry(made.button, m_session, Entry {});
    made.row = gtk_list_box_row_new();
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(made.row), made.button);
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(made.row), false);
    gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(made.row), false);
    return made;
}

void Sidebar::buildList()
{
    const Catalogue& catalogue = m_session->catalogue();
    // The filter is set before any row is added, so each row is filtered from its first
    // appearance; showsRow reads m_search through this.
    gtk_list_box_set_filter_func(GTK_LIST_BOX(m_list), showsRow, this, nullptr);

    // The board rows go between this header and "New board" (refreshBoards).
    gtk_list_box_append(GTK_LIST_BOX(m_list), sectionHeader("Boards"));
    GtkWidget* newContent = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_add_css_class(newContent, "dim-label");
    gtk_box_append(GTK_BOX(newContent), gtk_image_new_from_icon_name(symbolIcon("plus").c_str()));
    gtk_box_append(GTK_BOX(newContent), leftLabel("New board"));
    GtkWidget* newBoard = plainButton("new-board", newContent);
    connectEntry(newBoard, m_session, Entry::forNewBoard());
    // Kept as an anchor: new board rows are inserted at its index, just above it.
    m_newBoardRow = appendRow(newBoard);

    gtk_list_box_append(GTK_LIST_BOX(m_list), sectionHeader("Devices"));
    for (const JSON& device : catalogue.devices()) {
        GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_box_append(GTK_BOX(content), gtk_image_new_from_icon_name(symbolIcon(BoardControls::deviceSymbol(device)).c_str()));
        gtk_box_append(GTK_BOX(content), leftLabel(device["name"].string()));
        GtkWidget* button = plainButton("device-" + device["id"].string(), content);
        gtk_widget_add_css_class(button, "lumora-device-entry");
        connectEntry(button, m_session, Entry::forPane(device["id"].string(), std::nullopt));
        GtkWidget* row = appendRow(button);
        // The name goes on the row rather than the button, since the filter is handed rows; g_free
        // releases the copy with the row.
        g_object_set_data_full(G_OBJECT(row), deviceNameKey, g_strdup(device["name"].string().c_str()), g_free);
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
        // A browser row asks for a pane of the device that BoardControls::browserDevice gives,
        // together with the browser's id.
        connectEntry(button, m_session, Entry::forPane(BoardControls::browserDevice(browser), browser["id"].string()));
        appendRow(button);
    }
    // Fills the board rows for the first time.
    refreshBoards();
}

void Sidebar::refreshBoards()
{
    const auto& boards = m_session->library().boards();
    // Boards are only ever appended; a shorter list (never made here) drops the last rows.
    while (m_boardRows.size() > boards.size()) {
        // Rows go from the back, so row i stays paired with board i.
        gtk_list_box_remove(GTK_LIST_BOX(m_list), m_boardRows.back().row);
        m_boardRows.pop_back();
    }
    while (m_boardRows.size() < boards.size()) {
        BoardRow made = makeBoardRow();
        // Inserting at New board's index puts the row just above it: with two board rows and a
        // third board, the new row becomes the third, after the others.
        gtk_list_box_insert(GTK_LIST_BOX(m_list), made.row, gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(m_newBoardRow)));
        m_boardRows.push_back(made);
    }
    for (std::size_t i = 0; i < boards.size(); ++i) {
        const Board& board = boards[i];
        const BoardRow& row = m_boardRows[i];
        // Button names follow list position (board-0, board-1, …) and are rewritten only when they
        // differ.
        std::string name = "board-" + std::to_string(i);
        if (name != gtk_widget_get_name(row.button))
            gtk_widget_set_name(row.button, name.c_str());
        const auto* entry = static_cast<const Entry*>(g_object_get_data(G_OBJECT(row.button), "lumora-entry"));
        // Entries are matched by board id. A blank row, or a place now holding another board, gets
        // a fresh Entry; an unchanged place keeps its entry.
        if (!entry || entry->board != board.id)
            setEntry(row.button, m_session, Entry::forBoard(board.id));
        std::string icon = symbolIcon(BoardControls::boardSymbol(board));
        const char* shown = gtk_image_get_icon_name(GTK_IMAGE(row.symbol));
        // A newly made image has no icon name yet, hence the null check before comparing.
        if (!shown || icon != shown)
            gtk_image_set_from_icon_name(GTK_IMAGE(row.symbol), icon.c_str());
        setText(row.name, board.name);
        setText(row.count, std::to_string(board.panes.size()));
        // Only the session's current board carries lumora-current-board; every other row has it
        // removed, so switching boards moves the mark.
        if (board.id == m_session->boardID())
            gtk_widget_add_css_class(row.row, "lumora-current-board");
        else
            gtk_widget_remove_css_class(row.row, "lumora-current-board");
    }
}

}
