#pragma once

// StatusLine: the line below the canvas. The linking symbol (indigo) and its sentence on the
// left; on the right the window's status text on one line: "Capture saved" while a capture is
// shown, else the session's notice, else the page engine ("WebKit · native on Linux"). Redrawn
// whenever the session announces a change; connections go with `release`. Main thread only.

#include "app/workspace/BoardSession.h"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace lumora {

class StatusLine {
public:
    StatusLine(std::shared_ptr<BoardSession> session, GtkWidget* slot);
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    void release();

private:
    void refresh();

    std::shared_ptr<BoardSession> m_session;
    GtkWidget* m_symbol = nullptr;
    GtkWidget* m_linking = nullptr;
    GtkWidget* m_status = nullptr;
    std::vector<sigc::connection> m_connections;
};

}
