#include "app/workspace/LumoraApp.h"

#include "app/workspace/AppIdentity.h"
#include "app/workspace/BoardFolder.h"
#include "app/workspace/BoardWindow.h"
#include "app/workspace/LumoraCommands.h"
#include "app/workspace/NotificationBus.h"
#include "app/workspace/RunQCPresenter.h"
#include "app/workspace/SidecarBridge.h"
#include "app/workspace/WorkspaceStyle.h"
#include "core/base/DataFolder.h"
#include "core/base/ResourceBundle.h"

#include <adwaita.h>

#include <algorithm>

namespace lumora {

namespace {

Gio::Application::Flags flagsFor(const LumoraApp::Options& options)
{
    // Test and QA runs never join (or stand in for) the user's running Lumora.
    if (options.alwaysNonUnique || isTestOrQARun(options.environment, options.arguments))
        return Gio::Application::Flags::NON_UNIQUE;
    return Gio::Application::Flags::DEFAULT_FLAGS;
}

}

Glib::RefPtr<LumoraApp> LumoraApp::create(Options options)
{
    return Glib::make_refptr_for_instance<LumoraApp>(new LumoraApp(std::move(options)));
}

LumoraApp::LumoraApp(Options options)
    : Gtk::Application(options.applicationID, flagsFor(options))
    , m_options(std::move(options))
    , m_preferences(m_options.preferencesFile.value_or(Preferences::defaultFile()))
{
    const ProcessEnvironment& environment = m_options.environment;
    const std::vector<std::string>& arguments = m_options.arguments;
    // 1–3. The test-host flag, the stored appearance and the QA evidence flag.
    m_testing = AppIdentity::testing(environment);
    m_appearance = m_preferences.appearance();
    m_updater = std::make_unique<UpdaterController>(m_options.environment, m_options.applicationID, m_options.attendedUpdateTest,
        UpdaterController::noUpdatesEngine(m_preferences.file()));
    m_qaEvidence = std::find(arguments.begin(), arguments.end(), qaEvidenceArgument) != arguments.end();
    // 4. The integration-test host build would leave the dock here; a Linux desktop has no
    // such policy, so nothing changes (AppIdentity::isTestHost tells the build apart).

    // 5–7. The board folder and the library, made now, before any window.
    auto folder = lumora::boardFolder(environment, arguments);
    if (!folder) {
        m_startFailureHeading = "Board storage";
        m_startFailure = folder.error().describe();
        return;
    }
    m_boardFolder = *folder;
    auto library = Library::create(BoardStore(m_boardFolder), environment, arguments);
    if (!library) {
        m_startFailureHeading = std::string(CatalogueFailure::message);
        m_startFailure = library.error().informativeText();
        return;
    }
    m_library = std::move(*library);

    // 8–9. The QC engine manager, on the library. A test-host or QA evidence run gives it the
    // data folder around its own board folder, whatever LUMORA_DATA_DIR says, and starts none of
    // its services. The panes keep their website data in the same folder.
    Sidecar::Options sidecarOptions;
    if (m_testing || m_qaEvidence) {
        ProcessEnvironment own = environment;
        own.erase("LUMORA_DATA_DIR");
        sidecarOptions.folder = DataFolder::forBoardFolder(own, m_boardFolder);
    } else {
        sidecarOptions.startServices = true;
    }
    sidecarOptions.providerProgram = m_options.providerProgram;
    // A theme of "system" in a run follows what the application shows when the run starts.
    sidecarOptions.darkAppearance = [] { return bool(adw_style_manager_get_dark(adw_style_manager_get_default())); };
    m_sidecar = Sidecar::create(std::make_shared<SidecarLibraryAdapter>(m_library), std::move(sidecarOptions));
    DataFolder::setForProcess(m_sidecar->folder());
}

LumoraApp::~LumoraApp()
{
    m_saveAsProject.disconnect();
}

int LumoraApp::runApplication()
{
    int status = run(0, nullptr);
    return m_exitStatus ? m_exitStatus : status;
}

void LumoraApp::terminate(int exitStatus)
{
    m_exitStatus = exitStatus;
    quit();
}

void LumoraApp::on_startup()
{
    Gtk::Application::on_startup();
    adw_init();
    WorkspaceStyle::install();
    // Our icon, staged beside the resources as share/icons.
    if (auto executable = ResourceBundle::executableDirectory()) {
        for (const auto& icons : { *executable / ".." / "share" / "icons", *executable / "share" / "icons" }) {
            std::error_code error;
            if (std::filesystem::is_directory(icons, error)) {
                gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), icons.c_str());
                break;
            }
        }
    }
    gtk_window_set_default_icon_name(m_options.applicationID.c_str());
    LumoraCommands::install(*this);
    // A test-host run applies no appearance and answers no notifications.
    if (!m_testing)
        applyAppearance();
    if (!m_testing && m_library && m_sidecar) {
        m_runQC = std::make_unique<RunQCPresenter>(*this);
        m_boardProjectHost = BoardProjectSheetHost::create(m_sidecar->projects(), m_library->catalogue());
        m_saveAsProject = NotificationBus::shared().observe(NotificationBus::saveAsProject,
            [this](const std::shared_ptr<BoardSession>& session) { saveAsProject(session); });
    }
}

void LumoraApp::saveAsProject(std::shared_ptr<BoardSession> session)
{
    // The posting window's board; a post without one means the active board.
    if (!session && m_library)
        session = m_library->activeSession();
    if (!session || !m_boardProjectHost)
        return;
    const char* theme = adw_style_manager_get_dark(adw_style_manager_get_default()) ? "dark" : "light";
    ProjectDraft draft = ProjectDraft::fromBoard(session->board(), session->address(), theme);
    m_boardProjectHost->present(std::move(draft), static_cast<GtkWindow*>(session->window()));
}

void LumoraApp::on_activate()
{
    if (m_startFailure) {
        showStartFailure();
        return;
    }
    auto windows = boardWindows();
    if (!windows.empty()) {
        gtk_window_present(windows.back()->window());
        return;
    }
    openBoardWindow();
}

void LumoraApp::on_shutdown()
{
    // The platform's "will terminate": the QC engine manager stops its server, its jobs and its
    // timer, and waits a moment for them, so that no engine outlives the application.
    if (m_sidecar && !m_shutDown)
        m_sidecar->shutdown();
    m_shutDown = true;
    Gtk::Application::on_shutdown();
}

void LumoraApp::showStartFailure()
{
    GtkWidget* dialog = adw_message_dialog_new(nullptr, m_startFailureHeading.c_str(), m_startFailure->c_str());
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), "ok", "OK");
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "ok");
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "ok");
    gtk_window_set_application(GTK_WINDOW(dialog), gobj());
    g_signal_connect(dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char*, LumoraApp* app) {
        app->m_exitStatus = catalogueFailureStatus;
        app->quit();
    }), this);
    presentAlert(dialog);
}

void LumoraApp::presentAlert(GtkWidget* dialog)
{
    gtk_window_present(GTK_WINDOW(dialog));
    m_alertPresented.emit(dialog);
}

void LumoraApp::setAppearance(const std::string& appearance)
{
    if (auto stored = m_preferences.setAppearance(appearance); !stored)
        g_warning("The appearance could not be stored: %s", stored.error().describe().c_str());
    m_appearance = appearance;
    if (!m_testing)
        applyAppearance();
}

void LumoraApp::restoreAppearance(const std::optional<std::string>& stored)
{
    if (stored)
        return setAppearance(*stored);
    if (auto removed = m_preferences.removeAppearance(); !removed)
        g_warning("The appearance could not be stored: %s", removed.error().describe().c_str());
    m_appearance = std::string(Preferences::defaultAppearance);
    if (!m_testing)
        applyAppearance();
}

void LumoraApp::applyAppearance()
{
    AdwColorScheme scheme = ADW_COLOR_SCHEME_DEFAULT;
    switch (Preferences::colorScheme(m_appearance)) {
    case Preferences::ColorScheme::Dark:
        scheme = ADW_COLOR_SCHEME_FORCE_DARK;
        break;
    case Preferences::ColorScheme::Light:
        scheme = ADW_COLOR_SCHEME_FORCE_LIGHT;
        break;
    case Preferences::ColorScheme::System:
        break;
    }
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), scheme);
}

BoardWindow& LumoraApp::openBoardWindow()
{
    BoardWindow& window = BoardWindow::create(*this);
    m_boardWindowOpened.emit(window);
    gtk_window_present(window.window());
    return window;
}

std::vector<BoardWindow*> LumoraApp::boardWindows() const
{
    std::vector<BoardWindow*> result;
    for (GList* item = gtk_application_get_windows(const_cast<GtkApplication*>(gobj())); item; item = item->next) {
        if (BoardWindow* window = BoardWindow::from(GTK_WINDOW(item->data)))
            result.push_back(window);
    }
    // The list runs from the most recently focused; give them in the order they were opened.
    std::reverse(result.begin(), result.end());
    return result;
}

}
