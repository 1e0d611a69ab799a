#include "providers/base/ProviderSpawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

extern char** environ;

namespace lumora::IOSSimulatorProvider {

namespace {

// Frees the spawn attributes and file actions on every way out.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup()
    {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}

Expected<pid_t, int> spawnProcess(const std::string& program, const std::vector<std::string>& arguments,
    const SpawnOptions& options)
{
    SpawnSetup setup;
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    flags |= options.newSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    int error = posix_spawnattr_setflags(&setup.attributes, flags);
    if (!error)
        error = posix_spawnattr_setsigdefault(&setup.attributes, &all);
    if (!error)
        error = posix_spawnattr_setsigmask(&setup.attributes, &none);
    if (!error && !options.newSession)
        error = posix_spawnattr_setpgroup(&setup.attributes, 0);

    // The given outputs are put in place before the null device is opened, and the caller's
    // descriptors are 3 or above, so no step overwrites another's source.
    if (!error && options.standardOutput >= 0)
        error = posix_spawn_file_actions_adddup2(&setup.actions, options.standardOutput, 1);
    if (!error && options.standardError >= 0)
        error = posix_spawn_file_actions_adddup2(&setup.actions, options.standardError, 2);
    if (!error)
        error = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDWR, 0);
    if (!error && options.standardOutput < 0)
        error = posix_spawn_file_actions_adddup2(&setup.actions, 0, 1);
    if (!error && options.standardError < 0)
        error = posix_spawn_file_actions_adddup2(&setup.actions, 0, 2);
    if (!error)
        error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (error)
        return Unexpected(error);

    std::vector<std::string> words = arguments;
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    error = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (error)
        return Unexpected(error);
    return pid;
}

}
