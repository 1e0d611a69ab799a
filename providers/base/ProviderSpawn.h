#pragma once

// How the real iOS Safari provider starts outside programs: fork and exec with an argument vector
// (never a shell) and the current environment. The provider's jobs are synchronous code without a
// main loop, so the child is polled rather than watched.
//
// A tool runs in a process group of its own, so that stopping it at its time-out also stops what
// it started; a signal to the provider's group therefore never reaches it, and the provider stops
// its tool itself when it is asked to end. If the provider is killed outright, the kernel kills
// the tool (PR_SET_PDEATHSIG, which posix_spawn cannot set; hence the fork).
//
// Every child starts with every signal at its default action and an empty signal mask: the
// provider catches SIGTERM while it cancels a job, and an ignored or blocked signal would pass
// through exec, leaving a tool that shrugs off the SIGTERM meant to stop it. Descriptors 0–2 are
// the given ones (the null device when none is given) and every other descriptor is closed, so a
// child never holds a pipe or lock of the provider's caller open.

#include "core/base/Expected.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace lumora::IOSSimulatorProvider {

struct SpawnOptions {
    int standardOutput = -1; // -1: the null device
    int standardError = -1;  // -1: the null device
    // A new session (the idle watcher: it leaves the provider's process group and terminal, and
    // outlives the provider); otherwise a new process group led by the child, which the kernel
    // kills when the provider dies.
    bool newSession = false;
    // "NAME=value" entries that replace or join the provider's own environment.
    std::vector<std::string> environment;
};

// Starts `program` (an absolute path) with `arguments` as its argument vector (argument 0
// included), standard input from the null device, the environment with `options.environment`. The child's process id, or the errno value of
// the failure (the exec's own failure included).
Expected<pid_t, int> spawnProcess(const std::string& program, const std::vector<std::string>& arguments,
    const SpawnOptions& options);

}
