#pragma once

// BoardWindow: one board window, titled "Lumora", 1440 × 920 by default. It makes and owns its
// window's BoardSession on the application's library, hands the session the window while it is
// shown, and lays the window out: the board sidebar on the left, the workspace column, and the
// inspector column of the selected pane on the right (a flap that never folds, shown while the
// session's `showInspector` is on, and turning it off when it is closed). The workspace column
// stacks the board notice banner, the board header, the canvas of pane cards, the capture
// confirmation and the status line, on the workspace background of the window's colour scheme.
// Failed saves of the board file are presented as the "Board storage" alert.
//
// The sidebar, the board header, the status line and the window toolbar are built by their own
// views into the slots this window leaves for them (`sidebarSlot`, `headerSlot`,
// `statusLineSlot`, `headerBar`); the window's board commands are its `win.` actions.
//
// In an integration-test host run the window shows only the text "Lumora integration test
// host": no session, no workspace, no observers.
//
// The object lives as long as its toolkit window and is destroyed with it. Main thread only.

#include "app/workspace/BoardSession.h"

#include <gtk/gtk.h>
#include <sigc++/sigc++.h>

#include <memory>
#include <vector>

namespace lumora {

class BoardCanvas;
class BoardHeader;
class BoardToolbar;
class LumoraApp;
class PaneInspector;
class Sidebar;
class StatusLine;

class BoardWindow {
public:
    static constexpr int inspectorWidth = 280;
    static constexpr int sidebarWidth = 220;

    // A new window of the application, not yet shown.
    static BoardWindow& create(LumoraApp& app);
    // The board window of a toolkit window, if it is one.
    static BoardWindow* from(GtkWindow* window);

    BoardWindow(const BoardWindow&) = delete;
    BoardWindow& operator=(const BoardWindow&) = delete;

    GtkWindow* window() const { return m_window; }
    // The order in which the application opened its windows, from 1.
    unsigned serial() const { return m_serial; }
    // Nothing in a test-host window.
    const std::shared_ptr<BoardSession>& session() const { return m_session; }
    BoardCanvas* canvas() const { return m_canvas; }
    // The inspector shown now, while a resolvable pane is selected.
    PaneInspector* inspector() const { return m_inspector; }

    // Where the sidebar, the board header, the status line and the toolbar go.
    GtkWidget* sidebarSlot() const { return m_sidebarSlot; }
    GtkWidget* headerSlot() const { return m_headerSlot; }
    GtkWidget* statusLineSlot() const { return m_statusLineSlot; }
    GtkWidget* headerBar() const { return m_headerBar; }

    // Lumora.focusLocation: the window's address field takes the keyboard focus.
    void focusLocation();
    LumoraApp& app() const { return m_app; }

private:
    BoardWindow(LumoraApp& app, GtkWindow* window);
    ~BoardWindow();

    // Drops every connection to objects that outlive the window's widgets; idempotent.
    void release();
    void buildPlaceholder();
    void build();
    GtkWidget* buildWorkspace();
    GtkWidget* buildBanner();
    GtkWidget* buildConfirmation();
    void refreshBanner();
    void refreshConfirmation();
    void refreshInspector();
    void refreshScheme();
    void refreshStorageAlert();
    void shown();

    LumoraApp& m_app;
    GtkWindow* m_window;
    unsigned m_serial = 0;
    std::shared_ptr<BoardSession> m_session;

    GtkWidget* m_headerBar = nullptr;
    GtkWidget* m_sidebarSlot = nullptr;
    GtkWidget* m_headerSlot = nullptr;
    GtkWidget* m_headerDivider = nullptr;
    GtkWidget* m_statusLineSlot = nullptr;
    GtkWidget* m_statusDivider = nullptr;
    GtkWidget* m_flap = nullptr;
    GtkWidget* m_workspace = nullptr;
    GtkWidget* m_banner = nullptr;
    GtkWidget* m_bannerText = nullptr;
    GtkWidget* m_confirmation = nullptr;
    GtkWidget* m_confirmationTitle = nullptr;
    GtkWidget* m_confirmationFolder = nullptr;
    GtkWidget* m_confirmationNotes = nullptr;
    GtkWidget* m_inspectorColumn = nullptr;
    GtkWidget* m_inspectorPlaceholder = nullptr;
    GtkWidget* m_storageAlert = nullptr;
    BoardCanvas* m_canvas = nullptr;
    PaneInspector* m_inspector = nullptr;
    std::unique_ptr<Sidebar> m_sidebar;
    std::unique_ptr<BoardHeader> m_header;
    std::unique_ptr<StatusLine> m_statusLine;
    std::unique_ptr<BoardToolbar> m_toolbar;

    std::vector<sigc::connection> m_connections;
    // Handlers on objects that outlive the window (the style manager).
    std::vector<std::pair<gpointer, gulong>> m_handlers;
};

}
