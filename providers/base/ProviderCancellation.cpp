#include "providers/base/ProviderCancellation.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace lumora {

ProviderCancellation& ProviderCancellation::shared()
{
    // Never destroyed: the watcher thread and the signal handler use it until the process ends.
    static ProviderCancellation* instance = new ProviderCancellation;
    return *instance;
}

int ProviderCancellation::signalZero(pid_t pid)
{
    return ::kill(pid, 0) == 0 ? 0 : errno;
}

void ProviderCancellation::handleTermination(int)
{
    // Async-signal-safe: a store to a lock-free atomic, nothing else.
    shared().m_requested.store(true, std::memory_order_release);
}

void ProviderCancellation::start(bool newProcessGroup, ProcessProbe probe, bool withParentWatch)
{
    if (m_started.exchange(true))
        return;
    if (newProcessGroup)
        ::setpgid(0, 0);
    pid_t parent = ::getppid();

    struct sigaction action {};
    action.sa_handler = handleTermination;
    sigemptyset(&action.sa_mask);
    // Reads of a job and waits for children carry on after the signal; the flag tells them.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // A signal blocked by whoever started us would never reach the handler, and the mask would
    // pass on to our children.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);

    if (!withParentWatch)
        return;
    try {
        std::thread([this, parent, probe] { watchParent(parent, probe); }).detach();
    } catch (const std::system_error&) {
        // Without a thread to spare, SIGTERM still cancels; only the parent watch is lost.
    }
}

void ProviderCancellation::watchParent(pid_t parent, ProcessProbe probe)
{
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    for (;;) {
        next += std::chrono::milliseconds(parentWatchMilliseconds);
        std::this_thread::sleep_until(next);
        // Re-parented, or the parent no longer exists. A parent that exists but refuses the signal
        // (another user's process) is still there.
        if (::getppid() != parent || probe(parent) == ESRCH)
            m_requested.store(true, std::memory_order_release);
    }
}

}
