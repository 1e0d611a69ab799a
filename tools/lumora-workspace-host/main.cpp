// lumora-workspace-host: the application (LumoraApp, its board windows, canvas and cards) run in
// this process, driven by timed steps and printing what it does as JSON lines, so that tests and
// people can check a real board window.
//
//   lumora-workspace-host [--resources DIR] [--steps FILE] [--bundle-id ID] [--attended-test-root DIR]
//                         [--pictures DIR] [--save-as PATH|cancel] [--open-log] [--view projects]
//                         [--provider PATH] [--fresh-underlay] [-- LUMORA-ARGUMENTS…]
//   lumora-workspace-host --read-clipboard MS
//
// --resources DIR  the folder the application reads its resources (catalogue, pages) from
// --bundle-id ID   the application id this run stands for (the test host's when not given)
// --attended-test-root DIR  runs as a build for the attended update test with that test root;
//                  ends with status 64 before any window when the folders lie outside it
// --pictures DIR   the Pictures folder captures are saved in (DIR/Lumora)
// --provider PATH  the provider program the QC engine manager names and starts for simulator
//                  maintenance (a stand-in that logs its calls), instead of the one beside this
//                  program
// --save-as PATH|cancel  answers every save panel of a capture with PATH, or cancels it
// --fresh-underlay a Safari pane's capture takes the page strips under its bars itself, even
//                  when the pane's live underlay shows them already (to compare the two)
// --read-clipboard MS  only reads the display's clipboard in every format it offers, each within
//                  MS milliseconds, printing what came (see the readClipboard step)
// --open-log       nothing is opened with the desktop's default application: each address the
//                  application would open is printed instead ("open" lines)
// --view projects  also opens a window "Projects" (named "projects-view") with the projects
//                  section on the application's store, as the settings will show it
// --steps FILE     a JSON array of steps {"after": ms, "do": action, …}, run in order once the
//                  first board window is shown or the first alert is presented; each step runs
//                  `after` milliseconds after the previous one finished
//
// Actions. `window`: a number names a board window (from 0 in opening order); a text names the
// other shown windows of the application (a sheet, the settings window, an alert) whose widget
// name or title it is. Without it, `dump` walks every shown window, `press` and `wait` look in
// board window 0 and then in every other window that is not a board window, and real input
// (`click`, `drag`, `wheel`) goes to the first window that shows the widget; the other actions
// act on board window 0.
//   session  {"op", "args"}    a session operation: open {board: index}, addPane {device,
//                              browser}, removePane, select {pane: index}, zoom {value},
//                              address {address} (typed and gone to), newBoard, showInspector
//                              {show}, move {pane, before: indexes}, notice {text},
//                              confirmCapture {file, notes} (the confirmation of a saved
//                              capture), state (the report alone; each pane with a runtime
//                              says whether its live underlay samples)
//   action   {"name"}          activates an action ("app.…" or "win.…")
//   click    {"widget", "x", "y"}   a real click (XTest) on the widget's centre, or at x, y in it
//                              (in the `window` given, else in the first window that shows it),
//                              once the widget is laid out in its window (as drag and wheel)
//   key      {"key", "modifiers"}   presses and releases a key (an X key name: "Escape",
//                              "Return") while holding the modifier keys named ("Control_L", …)
//   type     {"text"}          types the text
//   drag     {"from", "to"}    presses on one widget, moves onto another and releases there
//   respond  {"response", "timeout"}  answers the alert shown last (its default answer without
//                              one) and closes it, as its button does; waits for an alert (up to
//                              `timeout` ms, default 30000) when none is shown yet
//   scroll   {"x", "y", "widget"}  scrolls the canvas (or the named scrolled window) to that
//                              offset (an axis not given stays)
//   wheel    {"widget", "steps", "direction"}  real wheel notches (XTest buttons 4 and 5, one
//                              every 40 ms; "down" unless "up") over the widget's centre
//   resize   {"w", "h"}        resizes the window so that its canvas is offered w × h
//   dump                       prints the canvas and the widgets of every window, and the clipboard,
//                              once each shown window has been laid out and drawn again
//   shot     {"file"}          writes a screenshot of the window (ImageMagick's import); a window
//                              named by text is found as `press` finds one
//   newWindow                  opens another board window
//   press    {"widget"}        activates a named widget (a button's click, an entry's Return)
//                              without the pointer
//   text     {"widget", "text"}  puts the text into a named entry or text view, as if typed there
//   choose   {"widget", "text"}  picks the item showing that text in a named drop-down, as if chosen
//                              from its list
//   activate {"widget", "action", "target"}  activates an action as seen from a named widget (a
//                              menu item's "projects.edit" with its string target)
//   projects                   prints the projects store: its projects, busy, error and board draft
//   wait     {"widget", "text", "icon", "focus", "sensitive", "within", "w", "h", "count",
//                              "panes", "selected", "cards", "firstPane", "dragging", "captures", "opened",
//                              "loaded", "status", "dataFile", "holding", "timeout"}
//                              waits (up to `timeout` ms, default 60000: a loaded machine is slow)
//                              until the named widget ("selected-card": the selected pane's card)
//                              is shown with that text, icon, focus, sensitivity and width and
//                              height on the window (within a pixel, as a dump gives them),
//                              inside the widget named by "within" (its top, and as much of it
//                              as that one can show) (or, with "shown":
//                              false, until no such widget is shown; without a widget, until
//                              "count" widgets, 1 unless given, show the text), and the session has
//                              that many panes, its selected pane at that index, the pane with
//                              that id first and a drag going on or not, and the window shows that
//                              many pane cards, that many captures have ended (with --open-log,
//                              "opened" addresses were asked to open), the QC engine
//                              manager's status is that text, its data folder's file named by
//                              "dataFile" contains the text "holding", and (with
//                              "loaded") every pane of the board has loaded and sent its first
//                              probe ("loaded": "built": every pane of the rows the canvas has
//                              built; "settled": every pane has loaded or failed to); a step line
//                              with an error when it does not come
//   evaluate {"pane", "script"} runs a script in the page of the pane at that index and prints
//                              its value (the step waits for it)
//   snapshotPanes              takes a bare engine snapshot of every pane's web view, one after
//                              the other, and prints how long they took (the step waits for them)
//   capture  {"kind", "toClipboard", "saveAs"}  starts a capture as the window's commands do
//   readClipboard {"timeout"}  another process reads the clipboard in every format it offers, each
//                              within `timeout` ms (default 20000), printing its lines (the step
//                              waits for it)
//   focus                      prints which window has the X input focus
//   settings {"tab", "close"}  opens the settings window (its command) and selects the tab, or
//                              closes it
//   sheet    {"engineSetup"}   binds the agent engine set-up sheet to the settings window (else
//                              the board window) and asks for it (true) or hides it (false) as
//                              its leading button does
//   agentAccess {"on"}         switches agent access on or off
//   engineState                prints the QC engine manager's engine set-up state
//   scanRuns                   has the QC engine manager read its run history again (the
//                              application's 2-second tick, which a test host does not run)
//   dataFile {"name"}          prints a file of the QC engine manager's data folder
//   quit                       ends the application
//
// Output lines (one JSON object each, "event" naming it):
//   start    {boardFolder, pid} first
//   window   {title, width, height, index, testHost} when a board window is shown
//   session  {window, board, boardName, panes, selected, zoom, dragID, linkBus: {members, leader}}
//            after a session step
//   save     {ok} whenever the library saved the boards
//   dialog   {heading, body, name} when an alert or another dialog is presented (About: its
//            application name as heading, and its version)
//   dialogClosed {}            when it goes
//   canvas   {window, W, H, columns, cardWidth, maxHeight, rows, eagerRows}
//   widgets  {window, widgets: [{name, type, text, icon, tooltip, sensitive, focus, allocation,
//            object, and for a scrolled window scroll: {x, y}, for a check button or a switch
//            active, for an expander expanded, for a menu button menu: [{label, action, target,
//            section}]}]}; for a window that is not a
//            board window, window is null and toplevel, title name it
//   toplevel {name, title, width, height, modal, transientFor} when a window that is not a board
//            window is shown (transientFor: the index of the board window it belongs to, or the
//            name of the window it belongs to, or null)
//   open     {uri, window} each address the application would open, with --open-log (window:
//            the title of the window asking, or null)
//   clipboard {mimeTypes, gtypes, texture: {width, height} or null, text: a text this process put
//            there or null} after the widgets of a dump
//   capture  {window, kind, toClipboard, path, width, height, captions, notes, notice, failure,
//            milliseconds, frames, frameMilliseconds} as each capture ends (path: the PNG written;
//            width, height: the sheet in pixels; milliseconds: from the command to the end; frames:
//            how many frames the board windows drew meanwhile, frameMilliseconds: how long they took)
//   snapshots {count, failed, milliseconds, frames} after a snapshotPanes step
//   savePanel {title, name} when a capture asks where to save
//   clipboardFormats {mimeTypes}, then clipboardRead {mimeType, bytes, milliseconds, error} for
//            each of them, after a readClipboard step
//   evaluated {pane, result, error} after an evaluate step
//   dataFile {name, text}      after a dataFile step (text: null when the file cannot be read)
//   engineState {presentEngineSetup, offerAgentEngineSetupAfterRefresh, engineObservers, enabled,
//            refreshingEngines, installing, status} after an engineState step
//   focus    {window, name} the board window (index) holding the X input focus, else null, and
//            the name of the X window that holds it
//   notification {name, window, board, dark} for every Lumora.* notification (window: the index
//            of the window whose session it carries, null without one; dark: the application's
//            theme, with saveAsProject)
//   projects {names, titles, busy, error, boardDraft: {id, name} or null, editor} after a
//            projects step (editor: the board-project editor is open)
//   step     {do, error, step} when a step could not run
//   final    {updater: {isEnabled, feed, canCheckForUpdates, automaticallyChecksForUpdates}}
//   exit     {status} as the application ends; the tool exits with that status
//
// Exit status: the application's; 2 for a usage error. Real input needs GDK_BACKEND=x11.

#include "app/agent/AgentEngineSetupSheet.h"
#include "app/agent/AgentEngineSetupState.h"
#include "app/agent/ProjectsSection.h"
#include "app/capture/Capture.h"
#include "app/common/URIOpener.h"
#include "app/capture/CaptureOutput.h"
#include "app/capture/PaneCapture.h"
#include "app/workspace/AppIdentity.h"
#include "app/workspace/BoardCanvas.h"
#include "app/workspace/BoardWindow.h"
#include "app/workspace/LumoraApp.h"
#include "app/workspace/NotificationBus.h"
#include "app/workspace/PaneView.h"
#include "app/workspace/SettingsRoot.h"
#include "core/base/FileError.h"
#include "core/base/JSON.h"
#include "core/base/ResourceBundle.h"
#include "web/GRef.h"

#include <adwaita.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>

namespace {

using namespace lumora;

constexpr const char* usage = "usage: lumora-workspace-host [--resources DIR] [--steps FILE] [--bundle-id ID] [--attended-test-root DIR]\n"
                             "                            [--pictures DIR] [--save-as PATH|cancel] [--open-log] [--view projects]\n"
                             "                            [--provider PATH] [--fresh-underlay] [-- LUMORA-ARGUMENTS…]\n"
                             "       lumora-workspace-host --read-clipboard MS\n";

void print(std::string_view event, JSON fields)
{
    std::string line = fields.with("event", event).encode({ .escapeSlashes = false });
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

const char* orEmpty(const char* text)
{
    return text ? text : "";
}

// How many addresses the application asked to open (with --open-log).
int openedURIs = 0;

class Host {
public:
    Host(Glib::RefPtr<LumoraApp> app, std::vector<JSON> steps, std::optional<std::string> view)
        : m_app(std::move(app))
        , m_steps(std::move(steps))
        , m_view(std::move(view))
    {
        m_app->boardWindowOpened().connect([this](BoardWindow& window) {
            std::erase(m_opened, window.window());
            m_opened.push_back(window.window());
            watch(window);
            if (m_view && !m_viewWindow)
                openView();
        });
        m_app->alertPresented().connect([this](GtkWidget* dialog) {
            m_alert = dialog;
            g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&m_alert));
            if (ADW_IS_MESSAGE_DIALOG(dialog))
                print("dialog", JSON { { "heading", orEmpty(adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(dialog))) },
                    { "body", orEmpty(adw_message_dialog_get_body(ADW_MESSAGE_DIALOG(dialog))) } });
            else if (ADW_IS_ABOUT_WINDOW(dialog))
                print("dialog", JSON { { "heading", orEmpty(adw_about_window_get_application_name(ADW_ABOUT_WINDOW(dialog))) },
                    { "body", "" }, { "name", orEmpty(gtk_widget_get_name(dialog)) },
                    { "version", orEmpty(adw_about_window_get_version(ADW_ABOUT_WINDOW(dialog))) } });
            else
                print("dialog", JSON { { "heading", orEmpty(gtk_window_get_title(GTK_WINDOW(dialog))) }, { "body", "" },
                    { "name", orEmpty(gtk_widget_get_name(dialog)) } });
            g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*) { print("dialogClosed", JSON::emptyObject()); }), nullptr);
            start();
        });
        if (const auto& library = m_app->library())
            library->saved().connect([](bool ok) { print("save", JSON { { "ok", ok } }); });
        for (std::string_view name : { NotificationBus::runQC, NotificationBus::saveAsProject, NotificationBus::focusLocation,
                 NotificationBus::qaReadout, NotificationBus::qaQuirks }) {
            NotificationBus::shared().observe(name, [this, name](const std::shared_ptr<BoardSession>& session) {
                JSON window;
                JSON board;
                auto windows = boardWindows();
                for (std::size_t i = 0; session && i < windows.size(); ++i) {
                    if (windows[i]->session() == session) {
                        window = JSON(int(i));
                        board = JSON(session->board().name);
                    }
                }
                JSON line { { "name", name }, { "window", window }, { "board", board } };
                // A project drafted from the board takes the theme the application shows.
                if (name == NotificationBus::saveAsProject)
                    line = line.with("dark", bool(adw_style_manager_get_dark(adw_style_manager_get_default())));
                print("notification", std::move(line));
            });
        }
        Capture::finished().connect([this](const CaptureReport& report) { reportCapture(report); });
        g_signal_connect_swapped(gtk_window_get_toplevels(), "items-changed", G_CALLBACK(+[](Host* host, guint position, guint, guint added, GListModel* list) {
            for (guint i = position; i < position + added; ++i) {
                auto window = GRef<GtkWindow>::adopt(GTK_WINDOW(g_list_model_get_item(list, i)));
                g_signal_connect_swapped(window.get(), "map", G_CALLBACK(+[](Host* host, GtkWindow* window) {
                    host->reportToplevelLater(window);
                }), host);
            }
        }), this);
    }

private:
    // The projects section in a window of its own, on the application's one store.
    void openView()
    {
        const auto& sidecar = m_app->sidecar();
        const auto& library = m_app->library();
        if (!sidecar || !library)
            return;
        GtkWidget* window = adw_window_new();
        m_viewWindow = GTK_WINDOW(window);
        gtk_window_set_application(GTK_WINDOW(window), m_app->gobj());
        gtk_window_set_title(GTK_WINDOW(window), "Projects");
        gtk_widget_set_name(window, "projects-view");
        gtk_window_set_default_size(GTK_WINDOW(window), 640, 560);
        GtkWidget* page = adw_preferences_page_new();
        LumoraApp* app = m_app.get();
        adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(ProjectsSection::create(sidecar->projects(),
            library->catalogue(), { .presentAlert = [app](GtkWidget* dialog) { app->presentAlert(dialog); } })));
        adw_window_set_content(ADW_WINDOW(window), page);
        gtk_window_present(GTK_WINDOW(window));
    }

    void choose(const JSON& step)
    {
        GtkWidget* widget = findInRoots(step, step["widget"].string(), true);
        if (!widget || !GTK_IS_DROP_DOWN(widget))
            return fail(step, "no such drop-down");
        GListModel* items = gtk_drop_down_get_model(GTK_DROP_DOWN(widget));
        for (guint i = 0; items && i < g_list_model_get_n_items(items); ++i) {
            auto item = GRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(items, i)));
            if (GTK_IS_STRING_OBJECT(item.get()) && step["text"].string() == gtk_string_object_get_string(GTK_STRING_OBJECT(item.get())))
                return gtk_drop_down_set_selected(GTK_DROP_DOWN(widget), i);
        }
        fail(step, "no such item");
    }

    void setText(const JSON& step)
    {
        GtkWidget* widget = findInRoots(step, step["widget"].string(), true);
        const std::string& text = step["text"].string();
        if (!widget)
            fail(step, "no such widget");
        else if (GTK_IS_EDITABLE(widget))
            gtk_editable_set_text(GTK_EDITABLE(widget), text.c_str());
        else if (GTK_IS_TEXT_VIEW(widget))
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), text.c_str(), -1);
        else
            fail(step, "not a text widget");
    }

    void activateOn(const JSON& step)
    {
        GtkWidget* widget = findInRoots(step, step["widget"].string(), true);
        if (!widget)
            return fail(step, "no such widget");
        GVariant* target = step["target"].isString() ? g_variant_new_string(step["target"].string().c_str()) : nullptr;
        if (!gtk_widget_activate_action_variant(widget, step["action"].string().c_str(), target))
            fail(step, "no such action");
    }

    // The items of a menu model, sections flattened (each item says which section it is in).
    static void menuItems(GMenuModel* model, int section, JSON::Array& out, int& sections)
    {
        for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
            if (GMenuModel* inner = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
                menuItems(inner, ++sections, out, sections);
                g_object_unref(inner);
                continue;
            }
            auto attribute = [&](const char* name) -> JSON {
                GVariant* value = g_menu_model_get_item_attribute_value(model, i, name, nullptr);
                if (!value)
                    return JSON();
                JSON text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? JSON(std::string(g_variant_get_string(value, nullptr))) : JSON();
                g_variant_unref(value);
                return text;
            };
            out.push_back(JSON { { "label", attribute(G_MENU_ATTRIBUTE_LABEL) }, { "action", attribute(G_MENU_ATTRIBUTE_ACTION) },
                { "target", attribute(G_MENU_ATTRIBUTE_TARGET) }, { "section", section } });
        }
    }

    void reportProjects()
    {
        const auto& sidecar = m_app->sidecar();
        if (!sidecar)
            return;
        const auto& store = sidecar->projects();
        JSON::Array names;
        JSON::Array titles;
        for (const AgentProject& project : store->projects().get()) {
            names.emplace_back(project.name());
            titles.emplace_back(project.title());
        }
        const auto& draft = store->boardDraft().get();
        const auto& host = m_app->boardProjectHost();
        print("projects", JSON { { "names", JSON(std::move(names)) }, { "titles", JSON(std::move(titles)) },
            { "busy", store->busy().get() }, { "error", store->error().get() ? JSON(*store->error().get()) : JSON() },
            { "boardDraft", draft ? JSON { { "id", draft->id.string() }, { "name", draft->name } } : JSON() },
            { "editor", bool(host && host->editor()) } });
    }

    void watch(BoardWindow& window)
    {
        g_signal_connect_swapped(window.window(), "map", G_CALLBACK(+[](Host* host, GtkWidget* widget) {
            // Reported once the window has its size.
            g_timeout_add_once(200, [](gpointer data) {
                auto* pair = static_cast<std::pair<Host*, GtkWidget*>*>(data);
                pair->first->reportWindow(GTK_WINDOW(pair->second));
                pair->first->start();
                delete pair;
            }, new std::pair<Host*, GtkWidget*>(host, widget));
        }), this);
    }

    // A window other than a board window, reported once it has its size (board windows report
    // themselves above).
    void reportToplevelLater(GtkWindow* window)
    {
        GtkWindow** weak = new GtkWindow*(window);
        g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(weak));
        after(200, [this, weak] {
            std::unique_ptr<GtkWindow*> held(weak);
            if (!*weak)
                return;
            g_object_remove_weak_pointer(G_OBJECT(*weak), reinterpret_cast<gpointer*>(weak));
            if (BoardWindow::from(*weak) || !gtk_widget_get_mapped(GTK_WIDGET(*weak)))
                return;
            JSON owner;
            if (GtkWindow* parent = gtk_window_get_transient_for(*weak)) {
                auto windows = boardWindows();
                auto found = std::find_if(windows.begin(), windows.end(), [&](BoardWindow* board) { return board->window() == parent; });
                owner = found != windows.end() ? JSON(int(found - windows.begin())) : JSON(toplevelName(parent));
            }
            print("toplevel", JSON { { "name", toplevelName(*weak) }, { "title", orEmpty(gtk_window_get_title(*weak)) },
                { "width", gtk_widget_get_width(GTK_WIDGET(*weak)) }, { "height", gtk_widget_get_height(GTK_WIDGET(*weak)) },
                { "modal", bool(gtk_window_get_modal(*weak)) }, { "transientFor", owner } });
        });
    }

    void reportWindow(GtkWindow* window)
    {
        auto windows = boardWindows();
        int index = 0;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (windows[i]->window() == window)
                index = int(i);
        }
        BoardWindow* board = BoardWindow::from(window);
        // The size of the window on the screen, as the window system has it.
        int width = gtk_widget_get_width(GTK_WIDGET(window));
        int height = gtk_widget_get_height(GTK_WIDGET(window));
        if (Display* display = xDisplay()) {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes(display, xid(window), &attributes)) {
                width = attributes.width;
                height = attributes.height;
            }
        }
        print("window", JSON { { "title", orEmpty(gtk_window_get_title(window)) }, { "width", width }, { "height", height },
            { "index", index }, { "testHost", !board || !board->session() } });
        // Every frame a board window draws is counted, for the captures' reports.
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
        if (clock && m_countedClocks.insert(clock).second) {
            g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, int* frames) { ++*frames; }), &m_frames);
            // And how long each took, from its first phase to its end.
            g_signal_connect(clock, "layout", G_CALLBACK(+[](GdkFrameClock*, FrameTime* time) {
                if (!time->start)
                    time->start = g_get_monotonic_time();
            }), &m_frameTime);
            g_signal_connect(clock, "update", G_CALLBACK(+[](GdkFrameClock*, FrameTime* time) {
                if (!time->start)
                    time->start = g_get_monotonic_time();
            }), &m_frameTime);
            g_signal_connect(clock, "paint", G_CALLBACK(+[](GdkFrameClock*, FrameTime* time) {
                if (!time->start)
                    time->start = g_get_monotonic_time();
            }), &m_frameTime);
            g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, FrameTime* time) {
                if (time->start)
                    time->total += g_get_monotonic_time() - time->start;
                time->start = 0;
            }), &m_frameTime);
        }
    }

    void start()
    {
        if (m_started)
            return;
        m_started = true;
        next();
    }

    void next()
    {
        if (m_next >= m_steps.size())
            return;
        const JSON& step = m_steps[m_next];
        double after = step["after"].number();
        unsigned delay = std::isfinite(after) && after > 0 ? unsigned(std::min(after, 600000.0)) : 0;
        g_timeout_add_once(delay, [](gpointer data) {
            auto* host = static_cast<Host*>(data);
            const JSON step = host->m_steps[host->m_next++];
            host->run(step, [host] { host->next(); });
        }, this);
    }

    // The board windows in the order they were opened (the application's list follows the
    // focus, which a click in another window changes).
    std::vector<BoardWindow*> boardWindows() const
    {
        auto windows = m_app->boardWindows();
        auto place = [this](BoardWindow* window) { return std::find(m_opened.begin(), m_opened.end(), window->window()) - m_opened.begin(); };
        std::stable_sort(windows.begin(), windows.end(), [&](BoardWindow* a, BoardWindow* b) { return place(a) < place(b); });
        return windows;
    }

    BoardWindow* boardWindow(const JSON& step)
    {
        auto windows = boardWindows();
        double index = step["window"].number();
        if (!std::isfinite(index) || index < 0 || index >= double(windows.size()))
            return nullptr;
        return windows[std::size_t(index)];
    }

    // The shown windows of the application that are not board windows, in the order they were
    // made: sheets, the settings window, alerts.
    std::vector<GtkWindow*> otherWindows() const
    {
        std::vector<GtkWindow*> found;
        GListModel* list = gtk_window_get_toplevels();
        for (guint i = 0, n = g_list_model_get_n_items(list); i < n; ++i) {
            auto window = GRef<GtkWindow>::adopt(GTK_WINDOW(g_list_model_get_item(list, i)));
            if (gtk_widget_get_mapped(GTK_WIDGET(window.get())) && !BoardWindow::from(window.get()))
                found.push_back(window.get());
        }
        return found;
    }

    // A window's widget name where it was given one, else its title.
    static std::string toplevelName(GtkWindow* window)
    {
        const char* name = gtk_widget_get_name(GTK_WIDGET(window));
        if (name && g_strcmp0(name, G_OBJECT_TYPE_NAME(window)) != 0)
            return name;
        return orEmpty(gtk_window_get_title(window));
    }

    // The windows a step looks in, in order: the board window its number names, or the other
    // windows its text names; without one, board window 0 (every board window with
    // `everyBoard`) and then every other window.
    std::vector<GtkWindow*> roots(const JSON& step, bool everyBoard) const
    {
        std::vector<GtkWindow*> found;
        const JSON& which = step["window"];
        if (which.isNumber()) {
            if (BoardWindow* window = const_cast<Host*>(this)->boardWindow(step))
                found.push_back(window->window());
            return found;
        }
        if (which.isString()) {
            for (GtkWindow* window : otherWindows()) {
                if (toplevelName(window) == which.string() || orEmpty(gtk_window_get_title(window)) == which.string())
                    found.push_back(window);
            }
            return found;
        }
        auto boards = boardWindows();
        for (std::size_t i = 0; i < boards.size() && (everyBoard || i == 0); ++i)
            found.push_back(boards[i]->window());
        auto others = otherWindows();
        found.insert(found.end(), others.begin(), others.end());
        return found;
    }

    // The first shown widget of that name in the step's windows.
    GtkWidget* findInRoots(const JSON& step, std::string_view name, bool everyBoard = false) const
    {
        for (GtkWindow* root : roots(step, everyBoard)) {
            if (GtkWidget* widget = findWidget(GTK_WIDGET(root), name))
                return widget;
        }
        return nullptr;
    }

    // The board window a step's board conditions and operations apply to: the one its number
    // names, board window 0 without a window, none for a window named by text.
    BoardWindow* stepBoard(const JSON& step)
    {
        return step["window"].isString() ? nullptr : boardWindow(step);
    }

    void fail(const JSON& step, std::string_view error)
    {
        print("step", JSON { { "do", step["do"] }, { "error", error }, { "step", step } });
    }

    void run(const JSON& step, std::function<void()> done)
    {
        const std::string& action = step["do"].string();
        if (action == "session")
            sessionStep(step);
        else if (action == "action") {
            if (step["name"].string().starts_with("win.capture")) {
                m_framesAtCapture = m_frames;
                m_frameTimeAtCapture = m_frameTime.total;
            }
            activate(step);
        }
        else if (action == "click")
            return click(step, std::move(done));
        else if (action == "key")
            key(step["key"].string(), step["modifiers"]);
        else if (action == "type")
            type(step["text"].string());
        else if (action == "drag")
            return drag(step, std::move(done));
        else if (action == "respond")
            return respond(step, std::move(done), g_get_monotonic_time() / 1000
                    + gint64(step["timeout"].isNumber() ? step["timeout"].number() : 30000));
        else if (action == "scroll")
            scroll(step);
        else if (action == "wheel")
            return wheel(step, std::move(done));
        else if (action == "resize")
            return resize(step, std::move(done));
        else if (action == "dump")
            return afterNextFrame(roots(JSON(), true), [this, done = std::move(done)]() mutable { dump(std::move(done)); });
        else if (action == "readClipboard")
            return readClipboard(step, std::move(done));
        else if (action == "shot")
            return shot(step, std::move(done));
        else if (action == "newWindow")
            m_app->openBoardWindow();
        else if (action == "quit")
            m_app->quit();
        else if (action == "press")
            press(step);
        else if (action == "text")
            setText(step);
        else if (action == "choose")
            choose(step);
        else if (action == "activate")
            activateOn(step);
        else if (action == "projects")
            reportProjects();
        else if (action == "wait")
            return wait(step, std::move(done));
        else if (action == "evaluate")
            return evaluate(step, std::move(done));
        else if (action == "snapshotPanes")
            return snapshotPanes(step, std::move(done));
        else if (action == "capture") {
            m_framesAtCapture = m_frames;
            m_frameTimeAtCapture = m_frameTime.total;
            startCapture(step);
        }
        else if (action == "focus")
            reportFocus();
        else if (action == "settings")
            settingsStep(step);
        else if (action == "sheet")
            sheetStep(step);
        else if (action == "agentAccess")
            agentAccessStep(step);
        else if (action == "engineState")
            reportEngineState();
        else if (action == "scanRuns")
            scanRunsStep(step);
        else if (action == "dataFile")
            reportDataFile(step);
        else
            fail(step, "unknown action");
        done();
    }

    // MARK: Session

    void sessionStep(const JSON& step)
    {
        BoardWindow* window = boardWindow(step);
        if (!window || !window->session())
            return fail(step, "no board window");
        BoardSession& session = *window->session();
        const std::string& op = step["op"].string();
        const JSON& args = step["args"];
        auto paneAt = [&](const JSON& index) -> const Pane* {
            const auto& panes = session.board().panes;
            double i = index.number();
            if (!index.isNumber() || !std::isfinite(i) || i < 0 || i >= double(panes.size()))
                return nullptr;
            return &panes[std::size_t(i)];
        };
        if (op == "open") {
            const auto& boards = session.library().boards();
            double i = args["board"].number();
            if (!std::isfinite(i) || i < 0 || i >= double(boards.size()))
                return fail(step, "no such board");
            session.open(boards[std::size_t(i)].id);
        } else if (op == "addPane") {
            auto text = [&](const char* key) -> std::optional<std::string> {
                return args[key].isString() ? std::optional(args[key].string()) : std::nullopt;
            };
            session.addPane(text("device"), text("browser"));
        } else if (op == "removePane") {
            session.removePane();
        } else if (op == "select") {
            const Pane* pane = paneAt(args["pane"]);
            if (!pane)
                return fail(step, "no such pane");
            session.setSelectedID(pane->id);
        } else if (op == "zoom") {
            session.setZoom(args["value"].number());
        } else if (op == "address") {
            session.setAddress(args["address"].string());
            session.goToAddress();
        } else if (op == "newBoard") {
            session.newBoard();
        } else if (op == "showInspector") {
            session.setShowInspector(args["show"].boolean());
        } else if (op == "move") {
            const Pane* pane = paneAt(args["pane"]);
            const Pane* before = paneAt(args["before"]);
            if (!pane || !before)
                return fail(step, "no such pane");
            UUID moved = pane->id;
            UUID target = before->id;
            session.updateBoard([&](Board& board) { BoardSession::movePane(board, moved, target); });
        } else if (op == "state") {
            // Only the report below.
        } else if (op == "confirmCapture") {
            std::vector<std::string> notes;
            for (const JSON& note : args["notes"].array())
                notes.push_back(note.string());
            session.confirmCapture(args["file"].string(), std::move(notes));
        } else if (op == "notice") {
            session.library().setBoardNotice(args["text"].isString() ? std::optional(args["text"].string()) : std::nullopt);
        } else {
            return fail(step, "unknown session operation");
        }
        reportSession(*window);
    }

    void reportSession(BoardWindow& window)
    {
        const BoardSession& session = *window.session();
        JSON::Array panes;
        for (const Pane& pane : session.board().panes) {
            JSON entry { { "id", pane.id.string() }, { "deviceId", pane.deviceId }, { "browserId", pane.browserId } };
            // Whether the pane's runtime samples its live underlay (a board capture holds it).
            if (auto found = session.runtimes().find(pane.id); found != session.runtimes().end()) {
                if (auto runtime = std::dynamic_pointer_cast<PaneRuntime>(found->second))
                    entry = entry.with("liveUnderlay", runtime->liveUnderlayEnabled());
            }
            panes.push_back(std::move(entry));
        }
        auto windows = boardWindows();
        int index = int(std::find(windows.begin(), windows.end(), &window) - windows.begin());
        JSON::Array members;
        for (const auto& [id, member] : session.linkBus().members())
            members.emplace_back(id.string());
        const auto& leader = session.linkBus().leader();
        print("session", JSON { { "window", index }, { "board", session.board().id.string() }, { "boardName", session.board().name },
            { "panes", JSON(std::move(panes)) },
            { "selected", session.selectedID() ? JSON(session.selectedID()->string()) : JSON() },
            { "zoom", session.zoom() }, { "dragID", session.dragID() ? JSON(session.dragID()->string()) : JSON() },
            { "linkBus", JSON { { "members", JSON(std::move(members)) }, { "leader", leader ? JSON(leader->string()) : JSON() } } } });
    }

    void activate(const JSON& step)
    {
        const std::string& name = step["name"].string();
        if (name.starts_with("app.")) {
            m_app->activate_action(name.substr(4));
            return;
        }
        auto windows = roots(step, false);
        if (windows.empty() || !gtk_widget_activate_action(GTK_WIDGET(windows.front()), name.c_str(), nullptr))
            fail(step, "no such action");
    }

    void respond(const JSON& step, std::function<void()> done, gint64 deadline)
    {
        if (!m_alert) {
            // A loaded machine shows the alert a moment after the action that asks for it.
            if (g_get_monotonic_time() / 1000 < deadline)
                return after(50, [this, step, done = std::move(done), deadline]() mutable { respond(step, std::move(done), deadline); });
            fail(step, "no alert");
            return done();
        }
        answer(step);
        done();
    }

    void answer(const JSON& step)
    {
        const std::string& response = step["response"].string();
        AdwMessageDialog* dialog = ADW_MESSAGE_DIALOG(m_alert);
        const char* id = response.empty() ? adw_message_dialog_get_default_response(dialog) : response.c_str();
        adw_message_dialog_response(dialog, id ? id : "");
        // A button of the dialog closes it after its response, as a user's answer does.
        if (m_alert && ADW_MESSAGE_DIALOG(m_alert) == dialog)
            gtk_window_close(GTK_WINDOW(m_alert));
    }

    void scroll(const JSON& step)
    {
        GtkWidget* scroller = nullptr;
        if (step["widget"].isString()) {
            scroller = findInRoots(step, step["widget"].string());
            if (!scroller || !GTK_IS_SCROLLED_WINDOW(scroller))
                return fail(step, "no such scrolled window");
        } else {
            BoardWindow* window = stepBoard(step);
            if (!window || !window->canvas())
                return fail(step, "no canvas");
            scroller = GTK_WIDGET(window->canvas()->scroller().gobj());
        }
        if (step["x"].isNumber())
            gtk_adjustment_set_value(gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroller)), step["x"].number());
        if (step["y"].isNumber())
            gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)), step["y"].number());
    }

    void wheel(const JSON& step, std::function<void()> done)
    {
        whenPlaced(step, { step["widget"].string() }, [this, step, done = std::move(done)]() mutable { wheelNow(step, std::move(done)); });
    }

    void wheelNow(const JSON& step, std::function<void()> done)
    {
        auto point = screenPoint(step, step["widget"].string(), JSON(), JSON());
        Display* display = xDisplay();
        if (!point || !display)
            return done();
        // Through a neighbouring point, so that the pointer moves (and enters) even when it is
        // there already.
        XTestFakeMotionEvent(display, -1, point->first + 1, point->second + 1, CurrentTime);
        XTestFakeMotionEvent(display, -1, point->first, point->second, CurrentTime);
        XFlush(display);
        int steps = step["steps"].isNumber() ? int(std::clamp(step["steps"].number(), 1.0, 100.0)) : 1;
        unsigned button = step["direction"].string() == "up" ? 4 : 5;
        auto notch = std::make_shared<std::function<void(int)>>();
        *notch = [this, display, button, steps, done = std::move(done), notch](int i) mutable {
            if (i >= steps) {
                after(300, std::move(done));
                *notch = nullptr;
                return;
            }
            XTestFakeButtonEvent(display, button, True, CurrentTime);
            XTestFakeButtonEvent(display, button, False, CurrentTime);
            XFlush(display);
            after(40, [notch, i] { if (*notch) (*notch)(i + 1); });
        };
        after(100, [notch] { (*notch)(0); });
    }

    // Resizes the window until its canvas has the asked size, trying for at most three seconds.
    // The window's frame is not the canvas's, so the window is resized by the difference; under
    // load a resize takes a while to reach the canvas, so every reading waits until the window
    // took the last size asked and the canvas kept its size for one more turn.
    struct Resizing {
        JSON step;
        std::function<void()> done;
        int attempt = 0;
        int lastWidth = -1;
        int lastHeight = -1;
        // The window's size before the last resize, while that resize has not arrived.
        std::optional<std::pair<int, int>> pendingFrom;
        int pendingTurns = 0;
    };

    void resize(const JSON& step, std::function<void()> done)
    {
        auto state = std::make_shared<Resizing>();
        state->step = step;
        state->done = std::move(done);
        resizeTurn(state);
    }

    void resizeTurn(const std::shared_ptr<Resizing>& state)
    {
        const JSON& step = state->step;
        BoardWindow* window = boardWindow(step);
        if (!window || !window->canvas()) {
            fail(step, "no canvas");
            return state->done();
        }
        auto again = [this, state] { resizeTurn(state); };
        if (++state->attempt > 60) {
            fail(step, "the canvas did not take the size");
            return state->done();
        }
        GtkWidget* toplevel = GTK_WIDGET(window->window());
        std::pair<int, int> windowSize { gtk_widget_get_width(toplevel), gtk_widget_get_height(toplevel) };
        if (state->pendingFrom && *state->pendingFrom == windowSize && ++state->pendingTurns < 20)
            return after(50, again);
        state->pendingFrom.reset();

        GtkWidget* canvas = GTK_WIDGET(window->canvas()->gobj());
        int wantedWidth = int(std::lround(step["w"].number()));
        int wantedHeight = int(std::lround(step["h"].number()));
        int canvasWidth = gtk_widget_get_width(canvas);
        int canvasHeight = gtk_widget_get_height(canvas);
        bool settled = canvasWidth == state->lastWidth && canvasHeight == state->lastHeight;
        state->lastWidth = canvasWidth;
        state->lastHeight = canvasHeight;
        if (!settled)
            return after(50, again);
        if (canvasWidth == wantedWidth && canvasHeight == wantedHeight)
            return after(300, std::move(state->done)); // once more round the loop for the cards

        int width = 0;
        int height = 0;
        gtk_window_get_default_size(window->window(), &width, &height);
        width += wantedWidth - canvasWidth;
        height += wantedHeight - canvasHeight;
        if (width < 1 || height < 1) {
            fail(step, "no such size");
            return state->done();
        }
        state->pendingFrom = windowSize;
        state->pendingTurns = 0;
        state->lastWidth = state->lastHeight = -1;
        gtk_window_set_default_size(window->window(), width, height);
        after(50, again);
    }

    // Runs `then` once every shown window of `windows` has been through a frame, its layout
    // included: a widget shown or resized since the last frame has no place yet, and what a
    // dump reads must be what the window shows. A clock that never ticks is waited for 10 s.
    struct PendingFrames {
        std::vector<std::pair<GdkFrameClock*, gulong>> clocks;
        std::size_t waiting = 0;
        guint deadline = 0;
        std::function<void()> then;
    };

    static void afterNextFrame(const std::vector<GtkWindow*>& windows, std::function<void()> then)
    {
        auto* pending = new PendingFrames { {}, 0, 0, std::move(then) };
        for (GtkWindow* window : windows) {
            GdkFrameClock* clock = gtk_widget_get_mapped(GTK_WIDGET(window)) ? gtk_widget_get_frame_clock(GTK_WIDGET(window)) : nullptr;
            if (!clock || std::ranges::any_of(pending->clocks, [clock](const auto& entry) { return entry.first == clock; }))
                continue;
            g_object_ref(clock);
            gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, PendingFrames* pending) {
                for (auto& [each, handler] : pending->clocks) {
                    if (each == clock && handler) {
                        g_signal_handler_disconnect(clock, handler);
                        handler = 0;
                        if (--pending->waiting == 0)
                            finishFrames(pending);
                        return;
                    }
                }
            }),
                pending);
            pending->clocks.emplace_back(clock, handler);
            ++pending->waiting;
            gtk_widget_queue_draw(GTK_WIDGET(window));
        }
        if (!pending->waiting)
            return finishFrames(pending);
        pending->deadline = g_timeout_add(10000, +[](gpointer data) -> gboolean {
            auto* pending = static_cast<PendingFrames*>(data);
            pending->deadline = 0;
            finishFrames(pending);
            return G_SOURCE_REMOVE;
        },
            pending);
    }

    static void finishFrames(PendingFrames* pending)
    {
        for (auto& [clock, handler] : pending->clocks) {
            if (handler)
                g_signal_handler_disconnect(clock, handler);
            g_object_unref(clock);
        }
        if (pending->deadline)
            g_source_remove(pending->deadline);
        auto then = std::move(pending->then);
        delete pending;
        then();
    }

    // A picture of a window as it is drawn now. Without a compositor the X window holds whatever
    // was last drawn into it, and a loaded machine can leave it showing an older frame (a sheet
    // grown since, at its former height): the window is drawn again until the X window has the
    // size the window system gives it (30 s at most: a window that is not drawn again is read as
    // it is), then read.
    void shot(const JSON& step, std::function<void()> done)
    {
        auto windows = roots(step, false);
        const std::string& file = step["file"].string();
        if (windows.empty() || file.empty() || !xDisplay()) {
            fail(step, "no window or file");
            return done();
        }
        shotWhenDrawn(step, GRef<GtkWidget>(GTK_WIDGET(windows.front())), g_get_monotonic_time() + 30 * G_USEC_PER_SEC, std::move(done));
    }

    void shotWhenDrawn(const JSON& step, GRef<GtkWidget> window, gint64 deadline, std::function<void()> done)
    {
        afterNextFrame({ GTK_WINDOW(window.get()) }, [this, step, window, deadline, done = std::move(done)]() mutable {
            if (!drawnAtItsSize(window.get()) && g_get_monotonic_time() < deadline)
                return shotWhenDrawn(step, std::move(window), deadline, std::move(done));
            gdk_display_sync(gdk_display_get_default());
            takeShot(step, GTK_WINDOW(window.get()));
            done();
        });
    }

    // A window that is not shown counts as drawn: there is nothing to wait for.
    static bool drawnAtItsSize(GtkWidget* window)
    {
        GdkSurface* surface = gtk_widget_get_mapped(window) ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
        XWindowAttributes attributes {};
        return !surface
            || (XGetWindowAttributes(xDisplay(), xid(GTK_WINDOW(window)), &attributes)
                && attributes.width == gdk_surface_get_width(surface) * gdk_surface_get_scale_factor(surface)
                && attributes.height == gdk_surface_get_height(surface) * gdk_surface_get_scale_factor(surface));
    }

    void takeShot(const JSON& step, GtkWindow* window)
    {
        std::string id = std::to_string(xid(window));
        const std::string& file = step["file"].string();
        const char* argv[] = { "import", "-window", id.c_str(), file.c_str(), nullptr };
        int status = 0;
        if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                &status, nullptr)
            || !g_spawn_check_wait_status(status, nullptr))
            fail(step, "import failed");
    }

    void evaluate(const JSON& step, std::function<void()> done)
    {
        BoardWindow* window = boardWindow(step);
        const auto& panes = window && window->session() ? window->session()->board().panes : std::vector<Pane> {};
        double index = step["pane"].number();
        if (!step["pane"].isNumber() || !std::isfinite(index) || index < 0 || index >= double(panes.size())) {
            fail(step, "no such pane");
            return done();
        }
        auto runtime = std::dynamic_pointer_cast<PaneRuntime>(window->session()->existingRuntime(panes[std::size_t(index)].id));
        if (!runtime) {
            fail(step, "the pane has no runtime");
            return done();
        }
        runtime->evaluateReportingErrors({}, step["script"].string(), [index, done = std::move(done)](Expected<JSON, PaneRuntime::ScriptError> result) {
            print("evaluated", JSON { { "pane", index }, { "result", result ? *result : JSON() },
                                   { "error", result ? JSON() : JSON(result.error().message) } });
            done();
        });
    }

    // What a capture's snapshots cost without the capture around them.
    struct Snapshots {
        std::vector<GRef<WebKitWebView>> views;
        std::size_t next = 0;
        int failed = 0;
        gint64 start = 0;
        const int* frames = nullptr;
        int framesAtStart = 0;
        std::function<void()> done;
    };

    void snapshotPanes(const JSON& step, std::function<void()> done)
    {
        BoardWindow* window = boardWindow(step);
        if (!window || !window->session()) {
            fail(step, "no board window");
            return done();
        }
        auto state = std::make_shared<Snapshots>();
        for (const Pane& pane : window->session()->board().panes) {
            if (auto runtime = std::dynamic_pointer_cast<PaneRuntime>(window->session()->existingRuntime(pane.id)))
                state->views.emplace_back(runtime->webView().view());
        }
        state->start = g_get_monotonic_time();
        state->frames = &m_frames;
        state->framesAtStart = m_frames;
        state->done = std::move(done);
        nextSnapshot(state);
    }

    static void nextSnapshot(std::shared_ptr<Snapshots> state)
    {
        if (state->next == state->views.size()) {
            print("snapshots", JSON { { "count", int(state->views.size()) }, { "failed", state->failed },
                                   { "milliseconds", double(g_get_monotonic_time() - state->start) / 1000 },
                                   { "frames", *state->frames - state->framesAtStart } });
            return state->done();
        }
        WebKitWebView* view = state->views[state->next++].get();
        webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<Snapshots>> state(static_cast<std::shared_ptr<Snapshots>*>(data));
                GError* error = nullptr;
                GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
                if (texture)
                    g_object_unref(texture);
                else
                    ++(*state)->failed;
                if (error)
                    g_error_free(error);
                nextSnapshot(*state);
            },
            new std::shared_ptr<Snapshots>(state));
    }

    void startCapture(const JSON& step)
    {
        BoardWindow* window = boardWindow(step);
        if (!window || !window->session())
            return fail(step, "no board window");
        BoardCanvas* canvas = window->canvas();
        capture(window->session(), step["kind"].string(), step["toClipboard"].boolean(), step["saveAs"].boolean(),
            { .window = window->window(),
                .buildEveryPane = [canvas] {
                    if (canvas)
                        canvas->buildEveryRow();
                },
                .holdBoardPicture = [canvas] { return canvas ? canvas->holdPicture() : nullptr; } });
    }

    void reportFocus()
    {
        Display* display = xDisplay();
        if (!display)
            return;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        JSON window;
        auto windows = m_app->boardWindows();
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (focus != 0 && focus == xid(windows[i]->window()))
                window = JSON(int(i));
        }
        JSON name;
        char* text = nullptr;
        if (focus > PointerRoot && XFetchName(display, focus, &text) && text) {
            name = JSON(std::string(text));
            XFree(text);
        }
        print("focus", JSON { { "window", window }, { "name", name } });
    }

    // MARK: Settings and engine views

    // Opens the settings window as its command does and selects the tab; with "close", closes it.
    void settingsStep(const JSON& step)
    {
        if (step["close"].boolean()) {
            if (SettingsRoot* root = SettingsRoot::current())
                gtk_window_close(root->window());
            return;
        }
        m_app->activate_action("preferences");
        SettingsRoot* root = SettingsRoot::current();
        if (!root)
            return fail(step, "no settings window");
        if (step["tab"].isString())
            root->select(step["tab"].string().c_str());
    }

    // Stands in for the agent access pane: binds the engine set-up sheet to the settings window
    // (when open, else to the board window) and asks for it or hides it.
    void sheetStep(const JSON& step)
    {
        const auto& sidecar = m_app->sidecar();
        if (!sidecar || !step["engineSetup"].isBool())
            return fail(step, "no sidecar or no engineSetup");
        GtkWindow* host = nullptr;
        if (SettingsRoot* root = SettingsRoot::current())
            host = root->window();
        else if (BoardWindow* window = boardWindow(step))
            host = window->window();
        if (!host)
            return fail(step, "no window to host the sheet");
        AgentEngineSetupSheet::bind(host, sidecar);
        if (step["engineSetup"].boolean())
            sidecar->presentEngineSetup().set(true);
        else
            AgentEngineSetupState::dismiss(*sidecar);
    }

    // The agent access switch, as the pane's would.
    void agentAccessStep(const JSON& step)
    {
        if (!m_app->sidecar() || !step["on"].isBool())
            return fail(step, "no sidecar or no on");
        m_app->sidecar()->setAgentAccess(step["on"].boolean());
    }

    // The run history read again, as the application's 2-second tick does (a test host runs no
    // tick).
    void scanRunsStep(const JSON& step)
    {
        if (!m_app->sidecar())
            return fail(step, "no sidecar");
        m_app->sidecar()->scanRuns();
    }

    void reportEngineState()
    {
        const auto& sidecar = m_app->sidecar();
        if (!sidecar)
            return print("engineState", JSON::emptyObject());
        JSON::Array installing;
        for (const std::string& id : sidecar->installing().get())
            installing.emplace_back(id);
        print("engineState", JSON { { "presentEngineSetup", sidecar->presentEngineSetup().get() },
            { "offerAgentEngineSetupAfterRefresh", sidecar->offerAgentEngineSetupAfterRefresh() },
            { "engineObservers", sidecar->engineObservers() }, { "enabled", sidecar->enabled().get() },
            { "refreshingEngines", sidecar->refreshingEngines().get() }, { "installing", JSON(std::move(installing)) },
            { "status", sidecar->status().get() } });
    }

    // A file of the QC engine manager's data folder, as text (null when it cannot be read).
    void reportDataFile(const JSON& step)
    {
        if (!m_app->sidecar() || !step["name"].isString())
            return fail(step, "no sidecar or no name");
        auto text = readDataFile(step["name"].string());
        print("dataFile", JSON { { "name", step["name"] }, { "text", text ? JSON(*text) : JSON() } });
    }

    std::optional<std::string> readDataFile(const std::string& name) const
    {
        const auto& sidecar = m_app->sidecar();
        if (!sidecar)
            return std::nullopt;
        auto bytes = readFileBytes(sidecar->folder() / name);
        if (!bytes)
            return std::nullopt;
        return std::move(*bytes);
    }

    // MARK: Captures

    void reportCapture(const CaptureReport& report)
    {
        ++m_captures;
        JSON window;
        JSON notice;
        auto session = report.session.lock();
        auto windows = m_app->boardWindows();
        for (std::size_t i = 0; session && i < windows.size(); ++i) {
            if (windows[i]->session() == session) {
                window = JSON(int(i));
                if (const auto& text = windows[i]->session()->notice())
                    notice = JSON(*text);
            }
        }
        auto texts = [](const std::vector<std::string>& list) { return JSON(JSON::Array(list.begin(), list.end())); };
        print("capture", JSON { { "window", window }, { "kind", report.kind }, { "toClipboard", report.toClipboard },
            { "path", report.file ? JSON(report.file->string()) : JSON() }, { "width", report.pixelWidth },
            { "height", report.pixelHeight }, { "captions", texts(report.captions) }, { "notes", texts(report.notes) },
            { "notice", notice }, { "failure", report.failure ? JSON(*report.failure) : JSON() },
            { "milliseconds", report.milliseconds }, { "frames", m_frames - m_framesAtCapture },
            { "frameMilliseconds", double(m_frameTime.total - m_frameTimeAtCapture) / 1000 } });
    }

    // What the display's clipboard holds: its formats and, for a picture or a text this process
    // put there, the picture's size or the text. A picture offered as PNG bytes is read back
    // through the clipboard, as a pasting application would.
    static void dumpClipboard(std::function<void()> done)
    {
        GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
        GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
        JSON::Array mimeTypes;
        JSON::Array gtypes;
        gsize count = 0;
        if (const char* const* types = gdk_content_formats_get_mime_types(formats, &count)) {
            for (gsize i = 0; i < count; ++i)
                mimeTypes.emplace_back(std::string(types[i]));
        }
        if (const GType* types = gdk_content_formats_get_gtypes(formats, &count)) {
            for (gsize i = 0; i < count; ++i)
                gtypes.emplace_back(std::string(g_type_name(types[i])));
        }
        JSON texture;
        JSON text;
        bool local = false;
        if (GdkContentProvider* content = gdk_clipboard_get_content(clipboard)) {
            local = true;
            GValue value = G_VALUE_INIT;
            g_value_init(&value, GDK_TYPE_TEXTURE);
            if (gdk_content_provider_get_value(content, &value, nullptr)) {
                if (auto* image = GDK_TEXTURE(g_value_get_object(&value)))
                    texture = JSON { { "width", gdk_texture_get_width(image) }, { "height", gdk_texture_get_height(image) } };
            }
            g_value_unset(&value);
            g_value_init(&value, G_TYPE_STRING);
            if (gdk_content_provider_get_value(content, &value, nullptr) && g_value_get_string(&value))
                text = JSON(std::string(g_value_get_string(&value)));
            g_value_unset(&value);
        }
        JSON line { { "mimeTypes", JSON(std::move(mimeTypes)) }, { "gtypes", JSON(std::move(gtypes)) }, { "texture", texture }, { "text", text } };
        if (!local || !texture.isNull() || !gdk_content_formats_contain_mime_type(formats, "image/png")) {
            print("clipboard", line);
            return done();
        }
        struct Reading {
            JSON line;
            std::function<void()> done;
        };
        gdk_clipboard_read_texture_async(clipboard, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
            if (GdkTexture* image = gdk_clipboard_read_texture_finish(GDK_CLIPBOARD(source), result, nullptr)) {
                reading->line = reading->line.with("texture", JSON { { "width", gdk_texture_get_width(image) }, { "height", gdk_texture_get_height(image) } });
                g_object_unref(image);
            }
            print("clipboard", reading->line);
            reading->done();
        }, new Reading { std::move(line), std::move(done) });
    }

    // Another process reads every format the clipboard offers (this program with
    // --read-clipboard), as a pasting application would; its lines are printed as they come.
    void readClipboard(const JSON& step, std::function<void()> done)
    {
        std::string limit = std::to_string(step["timeout"].isNumber() ? int(step["timeout"].number()) : 20000);
        char* self = g_file_read_link("/proc/self/exe", nullptr);
        const char* argv[] = { self, "--read-clipboard", limit.c_str(), nullptr };
        GError* error = nullptr;
        GSubprocess* reader = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
        g_free(self);
        if (!reader) {
            fail(step, error ? error->message : "the reader did not start");
            g_clear_error(&error);
            return done();
        }
        g_subprocess_communicate_utf8_async(reader, nullptr, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
            char* out = nullptr;
            if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr, nullptr) && out)
                std::fputs(out, stdout);
            std::fflush(stdout);
            g_free(out);
            g_object_unref(source);
            (*done)();
        }, new std::function<void()>(std::move(done)));
    }

    // MARK: Dump

    void dump(std::function<void()> done)
    {
        auto windows = boardWindows();
        for (std::size_t i = 0; i < windows.size(); ++i) {
            BoardWindow& window = *windows[i];
            if (BoardCanvas* canvas = window.canvas()) {
                const auto& plan = canvas->plan();
                JSON::Array rows;
                for (const auto& row : plan.rows)
                    rows.push_back(JSON(row.size()));
                print("canvas", JSON { { "window", int(i) }, { "W", canvas->offeredSize().width }, { "H", canvas->offeredSize().height },
                    { "columns", plan.metrics.columns }, { "cardWidth", plan.metrics.cardWidth },
                    { "maxHeight", plan.metrics.maxHeight }, { "rows", JSON(std::move(rows)) }, { "eagerRows", plan.eagerRows } });
            }
            JSON::Array widgets;
            collect(GTK_WIDGET(window.window()), GTK_WIDGET(window.window()), widgets);
            print("widgets", JSON { { "window", int(i) }, { "widgets", JSON(std::move(widgets)) } });
        }
        for (GtkWindow* window : otherWindows()) {
            JSON::Array widgets;
            collect(GTK_WIDGET(window), GTK_WIDGET(window), widgets);
            print("widgets", JSON { { "window", JSON() }, { "toplevel", toplevelName(window) },
                                    { "title", orEmpty(gtk_window_get_title(window)) }, { "widgets", JSON(std::move(widgets)) } });
        }
        dumpClipboard(std::move(done));
    }

    // The keyboard focus of the widget's window is the widget or inside it.
    static bool holdsFocus(GtkWidget* widget)
    {
        GtkRoot* root = gtk_widget_get_root(widget);
        GtkWidget* focus = GTK_IS_WINDOW(root) ? gtk_window_get_focus(GTK_WINDOW(root)) : nullptr;
        return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
    }

    static std::string textOf(GtkWidget* widget)
    {
        if (GTK_IS_LABEL(widget))
            return gtk_label_get_text(GTK_LABEL(widget));
        if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)))
            return gtk_button_get_label(GTK_BUTTON(widget));
        if (GTK_IS_EDITABLE(widget))
            return gtk_editable_get_text(GTK_EDITABLE(widget));
        if (GTK_IS_TEXT_VIEW(widget)) {
            GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
            GtkTextIter start, end;
            gtk_text_buffer_get_bounds(buffer, &start, &end);
            char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
            std::string result = text;
            g_free(text);
            return result;
        }
        if (ADW_IS_STATUS_PAGE(widget) && adw_status_page_get_title(ADW_STATUS_PAGE(widget)))
            return adw_status_page_get_title(ADW_STATUS_PAGE(widget));
        if (GTK_IS_WINDOW(widget) && gtk_window_get_title(GTK_WINDOW(widget)))
            return gtk_window_get_title(GTK_WINDOW(widget));
        return {};
    }

    static std::string iconOf(GtkWidget* widget)
    {
        const char* icon = GTK_IS_IMAGE(widget) ? gtk_image_get_icon_name(GTK_IMAGE(widget))
            : GTK_IS_MENU_BUTTON(widget)        ? gtk_menu_button_get_icon_name(GTK_MENU_BUTTON(widget))
            : GTK_IS_BUTTON(widget)             ? gtk_button_get_icon_name(GTK_BUTTON(widget))
                                                : nullptr;
        return icon ? icon : "";
    }

    // Every shown widget that has a name of its own or a text.
    static void collect(GtkWidget* widget, GtkWidget* root, JSON::Array& out)
    {
        if (!gtk_widget_get_mapped(widget))
            return;
        const char* name = gtk_widget_get_name(widget);
        const char* type = G_OBJECT_TYPE_NAME(widget);
        std::string text = textOf(widget);
        bool named = name && g_strcmp0(name, type) != 0;
        if (named || !text.empty()) {
            graphene_rect_t bounds;
            if (!gtk_widget_compute_bounds(widget, root, &bounds))
                graphene_rect_init(&bounds, 0, 0, 0, 0);
            const char* tooltip = gtk_widget_get_tooltip_text(widget);
            std::string iconName = iconOf(widget);
            const char* icon = iconName.empty() ? nullptr : iconName.c_str();
            // The object's address tells whether a widget is still the same one later.
            char object[32];
            std::snprintf(object, sizeof object, "%p", static_cast<void*>(widget));
            JSON entry { { "name", named ? JSON(name) : JSON() }, { "type", type }, { "text", text }, { "object", object },
                { "tooltip", tooltip ? JSON(tooltip) : JSON() }, { "sensitive", bool(gtk_widget_is_sensitive(widget)) },
                { "icon", icon ? JSON(icon) : JSON() }, { "focus", holdsFocus(widget) },
                { "allocation", JSON { { "x", bounds.origin.x }, { "y", bounds.origin.y }, { "w", bounds.size.width },
                                    { "h", bounds.size.height } } } };
            if (GTK_IS_SCROLLED_WINDOW(widget)) {
                auto* scrolled = GTK_SCROLLED_WINDOW(widget);
                entry = entry.with("scroll", JSON { { "x", gtk_adjustment_get_value(gtk_scrolled_window_get_hadjustment(scrolled)) },
                                                 { "y", gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(scrolled)) } });
            }
            if (GTK_IS_CHECK_BUTTON(widget))
                entry = entry.with("active", bool(gtk_check_button_get_active(GTK_CHECK_BUTTON(widget))));
            if (GTK_IS_SWITCH(widget))
                entry = entry.with("active", bool(gtk_switch_get_active(GTK_SWITCH(widget))));
            if (GTK_IS_EXPANDER(widget))
                entry = entry.with("expanded", bool(gtk_expander_get_expanded(GTK_EXPANDER(widget))));
            if (GTK_IS_MENU_BUTTON(widget)) {
                JSON::Array items;
                int sections = 0;
                if (GMenuModel* model = gtk_menu_button_get_menu_model(GTK_MENU_BUTTON(widget)))
                    menuItems(model, 0, items, sections);
                entry = entry.with("menu", JSON(std::move(items)));
            }
            out.push_back(std::move(entry));
        }
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            collect(child, root, out);
    }

    // MARK: Waiting and pressing

    void press(const JSON& step)
    {
        GtkWidget* widget = findInRoots(step, step["widget"].string());
        if (!widget)
            return fail(step, "no such widget");
        // An entry has no activation of its own: Return emits its "activate".
        if (GTK_IS_ENTRY(widget))
            return g_signal_emit_by_name(widget, "activate");
        gtk_widget_activate(widget);
    }

    // Whether the data folder's file `name` contains `text` (a save that has happened).
    bool dataFileHolds(const std::string& name, const std::string& text) const
    {
        auto read = readDataFile(name);
        return read && read->find(text) != std::string::npos;
    }

    bool conditionHolds(const JSON& step)
    {
        BoardWindow* window = stepBoard(step);
        bool boardCondition = step["panes"].exists() || step["selected"].exists() || step["loaded"].exists()
            || step["firstPane"].exists() || step["dragging"].exists() || step["cards"].exists() || step["widget"].string() == "selected-card";
        if (boardCondition && !window)
            return false;
        if (window && !boardConditionsHold(*window, step))
            return false;
        if (step["captures"].isNumber() && double(m_captures) < step["captures"].number())
            return false;
        if (step["opened"].isNumber() && double(openedURIs) < step["opened"].number())
            return false;
        if (step["status"].isString() && (!m_app->sidecar() || m_app->sidecar()->status().get() != step["status"].string()))
            return false;
        if (step["dataFile"].isString() && !dataFileHolds(step["dataFile"].string(), step["holding"].string()))
            return false;
        std::string name = step["widget"].string();
        if (name == "selected-card")
            name = "pane-card-" + window->session()->selectedID()->string();
        auto windows = roots(step, false);
        if (name.empty()) {
            if (!step["text"].isString())
                return true;
            double wanted = step["count"].isNumber() ? step["count"].number() : 1;
            std::size_t count = 0;
            for (GtkWindow* root : windows)
                count += countText(GTK_WIDGET(root), step["text"].string());
            return double(count) >= wanted;
        }
        GtkWidget* widget = findInRoots(step, name);
        if (step["shown"].isBool() && !step["shown"].boolean())
            return !widget;
        if (!widget)
            return false;
        if (step["within"].isString() && !shownWithin(widget, findWidget(GTK_WIDGET(gtk_widget_get_root(widget)), step["within"].string())))
            return false;
        if (step["text"].isString() && textOf(widget) != step["text"].string())
            return false;
        if (step["icon"].isString() && iconOf(widget) != step["icon"].string())
            return false;
        if (step["focus"].isBool() && holdsFocus(widget) != step["focus"].boolean())
            return false;
        if (step["sensitive"].isBool() && bool(gtk_widget_is_sensitive(widget)) != step["sensitive"].boolean())
            return false;
        // The size as a dump gives it: on the window, after any scaling the canvas's zoom applies.
        graphene_rect_t bounds;
        if ((step["w"].isNumber() || step["h"].isNumber())
            && !gtk_widget_compute_bounds(widget, GTK_WIDGET(gtk_widget_get_root(widget)), &bounds))
            return false;
        if (step["w"].isNumber() && std::abs(bounds.size.width - step["w"].number()) > 1)
            return false;
        if (step["h"].isNumber() && std::abs(bounds.size.height - step["h"].number()) > 1)
            return false;
        return true;
    }

    // The step's conditions on the board window's session and cards.
    bool boardConditionsHold(BoardWindow& board, const JSON& step)
    {
        BoardWindow* window = &board;
        if (step["panes"].isNumber() && (!window->session() || double(window->session()->board().panes.size()) != step["panes"].number()))
            return false;
        if (step["selected"].isNumber()) {
            const auto& session = window->session();
            if (!session || !session->selectedID())
                return false;
            const auto& panes = session->board().panes;
            auto found = std::find_if(panes.begin(), panes.end(), [&](const Pane& pane) { return pane.id == *session->selectedID(); });
            if (double(found - panes.begin()) != step["selected"].number())
                return false;
        }
        if (step["loaded"].boolean() && !boardLoaded(*window, false))
            return false;
        if (step["loaded"].isString() && step["loaded"].string() == "built" && !boardLoaded(*window, true))
            return false;
        if (step["loaded"].isString() && step["loaded"].string() == "settled" && !boardLoaded(*window, false, true))
            return false;
        if (step["firstPane"].isString()) {
            const auto& session = window->session();
            if (!session || session->board().panes.empty() || session->board().panes.front().id.string() != step["firstPane"].string())
                return false;
        }
        if (step["dragging"].isBool() && (!window->session() || bool(window->session()->dragID()) != step["dragging"].boolean()))
            return false;
        if (step["cards"].isNumber() && double(countNamed(GTK_WIDGET(window->window()), "pane-card-")) != step["cards"].number())
            return false;
        if (step["widget"].string() == "selected-card" && (!window->session() || !window->session()->selectedID()))
            return false;
        return true;
    }

    // Every pane of the window's board shows its page: loaded, and probed at least once. With
    // `builtOnly`, the panes of rows the canvas has not built yet (no runtime) do not count.
    // With `failedCounts`, a pane whose load failed counts as loaded too (it shows its error).
    static bool boardLoaded(BoardWindow& window, bool builtOnly, bool failedCounts = false)
    {
        const auto& session = window.session();
        if (!session)
            return false;
        int counted = 0;
        for (const Pane& pane : session->board().panes) {
            auto runtime = std::dynamic_pointer_cast<PaneRuntime>(session->existingRuntime(pane.id));
            if (!runtime && builtOnly)
                continue;
            if (runtime && failedCounts && !runtime->loading() && runtime->error()) {
                ++counted;
                continue;
            }
            if (!runtime || runtime->loading() || runtime->metrics().object().size() == 0)
                return false;
            ++counted;
        }
        return counted > 0 || !builtOnly;
    }

    // The widget's top lies inside the other's rectangle, and so does as much of the widget as
    // the other can show.
    static bool shownWithin(GtkWidget* widget, GtkWidget* area)
    {
        if (!area)
            return false;
        GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(widget));
        graphene_rect_t inner, outer;
        if (!gtk_widget_compute_bounds(widget, root, &inner) || !gtk_widget_compute_bounds(area, root, &outer))
            return false;
        float top = inner.origin.y, areaTop = outer.origin.y, areaBottom = outer.origin.y + outer.size.height;
        float left = inner.origin.x, areaLeft = outer.origin.x, areaRight = outer.origin.x + outer.size.width;
        return top >= areaTop - 1 && top + std::min(inner.size.height, outer.size.height) <= areaBottom + 1 && left >= areaLeft - 1
            && left + std::min(inner.size.width, outer.size.width) <= areaRight + 1;
    }

    struct Waiting {
        JSON step;
        gint64 deadline = 0;
        std::function<void()> done;
    };

    void wait(const JSON& step, std::function<void()> done)
    {
        double timeout = step["timeout"].isNumber() ? step["timeout"].number() : 60000;
        auto state = std::make_shared<Waiting>();
        state->step = step;
        state->deadline = g_get_monotonic_time() + gint64(std::clamp(timeout, 0.0, 600000.0) * 1000);
        state->done = std::move(done);
        waitTurn(state);
    }

    void waitTurn(const std::shared_ptr<Waiting>& state)
    {
        if (conditionHolds(state->step))
            return state->done();
        if (g_get_monotonic_time() > state->deadline) {
            fail(state->step, "the condition did not come");
            return state->done();
        }
        after(50, [this, state] { waitTurn(state); });
    }

    // MARK: Real input

    static Display* xDisplay()
    {
        GdkDisplay* display = gdk_display_get_default();
        return GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
    }

    static Window xid(GtkWindow* window)
    {
        return gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
    }

    static GtkWidget* findWidget(GtkWidget* widget, std::string_view name)
    {
        if (gtk_widget_get_mapped(widget) && name == gtk_widget_get_name(widget))
            return widget;
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
            if (GtkWidget* found = findWidget(child, name))
                return found;
        }
        return nullptr;
    }

    // How many shown widgets show the text.
    static std::size_t countText(GtkWidget* widget, std::string_view text)
    {
        if (!gtk_widget_get_mapped(widget))
            return 0;
        std::size_t found = textOf(widget) == text;
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            found += countText(child, text);
        return found;
    }

    // How many shown widgets have a name that begins so.
    static std::size_t countNamed(GtkWidget* widget, std::string_view prefix)
    {
        if (!gtk_widget_get_mapped(widget))
            return 0;
        std::size_t found = std::string_view(gtk_widget_get_name(widget)).starts_with(prefix);
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            found += countNamed(child, prefix);
        return found;
    }

    // The root-window point of a widget's centre (or of x, y inside it).
    std::optional<std::pair<int, int>> screenPoint(const JSON& step, std::string_view name, const JSON& x, const JSON& y)
    {
        Display* display = xDisplay();
        if (!display)
            return std::nullopt;
        for (GtkWindow* window : roots(step, true)) {
            GtkWidget* toplevel = GTK_WIDGET(window);
            GtkWidget* widget = findWidget(toplevel, name);
            if (!widget)
                continue;
            graphene_point_t point = GRAPHENE_POINT_INIT(float(x.isNumber() ? x.number() : gtk_widget_get_width(widget) / 2.0),
                float(y.isNumber() ? y.number() : gtk_widget_get_height(widget) / 2.0));
            graphene_point_t inWindow;
            if (!gtk_widget_compute_point(widget, toplevel, &point, &inWindow))
                return std::nullopt;
            double dx = 0, dy = 0;
            gtk_native_get_surface_transform(GTK_NATIVE(toplevel), &dx, &dy);
            int rootX = 0, rootY = 0;
            Window child = 0;
            XTranslateCoordinates(display, xid(window), DefaultRootWindow(display), int(std::lround(inWindow.x + dx)),
                int(std::lround(inWindow.y + dy)), &rootX, &rootY, &child);
            return std::pair(rootX, rootY);
        }
        fail(step, "no such widget");
        return std::nullopt;
    }

    // Real input goes where the widget is drawn: on a loaded machine a window can still be
    // waiting for its layout when a step comes, so input waits (at most a minute) until every
    // widget it names is laid out inside its window and kept its place for one more turn.
    struct Placing {
        JSON step;
        std::vector<std::string> names;
        std::vector<std::optional<graphene_rect_t>> last;
        gint64 deadline = 0;
        std::function<void()> then;
    };

    void whenPlaced(const JSON& step, std::vector<std::string> names, std::function<void()> then)
    {
        auto state = std::make_shared<Placing>();
        state->step = step;
        state->names = std::move(names);
        state->last.resize(state->names.size());
        state->deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        state->then = std::move(then);
        placeTurn(state);
    }

    void placeTurn(const std::shared_ptr<Placing>& state)
    {
        bool placed = true;
        for (std::size_t i = 0; i < state->names.size(); ++i) {
            std::optional<graphene_rect_t> bounds;
            for (GtkWindow* window : roots(state->step, true)) {
                GtkWidget* toplevel = GTK_WIDGET(window);
                GtkWidget* widget = findWidget(toplevel, state->names[i]);
                graphene_rect_t rect;
                if (!widget || !gtk_widget_compute_bounds(widget, toplevel, &rect))
                    continue;
                if (rect.size.width >= 1 && rect.size.height >= 1 && shownWithin(widget, toplevel))
                    bounds = rect;
                break;
            }
            bool steady = bounds && state->last[i] && graphene_rect_equal(&*bounds, &*state->last[i]);
            placed = placed && steady;
            state->last[i] = bounds;
        }
        if (placed || g_get_monotonic_time() > state->deadline)
            return state->then();
        after(50, [this, state] { placeTurn(state); });
    }

    void click(const JSON& step, std::function<void()> done)
    {
        whenPlaced(step, { step["widget"].string() }, [this, step, done = std::move(done)]() mutable { clickNow(step, std::move(done)); });
    }

    void clickNow(const JSON& step, std::function<void()> done)
    {
        auto point = screenPoint(step, step["widget"].string(), step["x"], step["y"]);
        Display* display = xDisplay();
        if (point && display) {
            XTestFakeMotionEvent(display, -1, point->first + 1, point->second + 1, CurrentTime);
            XTestFakeMotionEvent(display, -1, point->first, point->second, CurrentTime);
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XFlush(display);
        }
        after(150, std::move(done));
    }

    static void pressKey(Display* display, KeySym symbol)
    {
        KeyCode code = XKeysymToKeycode(display, symbol);
        if (!code)
            return;
        // A symbol on the shifted level of its key needs Shift held.
        bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol && XkbKeycodeToKeysym(display, code, 0, 1) == symbol;
        KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        if (shifted)
            XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(display, shift, False, CurrentTime);
        XFlush(display);
    }

    void key(const std::string& name, const JSON& modifiers)
    {
        Display* display = xDisplay();
        if (!display)
            return;
        std::vector<KeyCode> held;
        if (modifiers.isArray()) {
            for (const JSON& modifier : modifiers.array()) {
                if (KeyCode code = XKeysymToKeycode(display, XStringToKeysym(modifier.string().c_str())))
                    held.push_back(code);
            }
        }
        for (KeyCode code : held)
            XTestFakeKeyEvent(display, code, True, CurrentTime);
        // A symbol on the shifted level of its key gets Shift held too, as a user would type it.
        pressKey(display, XStringToKeysym(name.c_str()));
        for (auto code = held.rbegin(); code != held.rend(); ++code)
            XTestFakeKeyEvent(display, *code, False, CurrentTime);
        XFlush(display);
    }

    void type(const std::string& text)
    {
        Display* display = xDisplay();
        if (!display)
            return;
        for (unsigned char c : text) {
            if (c == '\n')
                pressKey(display, XK_Return);
            else if (c >= 0x20 && c < 0x7f)
                pressKey(display, KeySym(c)); // Latin-1 key symbols are their code points
        }
    }

    void drag(const JSON& step, std::function<void()> done)
    {
        whenPlaced(step, { step["from"].string(), step["to"].string() },
            [this, step, done = std::move(done)]() mutable { dragNow(step, std::move(done)); });
    }

    void dragNow(const JSON& step, std::function<void()> done)
    {
        auto from = screenPoint(step, step["from"].string(), step["fromX"], step["fromY"]);
        auto to = screenPoint(step, step["to"].string(), step["toX"], step["toY"]);
        Display* display = xDisplay();
        if (!from || !to || !display) {
            done();
            return;
        }
        XTestFakeMotionEvent(display, -1, from->first, from->second, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        // The pointer moves in small steps, each in its own turn of the main loop, so that the
        // toolkit sees a drag start and then the motion over the target.
        constexpr int moves = 12;
        auto move = std::make_shared<std::function<void(int)>>();
        *move = [this, display, from = *from, to = *to, done = std::move(done), move](int i) mutable {
            if (i > moves) {
                XTestFakeButtonEvent(display, 1, False, CurrentTime);
                XFlush(display);
                after(300, std::move(done));
                *move = nullptr;
                return;
            }
            int x = from.first + (to.first - from.first) * i / moves;
            int y = from.second + (to.second - from.second) * i / moves;
            XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
            XFlush(display);
            after(40, [move, i] { if (*move) (*move)(i + 1); });
        };
        after(100, [move] { (*move)(1); });
    }

    static void after(unsigned milliseconds, std::function<void()> work)
    {
        g_timeout_add_once(milliseconds, [](gpointer data) {
            std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
            (*work)();
        }, new std::function<void()>(std::move(work)));
    }

    Glib::RefPtr<LumoraApp> m_app;
    std::vector<JSON> m_steps;
    std::optional<std::string> m_view;
    GtkWindow* m_viewWindow = nullptr;
    std::size_t m_next = 0;
    std::vector<GtkWindow*> m_opened;
    bool m_started = false;
    GtkWidget* m_alert = nullptr;
    int m_captures = 0;
    // Frames the board windows drew, and how many had been drawn when the last capture started.
    int m_frames = 0;
    int m_framesAtCapture = 0;
    // Microseconds the board windows' frames took in all, and at the capture's start.
    struct FrameTime {
        gint64 start = 0;
        gint64 total = 0;
    };
    FrameTime m_frameTime;
    gint64 m_frameTimeAtCapture = 0;
    std::set<GdkFrameClock*> m_countedClocks;
};

}

namespace {

// --read-clipboard MS: this process reads the display's clipboard in every format it offers, each
// within MS milliseconds, and prints "clipboardFormats" and one "clipboardRead" line a format.
int readClipboardMain(unsigned limit)
{
    gtk_init();
    GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
    struct Reader {
        GdkClipboard* clipboard;
        unsigned limit;
        std::vector<std::string> types;
        std::size_t next = 0;
        gint64 started = 0;
        GCancellable* cancellable = nullptr;
        guint timer = 0;
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);

        void readNext()
        {
            if (next == types.size())
                return g_main_loop_quit(loop);
            started = g_get_monotonic_time();
            cancellable = g_cancellable_new();
            timer = g_timeout_add(limit, [](gpointer data) {
                auto* reader = static_cast<Reader*>(data);
                reader->timer = 0;
                g_cancellable_cancel(reader->cancellable);
                return G_SOURCE_REMOVE;
            }, this);
            const char* mimeTypes[] = { types[next].c_str(), nullptr };
            gdk_clipboard_read_async(clipboard, mimeTypes, G_PRIORITY_DEFAULT, cancellable, [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* reader = static_cast<Reader*>(data);
                GError* error = nullptr;
                GInputStream* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, &error);
                if (!stream)
                    return reader->finish(0, error);
                GOutputStream* memory = g_memory_output_stream_new_resizable();
                g_output_stream_splice_async(memory, stream, GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                    G_PRIORITY_DEFAULT, reader->cancellable, [](GObject* target, GAsyncResult* result, gpointer data) {
                        auto* reader = static_cast<Reader*>(data);
                        GError* error = nullptr;
                        gssize size = g_output_stream_splice_finish(G_OUTPUT_STREAM(target), result, &error);
                        g_object_unref(target);
                        reader->finish(size < 0 ? 0 : std::size_t(size), error);
                    }, reader);
                g_object_unref(stream);
            }, this);
        }

        void finish(std::size_t bytes, GError* error)
        {
            if (timer)
                g_source_remove(timer);
            timer = 0;
            g_clear_object(&cancellable);
            print("clipboardRead", JSON { { "mimeType", types[next] }, { "bytes", double(bytes) },
                                       { "milliseconds", double(g_get_monotonic_time() - started) / 1000 },
                                       { "error", error ? JSON(std::string(error->message)) : JSON() } });
            if (error)
                g_error_free(error);
            ++next;
            readNext();
        }
    };
    Reader reader { clipboard, limit, {} };
    // Another program's formats arrive a moment after start.
    gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (g_get_monotonic_time() < deadline) {
        gsize count = 0;
        const char* const* types = gdk_content_formats_get_mime_types(gdk_clipboard_get_formats(clipboard), &count);
        if (count > 0) {
            reader.types.assign(types, types + count);
            break;
        }
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(20000);
    }
    JSON::Array names(reader.types.begin(), reader.types.end());
    print("clipboardFormats", JSON { { "mimeTypes", JSON(std::move(names)) } });
    reader.readNext();
    if (reader.next < reader.types.size())
        g_main_loop_run(reader.loop);
    g_main_loop_unref(reader.loop);
    return 0;
}

}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--read-clipboard")
        return readClipboardMain(unsigned(std::max(1, std::atoi(argv[2]))));

    std::optional<std::string> resources;
    std::optional<std::string> stepsFile;
    std::vector<std::string> lumoraArguments { "lumora" };
    // Stand-ins for the build's identity and its attended-update-test keys.
    std::optional<std::string> bundleID;
    std::optional<std::string> attendedTestRoot;
    std::optional<std::string> pictures;
    std::optional<std::string> saveAs;
    std::optional<std::string> view;
    std::optional<std::string> provider;
    bool openLog = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--open-log") {
            openLog = true;
            continue;
        }
        if (argument == "--fresh-underlay") {
            PaneCapture::setReuseLiveUnderlay(false);
            continue;
        }
        if (argument == "--") {
            lumoraArguments.insert(lumoraArguments.end(), argv + i + 1, argv + argc);
            break;
        }
        if ((argument == "--resources" || argument == "--steps") && i + 1 < argc) {
            (argument == "--resources" ? resources : stepsFile) = argv[++i];
            continue;
        }
        if ((argument == "--bundle-id" || argument == "--attended-test-root") && i + 1 < argc) {
            (argument == "--bundle-id" ? bundleID : attendedTestRoot) = argv[++i];
            continue;
        }
        if (argument == "--provider" && i + 1 < argc) {
            provider = argv[++i];
            continue;
        }
        if ((argument == "--pictures" || argument == "--save-as") && i + 1 < argc) {
            (argument == "--pictures" ? pictures : saveAs) = argv[++i];
            continue;
        }
        if (argument == "--view" && i + 1 < argc && std::string_view(argv[i + 1]) == "projects") {
            view = argv[++i];
            continue;
        }
        std::fputs(usage, stderr);
        return 2;
    }

    std::vector<JSON> steps;
    if (stepsFile) {
        std::ifstream file(*stepsFile);
        std::stringstream text;
        text << file.rdbuf();
        auto document = JSON::decode(text.str());
        if (!file || !document || !document->isArray()) {
            std::fprintf(stderr, "lumora-workspace-host: %s is not a JSON array of steps\n", stepsFile->c_str());
            return 2;
        }
        steps = document->array();
    }
    if (resources) {
        // Both bundles: a folder without a catalogue must not fall back to the staged one.
        ResourceBundle::overrideApplicationRoot(std::filesystem::path(*resources));
        ResourceBundle::overrideLibraryRoot(std::filesystem::path(*resources));
    }

    if (pictures)
        CaptureOutput::setPicturesFolder(std::filesystem::path(*pictures));
    if (saveAs) {
        // Save panels answer from the main loop, as a person at a real one would.
        Capture::setSaveChooser([answer = *saveAs](GtkWindow*, const std::string& title, const std::string& name,
                                    std::function<void(std::optional<std::filesystem::path>)> done) {
            print("savePanel", JSON { { "title", title }, { "name", name } });
            std::optional<std::filesystem::path> chosen;
            if (answer != "cancel")
                chosen = std::filesystem::path(answer);
            g_idle_add_once([](gpointer data) {
                std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
                (*work)();
            }, new std::function<void()>([done = std::move(done), chosen] { done(chosen); }));
        });
    }

    if (openLog) {
        URIOpener::replacement() = [](GtkWindow* parent, const std::string& uri) {
            ++openedURIs;
            print("open", JSON { { "uri", uri }, { "window", parent ? JSON(std::string(orEmpty(gtk_window_get_title(parent)))) : JSON() } });
        };
    }

    LumoraApp::Options options;
    options.applicationID = bundleID.value_or("com.quorvel.lumora.linux.test-host");
    options.environment = processEnvironment();
    // As the application's own start: a build for the attended update test ends before any window
    // unless its folders lie inside its test root.
    if (attendedTestRoot) {
        options.attendedUpdateTest = true;
        if (!AppIdentity::attendedTestLayoutIsValid(options.environment, attendedTestRoot, options.applicationID))
            return AppIdentity::attendedTestExitStatus;
    }
    options.arguments = std::move(lumoraArguments);
    options.alwaysNonUnique = true;
    if (provider)
        options.providerProgram = std::filesystem::path(*provider);
    auto app = LumoraApp::create(std::move(options));
    Host host(app, std::move(steps), std::move(view));
    print("start", JSON { { "boardFolder", app->boardFolder().string() }, { "pid", int(::getpid()) } });
    int status = app->runApplication();
    UpdaterController& updater = app->updater();
    print("final", JSON { { "updater", JSON {
        { "isEnabled", updater.isEnabled() },
        { "feed", updater.feed() },
        { "canCheckForUpdates", updater.canCheckForUpdates().get() },
        { "automaticallyChecksForUpdates", updater.automaticallyChecksForUpdates().get() },
    } } });
    print("exit", JSON { { "status", status } });
    return status;
}
