#pragma once

// The runner of outside tools: simctl and xcodebuild through xcrun, and the guard command. Each run
// starts one child process, lets it write its output into files of a private temporary folder
// (named with the provider's process id, see ProviderTemporaryFolders.h), looks at it every 25 ms,
// and ends it at its time-out or when the provider is being stopped.
// Everything runs on the calling thread; the child is its own process group's leader, so
// stopping it also stops what it started.
//
// Arguments: when the first begins with "/", it is the program and the rest are its arguments
// (the guard command); otherwise every argument goes to xcrun, the program named by LUMORA_XCRUN
// (an absolute path; /usr/bin/xcrun when unset). Error texts name the run "xcrun" plus its first
// two arguments whatever the program.
//
// Routines of the provider start tools only through `Dependencies::run`, whose default is
// `runCommand`, so that a job can bind its deadline into it and tests can put their own in its
// place.

#include "providers/simulator/SimulatorProviderError.h"

#include "core/base/Characters.h"
#include "core/base/Expected.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// One child process that exited by itself.
struct SimulatorCommandResult {
    static constexpr std::size_t standardOutputLimit = 4194304; // the first 4 MiB are kept
    static constexpr std::size_t standardErrorLimit = 2000;     // the last 2000 bytes are kept

    int status = 0;     // exit status
    std::string stdout; // the first 4 MiB of standard output, as UTF-8 (bad bytes as U+FFFD)
    std::string stderr; // the last 2000 bytes of standard error, decoded the same way

    bool operator==(const SimulatorCommandResult&) const = default;
};

namespace IOSSimulatorProvider {

struct Dependencies;

// True when the run should be stopped because the provider is being stopped.
using CancellationCheck = std::function<bool()>;

// What a run does once the provider is being stopped.
enum class StopRule {
    // Shutting down, deleting and listing run to their end (see `isExemptFromCancellation`): a
    // render job still gives its answer, and leaves no simulator half shut down.
    FinishCleanUp,
    // Every run ends at once: sweeps, removals and the idle watcher, whose answer nobody waits
    // for, and whose every step can be taken up again by the next sweep.
    StopEverything,
};

inline constexpr std::string_view defaultXcrun = "/usr/bin/xcrun";
inline constexpr double runnerPollSeconds = 0.025;
inline constexpr double terminationGraceSeconds = 1.0;

// Runs the command; a non-zero exit status is an ordinary result. Fails with the time-out error
// ("xcrun <first two arguments> timed out after <seconds> seconds", isTimeout), the "app_quit"
// error when the process-wide cancellation is set before or during a run that is not exempt,
// "LUMORA_XCRUN must be an absolute path", or the platform's error when the temporary folder,
// its files or the child cannot be made, started or read.
Expected<SimulatorCommandResult, ProviderError> runCommand(const std::vector<std::string>& arguments, double timeout);

// Runs the command through `dependencies.run` and requires exit status 0: "xcrun <first two
// arguments> failed (<status>): <standard-error tail>". With `retryOnTimeout`, a run that timed
// out is started once more and its outcome taken as it is.
Expected<SimulatorCommandResult, ProviderError> runChecked(const std::vector<std::string>& arguments,
    const Dependencies& dependencies, bool retryOnTimeout, double timeout);

// MARK: Building blocks

// `runCommand` with the cancellation looked up through `cancelled` instead of the process-wide
// flag, and with the given rule for the runs that clean up.
Expected<SimulatorCommandResult, ProviderError> runCommand(const std::vector<std::string>& arguments, double timeout,
    const CancellationCheck& cancelled, StopRule rule = StopRule::FinishCleanUp);

// Shutting down and deleting a simulator, and listing the devices, finish even while the provider
// is being stopped: they leave nothing half-done behind.
bool isExemptFromCancellation(std::span<const std::string> arguments);

// The program that runs commands not starting with "/": LUMORA_XCRUN or /usr/bin/xcrun.
Expected<std::string, ProviderError> xcrunProgram();

// "xcrun " + the first two arguments joined by one space (fewer when there are fewer).
std::string commandLabel(std::span<const std::string> arguments);

// A number of seconds as the shortest decimal that reads back as the same double, with at least
// one digit after the point: "15.0", "12.5", "0.025".
std::string secondsText(double seconds);

// The last `count` characters (code points) of UTF-8 text: the tail of a tool's error output in
// a message.
std::string lastCharacters(std::string_view text, std::size_t count);

// A whole number in decimal, for messages.
std::string decimalText(long long number);

// Output is read as UTF-8 the way every reader of outside bytes reads it.
using lumora::decodeUTF8Lossily;

}

}
