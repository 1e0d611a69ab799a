/*
 * Runs xcrun, or a program given by absolute path, as a child whose standard output and error go
 * to files in a private folder made for the run. The runner polls the child until it exits, the
 * deadline passes or cancellation is asked for. A child still running at that point has its whole
 * process group stopped. Otherwise the exit status is taken, with the head of standard output and
 * the tail of standard error. runChecked adds one optional retry on a time-out and turns a nonzero
 * status into an error.
 */
#include "providers/simulator/SimulatorCommandRunner.h"

#include "providers/base/ProviderCancellation.h"
#include "providers/base/ProviderDataDirectory.h"
#include "providers/base/ProviderSpawn.h"
#include "providers/base/ProviderTemporaryFolders.h"
#include "providers/simulator/IOSSimulatorDependencies.h"


#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace lumora::IOSSimulatorProvider {

namespace {

void pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

SimulatorProviderError quitError()
{
    // The false leaves this error unmarked as a time-out, unlike the timed-out errors below, which
    // pass true.
    return { "Lumora quit before the run finished", false, std::string(SimulatorProviderError::appQuit) };
}

// The private folder of one run with the two files the child writes into. Whatever happens, the
// files are closed and the folder removed when the run ends.
class RunFolder {
public:
    RunFolder() = default;
    ~RunFolder()
    {
        // A descriptor still at -1 is skipped, which happens when create failed before opening it.
        for (int fd : { m_output, m_error }) {
            if (fd >= 0)
                ::close(fd);
        }
        // Errors are ignored because a destructor cannot report them. The path is empty when mkdir
        // failed, so nothing it did not make is removed.
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    Expected<void, FileError> create()
    {
        // The parent must exist: a run never builds folders above its own.
        // Named with this process's id, so that a later job can tell it left behind by a process
        // killed outright.
        std::filesystem::path path = temporaryDirectory() / temporaryFolderName(runFolderPrefix);
        if (::mkdir(path.c_str(), 0700) != 0)
            return Unexpected(FileError::posix(errno, path));
        // The path is stored before the later steps, so a failure in chmod or openFile still has
        // the folder removed by the destructor.
        m_path = path;
        // mkdir's mode is reduced by the umask; the folder gets exactly 0700.
        if (::chmod(path.c_str(), 0700) != 0)
            return Unexpected(FileError::posix(errno, path));
        auto output = openFile(path / "stdout");
        if (!output)
            return Unexpected(output.error());
        m_output = *output;
        auto error = openFile(path / "stderr");
        if (!error)
            return Unexpected(error.error());
        m_error = *error;
        return {};
    }

    const std::filesystem::path& path() const { return m_path; }
    int output() const { return m_output; }
    int error() const { return m_error; }

private:
    // An empty private file, open for writing by the child and reading afterwards, on a descriptor
    // of 3 or above so that it never stands where the child's 0–2 go.
    static Expected<int, FileError> openFile(const std::filesystem::path& path)
    {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return Unexpected(FileError::posix(errno, path));
        // fchmod sets 0600 exactly, since the mode given to open is also reduced by the umask.
        if (::fchmod(fd, 0600) != 0) {
            FileError failure = FileError::posix(errno, path);
            ::close(fd);
            return Unexpected(failure);
        }
        // If this process has descriptor 1 closed, open can return 1. F_DUPFD_CLOEXEC then copies
        // it to the lowest free number of 3 or above. errno is saved before close can change it.
        if (fd < 3) {
            int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            int saved = errno;
            ::close(fd);
            if (moved < 0)
                return Unexpected(FileError::posix(saved, path));
            fd = moved;
        }
        return fd;
    }

    std::filesystem::path m_path;
    int m_output = -1;
    int m_error = -1;
};

// Up to `count` bytes of `fd` from `offset`.
Expected<std::string, FileError> readAt(int fd, off_t offset, std::size_t count, const std::filesystem::path& name)
{
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        // pread reads at an explicit offset, so where the child left the shared file position does
        // not matter. A short read loops again, and end of file returns fewer bytes.
        ssize_t read = ::pread(fd, bytes.data() + got, count - got, offset + static_cast<off_t>(got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return Unexpected(FileError::posix(errno, name));
        if (read == 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    bytes.resize(got);
    return bytes;
}

// The child's exit status; a child ended by a signal reads as 128 + the signal, as a shell says.
int exitStatus(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    // Example: a child killed by SIGKILL (9) reads as 137.
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    // -1 covers a status that is neither an exit nor a signal.
    return -1;
}

enum class ChildState { Running, Exited, Lost };

// Looks whether the child has exited, reaping it when it has. Lost: it can no longer be waited for
// (someone else reaped it), so its status is unknown.
ChildState look(pid_t pid, int& waitStatus)
{
    for (;;) {
        // With WNOHANG, a result of 0 means still running. -1 with EINTR is retried, and any other
        // error, such as ECHILD, counts as lost.
        pid_t result = ::waitpid(pid, &waitStatus, WNOHANG);
        if (result == pid)
            return ChildState::Exited;
        if (result == 0)
            return ChildState::Running;
        if (errno != EINTR)
            return ChildState::Lost;
    }
}

// Stops the child's whole process group: SIGTERM, up to a second for the group to go, then SIGKILL
// to whatever remains. Tools started by the child (simctl's helpers, a guard's own children) share
// its group, so none of them lives on after the run.
void terminateGroup(pid_t pid, int& waitStatus)
{
    ::kill(-pid, SIGTERM);
    // -pid addresses the process group whose id is pid.
    double end = monotonicNow() + terminationGraceSeconds;
    bool childGone = false;
    while (monotonicNow() < end) {
        if (!childGone)
            childGone = look(pid, waitStatus) != ChildState::Running;
        // Signal 0 only tests for existence. ESRCH means no member of the group remains. The test
        // waits until the child itself has been reaped or lost.
        if (childGone && ::kill(-pid, 0) != 0 && errno == ESRCH)
            return;
        pause(runnerPollSeconds);
    }
    ::kill(-pid, SIGKILL);
    // A blocking wait after SIGKILL. Any error other than EINTR ends the loop, so a child reaped
    // elsewhere cannot hang it.
    while (!childGone) {
        if (::waitpid(pid, &waitStatus, 0) == pid || errno != EINTR)
            childGone = true;
    }
}

}

// Steps back one UTF-8 character at a time, skipping continuation bytes (10xxxxxx) so that the cut
// never splits a character. Example: "héllo" is 6 bytes, and count 4 stops on é's lead byte at
// index 1, giving "éllo".
std::string lastCharacters(std::string_view text, std::size_t count)
{
    std::size_t start = text.size();
    for (std::size_t seen = 0; start > 0 && seen < count; ++seen) {
        do
            --start;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
    }
    return std::string(text.substr(start));
}

bool isExemptFromCancellation(std::span<const std::string> arguments)
{
    // shutdown and delete are exempt whatever the first argument is. Listing devices is exempt
    // only as simctl list devices.
    if (arguments.size() >= 2 && (arguments[1] == "shutdown" || arguments[1] == "delete"))
        return true;
    return arguments.size() >= 3 && arguments[0] == "simctl" && arguments[1] == "list" && arguments[2] == "devices";
}

Expected<std::string, ProviderError> xcrunProgram()
{
    const char* value = std::getenv("LUMORA_XCRUN");
    if (!value)
        return std::string(defaultXcrun);
    // An empty or relative value is refused.
    if (*value != '/')
        return Unexpected(ProviderError(SimulatorProviderError { "LUMORA_XCRUN must be an absolute path" }));
    return std::string(value);
}

std::string commandLabel(std::span<const std::string> arguments)
{
    std::string label = "xcrun ";
    // At most the first two arguments are used: {"simctl","boot","X"} gives "xcrun simctl boot".
    for (std::size_t i = 0; i < std::min<std::size_t>(arguments.size(), 2); ++i) {
        if (i > 0)
            label += ' ';
        label += arguments[i];
    }
    return label;
}

std::string secondsText(double seconds)
{
    // 400 characters hold any finite double in fixed notation. Example: 30 gives "30.0" and 2.5
    // stays "2.5". "inf" gets no ".0".
    char digits[400];
    auto end = std::to_chars(digits, digits + sizeof digits, seconds, std::chars_format::fixed).ptr;
    std::string text(digits, end);
    if (std::isfinite(seconds) && text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::string decimalText(long long number)
{
    // 24 characters hold the 20 of the most negative long long.
    char digits[24];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

Expected<SimulatorCommandResult, ProviderError> runCommand(const std::vector<std::string>& arguments, double timeout)
{
    return runCommand(arguments, timeout, [] { return ProviderCancellation::shared().requested(); });
}

Expected<SimulatorCommandResult, ProviderError> runCommand(const std::vector<std::string>& arguments, double timeout,
    const CancellationCheck& cancelled, StopRule rule)
{
    // Exemption applies only under FinishCleanUp. An empty cancellation check never stops the run.
    bool exempt = rule == StopRule::FinishCleanUp && isExemptFromCancellation(arguments);
    auto stopping = [&] { return !exempt && cancelled && cancelled(); };
    if (stopping())
        return Unexpected(ProviderError(quitError()));

    std::string program;
    std::vector<std::string> argv;
    // A first argument starting with '/' is the program itself, with the argument list unchanged.
    // Otherwise xcrun becomes argv[0] ahead of all the arguments.
    if (!arguments.empty() && arguments.front().starts_with('/')) {
        program = arguments.front();
        argv = arguments;
    } else {
        auto xcrun = xcrunProgram();
        if (!xcrun)
            return Unexpected(xcrun.error());
        program = *xcrun;
        argv.push_back(program);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
    }

    // The folder outlives the child and the reads below, and its destructor closes the files and
    // removes it on every return.
    RunFolder folder;
    if (auto made = folder.create(); !made)
        return Unexpected(ProviderError(made.error()));
    SpawnOptions options;
    options.standardOutput = folder.output();
    options.standardError = folder.error();
    auto spawned = spawnProcess(program, argv, options);
    if (!spawned)
        return Unexpected(ProviderError(FileError::posix(spawned.error(), program)));
    pid_t pid = *spawned;

    double deadline = monotonicNow() + timeout;
    int waitStatus = 0;
    ChildState state = ChildState::Running;
    for (;;) {
        // Exit is checked before the deadline and cancellation, so a child that has just finished
        // counts as exited.
        state = look(pid, waitStatus);
        if (state != ChildState::Running || !(monotonicNow() < deadline) || stopping())
            break;
        pause(runnerPollSeconds);
    }
    if (state == ChildState::Lost)
        return Unexpected(ProviderError(FileError::posix(ECHILD, program)));
    if (state == ChildState::Running) {
        terminateGroup(pid, waitStatus);
        // Cancellation is tested again after the group stops, so a stop caused by quitting is
        // reported as a quit, not as a time-out.
        if (stopping())
            return Unexpected(ProviderError(quitError()));
        return Unexpected(ProviderError(SimulatorProviderError {
            commandLabel(arguments) + " timed out after " + secondsText(timeout) + " seconds", true }));
    }

    SimulatorCommandResult result;
    result.status = exitStatus(waitStatus);
    auto output = readAt(folder.output(), 0, SimulatorCommandResult::standardOutputLimit, folder.path() / "stdout");
    if (!output)
        return Unexpected(ProviderError(output.error()));
    struct stat info {};
    if (::fstat(folder.error(), &info) != 0)
        return Unexpected(ProviderError(FileError::posix(errno, folder.path() / "stderr")));
    // Only the tail of standard error is kept. Example: with a limit of 1000 and a file of 5000
    // bytes, the read starts at 4000. Standard output keeps its first standardOutputLimit bytes
    // instead.
    off_t from = std::max<off_t>(0, info.st_size - static_cast<off_t>(SimulatorCommandResult::standardErrorLimit));
    auto error = readAt(folder.error(), from, SimulatorCommandResult::standardErrorLimit, folder.path() / "stderr");
    if (!error)
        return Unexpected(ProviderError(error.error()));
    // The cuts can split a multi-byte character at either end, so decoding is lossy.
    result.stdout = decodeUTF8Lossily(*output);
    result.stderr = decodeUTF8Lossily(*error);
    return result;
}

Expected<SimulatorCommandResult, ProviderError> runChecked(const std::vector<std::string>& arguments,
    const Dependencies& dependencies, bool retryOnTimeout, double timeout)
{
    auto result = dependencies.run(arguments, timeout);
    // At most one retry, and only when the error is marked as a time-out. A quit is not marked, so
    // it is never retried.
    if (!result && retryOnTimeout && result.error().isTimeout())
        result = dependencies.run(arguments, timeout);
    if (!result)
        return result;
    if (result->status != 0) {
        return Unexpected(ProviderError(SimulatorProviderError {
            commandLabel(arguments) + " failed (" + decimalText(result->status) + "): " + lastCharacters(result->stderr, 2000) }));
    }
    return result;
}

}
