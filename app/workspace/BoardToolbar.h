#pragma once

// BoardToolbar: the board window's header bar. Back, Forward and Reload at the start; the
// address bar as the title (the "location" field, bound both ways to the session's address;
// Return or Go loads it in the selected pane and, on a linking board, every linked pane); at the
// end the board's actions: Toggle linking, Dual theme, the Add pane menu, Run QC, "Save as
// project…" (insensitive while the board has no panes), the Capture menu, the Inspector, and the
// primary menu.
//
// The buttons run the window's own `win.` actions; Run QC and "Save as project…" post their
// notifications with this window's session. Tooltips name the menu commands' shortcuts. Redrawn
// when the session or the library announces a change; connections go with `release`. Main
// thread only.

#include "app/workspace/BoardSession.h"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace lumora {

class BoardToolbar {
public:
    BoardToolbar(std::shared_ptr<BoardSession> session, GtkApplication* app, GtkWidget* headerBar);
    ~BoardToolbar();
    BoardToolbar(const BoardToolbar&) = delete;
    BoardToolbar& operator=(const BoardToolbar&) = delete;

    void release();
    GtkWidget* location() const { return m_location; }

private:
    void refresh();
    void refreshDevices();
    void showAddress(const std::string& address);

    std::shared_ptr<BoardSession> m_session;
    GtkWidget* m_location = nullptr;
    GtkWidget* m_linking = nullptr;
    GtkWidget* m_saveAsProject = nullptr;
    GMenu* m_devices = nullptr;
    bool m_showingAddress = false;
    std::vector<sigc::connection> m_connections;
};

}
