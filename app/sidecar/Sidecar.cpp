#include "app/sidecar/Sidecar.h"

#include "app/sidecar/ChildEnvironment.h"
#include "app/sidecar/EngineOutput.h"
#include "app/sidecar/MainContextTimer.h"
#include "app/sidecar/ProviderRegistry.h"
#include "core/base/AtomicFile.h"
#include "core/base/DataFolder.h"
#include "core/base/FileError.h"
#include "core/base/ResourceBundle.h"

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace lumora {

namespace {

std::filesystem::path absolutePath(const std::filesystem::path& path)
{
    std::error_code error;
    auto made = std::filesystem::absolute(path, error);
    return error ? path : made;
}

std::optional<std::filesystem::path> variable(const ProcessEnvironment& environment, std::string_view name)
{
    auto found = environment.find(name);
    if (found == environment.end() || found->second.empty())
        return std::nullopt;
    return absolutePath(found->second);
}

bool isExecutableFile(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool pathExists(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Moves `from` to `to` unless something is already there.
bool moveAside(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

}

// MARK: Construction

std::shared_ptr<Sidecar> Sidecar::create(std::shared_ptr<SidecarLibrary> library, Options options)
{
    auto sidecar = std::make_shared<Sidecar>(Private {}, std::move(library), std::move(options));
    sidecar->construct();
    return sidecar;
}

Sidecar::Sidecar(Private, std::shared_ptr<SidecarLibrary> library, Options options)
    : m_library(std::move(library))
    , m_options(std::move(options))
{
    ProcessEnvironment environment = processEnvironment();
    if (m_options.folder)
        m_folder = absolutePath(*m_options.folder);
    else if (m_library)
        m_folder = DataFolder::forBoardFolder(environment, m_library->storeFolder());
    else
        m_folder = DataFolder::forProcess();

    if (m_options.runtimeRoot)
        m_runtimeRoot = absolutePath(*m_options.runtimeRoot);
    else if (auto root = variable(environment, "LUMORA_QC_ROOT"))
        m_runtimeRoot = *root;
    else
        m_runtimeRoot = ResourceBundle::defaultRoot().value_or(std::filesystem::path("/usr/share/lumora")) / "qc";

    if (m_options.providerProgram)
        m_providerProgram = absolutePath(*m_options.providerProgram);
    else
        m_providerProgram = ProviderRegistry::defaultProgram().value_or(std::filesystem::path(ProviderRegistry::programName));

    registerFields();
    // Dismissing the engine set-up withdraws an offer still waiting for a listing.
    m_presentEngineSetup.changed().connect([this](const bool& present) {
        if (!present)
            m_offerAgentEngineSetupAfterRefresh = false;
    });
}

Sidecar::~Sidecar() = default;

void Sidecar::construct()
{
    // A folder that exists keeps its permissions; a failure shows in the writers' own reports.
    (void)createDirectories(m_folder, 0700);
    loadSettings();
    writeProviders();
    // No endpoint runs yet: a file left by a crash would point agents at nothing, or at someone
    // else's port.
    removeAgentAccessFile();
    m_status.set(std::string(m_enabled.get() ? accessOnStatus : accessOffStatus));
    if (m_options.startServices)
        startServices();
}

// MARK: Settings and shared files

void Sidecar::loadSettings()
{
    std::filesystem::path file = dataFile(SettingsFile::fileName);
    struct stat info {};
    bool existed = ::lstat(file.c_str(), &info) == 0;
    std::optional<SettingsFile::Mended> read;
    if (auto bytes = readFileBytes(file)) {
        if (auto document = JSON::decode(*bytes))
            read = SettingsFile::mended(*document);
    }
    if (read) {
        // Every member that keeps to the rules is used, the token and the switch above all; only
        // the ones that break them take their defaults.
        SettingsFile::Values values = SettingsFile::values(read->document);
        m_simulatorMaxKept.set(values.simulators.maxKept);
        m_simulatorGuardCommand.set(values.simulators.guardCommand);
        m_simulatorMaxBooted.set(values.simulators.maxBooted);
        m_simulatorIdleSeconds.set(values.simulators.idleSeconds);
        m_enabled.set(values.enabled);
        m_token.set(values.token ? *values.token : generateToken());
        if (read->reset.empty())
            return saveSettings();
        std::string name = SettingsFile::setAsideName(UUID::random());
        // Nothing is written when the original cannot be kept, so that the next start reads the
        // same bytes again.
        if (!moveAside(file, dataFile(name)))
            return;
        m_settingsNotice.set(SettingsFile::mendNotice(read->reset, name));
        return saveSettings(read->document);
    }
    if (existed) {
        std::string name = SettingsFile::setAsideName(UUID::random());
        if (!moveAside(file, dataFile(name))) {
            // Nothing is written, so that the next start tries again on the same bytes.
            m_token.set(generateToken());
            return;
        }
        m_settingsNotice.set(SettingsFile::repairNotice(name));
    }
    m_token.set(generateToken());
    saveSettings();
}

void Sidecar::saveSettings()
{
    JSON current;
    if (auto bytes = readFileBytes(dataFile(SettingsFile::fileName))) {
        if (auto decoded = JSON::decode(*bytes))
            current = *decoded;
    }
    saveSettings(current);
}

void Sidecar::saveSettings(const JSON& current)
{
    SimulatorBudget simulators { m_simulatorMaxBooted.get(), m_simulatorMaxKept.get(), m_simulatorIdleSeconds.get(),
        m_simulatorGuardCommand.get() };
    writeJSON(SettingsFile::document(current, m_enabled.get(), m_token.get(), simulators), dataFile(SettingsFile::fileName));
    // The file holds the token only while a server publishes its port.
    if (!m_server)
        removeAgentAccessFile();
}

void Sidecar::removeAgentAccessFile()
{
    ::unlink(dataFile(agentAccessFileName).c_str());
}

void Sidecar::writeJSON(const JSON& value, const std::filesystem::path& file)
{
    // Created with its final mode: the token is never readable by others, not even briefly.
    if (auto written = writeFileAtomically(file, value.encode({ .pretty = true }) + "\n", 0600); !written)
        m_status.set(written.error().describe());
}

void Sidecar::writeProviders()
{
    writeJSON(ProviderRegistry::document(m_providerProgram), dataFile(ProviderRegistry::fileName));
}

JSON Sidecar::providerEntry(std::string_view id) const
{
    return ProviderRegistry::entry(id, m_providerProgram);
}

// MARK: Engine commands

std::optional<std::string> Sidecar::checkRuntime() const
{
    bool complete = isExecutableFile(launcher()) && isExecutableFile(m_runtimeRoot / "node")
        && pathExists(m_runtimeRoot / "parent-guard.cjs") && pathExists(m_runtimeRoot / "dist" / "cli.js");
    if (complete)
        return std::nullopt;
    return std::string(missingRuntimePrefix) + m_runtimeRoot.string();
}

ProcessEnvironment Sidecar::childEnvironment() const
{
    return lumora::childEnvironment(processEnvironment(), isTestOrQARun(), m_folder, ::getpid());
}

void Sidecar::runEngineCommand(std::vector<std::string> arguments, ProcessEnvironment environment, bool reportFailure,
    LineHandler onLine, LineHandler onStatus, Completion completion)
{
    auto fail = [&](const std::string& description) {
        if (reportFailure)
            reportStartFailure(description);
        if (completion)
            completion({}, description, -1);
    };
    // The application is ending: what the ends of the terminated commands would start next (the
    // next target of a run, a listing after an install) is not started, or nothing would end it.
    if (m_shutDown) {
        if (completion)
            completion({}, std::string(quittingText), -1);
        return;
    }
    if (auto missing = checkRuntime()) {
        fail(*missing);
        return;
    }

    CommandSpec spec;
    spec.executable = launcher();
    spec.limit = m_options.timeouts.limitFor(arguments);
    spec.arguments = std::move(arguments);
    spec.environment = mergedEnvironment(childEnvironment(), environment);

    UUID id = UUID::random();
    CommandHandlers handlers;
    handlers.outputLine = std::move(onLine);
    if (onStatus) {
        handlers.errorLine = [onStatus = std::move(onStatus)](const std::string& line) {
            if (auto text = EngineOutput::statusText(line))
                onStatus(*text);
        };
    }
    handlers.completion = [weak = weak_from_this(), id, completion = std::move(completion)](CommandEnd end) {
        std::string errorText = isValidUTF8(end.error) ? std::move(end.error) : std::string();
        if (end.timedOutAfter)
            errorText = EngineOutput::withLastLine(std::move(errorText), EngineOutput::timeoutLine(*end.timedOutAfter));
        if (auto sidecar = weak.lock()) {
            auto jobs = sidecar->m_jobs.get();
            jobs.erase(id);
            sidecar->m_jobs.set(jobs);
        }
        if (completion)
            completion(end.output, errorText, end.status);
    };

    auto started = RunningCommand::start(std::move(spec), std::move(handlers));
    if (!started) {
        fail(started.error());
        return;
    }
    auto jobs = m_jobs.get();
    jobs.emplace(id, std::move(*started));
    m_jobs.set(jobs);
}

void Sidecar::reportStartFailure(const std::string& description)
{
    m_status.set(std::string(couldNotStartStatus));
    setErrorTail(description);
    log(description);
}

void Sidecar::log(std::string_view message)
{
    m_logEntries.insert(m_logEntries.begin(), EngineOutput::maskToken(message, m_token.get()));
    if (m_logEntries.size() > activityLimit)
        m_logEntries.resize(activityLimit);
    composeActivity();
}

void Sidecar::composeActivity()
{
    std::vector<std::string> lines = m_logEntries;
    lines.insert(lines.end(), m_runLines.begin(), m_runLines.end());
    m_activity.set(lines);
}

void Sidecar::setErrorTail(std::string_view text)
{
    m_stderrTail.set(EngineOutput::errorTail(text, m_token.get()));
}

// MARK: Lifecycle

void Sidecar::shutdown()
{
    m_shutDown = true;
    std::vector<std::shared_ptr<RunningCommand>> ending;
    if (m_server)
        ending.push_back(m_server);
    stopHTTPServer();
    m_timer.cancel();
    ++m_generation;

    for (const auto& [id, command] : m_jobs.get()) {
        command->terminate();
        ending.push_back(command);
    }
    auto stillRunning = [&] {
        return std::any_of(ending.begin(), ending.end(),
            [](const auto& command) { return !command->hasExited() || command->groupIsAlive(); });
    };
    if (!stillRunning())
        return;
    // The application is about to end: let the ends arrive (and the 3-second SIGKILL happen)
    // before it does, rather than leave engines and their renders behind.
    GMainContext* context = g_main_context_ref_thread_default();
    bool expired = false;
    MainContextTimer deadline;
    deadline.start(shutdownWaitMilliseconds, [&expired] { expired = true; });
    MainContextTimer poll;
    poll.start(50, [] { }, true);
    while (!expired && stillRunning())
        g_main_context_iteration(context, TRUE);
    g_main_context_unref(context);
    for (const auto& command : ending) {
        if (!command->hasExited() || command->groupIsAlive())
            command->kill();
    }
}

}
