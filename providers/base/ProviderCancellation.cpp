#include "providers/base/ProviderCancellation.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

namespace lumora {

namespace {

// The parent main recorded; 0 while none was.
std::atomic<pid_t> g_recordedParent { 0 };

// True when `pid` has ended but was not reaped yet: its state in /proc/<pid>/stat, the field after
// the command name in parentheses (which may itself hold parentheses), is Z or X.
bool isZombie(pid_t pid)
{
    char path[32];
    auto end = std::to_chars(path, path + sizeof path - 12, pid).ptr;
    std::string file = "/proc/" + std::string(path, end) + "/stat";
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[512];
    ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0)
        return false;
    std::string_view stat(buffer, static_cast<std::size_t>(got));
    std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos || close + 2 >= stat.size())
        return false;
    char state = stat[close + 2];
    return state == 'Z' || state == 'X';
}

}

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

void ProviderCancellation::recordParent()
{
    pid_t none = 0;
    g_recordedParent.compare_exchange_strong(none, ::getppid());
}

std::optional<pid_t> ProviderCancellation::namedParent(const char* text, pid_t self)
{
    if (!text)
        return std::nullopt;
    std::string_view digits(text);
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    long long value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value <= 1 || value > 0x7fffffff || value == self)
        return std::nullopt;
    return static_cast<pid_t>(value);
}

bool ProviderCancellation::parentLost(pid_t parent, pid_t current, std::optional<pid_t> named, ProcessProbe probe)
{
    // Init as the parent means the program was orphaned before it looked. A parent that exists but
    // refuses the signal (another user's process) is still there; only ESRCH says it is gone. No
    // parent at all (0: the program leads a process-id namespace of its own) is never lost.
    if (parent == 1)
        return true;
    if (parent > 1 && (current != parent || probe(parent) == ESRCH))
        return true;
    return named && (probe(*named) == ESRCH || isZombie(*named));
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
    recordParent();
    pid_t parent = g_recordedParent.load();
    std::optional<pid_t> named = namedParent(std::getenv("LUMORA_PARENT_PID"), ::getpid());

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
        std::thread([this, parent, named, probe] { watchParent(parent, named, probe); }).detach();
    } catch (const std::system_error&) {
        // Without a thread to spare, SIGTERM still cancels; only the parent watch is lost.
    }
}

void ProviderCancellation::watchParent(pid_t parent, std::optional<pid_t> named, ProcessProbe probe)
{
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    for (;;) {
        next += std::chrono::milliseconds(parentWatchMilliseconds);
        std::this_thread::sleep_until(next);
        if (parentLost(parent, ::getppid(), named, probe))
            m_requested.store(true, std::memory_order_release);
    }
}

}
