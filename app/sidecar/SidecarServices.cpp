// The services: the 2-second tick, the run history, the engine-job fingerprint and the provider
// program's simulator maintenance.
#include "app/sidecar/Sidecar.h"

#include "app/sidecar/ChildEnvironment.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>


namespace lumora {

namespace {

// True only when stat succeeds, the path is a regular file (so an executable-bit directory is
// rejected), and access grants execute permission.
bool isExecutableFile(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Whether this system has the simulator tools the provider program drives: xcrun, as the
// provider finds it (LUMORA_XCRUN, which must be an absolute path, else /usr/bin/xcrun). Without them
// there are no simulators to tidy, and a sweep could only fail.
bool simulatorToolsPresent()
{
    ProcessEnvironment environment = processEnvironment();
    // A LUMORA_XCRUN that is set but relative makes this false. It does not fall back to
    // /usr/bin/xcrun, so maintenance is skipped.
    auto given = environment.find("LUMORA_XCRUN");
    if (given == environment.end())
        return isExecutableFile("/usr/bin/xcrun");
    return given->second.starts_with('/') && isExecutableFile(given->second);
}

// Heap context handed to the async wait callback. The weak pointer lets a process that ends after
// the Sidecar is gone report nowhere, and the action is copied because the string_view argument
// does not outlive runSimulatorMaintenance.
struct MaintenanceEnd {
    std::weak_ptr<Sidecar> sidecar;
    std::string action;
};

}

// Sweep first, list engines only when enabled, then start the repeating tick. The captured
// generation makes a timer callback from an earlier start do nothing once m_generation has moved
// on.
void Sidecar::startServices()
{
    runSimulatorMaintenance("sweep");
    if (m_enabled.get())
        refreshEngines(true);
    std::weak_ptr<Sidecar> weak = weak_from_this();
    std::uint64_t generation = m_generation;
    m_timer.start(tickMilliseconds, [weak, generation] {
        auto sidecar = weak.lock();
        if (sidecar && sidecar->m_generation == generation)
            sidecar->tick();
    }, true);
}

void Sidecar::tick()
{
    // Runs are scanned on every tick. Engines are re-listed on every tick while any install is in
    // progress; otherwise only when someone observes engines and the job-file fingerprint differs
    // from m_engineRevision.
    scanRuns();
    // An install's progress comes from listings too (another process may run it); otherwise a
    // view showing the engines wants a listing once the engine's job files change.
    if (!m_installing.get().empty())
        refreshEngines(true);
    else if (m_engineObservers > 0 && engineJobsFingerprint() != m_engineRevision)
        refreshEngines(true);
}

const RunHistory::DeviceNames& Sidecar::deviceNames()
{
    // Built on the first call and then kept. An empty map made when there is no library is
    // returned unchanged on later calls while m_deviceNames stays set.
    if (!m_deviceNames) {
        RunHistory::DeviceNames names;
        if (m_library) {
            for (const JSON& device : m_library->catalogue().devices())
                names.emplace(device["id"].string(), device["name"].string());
        }
        m_deviceNames = std::move(names);
    }
    return *m_deviceNames;
}

void Sidecar::scanRuns()
{
    // At most one scan is in flight. Requests arriving meanwhile collapse into one follow-up scan,
    // so three ticks during a slow scan cause a single rescan.
    if (m_scanning) {
        m_scanRequested = true;
        return;
    }
    m_scanning = true;
    std::weak_ptr<Sidecar> weak = weak_from_this();
    std::uint64_t generation = m_generation;
    RunHistory::scanInWorker(m_history, m_folder, deviceNames(), [weak, generation](RunHistory::Result result) {
        auto sidecar = weak.lock();
        if (!sidecar)
            return;
        // Cleared before the generation check, so a stale result still frees the slot even though
        // it is not applied. Cleared before the follow-up, so the scanRuns call below starts a
        // scan instead of setting the request flag again.
        sidecar->m_scanning = false;
        if (sidecar->m_generation == generation)
            sidecar->applyScan(std::move(result));
        if (sidecar->m_scanRequested) {
            sidecar->m_scanRequested = false;
            sidecar->scanRuns();
        }
    });
}

void Sidecar::applyScan(RunHistory::Result result)
{
    m_simulatorBusy.set(result.simulatorBusy);
    // One display line per run, in the runs' order. composeActivity runs only after both the runs
    // and the lines are replaced.
    std::vector<std::string> lines;
    lines.reserve(result.runs.size());
    for (const ActivityRun& run : result.runs)
        lines.push_back(RunHistory::line(run));
    m_activityRuns.set(result.runs);
    m_runLines = std::move(lines);
    composeActivity();
}

std::vector<std::string> Sidecar::engineJobsFingerprint() const
{
    return RunHistory::engineJobsFingerprint(m_folder);
}

void Sidecar::runSimulatorMaintenance(std::string_view action)
{
    // Only "sweep" and "remove" are accepted, and nothing runs after shutdown, while busy, or
    // without an executable provider program and simulator tools. The provider runs as "<program>
    // ios-simulator <verb>" with output silenced, and this returns before it ends.
    if ((action != "sweep" && action != "remove") || m_shutDown || isBusy() || !isExecutableFile(m_providerProgram) || !simulatorToolsPresent())
        return;
    // entries keeps the strings alive while envp points into them. envp ends with nullptr, as an
    // environ array must.
    std::vector<std::string> entries = environmentEntries(childEnvironment());
    std::vector<const char*> envp;
    for (const std::string& entry : entries)
        envp.push_back(entry.c_str());
    envp.push_back(nullptr);
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_set_environ(launcher, const_cast<gchar**>(envp.data()));
    std::string program = m_providerProgram.string();
    std::string verb(action);
    const char* argv[] = { program.c_str(), "ios-simulator", verb.c_str(), nullptr };
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv, nullptr);
    g_object_unref(launcher);
    // A spawn failure is dropped silently (its error is not collected) and nothing is logged.
    if (!process)
        return;
    auto* end = new MaintenanceEnd { weak_from_this(), verb };
    g_subprocess_wait_async(process, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
        // Taking ownership frees the context on every path. Status is the exit code, or 128 plus
        // the signal number when killed (signal 9 gives 137), or -1 when the wait itself fails.
        std::unique_ptr<MaintenanceEnd> end(static_cast<MaintenanceEnd*>(data));
        GSubprocess* process = G_SUBPROCESS(source);
        int status = -1;
        if (g_subprocess_wait_finish(process, result, nullptr)) {
            if (g_subprocess_get_if_exited(process))
                status = g_subprocess_get_exit_status(process);
            else if (g_subprocess_get_if_signaled(process))
                status = 128 + g_subprocess_get_term_sig(process);
        }
        g_object_unref(process);
        if (auto sidecar = end->sidecar.lock())
            sidecar->simulatorMaintenanceEnded(status, end->action);
    }, end);
}

void Sidecar::simulatorMaintenanceEnded(int status, const std::string& action)
{
    // Any nonzero status, including -1 and signal codes, logs one line. Zero logs nothing.
    if (status != 0)
        log("Simulator " + action + " could not finish; a capture may be running.");
}

}
