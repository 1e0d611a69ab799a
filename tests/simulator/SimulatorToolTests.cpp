// lumora-simulator-tool against the fake xcrun, each command in a process of its own: the lock
// between two processes, runs that hang in the fake, the fake's faults, the log and the settings.

#include "tests/simulator/SimulatorTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <regex>
#include <tuple>

using lumora::JSON;
using lumora::test::ProcessResult;
using lumora::test::SimulatorSandbox;
using lumora::test::readText;
using lumora::test::writeText;

// Declared for `posix_spawn`, which passes this process's own environment unchanged; the sandbox's
// variables reach the tool as `/usr/bin/env` arguments instead.
extern char** environ;

namespace {

// Resolved once, before any test runs, and shared by every `sandbox.run` and `Background` in this
// file.
const std::string kTool = lumora::test::binaryPath("lumora-simulator-tool");

// `lstat` reports on the path itself, so a symlink is never followed to its target. If it fails,
// `info` stays zeroed and the result is 0, which fails any mode check instead of crashing.
unsigned mode(const std::filesystem::path& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The tool started in the background, its first output line read; stopped with SIGTERM at the end.
class Background {
public:
    // The child's argv becomes `/usr/bin/env VAR=value… tool args…`, so the sandbox variables are
    // laid over the inherited environment. The pipe is close-on-exec, and `adddup2` puts its write
    // end on the child's stdout. If `pipe2` fails, both `m_pid` and `m_out` stay -1 and the
    // destructor does nothing.
    Background(const SimulatorSandbox& sandbox, const std::vector<std::string>& args)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> words = sandbox.environment();
        words.insert(words.begin(), "/usr/bin/env");
        words.push_back(kTool);
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // A failed spawn leaves `m_pid` at -1, so the destructor sends no signal. Because the
        // parent closes its write end just below, `firstLine` then sees end of file and returns an
        // empty string.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
    }
    // Ends the tool now, rather than when its `--hold` runs out, and `waitpid` reaps it so no
    // zombie is left behind.
    ~Background()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }

    // The first line; the bound only ends a hang (a sanitizer build on a loaded machine can take
    // many seconds to start).
    std::string firstLine()
    {
        std::string line;
        char c;
        pollfd ready { m_out, POLLIN, 0 };
        // Reads one byte at a time, so nothing past the newline is consumed. Each byte gets its
        // own 60-second `poll`, so the bound applies per byte, not to the whole line. The loop
        // also stops on end of file or a read error, and the newline itself is not returned.
        while (::poll(&ready, 1, 60000) == 1 && ::read(m_out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

// Puts a backslash before every '/', matching the encoder's `\/` output (compare `"\/opt\/g"` in
// the settings test). Stepping to `at + 2` skips both the inserted backslash and the slash. For
// example, "/a/b" becomes "\/a\/b".
std::string escaped(std::string path)
{
    for (std::size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 2))
        path.insert(at, "\\");
    return path;
}

}

TEST(SimulatorTool, LockHeldByAnotherProcessIsBusy)
{
    SimulatorSandbox sandbox;
    // The folder D does not exist yet. The mode checks below show that the tool creates it with
    // mode 0700 and the lock file with mode 0600.
    std::filesystem::path lock = sandbox.folder() / "D/real-mobile-provider.lock";
    Background holder(sandbox, { "lock", lock.string(), "--timeout", "5", "--hold", "30" });
    // Waiting for this line guarantees the holder already has the lock before the second process
    // tries, so the busy result cannot be a race.
    EXPECT_EQ(holder.firstLine(), R"({"locked":true,"path":")" + escaped(lock.string()) + "\"}");
    EXPECT_EQ(mode(sandbox.folder() / "D"), 0700u);
    EXPECT_EQ(mode(lock), 0600u);

    // With `--timeout 0` the tool tries once. A held lock is reported as a timeout (`isTimeout`
    // true) with exit 1.
    ProcessResult busy = sandbox.run(kTool, { "lock", lock.string(), "--timeout", "0" });
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_EQ(busy.out,
        R"({"error":{"code":"provider_failed","isTimeout":true,"message":"Another real-mobile capture is running; provider queue timed out"}})"
        "\n");

    // E's lock path is a directory and F's is a symlink to the held lock. Both are refused as
    // unopenable (`isTimeout` false), not reported as busy.
    std::filesystem::create_directories(sandbox.folder() / "E/real-mobile-provider.lock");
    std::filesystem::create_directories(sandbox.folder() / "F");
    std::filesystem::create_symlink(lock, sandbox.folder() / "F/real-mobile-provider.lock");
    for (const char* place : { "E", "F" }) {
        ProcessResult refused = sandbox.run(kTool, { "lock", (sandbox.folder() / place / "real-mobile-provider.lock").string(), "--timeout", "0" });
        EXPECT_EQ(refused.exitCode, 1) << place;
        EXPECT_EQ(refused.out, R"({"error":{"code":"provider_failed","isTimeout":false,"message":"Cannot open real-mobile provider lock"}})" "\n")
            << place;
    }
}

TEST(SimulatorTool, RunReturnsTheKeptOutputAndTheStatus)
{
    SimulatorSandbox sandbox;
    // The shell writes 5242880 'a' bytes to stdout and 10000 'b' bytes to stderr, then exits 3.
    // The tool itself exits 0 and reports that 3 as `status`. It keeps 4194304 bytes of stdout and
    // 2000 bytes of stderr.
    ProcessResult result = sandbox.run(kTool,
        { "run", "--timeout", "5", "--", "/bin/sh", "-c",
            "head -c 5242880 /dev/zero | tr '\\0' a; head -c 10000 /dev/zero | tr '\\0' b >&2; exit 3" });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    auto answer = JSON::decode(result.out);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["status"].number(), 3);
    EXPECT_EQ((*answer)["stdout"].string().size(), 4194304u);
    EXPECT_EQ((*answer)["stderr"].string(), std::string(2000, 'b'));
}

TEST(SimulatorTool, HangingXcrunIsStoppedWithWhatItStarted)
{
    // The time-out leaves the fake time to start and hang even on a busy machine (its interpreter
    // alone can take many seconds to start there); both kinds of hang run at once.
    auto hang = [](const char* fault) {
        SimulatorSandbox sandbox;
        // The marker is unique to this process and fault, so `lingeringProcesses` finds only what
        // this sandbox's fake started.
        std::string marker = "lumora-test-hang-" + std::to_string(::getpid()) + "-" + fault;
        sandbox.setState(JSON { { "faults", JSON::array({ JSON { { "command", "simctl list" }, { "fault", fault }, { "marker", marker } } }) } });
        ProcessResult result = sandbox.run(kTool, { "run", "--timeout", "15", "--", "simctl", "list", "--json" });
        return std::make_tuple(std::string(fault), result, sandbox.calls(), lumora::test::lingeringProcesses(marker));
    };
    // `launch::async` runs both cases on their own threads, so their 15-second waits overlap
    // instead of adding up.
    auto plain = std::async(std::launch::async, hang, "hang");
    auto ignoring = std::async(std::launch::async, hang, "ignore-term");
    for (auto* outcome : { &plain, &ignoring }) {
        auto [fault, result, calls, leftOver] = outcome->get();
        EXPECT_EQ(result.exitCode, 1) << fault;
        EXPECT_EQ(result.out,
            R"({"error":{"code":"provider_failed","isTimeout":true,"message":"xcrun simctl list timed out after 15.0 seconds"}})" "\n")
            << fault;
        // A single recorded call shows the tool does not retry after a timeout.
        EXPECT_EQ(calls, (std::vector<std::vector<std::string>> { { "simctl", "list", "--json" } })) << fault;
        EXPECT_EQ(leftOver, std::vector<pid_t> {}) << fault;
    }
}

TEST(SimulatorTool, InventoryThroughAFakeThatFailsOnce)
{
    SimulatorSandbox sandbox;
    sandbox.setStandardState();
    // Reads the standard state back so the fault can be added without losing its runtimes and
    // device types.
    JSON state = JSON::decode(readText(sandbox.state())).value();
    // With "once", only the first `simctl list` fails, so the second inventory succeeds and
    // exactly two calls are recorded.
    sandbox.setState(state.with("faults",
        JSON::array({ JSON { { "command", "simctl list" }, { "fault", "exit" }, { "status", 3 }, { "stderr", "CoreSimulator is busy\n" },
            { "once", true } } })));

    ProcessResult failed = sandbox.run(kTool, { "inventory" });
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out,
        R"({"error":{"code":"provider_failed","isTimeout":false,"message":"xcrun simctl list failed (3): CoreSimulator is busy\n"}})" "\n");

    ProcessResult listed = sandbox.run(kTool, { "inventory" });
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    auto inventory = JSON::decode(listed.out);
    ASSERT_TRUE(inventory);
    std::vector<std::string> versions;
    for (const JSON& runtime : (*inventory)["runtimes"].array())
        versions.push_back(runtime["version"].string());
    // The order is newest first by number: "18.10" comes before "18.2", which a plain string sort
    // would not give.
    EXPECT_EQ(versions, (std::vector<std::string> { "18.10", "18.2", "17.5" }));
    // Relative bundle paths are listed inside the fake's device-type folder.
    EXPECT_EQ((*inventory)["deviceTypes"][0]["bundlePath"].string(),
        std::string(LUMORA_SOURCE_DIR) + "/tests/fakes/simulators/iPhone 16 Pro.simdevicetype");
    EXPECT_EQ(sandbox.calls().size(), 2u);
}

TEST(SimulatorTool, LogAndSettingsOfTheDataFolder)
{
    SimulatorSandbox sandbox;
    std::filesystem::create_directories(sandbox.data() / "logs");
    // Builds 614400 bytes with a newline every 100 bytes. The '#' goes at offset 614400 - 524288 =
    // 90112, which falls mid-line (90112 % 100 = 12). It marks the first of the last 524288 bytes,
    // the part expected to survive.
    std::string old(600 * 1024, '.');
    for (std::size_t i = 0; i < old.size(); i += 100)
        old[i] = '\n';
    old[old.size() - 524288] = '#';
    writeText(sandbox.data() / "logs/simulators.log", old);

    ProcessResult logged = sandbox.run(kTool, { "log", "x" });
    EXPECT_EQ(logged.exitCode, 0) << logged.err;
    std::string log = readText(sandbox.data() / "logs/simulators.log");
    // The log is cut to exactly its last 524288 bytes, at that byte and not at a line start,
    // before the new line is appended.
    EXPECT_EQ(log.substr(0, 524288), old.substr(old.size() - 524288));
    // The new line is a UTC timestamp to the second, a space, the message, and a newline.
    EXPECT_TRUE(std::regex_match(log.substr(524288), std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ x\n"))) << log.substr(524288);
    EXPECT_EQ(mode(sandbox.data() / "logs/simulators.log"), 0600u);

    // `maxBooted` 9 comes out as 4 and the string "3" for `maxKept` comes out as 2. The output
    // keys are in sorted order, with slashes escaped.
    writeText(sandbox.data() / "settings.json", R"({"simulators":{"maxBooted":9,"maxKept":"3","idleShutdownSeconds":90,"guardCommand":"/opt/g"}})");
    ProcessResult settings = sandbox.run(kTool, { "settings" });
    EXPECT_EQ(settings.exitCode, 0);
    EXPECT_EQ(settings.out, R"({"guardCommand":"\/opt\/g","idleShutdownSeconds":90,"maxBooted":4,"maxKept":2})" "\n");
}

TEST(SimulatorTool, BadCommandLinesAreUsageErrors)
{
    SimulatorSandbox sandbox;
    // In order: no "--", no `--timeout`, a non-numeric timeout, `lock` without a path, `lock`
    // without `--timeout`, `log` without a message, `settings` with an extra word, and an unknown
    // command.
    const std::vector<std::string> calls[] = {
        { "run", "--timeout", "5", "/bin/true" },
        { "run", "--", "/bin/true" },
        { "run", "--timeout", "soon", "--", "/bin/true" },
        { "lock", "--timeout", "0" },
        { "lock", "P" },
        { "log" },
        { "settings", "extra" },
        { "nonsense" },
    };
    for (const auto& args : calls) {
        ProcessResult result = sandbox.run(kTool, args);
        // The command and the argument count identify which case failed. Each case must exit 64
        // and print nothing on stdout.
        EXPECT_EQ(result.exitCode, 64) << args[0] << " " << args.size();
        EXPECT_EQ(result.out, "");
    }
}
