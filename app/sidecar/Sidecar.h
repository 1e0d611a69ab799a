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
#include "app/sidecar/EngineInstalls.h"
#include "app/sidecar/MainContextTimer.h"
#include "app/sidecar/QCRun.h"
#include "core/boards/QCReportRouter.h"
#include "app/sidecar/RunHistory.h"
#include "app/sidecar/RunningCommand.h"
#include "app/sidecar/SettingsFile.h"
#include "app/sidecar/SidecarLibrary.h"
#include "core/base/JSON.h"
#include "core/base/TestOrQARun.h"
#include "core/base/UUID.h"

#include <sigc++/sigc++.h>

#include <chrono>
#include <cstdint>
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
    static constexpr std::string_view startingStatus = "Starting QC engine…";
    static constexpr std::string_view missingRuntimePrefix = "Bundled Node runtime or QC engine is missing at ";
    static constexpr std::string_view quittingText = "Lumora is quitting; no engine command starts.";
    static constexpr std::string_view downloadsUnavailableText = "This build of the QC engine cannot download browser engines.";
    static constexpr std::string_view agentAccessFileName = "agent-access.json";
    static constexpr std::string_view launcherName = "lumora-qc";
    static constexpr std::size_t activityLimit = 50;
    // How long `shutdown` lets the main context run for the ends of the commands it terminated.
    static constexpr double shutdownWaitMilliseconds = 3000;
    static constexpr double tickMilliseconds = 2000;
    // The engines agent access needs, and those the engine can install.
    static inline const std::vector<std::string> agentEngineIDs { "chromium", "webkit" };
    static inline const std::vector<std::string> installableEngineIDs { "chromium", "webkit", "firefox" };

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
        // Whether the application shows its dark appearance now (a theme of "system" follows it).
        std::function<bool()> darkAppearance;
    };

    // The report of one board as the Run QC sheet shows it.
    struct BoardReport {
        JSON report;
        std::string text;
        std::map<std::string, std::string> progress;
        bool operator==(const BoardReport&) const = default;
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
    // The activity log's own entries, without the run-history lines that `activity` adds (it
    // announces their changes).
    const std::vector<std::string>& logEntries() const { return m_logEntries; }
    Published<JSON>& engines() { return m_engines; }
    Published<bool>& refreshingEngines() { return m_refreshingEngines; }
    Published<std::string>& stderrTail() { return m_stderrTail; }
    Published<std::string>& endpoint() { return m_endpoint; }
    Published<int>& simulatorMaxBooted() { return m_simulatorMaxBooted; }
    Published<int>& simulatorMaxKept() { return m_simulatorMaxKept; }
    Published<std::string>& simulatorGuardCommand() { return m_simulatorGuardCommand; }
    Published<int>& simulatorIdleSeconds() { return m_simulatorIdleSeconds; }
    Published<std::map<UUID, std::shared_ptr<RunningCommand>>>& jobs() { return m_jobs; }
    Published<bool>& presentEngineSetup() { return m_presentEngineSetup; }
    // Whether the end of the next engine list offers the engine set-up (switching agent access
    // on sets it; the list's end and hiding the set-up clear it).
    bool offerAgentEngineSetupAfterRefresh() const { return m_offerAgentEngineSetupAfterRefresh; }
    void setOfferAgentEngineSetupAfterRefresh(bool offer) { m_offerAgentEngineSetupAfterRefresh = offer; }
    Published<std::set<std::string>>& installing() { return m_installing; }
    Published<std::map<std::string, std::string>>& installProgress() { return m_installProgress; }
    Published<std::map<std::string, double>>& installPercent() { return m_installPercent; }
    // Milliseconds since 1970 (wall clock) when the engine's last install here started.
    Published<std::map<std::string, double>>& installStarted() { return m_installStarted; }
    Published<std::map<std::string, std::string>>& installErrors() { return m_installErrors; }
    Published<std::set<std::string>>& engineActions() { return m_engineActions; }
    Published<bool>& running() { return m_running; }
    Published<std::vector<ActivityRun>>& activityRuns() { return m_activityRuns; }
    Published<bool>& simulatorBusy() { return m_simulatorBusy; }
    Published<JSON>& report() { return m_report; }
    Published<std::string>& reportText() { return m_reportText; }
    Published<std::map<std::string, std::string>>& targetProgress() { return m_targetProgress; }
    Published<bool>& presentRunQC() { return m_presentRunQC; }
    Published<std::string>& qcURL() { return m_qcURL; }
    Published<std::string>& qcDevice() { return m_qcDevice; }
    Published<std::string>& qcBrowser() { return m_qcBrowser; }
    Published<std::string>& qcTheme() { return m_qcTheme; }
    Published<std::string>& qcEngine() { return m_qcEngine; }
    Published<bool>& qcSelectedOnly() { return m_qcSelectedOnly; }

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

    // Reads settings.json: a file that breaks the rules is kept as settings.<UUID>.bad and
    // mended member by member (settingsNotice names what went back to its default); one that is
    // not a JSON object is set aside whole.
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
    // The listed entry of an engine; null when the list has none (or there is no list yet).
    JSON engine(std::string_view id) const;
    // Views that show engine state count themselves while they show; while any does, the tick
    // lists the engines again when the engine's job files change.
    void addEngineObserver();
    void removeEngineObserver();
    int engineObservers() const { return m_engineObservers; }
    static std::string engineDisplayName(std::string_view id) { return EngineTexts::displayName(id); }
    static std::string engineShortName(std::string_view id) { return EngineTexts::shortName(id); }

    // MARK: Agent engines

    bool agentEnginesListed() const;
    // The agent engines, in order, whose entry is not available, or available but "damaged".
    std::vector<std::string> missingAgentEngines() const;
    bool agentEnginesReady() const;
    // Why the QC engine cannot download browser engines at all, as its engine list says
    // ("downloads": {"available": false, "message": …}); nothing while the list says nothing of
    // it (or there is no list). The set-up sheet is then never offered: it could only fail.
    std::optional<std::string> engineDownloadsUnavailable() const;
    // "Approx. N MB download in total" for the missing agent engines; nothing when none is
    // missing or one has no positive download size.
    std::optional<std::string> agentEngineDownloadSummary() const;
    // Installs each listed, missing agent engine while agent access is on.
    void installMissingAgentEngines();
    // A QC run, the provider's simulator work, or an engine command other than a listing runs.
    bool isBusy() const;

    // MARK: Install, cancel, remove

    // Each refuses silently what its engine's state does not allow (EngineInstalls' guards); each
    // end lists the engines again.
    void installEngine(const std::string& id);
    void cancelInstall(const std::string& id);
    void removeEngine(const std::string& id);
    // The bookkeeping behind the published install fields, for tools and tests.
    const EngineInstalls& installs() const { return m_installs; }

    // MARK: Agent access

    // Switches agent access on or off (saved in the settings); switching off stops the endpoint.
    void setAgentAccess(bool on);
    // Starts `lumora-qc mcp --http --port 0` unless access is off or a server runs. Its address
    // is published in agent-access.json once it announces one on 127.0.0.1 with a port; a
    // server that announces none within 30 seconds is stopped and reported.
    void startHTTPServer();
    void stopHTTPServer();
    // The running server's process id (and group), for tools.
    std::optional<pid_t> serverProcessID() const { return m_server ? std::optional<pid_t>(m_server->processID()) : std::nullopt; }

    // MARK: Run history and simulators

    // Rescans the run history in a worker; the result replaces `activityRuns`, the run lines of
    // `activity` and `simulatorBusy`. A request during a scan is remembered once.
    void scanRuns();
    // The first MiB of each of the nine engine-job files (empty where one is missing or is not a
    // regular file).
    std::vector<std::string> engineJobsFingerprint() const;
    // Starts the provider program with "ios-simulator" and "sweep" or "remove", its output
    // discarded; nothing while busy, without the program, or on a system without the simulator
    // tools (no xcrun: nothing to tidy, and nothing said). A failed end is logged.
    void runSimulatorMaintenance(std::string_view action);

    // MARK: Agent models

    // The one installer and the one projects store of this Sidecar, made on first use. They run
    // their commands through the runners below, which hold the Sidecar weakly: once it is gone a
    // command starts nothing and never completes.
    const std::shared_ptr<AgentInstaller>& installer();
    const std::shared_ptr<AgentProjects>& projects();
    void runInstallerCommand(std::vector<std::string> arguments, ProcessEnvironment environment, Completion completion);
    void runProjectsCommand(std::vector<std::string> arguments, ProcessEnvironment environment, Completion completion);

    // MARK: QC runs

    // Opens Run QC for the board window of `session` (nothing: no board window): shows that
    // board's report, fills the address from its address field and asks for the sheet. The run,
    // its captions and the latest capture use that window's board.
    void prepareRunQC(std::shared_ptr<SidecarSession> session);
    // Runs every pane of the prepared board (or its selected pane) one target after another;
    // refusals are written into `reportText`.
    void runQC();
    // Opens the last target's screenshot as a board of its own, when it is a picture of a run.
    void showLatestCapture();
    // A regular file, not a link, whose real path lies in the runs folder and that begins as a
    // PNG or JPEG: the only files a report may have shown, opened or put into a pane.
    bool isRunPicture(const std::string& path) const;
    void selectQCDevice(const std::string& device);
    JSON::Array qcBrowsers() const;
    std::string resolvedQCEngine() const { return QCRun::resolvedEngine(m_qcEngine.get(), m_engines.get()); }
    bool qcEngineUnavailable() const { return QCRun::engineUnavailable(m_qcEngine.get(), m_engines.get()); }
    bool qcRunningOnOtherBoard() const;
    std::string qcBusyText() const;
    std::string targetCaption(std::string_view key) const;
    BoardReport currentBoardReport() const { return { m_report.get(), m_reportText.get(), m_targetProgress.get() }; }
    const QCReportRouter<BoardReport>& qcReportRouter() const { return m_qcReportRouter; }
    const std::string& qcOriginalURL() const { return m_qcOriginalURL; }
    // The board window Run QC was last prepared for; nothing when it was prepared without one.
    const std::shared_ptr<SidecarSession>& qcSession() const { return m_qcSession; }

    // MARK: Lifecycle

    // Ends every engine command (SIGTERM to each group, SIGKILL 3 seconds later) and lets the
    // main context run until they have ended or 3 seconds have passed. From then on nothing new
    // starts: an engine command completes at once with status -1 and quittingText.
    void shutdown();

    struct Private { };
    Sidecar(Private, std::shared_ptr<SidecarLibrary> library, Options options);

private:
    // saveSettings() over `current`, the document whose block_analytics, limits and httpPort it keeps.
    void saveSettings(const JSON& current);
    void construct();
    void registerFields();
    void engineListEnded(const std::string& output, const std::string& errorText, int status, const std::vector<std::string>& revision,
        bool report, const std::map<std::string, unsigned>& installEndsAtStart);
    void handleInstallLine(const std::string& line, const std::string& id);
    void installEnded(const std::string& output, const std::string& errorText, int status, const std::string& id);
    void cancelEnded(const std::string& errorText, int status, const std::string& id);
    void removeEnded(const std::string& errorText, int status, const std::string& id);
    // The install fields from `m_installs`.
    void publishInstalls();
    void reportStartFailure(const std::string& description);
    void startServices();
    void tick();
    void handleServerLine(const std::string& line, std::uint64_t serial);
    void handleServerError(const std::string& chunk);
    void serverExited(std::uint64_t serial, int status);
    void serverDidNotAnnounce(std::uint64_t serial);
    void simulatorMaintenanceEnded(int status, const std::string& action);
    void applyScan(RunHistory::Result result);
    struct RunContext {
        std::optional<UUID> origin;
        QCRun::Context run;
    };
    bool storeQCReport(BoardReport report, const std::optional<UUID>& origin);
    void runQCTarget(std::vector<Pane> panes, std::size_t index, JSON::Array results, std::shared_ptr<const RunContext> context);
    void qcTargetProgressed(const std::string& key, const RunContext& context);
    void qcTargetFinished(const std::string& output, const std::string& errorText, int status, JSON::Array results,
        std::shared_ptr<const RunContext> context, std::size_t index, std::vector<Pane> panes);
    void qcTargetFailed(const std::string& message, int status, const RunContext& context);
    void finishRun(const RunContext& context);
    // `activity` from the log entries and the run lines.
    void composeActivity();
    const RunHistory::DeviceNames& deviceNames();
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
    Published<bool> m_presentEngineSetup { false };
    Published<std::set<std::string>> m_installing;
    Published<std::map<std::string, std::string>> m_installProgress;
    Published<std::map<std::string, double>> m_installPercent;
    Published<std::map<std::string, double>> m_installStarted;
    Published<std::map<std::string, std::string>> m_installErrors;
    Published<std::set<std::string>> m_engineActions;
    Published<bool> m_running { false };
    Published<std::vector<ActivityRun>> m_activityRuns;
    Published<bool> m_simulatorBusy { false };
    Published<JSON> m_report;
    Published<std::string> m_reportText;
    Published<std::map<std::string, std::string>> m_targetProgress;
    Published<bool> m_presentRunQC { false };
    Published<std::string> m_qcURL;
    Published<std::string> m_qcDevice { "iphone-17" };
    Published<std::string> m_qcBrowser { "safari-ios" };
    Published<std::string> m_qcTheme { "light" };
    Published<std::string> m_qcEngine { "auto" };
    Published<bool> m_qcSelectedOnly { false };
    std::string m_qcOriginalURL;
    QCReportRouter<BoardReport> m_qcReportRouter;
    // The board window Run QC was last prepared for.
    std::shared_ptr<SidecarSession> m_qcSession;

    EngineInstalls m_installs;
    int m_engineObservers = 0;
    bool m_offerAgentEngineSetupAfterRefresh = false;
    std::vector<std::string> m_engineRevision;
    // The activity log's own entries (newest first, at most 50) and the run history's lines;
    // `activity` is the one followed by the other.
    std::vector<std::string> m_logEntries;
    std::vector<std::string> m_runLines;

    // The agent-access server; each start takes a new serial, so that the lines and the end of an
    // earlier server are never taken for the current one's.
    std::shared_ptr<RunningCommand> m_server;
    std::uint64_t m_serverSerial = 0;
    // The server could not start or ended by itself: `status` says so until it is started or
    // stopped again, whatever engine lists succeed meanwhile.
    bool m_serverFailed = false;
    MainContextTimer m_announceTimer;

    MainContextTimer m_timer;
    std::shared_ptr<RunHistory> m_history = std::make_shared<RunHistory>();
    // Each shut-down takes a new generation: a scan that ends after it changes nothing.
    std::uint64_t m_generation = 0;
    // Set by shutdown(): from then on no engine command, server or simulator maintenance starts.
    bool m_shutDown = false;
    bool m_scanning = false;
    bool m_scanRequested = false;
    std::optional<RunHistory::DeviceNames> m_deviceNames;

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
