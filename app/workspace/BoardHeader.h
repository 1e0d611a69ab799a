#pragma once

// BoardHeader: the bar above the canvas. The board's name with a pencil that opens the rename
// field ("Board name"), the subtitle ("3 panes · Linked by scroll progress") and the zoom control
// ("Zoom out", "65% zoom", "Zoom in"; the buttons stop at 0.25 and 1.5).
//
// The rename field edits a draft and renames the board once, when Return is pressed, the focus
// leaves the field or the window shows another board: a rename per keystroke would save the
// boards and re-resolve every pane on each key, and a field left open would rename the next
// board shown. An unchanged name is not saved again.
//
// Everything is read from the window's session and redrawn when it or the library announces a
// change; connections go with `release`. Main thread only.

#include "app/workspace/BoardSession.h"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace lumora {

class BoardHeader {
public:
    BoardHeader(std::shared_ptr<BoardSession> session, GtkWidget* slot);
    ~BoardHeader();
    BoardHeader(const BoardHeader&) = delete;
    BoardHeader& operator=(const BoardHeader&) = delete;

    void release();
    bool renaming() const { return m_draftBoard.has_value(); }

private:
    void refresh();
    void beginRename();
    // Renames the draft's board when the name changed and closes the field.
    void commitRename();
    // The rename field is as wide as its text (as the title it stands for), within the header.
    void fitFieldToText();

    std::shared_ptr<BoardSession> m_session;
    GtkWidget* m_name = nullptr;
    GtkWidget* m_pencil = nullptr;
    GtkWidget* m_field = nullptr;
    GtkWidget* m_subtitle = nullptr;
    GtkWidget* m_zoom = nullptr;
    // The board the open rename field edits.
    std::optional<UUID> m_draftBoard;
    std::vector<sigc::connection> m_connections;
};

}
