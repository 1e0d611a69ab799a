#pragma once

// LumoraApp: the application. It reads the environment and the launch arguments once, picks the
// board folder, makes the one Library at once (before any window), applies the stored appearance
// and opens a board window when it is activated. Every board window has its own BoardSession on
// the shared library.
//
// The application is unique per application id, so that a second start opens its window in the
// running one; test and QA runs are never unique, so that they neither reach nor replace the
// user's running Lumora. A run as integration-test host (LUMORA_TEST_HOST exactly "1") shows only
// a placeholder text in its windows. When the catalogue cannot be loaded, the application shows
// "Catalogue resource missing or invalid" with the error and ends with status 1 once the alert
// is answered.
//
// The application makes the one QC engine manager (Sidecar) with the library and shuts it down
// when it ends. It answers "Save as project…" (Lumora.saveAsProject) with a project draft of the
// posting window's board, which opens the project editor over that window, and Run QC
// (Lumora.runQC) with the Run QC sheet on the window that asked (RunQCPresenter). The QA evidence
// steps belong to their own subsystem; their places here are marked as hooks. Main thread only.

#include "app/agent/BoardProjectSheetHost.h"
#include "app/sidecar/Sidecar.h"
#include "app/workspace/Library.h"
#include "app/workspace/Preferences.h"
#include "app/workspace/UpdaterController.h"
#include "core/base/TestOrQARun.h"

#include <gtkmm/application.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

class BoardSession;
class BoardWindow;
class RunQCPresenter;

class LumoraApp final : public Gtk::Application {
public:
    static constexpr std::string_view qaEvidenceArgument = "--qa-evidence";
    static constexpr int defaultWidth = 1440;
    static constexpr int defaultHeight = 920;
    static constexpr int catalogueFailureStatus = 1;

    struct Options {
        // The application id of this build (com.quorvel.lumora.linux, a QA id, or the test host's).
        std::string applicationID;
        ProcessEnvironment environment;
        // The launch arguments, the program path first.
        std::vector<std::string> arguments;
        // Never unique, whatever the run (tools that host the application in their process).
        bool alwaysNonUnique = false;
        // The preferences file; the user's when nothing.
        std::optional<std::filesystem::path> preferencesFile;
        // This build is one made for the attended update test.
        bool attendedUpdateTest = false;
        // The provider program the QC engine manager names and starts; the one beside the
        // executable when nothing (tools put a stand-in there).
        std::optional<std::filesystem::path> providerProgram;
        // Starts the QA evidence run when a board window is shown in a "--qa-evidence" run (the
        // run itself belongs to the evidence subsystem, which makes it happen once).
        std::function<void(LumoraApp&, const std::shared_ptr<BoardSession>&)> qaEvidenceRun;
    };

    static Glib::RefPtr<LumoraApp> create(Options options);
    ~LumoraApp() override;

    // Runs the application; the process's exit status.
    int runApplication();
    // Quits the application, which then ends with `exitStatus`.
    void terminate(int exitStatus);

    const Options& options() const { return m_options; }
    // LUMORA_TEST_HOST is exactly "1": windows show the placeholder only.
    bool testing() const { return m_testing; }
    bool qaEvidence() const { return m_qaEvidence; }
    // The library; nothing when the catalogue could not be loaded.
    const std::shared_ptr<Library>& library() const { return m_library; }
    // Why the library could not be made, while that is so.
    const std::optional<std::string>& startFailure() const { return m_startFailure; }
    const std::filesystem::path& boardFolder() const { return m_boardFolder; }
    // The one QC engine manager; nothing when the library could not be made.
    const std::shared_ptr<Sidecar>& sidecar() const { return m_sidecar; }

    // The stored appearance ("system", "light" or "dark") and its application to every window.
    const std::string& appearance() const { return m_appearance; }
    void setAppearance(const std::string& appearance);
    // Puts back an appearance read earlier with `Preferences::storedAppearance`: the same value,
    // or no value at all (the default), and applies it.
    void restoreAppearance(const std::optional<std::string>& stored);
    Preferences& preferences() { return m_preferences; }
    // Whether and how this build checks for updates.
    UpdaterController& updater() { return *m_updater; }

    // A new board window, shown.
    BoardWindow& openBoardWindow();
    std::vector<BoardWindow*> boardWindows() const;

    // For tools and tests: each board window as it opens, each alert as it is presented.
    sigc::signal<void(BoardWindow&)>& boardWindowOpened() { return m_boardWindowOpened; }
    sigc::signal<void(GtkWidget*)>& alertPresented() { return m_alertPresented; }
    // An alert of the application or one of its windows is shown (tools watch these).
    void presentAlert(GtkWidget* dialog);
    // The host of the board-project editor; nothing in a test-host run or without a library.
    const std::shared_ptr<BoardProjectSheetHost>& boardProjectHost() const { return m_boardProjectHost; }

protected:
    explicit LumoraApp(Options options);
    void on_startup() override;
    void on_activate() override;
    void on_shutdown() override;

private:
    void applyAppearance();
    void showStartFailure();
    void saveAsProject(std::shared_ptr<BoardSession> session);

    Options m_options;
    bool m_testing = false;
    bool m_qaEvidence = false;
    std::filesystem::path m_boardFolder;
    std::shared_ptr<Library> m_library;
    std::shared_ptr<Sidecar> m_sidecar;
    std::unique_ptr<RunQCPresenter> m_runQC;
    std::optional<std::string> m_startFailure;
    std::string m_startFailureHeading;
    Preferences m_preferences;
    std::unique_ptr<UpdaterController> m_updater;
    std::string m_appearance;
    int m_exitStatus = 0;
    bool m_shutDown = false;
    sigc::signal<void(BoardWindow&)> m_boardWindowOpened;
    sigc::signal<void(GtkWidget*)> m_alertPresented;
    std::shared_ptr<BoardProjectSheetHost> m_boardProjectHost;
    sigc::connection m_saveAsProject;
};

}
