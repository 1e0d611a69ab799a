#pragma once

// ProviderCancellation: one process-wide flag, "requested", that tells every wait loop of the
// provider program to stop its work and answer that the application quit.
//
// Two events set it, once `start` has run: a SIGTERM or SIGINT (which then no longer ends the
// process, so the program can still stop its tools and give its orderly answer), and the loss of
// the process that started the program, noticed by a watcher thread every 200 ms (the first look
// 200 ms after `start`). The flag is set once and never cleared. Readers on any thread call
// `requested()`; nothing else touches it.
//
// Who started the program: the parent process as the program found it when it began (main records
// it before anything else, `start` falls back to the parent it sees then). A parent that is
// already init (process 1) means the real one was gone before the program could look: an orphan
// is handed to init, and the provider is never started by init itself. The parent is lost when
// the program is handed to another parent or the recorded one no longer exists. Besides, whoever
// starts the program may name the process it depends on in LUMORA_PARENT_PID (the application
// hands its own id down to the QC engine, which passes it on): that process must exist too, and a
// zombie counts as gone. The variable covers what the parent id cannot: a spawner that ended before
// the program began, on a system whose orphans go to a subreaper rather than to init.
//
// The signal handler only stores the flag. It is a handler, not "ignore", and the signal is never
// blocked: both an ignored disposition and a blocked mask are inherited across exec, so every
// child the program starts (WebKit's processes, simctl, a guard command) would shrug off SIGTERM;
// a handler falls back to the default action in the child.

#include <sys/types.h>

#include <atomic>
#include <optional>

namespace lumora {

class ProviderCancellation {
public:
    // Looks for a process the way kill(pid, 0) does: 0 when it exists and may be signalled,
    // otherwise the errno value. Replaceable for tests.
    using ProcessProbe = int (*)(pid_t);

    static constexpr int parentWatchMilliseconds = 200;

    // The one instance of the process.
    static ProviderCancellation& shared();

    // Notes the parent process as it is now; the program calls this first thing, so that the
    // parent watch measures against the process that started it. Only the first call counts.
    static void recordParent();

    // Installs the SIGTERM and SIGINT handlers and, with `withParentWatch`, starts the parent watch
    // (the idle watcher goes without: it is started detached and outlives its parent by design);
    // with `newProcessGroup` the process first becomes the leader of a process group of its own.
    // Only the first call does anything.
    void start(bool newProcessGroup, ProcessProbe probe = signalZero, bool withParentWatch = true);

    // True once cancellation was asked for.
    bool requested() const { return m_requested.load(std::memory_order_acquire); }

    static int signalZero(pid_t);

    // MARK: Building blocks

    // The process LUMORA_PARENT_PID names (`text` is its value; nullptr when unset): decimal digits
    // only, above 1 and not `self`; anything else names none.
    static std::optional<pid_t> namedParent(const char* text, pid_t self);

    // Whether the watched processes are gone: `parent` (the recorded parent; 1 means it was gone
    // before it was recorded, 0 that there is none to watch) when the current parent `current`
    // differs from it or `probe` finds it no more; `named` when `probe` finds it no more or it is a
    // zombie.
    static bool parentLost(pid_t parent, pid_t current, std::optional<pid_t> named, ProcessProbe probe);

    ProviderCancellation(const ProviderCancellation&) = delete;
    ProviderCancellation& operator=(const ProviderCancellation&) = delete;

private:
    ProviderCancellation() = default;

    static void handleTermination(int);
    void watchParent(pid_t parent, std::optional<pid_t> named, ProcessProbe probe);

    // Stands in for a lock around a flag: a lock-free atomic is the one thing a signal handler may
    // safely store to.
    std::atomic<bool> m_requested { false };
    std::atomic<bool> m_started { false };

    static_assert(std::atomic<bool>::is_always_lock_free);
};

}
