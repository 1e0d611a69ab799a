// lumora-test-cancellation-probe: a small program that starts ProviderCancellation and then
// answers questions about itself, one line per command on standard input, so that the tests can
// signal it, kill its parent and look at the children it starts. It exits 0 at the end of input.
//
//   options: --new-group       start(true) instead of start(false)
//            --refusing-parent the parent answers every signal-0 test with EPERM
//            --no-parent-watch start without the parent watch (as the idle watcher does)
//            --grandchild      fork first: the first process prints "child <pid>" and waits to be
//                              killed; its child carries on as the probe
//            --orphan          fork first: the first process exits at once; its child waits until
//                              it has been handed to another parent, then carries on as the probe
//                              and prints "parent <ppid>" after "started"
//   commands: wait-flag <ms>   "flag 1" as soon as the flag is set, "flag 0" after <ms>
//             own-signals      this process's SigCgt, SigIgn and SigBlk lines, then "end"
//             child-signals    the same lines of a child started now, then "end"

#include "providers/base/ProviderCancellation.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

pid_t g_parent = 0;

int refusingParent(pid_t pid)
{
    if (pid == g_parent)
        return EPERM;
    return lumora::ProviderCancellation::signalZero(pid);
}

void printSignalLines(std::istream& status)
{
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigCgt:") || line.starts_with("SigIgn:") || line.starts_with("SigBlk:"))
            std::cout << line << "\n";
    }
    std::cout << "end" << std::endl;
}

// A child started the ordinary way (posix_spawn with default attributes, so it inherits the
// signal mask and ignored signals) reports its own status.
void childSignals()
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        std::cout << "end" << std::endl;
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    char cat[] = "/bin/cat", path[] = "/proc/self/status";
    char* argv[] = { cat, path, nullptr };
    pid_t child = 0;
    int spawned = posix_spawn(&child, cat, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t count; spawned == 0 && (count = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (count > 0)
            output.append(buffer, std::size_t(count));
        else if (errno != EINTR)
            break;
    }
    ::close(pipeFds[0]);
    if (spawned == 0)
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
    std::istringstream status(output);
    printSignalLines(status);
}

}

int main(int argc, char** argv)
{
    bool newGroup = false, refusing = false, grandchild = false, orphan = false, parentWatch = true;
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        newGroup |= option == "--new-group";
        refusing |= option == "--refusing-parent";
        grandchild |= option == "--grandchild";
        orphan |= option == "--orphan";
        parentWatch &= option != "--no-parent-watch";
    }
    if (grandchild) {
        pid_t child = ::fork();
        if (child < 0)
            return 1;
        if (child > 0) {
            std::cout << "child " << child << std::endl;
            for (;;)
                ::pause();
        }
    }

    if (orphan) {
        pid_t first = ::getpid();
        pid_t child = ::fork();
        if (child < 0)
            return 1;
        if (child > 0)
            ::_exit(0);
        // The program proper begins only once the process that started it is gone.
        while (::getppid() == first)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    g_parent = ::getppid();
    auto& cancellation = lumora::ProviderCancellation::shared();
    cancellation.start(newGroup, refusing ? refusingParent : lumora::ProviderCancellation::signalZero, parentWatch);
    std::cout << "started " << ::getpid() << " " << ::getpgrp() << std::endl;
    if (orphan)
        std::cout << "parent " << g_parent << std::endl;

    for (std::string line; std::getline(std::cin, line);) {
        if (line.starts_with("wait-flag ")) {
            int milliseconds = 0;
            std::from_chars(line.data() + 10, line.data() + line.size(), milliseconds);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            while (!cancellation.requested() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::cout << "flag " << (cancellation.requested() ? 1 : 0) << std::endl;
        } else if (line == "own-signals") {
            std::ifstream status("/proc/self/status");
            printSignalLines(status);
        } else if (line == "child-signals") {
            childSignals();
        } else {
            std::cout << "unknown " << line << std::endl;
        }
    }
    return 0;
}
