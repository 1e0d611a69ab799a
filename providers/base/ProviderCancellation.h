#pragma once

// ProviderCancellation: one process-wide flag, "requested", that tells every wait loop of the
// provider program to stop its work and answer that the application quit.
//
// Two events set it, once `start` has run: a SIGTERM or SIGINT (which then no longer ends the
// process, so the program can still stop its tools and give its orderly answer), and the loss of
// the parent process, noticed by a watcher thread every 200 ms (the first look 200 ms after
// `start`). The flag is set once and never cleared. Readers on any thread call `requested()`;
// nothing else touches it.
//
// The signal handler only stores the flag. It is a handler, not "ignore", and the signal is never
// blocked: both an ignored disposition and a blocked mask are inherited across exec, so every
// child the program starts (WebKit's processes, simctl, a guard command) would shrug off SIGTERM;
// a handler falls back to the default action in the child.

#include <sys/types.h>

#include <atomic>

namespace lumora {

class ProviderCancellation {
public:
    // Looks for a process the way kill(pid, 0) does: 0 when it exists and may be signalled,
    // otherwise the errno value. Replaceable for tests.
    using ProcessProbe = int (*)(pid_t);

    static constexpr int parentWatchMilliseconds = 200;

    // The one instance of the process.
    static ProviderCancellation& shared();

    // Installs the SIGTERM and SIGINT handlers and, with `withParentWatch`, starts the parent watch
    // (the idle watcher goes without: it is started detached and outlives its parent by design);
    // with `newProcessGroup` the process first becomes the leader of a process group of its own.
    // Only the first call does anything.
    void start(bool newProcessGroup, ProcessProbe probe = signalZero, bool withParentWatch = true);

    // True once cancellation was asked for.
    bool requested() const { return m_requested.load(std::memory_order_acquire); }

    static int signalZero(pid_t);

    ProviderCancellation(const ProviderCancellation&) = delete;
    ProviderCancellation& operator=(const ProviderCancellation&) = delete;

private:
    ProviderCancellation() = default;

    static void handleTermination(int);
    void watchParent(pid_t parent, ProcessProbe probe);

    // Stands in for a lock around a flag: a lock-free atomic is the one thing a signal handler may
    // safely store to.
    std::atomic<bool> m_requested { false };
    std::atomic<bool> m_started { false };

    static_assert(std::atomic<bool>::is_always_lock_free);
};

}
