#pragma once

// Sidebar: the left column of a board window, 220 wide. The application's icon and "Lumora";
// the "Find a device" search; a list with the sections "Boards" (every board of the library with
// its pane count, the current one marked in indigo, then "New board"), "Devices" (the catalogue's
// devices whose names contain the search text, by case folding) and "Browsers" (every browser of
// the catalogue); and the footer "Catalogue " with the catalogue's version. Every entry is a
// button: a board opens in this window, a device or a browser adds a pane to the current board.
//
// The sidebar keeps no state but the search text and its rows. The rows are made once and
// updated in place when the library or the session announces a change: a board's row takes its
// board's name, symbol, pane count and mark; a new board gets a row of its own; the search only
// filters the device rows. So a change never moves the list's scroll position or takes the
// keyboard focus from the row that has it, and a button being pressed is still there when its
// click lands. Connections go with `release`. Main thread only.

#include "app/workspace/BoardSession.h"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace lumora {

class Sidebar {
public:
    Sidebar(std::shared_ptr<BoardSession> session, GtkWidget* slot);
    ~Sidebar();
    Sidebar(const Sidebar&) = delete;
    Sidebar& operator=(const Sidebar&) = delete;

    void release();

private:
    // The row of the board at one place of the library's list.
    struct BoardRow {
        GtkWidget* row = nullptr;
        GtkWidget* button = nullptr;
        GtkWidget* symbol = nullptr;
        GtkWidget* name = nullptr;
        GtkWidget* count = nullptr;
    };

    void buildList();
    BoardRow makeBoardRow();
    // Brings the board rows in line with the library and the session's board.
    void refreshBoards();
    GtkWidget* sectionHeader(const char* title);
    GtkWidget* appendRow(GtkWidget* button);
    static gboolean showsRow(GtkListBoxRow* row, gpointer sidebar);

    std::shared_ptr<BoardSession> m_session;
    GtkWidget* m_search = nullptr;
    GtkWidget* m_list = nullptr;
    GtkWidget* m_newBoardRow = nullptr;
    std::vector<BoardRow> m_boardRows;
    std::vector<sigc::connection> m_connections;
};

}
