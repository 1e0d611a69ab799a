#pragma once

// Sidecar: the one controller through which the application manages the QC engine, a runtime of
// its own (the launcher lumora-qc with Node) that the application starts as child processes.
//
// It owns the data folder shared with the QC engine and the provider program (created 0700 by
// the rule of core/base/DataFolder.h), keeps settings.json and providers.json there, removes a
// stale agent-access.json, and runs every engine command through one runner: the runtime checked
// before each start, the child environment, a process group of its own, the standard output
// read as lines, the progress lines of standard error, a time limit per kind of command, the
// registry of running commands (`jobs`), the activity log and the error tail. Failures reach the
// user through `status`, `stderrTail` and `activity`; the agent token never appears in either.
//
// The application makes exactly one, at start-up, on its Library; the QA evidence runner and the
// tools make their own with an explicit data folder and no services. It sees the library and the
// board windows only through SidecarLibrary. `shutdown()` ends every child process it started
// and waits up to 3 seconds for them, so that none outlives the application.
//
// Every field marked published announces each change on its signal after it took effect; `fields`
// lists them by name for tools. Lives on the main thread and is touched only there: the runner's
// pipes and timers run on the main context, and their callbacks hold the Sidecar weakly.

#include "app/common/Published.h"
#include "app/sidecar/CommandTimeouts.h"
#include "app/sidecar/RunningCommand.h"
#include "app/sidecar/SettingsFile.h"
#include "app/sidecar/SidecarLibrary.h"
#include "core/base/JSON.h"
#include "core/base/TestOrQARun.h"
#include "core/base/UUID.h"

#include <sigc++/sigc++.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

class AgentInstaller;
class AgentProjects;

class Sidecar : public std::enable_shared_from_this<Sidecar> {
public:
    static constexpr std::string_view accessOnStatus = "Agent access is on";
    static constexpr std::string_view accessOffStatus = "Agent access is off";
    static constexpr std::string_view couldNotStartStatus = "The QC engine could not start";
    static constexpr std::string_view missingRuntimePrefix = "Bundled Node runtime or QC engine is missing at ";
    static constexpr std::string_view agentAccessFileName = "agent-access.json";
    static constexpr std::string_view launcherName = "lumora-qc";
    static constexpr std::size_t activityLimit = 50;
    // How long `shutdown` lets the main context run for the ends of the commands it terminated.
    static constexpr double shutdownWaitMilliseconds = 3000;

    struct Options {
        // The data folder; nothing: LUMORA_DATA_DIR, else the board folder's data folder.
        std::optional<std::filesystem::path> folder;
        // The QC runtime root; nothing: LUMORA_QC_ROOT, else qc/ among the resources.
        std::optional<std::filesystem::path> runtimeRoot;
        // Simulator sweep, engine refresh and the 2-second timer (not in test-host and QA runs).
        bool startServices = false;
        // The provider program named in providers.json; nothing: the one beside the executable.
        std::optional<std::filesystem::path> providerProgram;
        CommandTimeouts timeouts;
    };

    // The end of an engine command: every byte of standard output, standard error as text (empty
    // when it is not UTF-8), the exit status (-1: the command did not start).
    using Completion = std::function<void(const std::string& output, const std::string& errorText, int status)>;
    using LineHandler = std::function<void(const std::string&)>;

    // Never fails: problems are reported through `settingsNotice`, `status` and `activity`.
    // `library` may be nothing for tools that give `folder`.
    static std::shared_ptr<Sidecar> create(std::shared_ptr<SidecarLibrary> library, Options options);
    ~Sidecar();
    Sidecar(const Sidecar&) = delete;
    Sidecar& operator=(const Sidecar&) = delete;

    // MARK: Published state

    Published<bool>& enabled() { return m_enabled; }
    Published<std::string>& token() { return m_token; }
    Published<std::string>& status() { return m_status; }
    Published<std::optional<std::string>>& settingsNotice() { return m_settingsNotice; }
    Published<std::vector<std::string>>& activity() { return m_activity; }
    Published<JSON>& engines() { return m_engines; }
    Published<bool>& refreshingEngines() { return m_refreshingEngines; }
    Published<std::string>& stderrTail() { return m_stderrTail; }
    Published<std::string>& endpoint() { return m_endpoint; }
    Published<int>& simulatorMaxBooted() { return m_simulatorMaxBooted; }
    Published<int>& simulatorMaxKept() { return m_simulatorMaxKept; }
    Published<std::string>& simulatorGuardCommand() { return m_simulatorGuardCommand; }
    Published<int>& simulatorIdleSeconds() { return m_simulatorIdleSeconds; }
    Published<std::map<UUID, std::shared_ptr<RunningCommand>>>& jobs() { return m_jobs; }

    // A published field by name, for tools: its value as JSON, its change signal, and a setter
    // from JSON (false when the value does not fit the field, or the field is not settable).
    struct Field {
        std::string_view name;
        std::function<JSON()> value;
        std::function<sigc::connection(std::function<void()>)> observe;
        std::function<bool(const JSON&)> assign;
    };
    const std::vector<Field>& fields() const { return m_fields; }

    // MARK: Places

    const std::filesystem::path& folder() const { return m_folder; }
    const std::filesystem::path& runtimeRoot() const { return m_runtimeRoot; }
    std::filesystem::path launcher() const { return m_runtimeRoot / std::string(launcherName); }
    const std::filesystem::path& providerProgram() const { return m_providerProgram; }
    const std::shared_ptr<SidecarLibrary>& library() const { return m_library; }

    // MARK: Settings and shared files

    void loadSettings();
    // Writes settings.json from the fields; deletes agent-access.json while no server runs.
    void saveSettings();
    static bool settingsAreValid(const JSON& document) { return SettingsFile::isValid(document); }
    static std::string generateToken() { return SettingsFile::generateToken(); }
    void removeAgentAccessFile();
    // Pretty-printed with sorted keys, written atomically, created 0600; a failure sets `status`.
    void writeJSON(const JSON& value, const std::filesystem::path& file);
    void writeProviders();
    JSON providerEntry(std::string_view id) const;

    // MARK: Engine commands

    // Why the runtime cannot run ("Bundled Node runtime or QC engine is missing at ROOT");
    // nothing when lumora-qc and node are executable files and parent-guard.cjs and dist/cli.js
    // exist.
    std::optional<std::string> checkRuntime() const;
    ProcessEnvironment childEnvironment() const;
    // Starts `lumora-qc ARGUMENTS…` with the child environment and `environment` over it. Returns
    // at once; `onLine` gets each standard-output line, `onStatus` the progress text of each
    // standard-error line that begins with "QC ", and `completion` runs once at the end (also
    // when the Sidecar is gone by then). A command that does not start completes at once with
    // -1 and, with `reportFailure`, sets `status`, `stderrTail` and an activity entry. A command
    // that runs out of time is ended and its error text gains the timeout error line.
    void runEngineCommand(std::vector<std::string> arguments, ProcessEnvironment environment, bool reportFailure,
        LineHandler onLine, LineHandler onStatus, Completion completion);
    // Puts `message` in front of the activity log, the agent token replaced by "[token]", and
    // keeps the newest 50 entries.
    void log(std::string_view message);
    // Sets `stderrTail` to the last 2000 characters of `text`, the agent token masked.
    void setErrorTail(std::string_view text);

    // MARK: Engine list

    // Starts `engines list --json --refresh` unless a listing runs; `report`: a failed listing
    // sets `status`, `stderrTail` and an activity entry.
    void refreshEngines(bool report);

    // MARK: Agent models

    // The one installer and the one projects store of this Sidecar, made on first use. They run
    // their commands through the runners below, which hold the Sidecar weakly: once it is gone a
    // command starts nothing and never completes.
    const std::shared_ptr<AgentInstaller>& installer();
    const std::shared_ptr<AgentProjects>& projects();
    void runInstallerCommand(std::vector<std::string> arguments, ProcessEnvironment environment, Completion completion);
    void runProjectsCommand(std::vector<std::string> arguments, ProcessEnvironment environment, Completion completion);

    // MARK: Lifecycle

    // Ends every engine command (SIGTERM to each group, SIGKILL 3 seconds later) and lets the
    // main context run until they have ended or 3 seconds have passed.
    void shutdown();

    struct Private { };
    Sidecar(Private, std::shared_ptr<SidecarLibrary> library, Options options);

private:
    void construct();
    void registerFields();
    void engineListEnded(const std::string& output, const std::string& errorText, int status, bool report);
    void reportStartFailure(const std::string& description);
    std::filesystem::path dataFile(std::string_view name) const { return m_folder / std::string(name); }

    // MARK: Fields, in the order the application's model lists them

    Published<bool> m_enabled { false };
    Published<std::string> m_token;
    Published<std::string> m_status { std::string(accessOffStatus) };
    Published<std::optional<std::string>> m_settingsNotice;
    Published<std::vector<std::string>> m_activity;
    Published<JSON> m_engines;
    Published<bool> m_refreshingEngines { false };
    Published<int> m_simulatorMaxBooted { 1 };
    Published<int> m_simulatorMaxKept { 2 };
    Published<std::string> m_simulatorGuardCommand;
    Published<int> m_simulatorIdleSeconds { 300 };
    Published<std::string> m_endpoint;
    Published<std::string> m_stderrTail;
    Published<std::map<UUID, std::shared_ptr<RunningCommand>>> m_jobs;

    std::shared_ptr<SidecarLibrary> m_library;
    Options m_options;
    std::filesystem::path m_folder;
    std::filesystem::path m_runtimeRoot;
    std::filesystem::path m_providerProgram;
    std::vector<Field> m_fields;
    std::shared_ptr<AgentInstaller> m_installer;
    std::shared_ptr<AgentProjects> m_projects;
};

}
