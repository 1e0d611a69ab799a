/*
 * Builds and runs one board window. create attaches a heap BoardWindow to a new
 * AdwApplicationWindow, whose data destructor deletes it, and from finds it again from the
 * GtkWindow. build makes the window's session and lays out the header bar, a sidebar column, and a
 * flap holding the workspace (banner, board header, canvas, capture confirmation, status line)
 * with the inspector column. It then hands the slots to Sidebar, BoardHeader, StatusLine and
 * BoardToolbar. Signals from the session, the library, the notification bus and the style manager
 * each call a refresh method that rereads the current state; release cuts the connections it keeps
 * when the window is destroyed, before its widgets go.
 */
#include "app/workspace/BoardWindow.h"

#include "app/inspector/PaneInspector.h"
#include "app/inspector/PaneRuntimeAdapter.h"
#include "app/panes/PaneRuntime.h"
#include "app/workspace/AppIdentity.h"
#include "app/workspace/BoardCanvas.h"
#include "app/workspace/BoardHeader.h"
#include "app/workspace/BoardToolbar.h"
#include "app/workspace/FileManager.h"
#include "app/workspace/LumoraApp.h"
#include "app/workspace/LumoraCommands.h"
#include "app/workspace/NotificationBus.h"
#include "app/workspace/Sidebar.h"
#include "app/workspace/StatusLine.h"
#include "app/workspace/WorkspaceStyle.h"
#include "core/resolver/Resolver.h"

#include <adwaita.h>

namespace lumora {

namespace {

// Key of the BoardWindow pointer stored on its GtkWindow; create and from must use the same one.
constexpr const char* windowKey = "lumora-board-window";
constexpr const char* selectPaneTitle = "Select a pane";
constexpr const char* selectPaneDescription = "Device settings and live page metrics appear here.";
constexpr const char* storageTitle = "Board storage";

// Pre-incremented, so the first window gets serial 1, the second 2, and so on for the process.
unsigned nextSerial = 0;

GtkWidget* divider()
{
    return gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
}

}

BoardWindow& BoardWindow::create(LumoraApp& app)
{
    GtkWidget* window = adw_application_window_new(app.gobj());
    auto* board = new BoardWindow(app, GTK_WINDOW(window));
    // The window owns its board window: both go together.
    g_object_set_data_full(G_OBJECT(window), windowKey, board, [](gpointer data) { delete static_cast<BoardWindow*>(data); });
    // Returned by reference; the object lives until the window's data is freed.
    return *board;
}

BoardWindow* BoardWindow::from(GtkWindow* window)
{
    // A null window, or one not made by create, gives null.
    return window ? static_cast<BoardWindow*>(g_object_get_data(G_OBJECT(window), windowKey)) : nullptr;
}

BoardWindow::BoardWindow(LumoraApp& app, GtkWindow* window)
    : m_app(app)
    , m_window(window)
    , m_serial(++nextSerial)
{
    WorkspaceStyle::install();
    gtk_window_set_title(m_window, AppIdentity::displayName.data());
    gtk_window_set_default_size(m_window, LumoraApp::defaultWidth, LumoraApp::defaultHeight);
    gtk_widget_set_name(GTK_WIDGET(m_window), "board-window");
    // Test runs and a missing library get the placeholder; only build makes a session.
    if (app.testing() || !app.library())
        buildPlaceholder();
    else
        build();
}

BoardWindow::~BoardWindow()
{
    // release also runs on the window's destroy signal, so it can run twice; its lists and the
    // alert pointer are emptied on the first run.
    release();
}

void BoardWindow::release()
{
    // Signals of the session, the library and the style manager outlive the window's widgets.
    for (auto& connection : m_connections)
        connection.disconnect();
    m_connections.clear();
    // Only the style manager handler is stored here; handlers on this window's own widgets go with
    // them.
    for (auto [object, handler] : m_handlers)
        g_signal_handler_disconnect(object, handler);
    m_handlers.clear();
    // The member is nulled before the dialog is destroyed.
    if (GtkWidget* alert = std::exchange(m_storageAlert, nullptr))
        gtk_window_destroy(GTK_WINDOW(alert));
    // Cleared only if the session still names this window.
    if (m_session && m_session->window() == m_window)
        m_session->setWindow(nullptr);
    if (m_sidebar)
        m_sidebar->release();
    if (m_header)
        m_header->release();
    if (m_statusLine)
        m_statusLine->release();
    if (m_toolbar)
        m_toolbar->release();
    // The canvas and inspector are owned by their containers; only the pointers are dropped.
    m_canvas = nullptr;
    m_inspector = nullptr;
}

void BoardWindow::buildPlaceholder()
{
    // An integration-test host run: the text alone, no session, no observers, no appearance.
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* header = adw_header_bar_new();
    gtk_box_append(GTK_BOX(content), header);
    GtkWidget* label = gtk_label_new(AppIdentity::testHostPlaceholder.data());
    gtk_widget_set_name(label, "test-host-placeholder");
    gtk_widget_set_vexpand(label, true);
    gtk_box_append(GTK_BOX(content), label);
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(m_window), content);
}

void BoardWindow::build()
{
    // Each window makes its own session on the shared library.
    m_session = BoardSession::create(m_app.library(), PaneRuntime::make, std::make_shared<MonotonicClock>(),
        std::make_shared<MainLoopScheduler>());

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    m_headerBar = adw_header_bar_new();
    gtk_widget_set_name(m_headerBar, "board-header-bar");
    gtk_box_append(GTK_BOX(content), m_headerBar);

    // Left to right: the sidebar column, then the flap holding the workspace and the inspector.
    GtkWidget* columns = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_vexpand(columns, true);
    gtk_box_append(GTK_BOX(content), columns);

    // The sidebar column; hidden until the sidebar fills it.
    m_sidebarSlot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(m_sidebarSlot, "board-sidebar");
    gtk_widget_set_size_request(m_sidebarSlot, sidebarWidth, -1);
    gtk_widget_set_visible(m_sidebarSlot, false);
    gtk_box_append(GTK_BOX(columns), m_sidebarSlot);

    // The workspace with the inspector as a flap at its end that never folds over it.
    m_flap = adw_flap_new();
    gtk_widget_set_hexpand(m_flap, true);
    adw_flap_set_flap_position(ADW_FLAP(m_flap), GTK_PACK_END);
    adw_flap_set_fold_policy(ADW_FLAP(m_flap), ADW_FLAP_FOLD_POLICY_NEVER);
    adw_flap_set_locked(ADW_FLAP(m_flap), true);
    // buildWorkspace must run here, before the parts below: it creates m_headerSlot,
    // m_statusLineSlot and both dividers, which BoardHeader and StatusLine are given and which get
    // shown once those exist.
    adw_flap_set_content(ADW_FLAP(m_flap), buildWorkspace());
    adw_flap_set_separator(ADW_FLAP(m_flap), gtk_separator_new(GTK_ORIENTATION_VERTICAL));

    m_inspectorColumn = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(m_inspectorColumn, "inspector-column");
    gtk_widget_set_size_request(m_inspectorColumn, inspectorWidth, -1);
    gtk_widget_add_css_class(m_inspectorColumn, "background");
    m_inspectorPlaceholder = adw_status_page_new();
    gtk_widget_set_name(m_inspectorPlaceholder, "inspector-placeholder");
    adw_status_page_set_title(ADW_STATUS_PAGE(m_inspectorPlaceholder), selectPaneTitle);
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(m_inspectorPlaceholder), WorkspaceStyle::sidebarRight);
    adw_status_page_set_description(ADW_STATUS_PAGE(m_inspectorPlaceholder), selectPaneDescription);
    gtk_widget_set_vexpand(m_inspectorPlaceholder, true);
    gtk_widget_add_css_class(m_inspectorPlaceholder, "compact");
    // The placeholder stays in the column for good; refreshInspector hides it while an inspector
    // sits below it and shows it when there is none.
    gtk_box_append(GTK_BOX(m_inspectorColumn), m_inspectorPlaceholder);
    // The column is exactly its width, however wide the inspector would like to be.
    // (a scrolled window that never scrolls and does not pass its child's natural width on).
    GtkWidget* fixed = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(fixed), GTK_POLICY_NEVER, GTK_POLICY_NEVER);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(fixed), false);
    gtk_widget_set_size_request(fixed, inspectorWidth, -1);
    gtk_widget_set_hexpand(fixed, false);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(fixed), m_inspectorColumn);
    adw_flap_set_flap(ADW_FLAP(m_flap), fixed);
    // Starts open or closed as the session says.
    adw_flap_set_reveal_flap(ADW_FLAP(m_flap), m_session->showInspector());
    gtk_box_append(GTK_BOX(columns), m_flap);

    adw_application_window_set_content(ADW_APPLICATION_WINDOW(m_window), content);

    m_sidebar = std::make_unique<Sidebar>(m_session, m_sidebarSlot);
    m_header = std::make_unique<BoardHeader>(m_session, m_headerSlot);
    // The divider is shown once the board header exists.
    gtk_widget_set_visible(m_headerDivider, true);
    m_statusLine = std::make_unique<StatusLine>(m_session, m_statusLineSlot);
    gtk_widget_set_visible(m_statusDivider, true);
    // The window's actions are installed before the toolbar whose buttons name them.
    LumoraCommands::installWindow(*this);
    m_toolbar = std::make_unique<BoardToolbar>(m_session, m_app.gobj(), m_headerBar);

    // The inspector follows `showInspector` both ways: a flap closed by the toolkit turns it off.
    m_connections.push_back(m_session->showInspectorChanged().connect([this](const bool& show) {
        // Both sides compare before setting, so the flap's notify and the session's signal don't
        // bounce each change back and forth.
        if (adw_flap_get_reveal_flap(ADW_FLAP(m_flap)) != show)
            adw_flap_set_reveal_flap(ADW_FLAP(m_flap), show);
    }));
    g_signal_connect_swapped(m_flap, "notify::reveal-flap", G_CALLBACK(+[](BoardWindow* window) {
        bool revealed = adw_flap_get_reveal_flap(ADW_FLAP(window->m_flap));
        if (window->m_session->showInspector() != revealed)
            window->m_session->setShowInspector(revealed);
    }), this);

    Library& library = m_session->library();
    // Each signal calls one refresh method, which rereads the current state rather than using the
    // value passed.
    m_connections.push_back(library.boardNoticeChanged().connect([this](const auto&) { refreshBanner(); }));
    m_connections.push_back(library.errorChanged().connect([this](const auto&) { refreshStorageAlert(); }));
    m_connections.push_back(m_session->captureURLChanged().connect([this](const auto&) { refreshConfirmation(); }));
    m_connections.push_back(m_session->captureNotesChanged().connect([this](const auto&) { refreshConfirmation(); }));
    // The inspector is rebuilt or updated on selection changes, board edits and board switches.
    m_connections.push_back(m_session->selectedIDChanged().connect([this](const auto&) { refreshInspector(); }));
    m_connections.push_back(m_session->changed().connect([this] { refreshInspector(); }));
    m_connections.push_back(m_session->boardIDChanged().connect([this](const auto&) { refreshInspector(); }));
    m_connections.push_back(NotificationBus::shared().observe(NotificationBus::focusLocation, [this](const auto&) { focusLocation(); }));
    // The QA evidence run scrolls a shown inspector to its readout or its quirk findings.
    for (std::string_view name : { NotificationBus::qaReadout, NotificationBus::qaQuirks }) {
        m_connections.push_back(NotificationBus::shared().observe(name, [this, name](const auto&) {
            // Passed on only while an inspector exists and the flap is meant to be shown.
            if (m_inspector && m_session->showInspector())
                m_inspector->handleNotification(name);
        }));
    }

    AdwStyleManager* styles = adw_style_manager_get_default();
    // The style manager is application-wide and outlives this window, so its handler id is kept
    // for release to disconnect.
    m_handlers.emplace_back(styles, g_signal_connect_swapped(styles, "notify::dark", G_CALLBACK(+[](BoardWindow* window) {
        window->refreshScheme();
    }), this));
    // Each map runs shown, so showing the window again makes its session active again.
    g_signal_connect_swapped(m_window, "map", G_CALLBACK(+[](BoardWindow* window) { window->shown(); }), this);
    // On unmap the session forgets the window, but only if it still names this one.
    g_signal_connect_swapped(m_window, "unmap", G_CALLBACK(+[](BoardWindow* window) {
        if (window->m_session->window() == window->m_window)
            window->m_session->setWindow(nullptr);
    }), this);
    // The toolkit disposes the window's widgets before this object goes: nothing may reach them
    // from then on.
    g_signal_connect_swapped(m_window, "destroy", G_CALLBACK(+[](BoardWindow* window) { window->release(); }), this);

    // Brings every part to the current state, since the signals only report later changes.
    refreshScheme();
    refreshBanner();
    refreshConfirmation();
    refreshInspector();
    refreshStorageAlert();
}

GtkWidget* BoardWindow::buildWorkspace()
{
    // Top to bottom: banner, board header, divider, canvas, capture confirmation, divider, status
    // line; the header, the status line and their dividers start hidden.
    m_workspace = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(m_workspace, "workspace");
    gtk_widget_add_css_class(m_workspace, WorkspaceStyle::workspace);
    gtk_widget_set_hexpand(m_workspace, true);

    m_banner = buildBanner();
    gtk_box_append(GTK_BOX(m_workspace), m_banner);

    // The board header's place, padded 24 left and right and 19 top and bottom by the header.
    m_headerSlot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(m_headerSlot, "board-header");
    gtk_widget_set_visible(m_headerSlot, false);
    gtk_box_append(GTK_BOX(m_workspace), m_headerSlot);
    m_headerDivider = divider();
    gtk_widget_set_visible(m_headerDivider, false);
    gtk_box_append(GTK_BOX(m_workspace), m_headerDivider);

    // Managed, so the box owns the canvas and m_canvas is only a pointer.
    m_canvas = Gtk::make_managed<BoardCanvas>(m_session);
    gtk_box_append(GTK_BOX(m_workspace), GTK_WIDGET(m_canvas->gobj()));

    m_confirmation = buildConfirmation();
    gtk_box_append(GTK_BOX(m_workspace), m_confirmation);

    m_statusDivider = divider();
    gtk_widget_set_visible(m_statusDivider, false);
    gtk_box_append(GTK_BOX(m_workspace), m_statusDivider);
    m_statusLineSlot = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_name(m_statusLineSlot, "status-line");
    gtk_widget_set_visible(m_statusLineSlot, false);
    gtk_box_append(GTK_BOX(m_workspace), m_statusLineSlot);
    return m_workspace;
}

GtkWidget* BoardWindow::buildBanner()
{
    // The banner and its divider come and go together.
    GtkWidget* banner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(banner, "board-notice");
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_add_css_class(row, WorkspaceStyle::banner);
    GtkWidget* symbol = gtk_image_new_from_icon_name(WorkspaceStyle::exclamationTriangle);
    gtk_box_append(GTK_BOX(row), symbol);
    // Empty until refreshBanner fills it.
    m_bannerText = gtk_label_new("");
    gtk_widget_set_name(m_bannerText, "board-notice-text");
    gtk_label_set_wrap(GTK_LABEL(m_bannerText), true);
    gtk_label_set_xalign(GTK_LABEL(m_bannerText), 0);
    gtk_widget_set_hexpand(m_bannerText, true);
    gtk_box_append(GTK_BOX(row), m_bannerText);
    GtkWidget* dismiss = gtk_button_new_with_label("Dismiss");
    gtk_widget_set_name(dismiss, "board-notice-dismiss");
    gtk_widget_set_valign(dismiss, GTK_ALIGN_CENTER);
    // The notice belongs to the library: dismissing it clears it for every window.
    g_signal_connect_swapped(dismiss, "clicked", G_CALLBACK(+[](BoardWindow* window) {
        window->m_session->library().setBoardNotice(std::nullopt);
    }), this);
    gtk_box_append(GTK_BOX(row), dismiss);
    gtk_box_append(GTK_BOX(banner), row);
    gtk_box_append(GTK_BOX(banner), divider());
    return banner;
}

GtkWidget* BoardWindow::buildConfirmation()
{
    GtkWidget* confirmation = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_name(confirmation, "capture-confirmation");
    gtk_widget_add_css_class(confirmation, WorkspaceStyle::confirmation);
    GtkWidget* symbol = gtk_image_new_from_icon_name(WorkspaceStyle::checkmarkCircleFill);
    gtk_widget_add_css_class(symbol, "lumora-green");
    gtk_widget_set_valign(symbol, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(confirmation), symbol);

    GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_hexpand(texts, true);
    m_confirmationTitle = gtk_label_new("");
    gtk_widget_add_css_class(m_confirmationTitle, "lumora-confirmation-title");
    gtk_label_set_xalign(GTK_LABEL(m_confirmationTitle), 0);
    gtk_box_append(GTK_BOX(texts), m_confirmationTitle);
    m_confirmationFolder = gtk_label_new("");
    // Selectable so the folder path can be copied.
    gtk_label_set_selectable(GTK_LABEL(m_confirmationFolder), true);
    gtk_label_set_xalign(GTK_LABEL(m_confirmationFolder), 0);
    gtk_box_append(GTK_BOX(texts), m_confirmationFolder);
    m_confirmationNotes = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_append(GTK_BOX(texts), m_confirmationNotes);
    gtk_box_append(GTK_BOX(confirmation), texts);

    GtkWidget* show = gtk_button_new_with_label("Show in File Manager");
    gtk_widget_set_valign(show, GTK_ALIGN_START);
    g_signal_connect_swapped(show, "clicked", G_CALLBACK(+[](BoardWindow* window) {
        // Does nothing when no capture is shown.
        if (const auto& url = window->m_session->captureURL())
            FileManager::showItem(*url, window->m_window);
    }), this);
    gtk_box_append(GTK_BOX(confirmation), show);
    return confirmation;
}

void BoardWindow::refreshBanner()
{
    const auto& notice = m_session->library().boardNotice();
    // With no notice, the banner and its divider hide and the text is emptied.
    gtk_widget_set_visible(m_banner, notice.has_value());
    gtk_label_set_text(GTK_LABEL(m_bannerText), notice ? notice->c_str() : "");
}

void BoardWindow::refreshConfirmation()
{
    const auto& url = m_session->captureURL();
    // Visible exactly while the session has a capture URL.
    gtk_widget_set_visible(m_confirmation, url.has_value());
    // Every refresh removes the old note rows and rebuilds them: two notes give two rows, each a
    // clock icon and the note, which is also its tooltip.
    while (GtkWidget* row = gtk_widget_get_first_child(m_confirmationNotes))
        gtk_box_remove(GTK_BOX(m_confirmationNotes), row);
    if (!url) {
        // The labels are emptied while the confirmation is hidden.
        gtk_label_set_text(GTK_LABEL(m_confirmationTitle), "");
        gtk_label_set_text(GTK_LABEL(m_confirmationFolder), "");
        return;
    }
    gtk_label_set_text(GTK_LABEL(m_confirmationTitle), ("Saved " + url->filename().string()).c_str());
    gtk_label_set_text(GTK_LABEL(m_confirmationFolder), url->parent_path().c_str());
    for (const std::string& note : m_session->captureNotes()) {
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        gtk_widget_set_name(row, "capture-cap-note");
        gtk_widget_add_css_class(row, "lumora-confirmation-note");
        gtk_widget_add_css_class(row, "dim-label");
        gtk_widget_set_tooltip_text(row, note.c_str());
        gtk_box_append(GTK_BOX(row), gtk_image_new_from_icon_name(WorkspaceStyle::clock));
        GtkWidget* text = gtk_label_new(note.c_str());
        gtk_label_set_xalign(GTK_LABEL(text), 0);
        gtk_box_append(GTK_BOX(row), text);
        gtk_box_append(GTK_BOX(m_confirmationNotes), row);
    }
}

void BoardWindow::refreshInspector()
{
    // The selected pane, resolved against the catalogue; a pane that does not resolve shows the
    // placeholder, like no selection.
    const Pane* selected = m_session->selectedPane();
    std::optional<ResolvedPane> resolved;
    // With no selection, or one the resolver rejects, resolved stays empty.
    if (selected) {
        if (auto result = Resolver::resolve(*selected, m_session->catalogue(), 0))
            resolved = std::move(*result);
    }
    if (!resolved) {
        if (m_inspector) {
            // The old inspector leaves the column and the pointer is dropped; the placeholder
            // comes back.
            gtk_box_remove(GTK_BOX(m_inspectorColumn), GTK_WIDGET(m_inspector->gobj()));
            m_inspector = nullptr;
        }
        gtk_widget_set_visible(m_inspectorPlaceholder, true);
        return;
    }
    gtk_widget_set_visible(m_inspectorPlaceholder, false);
    // One inspector per pane: another pane gets a fresh one, with none of the last one's state.
    if (m_inspector && m_inspector->pane().id == selected->id) {
        // The same pane keeps its inspector and gets the fresh resolution on every change.
        m_inspector->setPane(*selected, *resolved);
        return;
    }
    if (m_inspector)
        gtk_box_remove(GTK_BOX(m_inspectorColumn), GTK_WIDGET(m_inspector->gobj()));
    // dynamic_pointer_cast yields null if the session's runtime for this pane isn't a PaneRuntime;
    // the adapter receives that as is.
    auto runtime = std::dynamic_pointer_cast<PaneRuntime>(m_session->runtime(*selected));
    m_inspector = Gtk::make_managed<PaneInspector>(m_session, *selected, *resolved,
        std::make_shared<PaneRuntimeAdapter>(runtime));
    // Takes the column's full height; the placeholder above it is hidden.
    m_inspector->set_vexpand(true);
    gtk_box_append(GTK_BOX(m_inspectorColumn), GTK_WIDGET(m_inspector->gobj()));
}

void BoardWindow::refreshScheme()
{
    // Adds or removes the dark class on the workspace to follow the style manager's dark setting.
    if (adw_style_manager_get_dark(adw_style_manager_get_default()))
        gtk_widget_add_css_class(m_workspace, WorkspaceStyle::dark);
    else
        gtk_widget_remove_css_class(m_workspace, WorkspaceStyle::dark);
}

void BoardWindow::refreshStorageAlert()
{
    const auto& error = m_session->library().error();
    // When the error has been cleared elsewhere, an open alert is destroyed.
    if (!error) {
        if (m_storageAlert) {
            GtkWidget* alert = std::exchange(m_storageAlert, nullptr);
            gtk_window_destroy(GTK_WINDOW(alert));
        }
        return;
    }
    // A new error while the alert is open only replaces its body; no second dialog opens.
    if (m_storageAlert) {
        adw_message_dialog_set_body(ADW_MESSAGE_DIALOG(m_storageAlert), error->c_str());
        return;
    }
    // One alert per window, parented to it, with a single OK response.
    m_storageAlert = adw_message_dialog_new(m_window, storageTitle, error->c_str());
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(m_storageAlert), "ok", "OK");
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(m_storageAlert), "ok");
    // Closing the dialog counts as "ok", so every way out reaches the response handler.
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(m_storageAlert), "ok");
    // Any answer, or closing the alert, clears the library's error.
    g_signal_connect_swapped(m_storageAlert, "response", G_CALLBACK(+[](BoardWindow* window) {
        // The pointer is nulled before setError, so if that announces errorChanged,
        // refreshStorageAlert finds no alert to destroy while this one is answering.
        window->m_storageAlert = nullptr;
        window->m_session->library().setError(std::nullopt);
    }), this);
    m_app.presentAlert(m_storageAlert);
}

void BoardWindow::shown()
{
    // The window shown last names the library's active session.
    m_session->library().setActiveSession(m_session);
    // The session learns its window only when mapped; unmap or release clears it.
    m_session->setWindow(m_window);
    // The QA evidence run starts here with --qa-evidence; it happens once per process.
    if (m_app.qaEvidence() && m_app.options().qaEvidenceRun)
        m_app.options().qaEvidenceRun(m_app, m_session);
}

void BoardWindow::focusLocation()
{
    // m_toolbar is only made by build, so a placeholder window does nothing here.
    if (m_toolbar)
        gtk_widget_grab_focus(m_toolbar->location());
}

}
