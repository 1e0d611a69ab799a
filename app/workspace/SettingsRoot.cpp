/*
 * Builds and keeps the single settings window. A static pointer holds the open SettingsRoot:
 * present makes it on the first call and only raises it afterwards, and the window's destroy
 * handler clears the pointer and deletes the object, so the window owns its SettingsRoot. The
 * constructor fills a view stack from the tab table and puts the stack's switcher in the header
 * bar. It hooks the stack's visible-child change and the window's map to fitWindowToSelectedTab,
 * which sizes the window from the selected page's measured height. checkForUpdates runs one check
 * and reports its outcome in a message dialog.
 */
#include "app/workspace/SettingsRoot.h"

#include "app/agent/AgentAccessView.h"
#include "app/agent/EnginesSettingsView.h"
#include "app/common/MonitorWorkArea.h"
#include "app/inspector/MeasuredCoverageView.h"

#include "app/workspace/FileManager.h"
#include "app/workspace/LumoraApp.h"
#include "app/workspace/UpdaterController.h"
#include "core/catalogue/Catalogue.h"

#include <algorithm>
#include <memory>

namespace lumora {

namespace {

// Set by present and cleared by the destroy handler of the window it belongs to.
SettingsRoot* openRoot = nullptr;

struct Tab {
    const char* title;
    const char* iconName;
    int fixedHeight; // 0: the view's own height
};
// The tabs in order.
constexpr Tab tabs[] = {
    { "General", "emblem-system-symbolic", 0 },
    { "Engines", "package-x-generic-symbolic", 610 },
    { "Agent access", "utilities-terminal-symbolic", 640 },
    { "What's measured", "applications-engineering-symbolic", 600 },
};

// The agent access pane shows its confirmations through the application (which tools watch) and
// its run folders in the file manager.
AgentAccessView::Hooks agentAccessHooks(GtkApplication* application)
{
    AgentAccessView::Hooks hooks;
    hooks.showItem = [](const std::filesystem::path& item, GtkWindow* parent) { FileManager::showItem(item, parent); };
    // Glib::wrap_auto with take_copy false returns the application's C++ wrapper without adding a
    // reference; when that is not a LumoraApp, presentAlert stays unset.
    auto* app = application ? dynamic_cast<LumoraApp*>(Glib::wrap_auto(G_OBJECT(application), false)) : nullptr;
    if (app)
        hooks.presentAlert = [app](GtkWidget* dialog) { app->presentAlert(dialog); };
    return hooks;
}

// A page scrolls rather than forcing the window taller than the fitted height.
GtkWidget* scrolling(GtkWidget* content)
{
    GtkWidget* scroller = gtk_scrolled_window_new();
    // Never scrolls sideways, so the page is laid out at the window's width; a vertical scrollbar
    // appears only when the page is taller than the window.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), content);
    return scroller;
}

}

SettingsRoot& SettingsRoot::present(GtkApplication* application, const Catalogue& catalogue, UpdaterController& updater,
    AppearanceBinding appearance, std::shared_ptr<Sidecar> sidecar)
{
    // Later calls ignore their arguments and only bring the existing window to the front.
    if (!openRoot)
        openRoot = new SettingsRoot(application, catalogue, updater, std::move(appearance), std::move(sidecar));
    gtk_window_present(openRoot->m_window);
    return *openRoot;
}

SettingsRoot* SettingsRoot::current()
{
    return openRoot;
}

SettingsRoot::SettingsRoot(GtkApplication* application, const Catalogue& catalogue, UpdaterController& updater,
    AppearanceBinding appearance, std::shared_ptr<Sidecar> sidecar)
{
    m_window = GTK_WINDOW(adw_window_new());
    if (application)
        gtk_window_set_application(m_window, application);
    gtk_widget_set_name(GTK_WIDGET(m_window), "settings");

    m_stack = ADW_VIEW_STACK(adw_view_stack_new());
    adw_view_stack_set_vhomogeneous(m_stack, FALSE);
    for (const Tab& tab : tabs) {
        GtkWidget* content = nullptr;
        // Only General has height 0. The other tabs pick their view by title, and Engines or Agent
        // access without a Sidecar fall through to an empty box of contentWidth by the tab's fixed
        // height, so fitting still has that height to measure.
        if (tab.fixedHeight == 0) {
            content = GeneralSettingsView::create(catalogue, updater, appearance);
        } else if (std::string_view(tab.title) == "What's measured") {
            // The catalogue's measured coverage, a view of its own fixed size.
            auto* coverage = Gtk::make_managed<MeasuredCoverageView>(catalogue);
            content = GTK_WIDGET(coverage->gobj());
        } else if (std::string_view(tab.title) == "Engines" && sidecar) {
            content = EnginesSettingsView::create(sidecar);
        } else if (std::string_view(tab.title) == "Agent access" && sidecar) {
            content = AgentAccessView::create(sidecar, agentAccessHooks(application));
        } else {
            content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            gtk_widget_set_size_request(content, contentWidth, tab.fixedHeight);
        }
        // The title doubles as the page's name, which is what select and the visible-child-name
        // calls use.
        AdwViewStackPage* page = adw_view_stack_add_titled(m_stack, scrolling(content), tab.title, tab.title);
        adw_view_stack_page_set_icon_name(page, tab.iconName);
    }

    GtkWidget* switcher = adw_view_switcher_new();
    adw_view_switcher_set_stack(ADW_VIEW_SWITCHER(switcher), m_stack);
    adw_view_switcher_set_policy(ADW_VIEW_SWITCHER(switcher), ADW_VIEW_SWITCHER_POLICY_NARROW);
    m_headerBar = adw_header_bar_new();
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(m_headerBar), switcher);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(column), m_headerBar);
    gtk_widget_set_vexpand(GTK_WIDGET(m_stack), TRUE);
    gtk_box_append(GTK_BOX(column), GTK_WIDGET(m_stack));
    adw_window_set_content(ADW_WINDOW(m_window), column);

    // General is selected and titled directly here, because the visible-child handler is connected
    // only further down.
    adw_view_stack_set_visible_child_name(m_stack, tabs[0].title);
    followSelectedTab();
    // A first size before it is shown; fitted again once mapped, when its monitor is known.
    fitWindowToSelectedTab();

    g_signal_connect(m_stack, "notify::visible-child", G_CALLBACK(+[](AdwViewStack*, GParamSpec*, SettingsRoot* root) {
        root->followSelectedTab();
        root->fitWindowToSelectedTab();
    }),
        this);
    // Refits once mapped, when MonitorWorkArea can answer; before that the limit may fall back to
    // 800.
    g_signal_connect(m_window, "map", G_CALLBACK(+[](GtkWidget*, SettingsRoot* root) { root->fitWindowToSelectedTab(); }), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, SettingsRoot* root) {
        if (openRoot == root)
            openRoot = nullptr;
        // The destroy handler is the only place shown that frees the SettingsRoot.
        delete root;
    }),
        this);
}

void SettingsRoot::select(const char* title)
{
    adw_view_stack_set_visible_child_name(m_stack, title);
}

void SettingsRoot::followSelectedTab()
{
    const char* title = adw_view_stack_get_visible_child_name(m_stack);
    gtk_window_set_title(m_window, title ? title : "");
}

void SettingsRoot::fitWindowToSelectedTab()
{
    GtkWidget* page = adw_view_stack_get_visible_child(m_stack);
    if (!page)
        return;
    // gtk_scrolled_window_set_child wraps a child that cannot scroll itself in a GtkViewport, so
    // the page's own content is one or two levels down.
    GtkWidget* content = GTK_IS_SCROLLED_WINDOW(page) ? gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(page)) : page;
    if (GTK_IS_VIEWPORT(content))
        content = gtk_viewport_get_child(GTK_VIEWPORT(content));
    if (!content)
        return;
    int minimum = 0;
    int fitting = 0;
    // Measures the height at the fixed 560 width; minimum is scratch and is reused for the header
    // below.
    gtk_widget_measure(content, GTK_ORIENTATION_VERTICAL, contentWidth, &minimum, &fitting, nullptr, nullptr);

    const int workArea = MonitorWorkArea::height(m_window).value_or(0);
    const int limit = workArea > 0 ? workArea - 100 : 800;
    // Example: a natural height of 500 and a work area of 1000 give a limit of 900 and a content
    // height of 560; a natural height of 900 would give 960, capped to 900; with no monitor the
    // cap is 800.
    const int contentHeight = std::min(limit, fitting + 60);
    int header = gtk_widget_get_height(m_headerBar);
    // Before the header bar is allocated its height is 0, so its natural height at the same width
    // is measured instead.
    if (header <= 0)
        gtk_widget_measure(m_headerBar, GTK_ORIENTATION_VERTICAL, contentWidth, &minimum, &header, nullptr, nullptr);
    // The default size counts the frame the toolkit draws around the window on X11 (its
    // border or shadow) as well; the content alone is what is fitted.
    double frameX = 0;
    double frameY = 0;
    if (gtk_widget_get_realized(GTK_WIDGET(m_window)))
        gtk_native_get_surface_transform(GTK_NATIVE(m_window), &frameX, &frameY);
    m_fittedContentHeight = contentHeight;
    m_fittedLimit = limit;
    gtk_window_set_default_size(m_window, contentWidth + static_cast<int>(2 * frameX),
        contentHeight + header + static_cast<int>(2 * frameY));
}

void checkForUpdates(UpdaterController& updater, GtkWindow* parent)
{
    Updater* engine = updater.updater();
    // No updater, or checks not allowed: no check is made and no dialog is shown.
    if (!engine || !updater.canCheckForUpdates().get())
        return;
    // The connection is shared with its own slot so that the slot can disconnect itself on the
    // first result, which gives one dialog per call.
    auto connection = std::make_shared<sigc::connection>();
    *connection = engine->checkFinished().connect([parent, connection](Updater::CheckResult result) {
        connection->disconnect();
        // NoUpdateSource takes the heading and body declared with this function; every other
        // result takes the plain heading.
        GtkWidget* dialog = result == Updater::CheckResult::NoUpdateSource
            ? adw_message_dialog_new(parent, noUpdateSourceHeading.data(), noUpdateSourceBody.data())
            : adw_message_dialog_new(parent, "No update available", nullptr);
        adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), "ok", "OK");
        gtk_window_present(GTK_WINDOW(dialog));
    });
    updater.checkForUpdates();
}

}
