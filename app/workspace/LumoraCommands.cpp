/*
 * Builds the command layer that ties menus and keys to the application and its board windows.
 * install registers application-wide actions on the LumoraApp and binds every accelerator in the
 * shortcuts table. installWindow registers per-window actions on a BoardWindow's GtkWindow, and
 * each of them forwards to that window's BoardSession. primaryMenu builds a menu model whose
 * entries name those "app." and "win." actions, and tooltip adds an action's key label to a title,
 * so a title gets its shortcut only after install has bound the accelerators. Several application
 * commands (Run QC, save as project, open location) act only by posting to NotificationBus,
 * leaving the work to its listeners.
 */
#include "app/workspace/LumoraCommands.h"

#include "app/capture/Capture.h"
#include "app/capture/CaptureRules.h"
#include "app/panes/PaneRuntime.h"
#include "app/workspace/AppIdentity.h"
#include "app/workspace/BoardCanvas.h"
#include "app/workspace/BoardControls.h"
#include "app/workspace/BoardWindow.h"
#include "app/workspace/BuildInfo.h"
#include "app/workspace/LumoraApp.h"
#include "app/workspace/NotificationBus.h"
#include "app/workspace/SettingsRoot.h"
#include "core/base/LocalPages.h"
#include "core/base/ResourceBundle.h"

#include <adwaita.h>

#include <fstream>
#include <sstream>

namespace lumora::LumoraCommands {

namespace {

// One action and all the accelerators bound to it; install copies accels into a null-terminated
// array, because GTK takes them in that form.
struct Shortcut {
    const char* action;
    std::initializer_list<const char*> accels;
};

// Shifted digits are bound twice: GTK reports Shift+2 as "at" and Shift+4 as "dollar" on the
// common layouts.
const Shortcut shortcuts[] = {
    { "app.quit", { "<Control>q" } },
    { "app.preferences", { "<Control>comma" } },
    { "app.new-window", { "<Control><Shift>n" } },
    { "win.new-board", { "<Control><Alt>n" } },
    { "win.duplicate-board", { "<Control><Alt><Shift>d" } },
    { "win.save-board", { "<Control>s" } },
    { "win.add-pane", { "<Control>n" } },
    { "win.duplicate-pane", { "<Control><Alt>d" } },
    { "win.dual-theme", { "<Control>d" } },
    { "win.remove-pane", { "<Control>BackSpace" } },
    { "win.rotate", { "<Control><Alt>r" } },
    { "win.next-fold-posture", { "<Control><Shift>f" } },
    { "win.toggle-keyboard", { "<Control><Shift>k" } },
    { "win.toggle-browser-bars", { "<Control><Shift>b" } },
    { "win.shade-safe-areas", { "<Control><Shift>a" } },
    { "win.toggle-home-screen", { "<Control><Shift>h" } },
    { "win.move-pane-left", { "<Control><Shift>Page_Up" } },
    { "win.move-pane-right", { "<Control><Shift>Page_Down" } },
    { "app.run-qc", { "<Control><Shift>r" } },
    { "app.open-location", { "<Control>l" } },
    { "win.back", { "<Control>bracketleft" } },
    { "win.forward", { "<Control>bracketright" } },
    { "win.reload", { "<Control>r" } },
    { "win.toggle-linking", { "<Control><Shift>l" } },
    { "win.open-welcome", { "<Control><Alt>p" } },
    { "win.run-quirk-lens", { "<Control><Alt>q" } },
    { "win.capture-pane", { "<Control><Shift>s" } },
    { "win.capture-page", { "<Control><Shift>2", "<Control><Shift>at" } },
    { "win.capture-board", { "<Control><Alt>s" } },
    { "win.capture-pair", { "<Control><Alt><Shift>4", "<Control><Alt><Shift>dollar" } },
    { "win.capture-save-as", { "<Control><Alt><Shift>s" } },
    { "win.capture-copy", { "<Control><Shift>c" } },
    { "win.toggle-inspector", { "<Control><Alt>i" } },
    { "win.zoom-in", { "<Control>plus", "<Control>equal", "<Control>KP_Add" } },
    { "win.zoom-out", { "<Control>minus", "<Control>KP_Subtract" } },
    { "win.zoom-fit", { "<Control>0" } },
};

// The session of the focused board window, else the library's active session.
std::shared_ptr<BoardSession> focusedSession(LumoraApp& app)
{
    // Falls through to the library's active session when the active window yields no board window
    // or that window has no session yet.
    if (BoardWindow* window = BoardWindow::from(gtk_application_get_active_window(app.gobj())); window && window->session())
        return window->session();
    // Without a library (the catalogue failed to load) this is null, so callers get a possibly
    // empty session: save-as-project checks it, while run-qc posts it as it is.
    return app.library() ? app.library()->activeSession() : nullptr;
}

// The licence text of the bundled font, read whole; it is empty when there is no resource root or
// the file cannot be read, and showAbout then leaves out the legal section.
std::string fontNotice()
{
    auto root = ResourceBundle::defaultRoot();
    if (!root)
        return {};
    // If the file cannot be opened, streaming its buffer copies nothing, so the result is empty
    // and no exception is thrown.
    std::ifstream file(*root / "fonts" / "OpenSans-COPYRIGHT");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void showAbout(LumoraApp& app)
{
    // The about window is attached to the application and made modal, so quit closes it along with
    // any other modal window.
    GtkWidget* about = adw_about_window_new();
    gtk_window_set_application(GTK_WINDOW(about), app.gobj());
    GtkWindow* parent = gtk_application_get_active_window(app.gobj());
    // Guards against making the about window transient for itself, should it already count as the
    // active window.
    if (parent && parent != GTK_WINDOW(about))
        gtk_window_set_transient_for(GTK_WINDOW(about), parent);
    gtk_window_set_modal(GTK_WINDOW(about), true);
    gtk_widget_set_name(about, "about-lumora");
    adw_about_window_set_application_name(ADW_ABOUT_WINDOW(about), AppIdentity::displayName.data());
    adw_about_window_set_application_icon(ADW_ABOUT_WINDOW(about), AppIdentity::releaseID.data());
    // The version line combines the version and the build number.
    adw_about_window_set_version(ADW_ABOUT_WINDOW(about), BuildInfo::versionLine(BuildInfo::version(), BuildInfo::buildNumber()).c_str());
    // The desktop chrome's embedded face ships under its own licence; its notice travels with it.
    std::string notice = fontNotice();
    if (!notice.empty())
        adw_about_window_add_legal_section(ADW_ABOUT_WINDOW(about), "Open Sans", nullptr, GTK_LICENSE_APACHE_2_0, notice.c_str());
    // Shown through presentAlert rather than presented directly, so alertPresented listeners see
    // it like every other alert.
    app.presentAlert(about);
}

// The one settings window; the library's catalogue shows its version there. Without a library
// (the catalogue could not be loaded) there is nothing to show.
void showPreferences(LumoraApp& app)
{
    if (!app.library())
        return;
    // The getter and setter go through the application, so a choice made in settings passes
    // through setAppearance and is applied to every window.
    LumoraApp* owner = &app;
    SettingsRoot::present(app.gobj(), app.library()->catalogue(), app.updater(),
        { [owner] { return owner->appearance(); }, [owner](const std::string& value) { owner->setAppearance(value); } },
        app.sidecar());
}

void checkForUpdates(LumoraApp& app)
{
    // The active window, which may be null, is the parent for whatever the update check shows.
    lumora::checkForUpdates(app.updater(), gtk_application_get_active_window(app.gobj()));
}

// Modal windows are collected first and closed afterwards, because closing a window changes the
// list being walked.
void quit(LumoraApp& app)
{
    // Every modal dialog is ended first; the application quits on the next turn of the loop.
    std::vector<GtkWindow*> dialogs;
    for (GList* item = gtk_application_get_windows(app.gobj()); item; item = item->next) {
        if (gtk_window_get_modal(GTK_WINDOW(item->data)))
            dialogs.push_back(GTK_WINDOW(item->data));
    }
    for (GtkWindow* dialog : dialogs)
        gtk_window_close(dialog);
    // Quitting waits for an idle turn so that the dialog closes above are handled before the
    // application stops.
    g_idle_add_once([](gpointer data) { g_application_quit(G_APPLICATION(data)); }, app.gobj());
}

// The command is stored as a plain function pointer in the action's object data, which is why
// callers pass only captureless lambdas. The activate handler gets the action itself as its data
// and reads the command and the app from it. enabled sets only the starting state.
void addAppAction(LumoraApp& app, const char* name, void (*run)(LumoraApp&), bool enabled = true)
{
    GSimpleAction* action = g_simple_action_new(name, nullptr);
    g_simple_action_set_enabled(action, enabled);
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
        auto run = reinterpret_cast<void (*)(LumoraApp&)>(g_object_get_data(G_OBJECT(data), "lumora-run"));
        run(*static_cast<LumoraApp*>(g_object_get_data(G_OBJECT(data), "lumora-app")));
    }), action);
    g_object_set_data(G_OBJECT(action), "lumora-run", reinterpret_cast<gpointer>(run));
    g_object_set_data(G_OBJECT(action), "lumora-app", &app);
    g_action_map_add_action(G_ACTION_MAP(app.gobj()), G_ACTION(action));
    // The action map now holds its own reference, so the creation reference is dropped here.
    g_object_unref(action);
}

void append(GMenu* menu, const char* title, const char* action)
{
    g_menu_append(menu, title, action);
}

}

void install(LumoraApp& app)
{
    addAppAction(app, "about", showAbout);
    addAppAction(app, "preferences", showPreferences);
    // Starts enabled or disabled to match the updater at install time; the connection below keeps
    // it in step afterwards.
    addAppAction(app, "check-updates", checkForUpdates, app.updater().canCheckForUpdates().get());
    // "Check for Updates…" can be chosen exactly while the updater can check.
    if (GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app.gobj()), "check-updates")) {
        // The captured action pointer is the one owned by the application's action map.
        app.updater().canCheckForUpdates().changed().connect([action](bool can) {
            g_simple_action_set_enabled(G_SIMPLE_ACTION(action), can);
        });
    }
    addAppAction(app, "quit", quit);
    addAppAction(app, "new-window", [](LumoraApp& app) { app.openBoardWindow(); });
    // Posts the focused session, which is null when there is neither a board window with a session
    // nor a library.
    addAppAction(app, "run-qc", [](LumoraApp& app) { NotificationBus::shared().post(NotificationBus::runQC, focusedSession(app)); });
    // As the toolbar's button, which an empty board leaves insensitive: nothing for a board without panes.
    addAppAction(app, "save-as-project", [](LumoraApp& app) {
        if (auto session = focusedSession(app); session && !session->board().panes.empty())
            NotificationBus::shared().post(NotificationBus::saveAsProject, session);
    });
    // Carries no session; only the notification itself is posted.
    addAppAction(app, "open-location", [](LumoraApp&) { NotificationBus::shared().post(NotificationBus::focusLocation); });
    for (const Shortcut& shortcut : shortcuts) {
        std::vector<const char*> accels(shortcut.accels.begin(), shortcut.accels.end());
        // The terminating null that gtk_application_set_accels_for_action needs. Each call
        // replaces whatever accelerators the action had before.
        accels.push_back(nullptr);
        gtk_application_set_accels_for_action(app.gobj(), shortcut.action, accels.data());
    }
}

namespace {

using WindowRun = void (*)(BoardWindow&, BoardSession&, GVariant*);

// Added to the window's own action map, which is what gives these actions their "win." prefix and
// makes each act on that window only. parameter is null for plain commands and a string type for
// add-device.
void addWindowAction(BoardWindow& window, const char* name, WindowRun run, const GVariantType* parameter = nullptr)
{
    GSimpleAction* action = g_simple_action_new(name, parameter);
    g_object_set_data(G_OBJECT(action), "lumora-run", reinterpret_cast<gpointer>(run));
    g_object_set_data(G_OBJECT(action), "lumora-window", &window);
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* action, GVariant* parameter, gpointer) {
        auto run = reinterpret_cast<WindowRun>(g_object_get_data(G_OBJECT(action), "lumora-run"));
        auto* window = static_cast<BoardWindow*>(g_object_get_data(G_OBJECT(action), "lumora-window"));
        // The session lives as long as the window; keep it while the command runs.
        if (std::shared_ptr<BoardSession> session = window->session())
            run(*window, *session, parameter);
    }), nullptr);
    g_action_map_add_action(G_ACTION_MAP(window.window()), G_ACTION(action));
    g_object_unref(action);
}

// A capture of this window's board: the window parents its panels and its canvas builds every
// card before a board capture.
void captureFrom(BoardWindow& window, BoardSession& session, std::string_view kind, bool toClipboard, bool saveAs)
{
    BoardCanvas* canvas = window.canvas();
    CaptureContext context {
        .window = window.window(),
        .buildEveryPane = [canvas] {
            if (canvas)
                canvas->buildEveryRow();
        },
        .holdBoardPicture = [canvas] { return canvas ? canvas->holdPicture() : nullptr; },
    };
    capture(session.weak_from_this(), std::string(kind), toClipboard, saveAs, std::move(context));
}

// Does nothing unless a pane is selected; the change is handed to updatePane with no explicit pane
// id.
void editSelected(BoardSession& session, const BoardSession::PaneChange& change)
{
    if (session.selectedID())
        session.updatePane(std::nullopt, change);
}

// offset is -1 for left and +1 for right; the move is made inside updateBoard so it goes through
// the session's board update.
void moveSelected(BoardSession& session, int offset)
{
    if (auto selected = session.selectedID())
        session.updateBoard([&](Board& board) { BoardSession::movePane(board, *selected, offset); });
}

// Inside a text field or a page: a key there belongs to it.
bool focusTakesKeys(GtkWidget* focus)
{
    // Looked up by name and cached after the first call; when that type is not registered the
    // lookup gives 0 and only editables count.
    static GType webView = g_type_from_name("WebKitWebView");
    for (GtkWidget* widget = focus; widget; widget = gtk_widget_get_parent(widget)) {
        if (GTK_IS_EDITABLE(widget))
            return true;
        if (webView && g_type_is_a(G_OBJECT_TYPE(widget), webView))
            return true;
    }
    return false;
}

// Disables remove-pane while the focus takes keys, so Control+BackSpace is left to the text field
// or page instead of removing the pane; the menu item is disabled with it.
void refreshRemoveGuard(GtkWindow* window)
{
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(window), "remove-pane");
    if (action)
        g_simple_action_set_enabled(G_SIMPLE_ACTION(action), !focusTakesKeys(gtk_window_get_focus(window)));
}

}

void installWindow(BoardWindow& window)
{
    addWindowAction(window, "new-board", [](BoardWindow&, BoardSession& session, GVariant*) { session.newBoard(); });
    addWindowAction(window, "duplicate-board", [](BoardWindow&, BoardSession& session, GVariant*) { session.duplicateBoard(); });
    addWindowAction(window, "save-board", [](BoardWindow&, BoardSession& session, GVariant*) { session.library().save(); });
    addWindowAction(window, "add-pane", [](BoardWindow&, BoardSession& session, GVariant*) { session.addPane(std::nullopt, std::nullopt); });
    // The parameter is the device string handed to addPane; add-device is bound to no shortcut in
    // the table above.
    addWindowAction(window, "add-device", [](BoardWindow&, BoardSession& session, GVariant* device) {
        session.addPane(std::string(g_variant_get_string(device, nullptr)), std::nullopt);
    }, G_VARIANT_TYPE_STRING);
    addWindowAction(window, "duplicate-pane", [](BoardWindow&, BoardSession& session, GVariant*) { session.duplicatePane(); });
    addWindowAction(window, "dual-theme", [](BoardWindow&, BoardSession& session, GVariant*) { session.toggleDualTheme(); });
    addWindowAction(window, "remove-pane", [](BoardWindow&, BoardSession& session, GVariant*) { session.removePane(); });
    addWindowAction(window, "rotate", [](BoardWindow&, BoardSession& session, GVariant*) { session.rotate(); });
    addWindowAction(window, "next-fold-posture", [](BoardWindow&, BoardSession& session, GVariant*) { session.nextFoldPosture(); });
    addWindowAction(window, "toggle-keyboard", [](BoardWindow&, BoardSession& session, GVariant*) {
        // Like the other pane toggles below, this flips one field of the selected pane and does
        // nothing without a selection.
        editSelected(session, [](Pane& pane) { pane.keyboardOpen = !pane.keyboardOpen; });
    });
    addWindowAction(window, "toggle-browser-bars", [](BoardWindow&, BoardSession& session, GVariant*) {
        // Decided by the live state, so that bars that collapsed on scroll expand. Only the live
        // state changes: the pane's toolbar machine moves there, and the saved mode (unlike the
        // card's bars button, which pins it) stays, so an "auto" pane collapses again on scroll.
        editSelected(session, [](Pane& pane) { pane.toolbarState = std::string(BoardControls::toggledToolbarState(pane.toolbarState)); });
    });
    addWindowAction(window, "shade-safe-areas", [](BoardWindow&, BoardSession& session, GVariant*) {
        editSelected(session, [](Pane& pane) { pane.shadeSafeAreas = !pane.shadeSafeAreas; });
    });
    addWindowAction(window, "toggle-home-screen", [](BoardWindow&, BoardSession& session, GVariant*) {
        editSelected(session, [](Pane& pane) { pane.standalone = !pane.standalone; });
    });
    addWindowAction(window, "move-pane-left", [](BoardWindow&, BoardSession& session, GVariant*) { moveSelected(session, -1); });
    addWindowAction(window, "move-pane-right", [](BoardWindow&, BoardSession& session, GVariant*) { moveSelected(session, 1); });
    addWindowAction(window, "back", [](BoardWindow&, BoardSession& session, GVariant*) { session.goBack(); });
    addWindowAction(window, "forward", [](BoardWindow&, BoardSession& session, GVariant*) { session.goForward(); });
    // Reloads through the session's linked-panes command, as the menu title "Reload Linked Panes"
    // says.
    addWindowAction(window, "reload", [](BoardWindow&, BoardSession& session, GVariant*) { session.reloadLinked(); });
    addWindowAction(window, "toggle-linking", [](BoardWindow&, BoardSession& session, GVariant*) { session.toggleLinking(); });
    addWindowAction(window, "open-welcome", [](BoardWindow&, BoardSession& session, GVariant*) {
        // The address is set first and then followed, so the welcome page opens through the same
        // path as a typed address.
        session.setAddress(std::string(LocalPages::welcome));
        session.goToAddress();
    });
    addWindowAction(window, "run-quirk-lens", [](BoardWindow&, BoardSession& session, GVariant*) {
        // Runs only when a pane is selected and its runtime is a PaneRuntime; any other runtime
        // makes the command do nothing.
        if (const Pane* pane = session.selectedPane())
            if (auto runtime = std::dynamic_pointer_cast<PaneRuntime>(session.runtime(*pane)))
                runtime->runQuirkLens();
    });
    addWindowAction(window, "capture-pane", [](BoardWindow& window, BoardSession& session, GVariant*) {
        captureFrom(window, session, CaptureRules::pane, false, false);
    });
    addWindowAction(window, "capture-page", [](BoardWindow& window, BoardSession& session, GVariant*) {
        captureFrom(window, session, CaptureRules::page, false, false);
    });
    addWindowAction(window, "capture-board", [](BoardWindow& window, BoardSession& session, GVariant*) {
        captureFrom(window, session, CaptureRules::board, false, false);
    });
    addWindowAction(window, "capture-pair", [](BoardWindow& window, BoardSession& session, GVariant*) {
        captureFrom(window, session, CaptureRules::pair, false, false);
    });
    // Save-as and copy both take the pane kind; they differ from capture-pane only in the saveAs
    // and toClipboard flags.
    addWindowAction(window, "capture-save-as", [](BoardWindow& window, BoardSession& session, GVariant*) {
        captureFrom(window, session, CaptureRules::pane, false, true);
    });
    addWindowAction(window, "capture-copy", [](BoardWindow& window, BoardSession& session, GVariant*) {
        captureFrom(window, session, CaptureRules::pane, true, false);
    });
    addWindowAction(window, "toggle-inspector", [](BoardWindow&, BoardSession& session, GVariant*) {
        session.setShowInspector(!session.showInspector());
    });
    addWindowAction(window, "zoom-in", [](BoardWindow&, BoardSession& session, GVariant*) {
        // Zoom in and zoom out use different BoardControls helpers, menuZoomedIn and zoomedOut;
        // zoom-fit sets the fixed fitZoom value.
        session.setZoom(BoardControls::menuZoomedIn(session.zoom()));
    });
    addWindowAction(window, "zoom-out", [](BoardWindow&, BoardSession& session, GVariant*) {
        session.setZoom(BoardControls::zoomedOut(session.zoom()));
    });
    addWindowAction(window, "zoom-fit", [](BoardWindow&, BoardSession& session, GVariant*) {
        session.setZoom(BoardControls::fitZoom);
    });

    // Refreshed whenever the focus widget changes, so remove-pane follows the focus as it moves.
    g_signal_connect(window.window(), "notify::focus-widget", G_CALLBACK(+[](GtkWindow* window, GParamSpec*, gpointer) {
        refreshRemoveGuard(window);
    }), nullptr);
    // Run once now, because no notify arrives until the focus first changes.
    refreshRemoveGuard(window.window());
}

// The caller owns the returned model. The five submenus share one section, and the application
// commands form a second section, shown with a separator.
GMenuModel* primaryMenu()
{
    GMenu* menu = g_menu_new();
    GMenu* sections = g_menu_new();

    GMenu* file = g_menu_new();
    append(file, "New Board Window", "app.new-window");
    append(file, "New Board", "win.new-board");
    append(file, "Duplicate Board", "win.duplicate-board");
    append(file, "Save Board", "win.save-board");
    append(file, "Save as project…", "app.save-as-project");

    GMenu* pane = g_menu_new();
    GMenu* paneFirst = g_menu_new();
    append(paneFirst, "Add Pane", "win.add-pane");
    append(paneFirst, "Duplicate Pane", "win.duplicate-pane");
    append(paneFirst, "Dual theme", "win.dual-theme");
    append(paneFirst, "Remove Pane", "win.remove-pane");
    GMenu* paneEdits = g_menu_new();
    append(paneEdits, "Rotate", "win.rotate");
    append(paneEdits, "Next Fold Posture", "win.next-fold-posture");
    append(paneEdits, "Toggle Keyboard", "win.toggle-keyboard");
    append(paneEdits, "Toggle Browser Bars", "win.toggle-browser-bars");
    append(paneEdits, "Shade Safe Areas", "win.shade-safe-areas");
    append(paneEdits, "Toggle Home Screen Mode", "win.toggle-home-screen");
    GMenu* paneMoves = g_menu_new();
    append(paneMoves, "Move Pane Left", "win.move-pane-left");
    append(paneMoves, "Move Pane Right", "win.move-pane-right");
    // The Pane submenu is split into three unnamed sections so that its groups are separated.
    g_menu_append_section(pane, nullptr, G_MENU_MODEL(paneFirst));
    g_menu_append_section(pane, nullptr, G_MENU_MODEL(paneEdits));
    g_menu_append_section(pane, nullptr, G_MENU_MODEL(paneMoves));

    GMenu* navigate = g_menu_new();
    append(navigate, "Run QC…", "app.run-qc");
    append(navigate, "Open Location…", "app.open-location");
    append(navigate, "Back", "win.back");
    append(navigate, "Forward", "win.forward");
    append(navigate, "Reload Linked Panes", "win.reload");
    append(navigate, "Toggle Linking", "win.toggle-linking");
    append(navigate, "Open Welcome Page", "win.open-welcome");
    append(navigate, "Run Zariz Ozod", "win.run-quirk-lens");

    GMenu* capture = g_menu_new();
    append(capture, "Pane with Chrome", "win.capture-pane");
    append(capture, "Page Only", "win.capture-page");
    append(capture, "Whole Board", "win.capture-board");
    append(capture, "Light + Dark Pair", "win.capture-pair");
    append(capture, "Save Capture As…", "win.capture-save-as");
    append(capture, "Copy Pane to Clipboard", "win.capture-copy");

    GMenu* view = g_menu_new();
    append(view, "Toggle Inspector", "win.toggle-inspector");
    append(view, "Zoom In", "win.zoom-in");
    append(view, "Zoom Out", "win.zoom-out");
    append(view, "Zoom to Fit", "win.zoom-fit");

    g_menu_append_submenu(sections, "File", G_MENU_MODEL(file));
    g_menu_append_submenu(sections, "Pane", G_MENU_MODEL(pane));
    g_menu_append_submenu(sections, "Navigate", G_MENU_MODEL(navigate));
    g_menu_append_submenu(sections, "Capture", G_MENU_MODEL(capture));
    g_menu_append_submenu(sections, "View", G_MENU_MODEL(view));
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(sections));

    GMenu* application = g_menu_new();
    append(application, "Preferences", "app.preferences");
    append(application, "About Lumora", "app.about");
    append(application, "Check for Updates…", "app.check-updates");
    append(application, "Quit Lumora", "app.quit");
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(application));

    // Each appended model is held by its parent, so the creation references are dropped; only the
    // top menu's reference passes to the caller.
    for (GMenu* part : { sections, file, pane, paneFirst, paneEdits, paneMoves, navigate, capture, view, application })
        g_object_unref(part);
    return G_MENU_MODEL(menu);
}

// Only the first accelerator is shown: "Zoom In" for win.zoom-in becomes "Zoom In" followed by the
// label of "<Control>plus" in parentheses, not its other bindings.
std::string tooltip(GtkApplication* app, std::string_view title, const char* action)
{
    std::string text(title);
    char** accels = gtk_application_get_accels_for_action(app, action);
    if (accels && accels[0]) {
        guint key = 0;
        GdkModifierType modifiers {};
        // A string that does not parse leaves the title without a key label.
        if (gtk_accelerator_parse(accels[0], &key, &modifiers)) {
            char* label = gtk_accelerator_get_label(key, modifiers);
            text += " (" + std::string(label) + ")";
            g_free(label);
        }
    }
    // Frees the array GTK returned; g_strfreev also accepts null.
    g_strfreev(accels);
    return text;
}

}
