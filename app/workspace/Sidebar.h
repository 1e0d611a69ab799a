#pragma once

// Sidebar: the left column of a board window, 220 wide. The application's icon and "Lumora";
// the "Find a device" search; a list with the sections "Boards" (every board of the library with
// its pane count, the current one marked in indigo, then "New board"), "Devices" (the catalogue's
// devices whose names contain the search text, by case folding) and "Browsers" (every browser of
// the catalogue); and the footer "Catalogue " with the catalogue's version. Every entry is a
// button: a board opens in this window, a device or a browser adds a pane to the current board.
//
// The sidebar keeps no state but the search text: it reads the library and the window's session
// and rebuilds its list, on the next turn of the main loop, whenever either announces a change
// (a button's own action may remove that button). Connections and the pending rebuild go with
// `release`. Main thread only.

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
    void scheduleRebuild();
    void rebuild();
    GtkWidget* sectionHeader(const char* title);
    void appendRow(GtkWidget* button, bool current = false);

    std::shared_ptr<BoardSession> m_session;
    GtkWidget* m_search = nullptr;
    GtkWidget* m_list = nullptr;
    guint m_rebuild = 0;
    std::vector<sigc::connection> m_connections;
};

}
