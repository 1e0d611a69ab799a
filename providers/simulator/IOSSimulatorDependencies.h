#pragma once

// IOSSimulatorProvider::Dependencies: the one record through which the real iOS Safari provider
// reaches the outside world (outside tools, the clocks, waiting, starting the idle watcher), so
// that a render job can bind its deadline into the runner and tests can replace any operation.
//
// Two clocks. `now` is monotonic seconds (CLOCK_MONOTONIC) for every deadline, time-out, lock wait
// and duration, so that a change of the system clock neither cuts a job short nor stretches it.
// `wallNow` is seconds since 1970 (UTC) and serves only what is stored and compared across
// processes: a pool entry's `lastUsed` and the idle test of a sweep.
//
// The screenshot checks, Safari's preparation, the error-page reference and the page preflight add
// their operations here with the render job.

#include "providers/simulator/SimulatorCommandRunner.h"

#include "core/base/Expected.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace lumora::IOSSimulatorProvider {

struct Dependencies {
    using Run = std::function<Expected<SimulatorCommandResult, ProviderError>(const std::vector<std::string>& arguments,
        double timeout)>;

    Run run;                                 // runs one outside command
    std::function<void(double seconds)> sleep; // waits, returning early when the provider stops
    std::function<double()> now;             // monotonic seconds
    std::function<double()> wallNow;         // seconds since 1970-01-01 00:00 UTC
    bool serializeJobs = true;               // whether a render job takes the provider lock
    double readinessTimeout = 60;            // seconds one page opening may keep re-screenshotting
    std::function<void()> startWatcher;      // starts the idle watcher after a job
};

// The record the provider program builds for render and status: `runCommand`, `sleep`, the two
// system clocks and `launchIdleWatcher`.
Dependencies defaultDependencies();

// The record of sweep, remove and the idle watcher: the defaults, except that once the provider is
// being stopped every run ends at once, cleaning-up runs included (StopRule::StopEverything).
Dependencies sweepDependencies();

// Waits `seconds`, looking at the process-wide cancellation every 25 ms at most and returning as
// soon as it is set. Zero or less returns at once.
void sleep(double seconds);

// Starts the provider program itself, detached, as `ios-simulator idle-watch`, and does not wait
// for it. When that fails, "Could not launch idle watcher: <errno>" goes to the simulator log and
// the caller carries on.
void launchIdleWatcher();

// CLOCK_MONOTONIC in seconds.
double monotonicNow();
// The system clock in seconds since 1970, with fraction.
double wallClockNow();

// MARK: Building blocks

// `sleep` with the cancellation looked up through `cancelled`.
void sleep(double seconds, const CancellationCheck& cancelled);

// `launchIdleWatcher` for the program at `program`: the idle watcher is this very program, named
// by /proc/self/exe rather than by the command line (a bare name there would run whatever file of
// that name lies in the current folder).
void launchIdleWatcher(const std::string& program);

// Starts `program` with `arguments` (argument 0 included) in a new session, with 0–2 on the null
// device, no other descriptor and the whole environment with `environment` ("NAME=value", each
// replacing or joining); the child's id or the errno value.
Expected<pid_t, int> spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment = {});

}
