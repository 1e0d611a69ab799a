#include "providers/base/ProviderSpawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>

extern char** environ;

namespace lumora::IOSSimulatorProvider {

namespace {

// Puts `from` at descriptor `to`; returns false on failure.
bool moveTo(int from, int to)
{
    return from == to || ::dup2(from, to) == to;
}

// The child between fork and exec. Only async-signal-safe calls: the provider has other threads
// (the parent watch), and a lock one of them held at the fork would never be released here.
[[noreturn]] void becomeChild(const char* program, char* const* argv, char* const* envp, const SpawnOptions& options, pid_t parent,
    int report)
{
    auto fail = [&] {
        int error = errno;
        (void)!::write(report, &error, sizeof error);
        ::_exit(127);
    };

    // Every signal back to its default action while all are still blocked (the parent blocked
    // them before the fork), so that none of the provider's handlers runs in the child.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &standard, nullptr);

    if (options.newSession) {
        if (::setsid() < 0)
            fail();
    } else {
        if (::setpgid(0, 0) != 0)
            fail();
        // A provider that is killed outright (SIGKILL, a crash) cannot stop its tools itself;
        // the kernel then ends them. Only this direct child is reached: tools it started in turn
        // are its own to stop. If the provider already died before this line, nobody will.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            fail();
        if (::getppid() != parent) {
            errno = ESRCH;
            fail();
        }
    }

    // The given outputs are 3 or above (the caller's rule), so putting them in place first
    // overwrites nothing that is still needed.
    if (options.standardOutput >= 0 && !moveTo(options.standardOutput, 1))
        fail();
    if (options.standardError >= 0 && !moveTo(options.standardError, 2))
        fail();
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0 || !moveTo(null, 0))
        fail();
    if (options.standardOutput < 0 && !moveTo(null, 1))
        fail();
    if (options.standardError < 0 && !moveTo(null, 2))
        fail();
    // dup2 leaves the copies open across exec; the null device opened straight into 0–2 would not.
    for (int fd = 0; fd <= 2; ++fd)
        ::fcntl(fd, F_SETFD, 0);
    // Everything else is closed; the report pipe closes itself at the exec.
    if (report > 3)
        ::close_range(3, static_cast<unsigned>(report - 1), 0);
    ::close_range(static_cast<unsigned>(report + 1), UINT_MAX, 0);
    if (null > 2 && null != report)
        ::close(null);

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program, argv, envp);
    fail();
    ::_exit(127);
}

}

Expected<pid_t, int> spawnProcess(const std::string& program, const std::vector<std::string>& arguments,
    const SpawnOptions& options)
{
    // Everything the child needs is made before the fork: it may not allocate.
    std::vector<std::string> words = arguments;
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> given = options.environment;
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view name = std::string_view(*entry).substr(0, std::string_view(*entry).find('='));
        bool replaced = std::any_of(given.begin(), given.end(), [&](const std::string& word) {
            return word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=';
        });
        if (!replaced)
            envp.push_back(*entry);
    }
    for (auto& word : given)
        envp.push_back(word.data());
    envp.push_back(nullptr);

    // The child writes the errno of a failed start here; a successful exec closes it unwritten.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return Unexpected(errno);
    // Kept above the child's 0–2 so that nothing put there replaces it.
    for (int& end : report) {
        if (end < 3) {
            int moved = ::fcntl(end, F_DUPFD_CLOEXEC, 3);
            int error = errno;
            ::close(end);
            if (moved < 0) {
                ::close(report[0] == end ? report[1] : report[0]);
                return Unexpected(error);
            }
            end = moved;
        }
    }

    const pid_t parent = ::getpid();
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        becomeChild(program.c_str(), argv.data(), envp.data(), options, parent, report[1]);
    }
    int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return Unexpected(forkError);
    }

    int childError = 0;
    ssize_t got;
    do
        got = ::read(report[0], &childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof childError)) {
        // The child never ran the program: reap it here, its caller will not.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
        return Unexpected(childError ? childError : ECHILD);
    }
    return pid;
}

}
