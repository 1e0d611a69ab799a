/*
 * Builds the real Dependencies records from the command runner, the two clocks, a cancellable
 * sleep and a detached launcher for the idle watcher. The default record calls runCommand with
 * only the arguments and time-out. The sweep record also passes the process-wide cancellation
 * check and StopRule::StopEverything to every run. Sleeping is done in short slices so that a stop
 * request ends the wait early.
 */
#include "providers/simulator/IOSSimulatorDependencies.h"

#include "providers/base/ProviderCancellation.h"
#include "providers/base/ProviderDataDirectory.h"
#include "providers/base/ProviderSpawn.h"
#include "providers/simulator/SimulatorLog.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace lumora::IOSSimulatorProvider {

namespace {

// The longest single wait between cancellation checks, so a stop is noticed within about 25 ms.
constexpr double sleepSliceSeconds = 0.025;

bool processCancelled()
{
    return ProviderCancellation::shared().requested();
}

// What the idle watcher's command line shows as its name: where /proc/self/exe points (the
// program's real path), or the path itself.
std::string programName(const std::string& program)
{
    // readlink adds no terminator, so its returned length builds the string. A result that fills
    // the buffer may be cut off, so it falls back to the path as given, as a failure does.
    char path[4096];
    ssize_t length = ::readlink(program.c_str(), path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof path)
        return program;
    return std::string(path, static_cast<std::size_t>(length));
}

}

double monotonicNow()
{
    // steady_clock's epoch is arbitrary, so only differences between these readings mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double wallClockNow()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Dependencies defaultDependencies()
{
    Dependencies dependencies;
    dependencies.run = [](const std::vector<std::string>& arguments, double timeout) {
        return runCommand(arguments, timeout);
    };
    dependencies.sleep = [](double seconds) { sleep(seconds); };
    dependencies.now = monotonicNow;
    dependencies.wallNow = wallClockNow;
    dependencies.startWatcher = [] { launchIdleWatcher(); };
    return dependencies;
}

Dependencies sweepDependencies()
{
    Dependencies dependencies = defaultDependencies();
    dependencies.run = [](const std::vector<std::string>& arguments, double timeout) {
        return runCommand(arguments, timeout, processCancelled, StopRule::StopEverything);
    };
    return dependencies;
}

void sleep(double seconds)
{
    sleep(seconds, processCancelled);
}

void sleep(double seconds, const CancellationCheck& cancelled)
{
    double end = monotonicNow() + seconds;
    // With zero or negative seconds, end is not after now and the loop never runs. Example: 0.06 s
    // sleeps about 0.025, then 0.025, then the remaining 0.01.
    for (double now = monotonicNow(); now < end; now = monotonicNow()) {
        if (cancelled && cancelled())
            return;
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(end - now, sleepSliceSeconds)));
    }
}

Expected<pid_t, int> spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment)
{
    return spawnProcess(program, arguments, { .newSession = true, .environment = environment });
}

void launchIdleWatcher()
{
    launchIdleWatcher("/proc/self/exe");
}

void launchIdleWatcher(const std::string& program)
{
    // The watcher is told this process's data folder: where no folder is named, a test run's is a
    // private folder of each process, and the watcher would look after an empty pool of its own.
    auto spawned = spawnDetached(program, { programName(program), "ios-simulator", "idle-watch" },
        { "LUMORA_DATA_DIR=" + dataDirectory().string() });
    // A failed launch is only logged; the number logged is the errno value from spawnDetached.
    if (spawned)
        return;
    log("Could not launch idle watcher: " + decimalText(spawned.error()));
}

}
