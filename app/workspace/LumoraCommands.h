#pragma once

// LumoraCommands: every menu command of the application with its shortcut. The commands that act
// on a board are `win.` actions of each board window (they act on that window's session; the
// focused window's for a shortcut or the primary menu); the rest are `app.` actions. The window
// has no menu bar, so the menus ("File", "Pane", "Navigate", "Capture", "View") are submenus of
// the primary menu of the header bar (F10), followed by "About Lumora", "Check for Updates…" and
// "Quit Lumora".
//
// Shortcuts follow the desktop's conventions: Ctrl, Alt and Shift stand for the Command, Option
// and Shift of the original keys, except where GNOME or GTK would take the key first (moving a
// pane uses Ctrl+Shift+Page_Up/Page_Down, since Ctrl+Alt+arrows switch workspaces). "Remove Pane"
// (Ctrl+BackSpace) is disabled while the keyboard focus is in a text field or a page, because the
// application's shortcuts run before the focused widget and would otherwise take the key that
// deletes a word.
//
// Tooltips of the toolbar name the same shortcuts through `tooltip`, so both always agree. Main
// thread only.

#include <gtk/gtk.h>

#include <string>
#include <string_view>

namespace lumora {

class BoardWindow;
class LumoraApp;

namespace LumoraCommands {

// The application's actions and every shortcut; called once at start-up.
void install(LumoraApp& app);
// The board actions of one window.
void installWindow(BoardWindow& window);
// The primary menu (a new reference).
GMenuModel* primaryMenu();
// "Dual theme (Ctrl+D)": the title with the label of the action's first shortcut, or the title
// alone when the action has none.
std::string tooltip(GtkApplication* app, std::string_view title, const char* action);

}

}
