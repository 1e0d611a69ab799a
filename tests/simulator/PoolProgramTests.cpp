// `lumora-mac-providers ios-simulator sweep | remove | idle-watch` as the application and the
// render job start them, and the pool commands of lumora-simulator-tool, over the fake xcrun in a
// fresh data folder.

#include "tests/simulator/PoolTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <sstream>
#include <thread>

using lumora::JSON;
using lumora::test::FakeDevice;
using lumora::test::ProcessResult;
using lumora::test::SimulatorSandbox;
using Calls = std::vector<std::vector<std::string>>;

extern char** environ;

namespace {

const std::string kProgram = lumora::test::binaryPath("lumora-mac-providers");
const std::string kTool = lumora::test::binaryPath("lumora-simulator-tool");
const std::string kBusy = "Another real-mobile capture is running; provider queue timed out";

unsigned mode(const std::filesystem::path& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

double secondsSince1970()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

FakeDevice device(int index, const std::string& state, double lastUsed)
{
    char udid[64];
    std::snprintf(udid, sizeof udid, "C0C0C0C0-%04d-4000-8000-000000000000", index);
    return { udid, "tmp-lumora-mcp-device-" + std::to_string(index) + "-ios-26-0", state, lastUsed };
}

// A sandbox whose fake holds `devices` and whose pool file lists them.
void setUp(const SimulatorSandbox& sandbox, const std::vector<FakeDevice>& devices, const JSON& settings = JSON::emptyObject())
{
    sandbox.setState(lumora::test::poolState(devices));
    lumora::test::writeSettings(sandbox, settings);
    JSON::Array entries;
    for (const auto& d : devices)
        entries.push_back(d.entry());
    std::filesystem::create_directories(sandbox.data() / "simulators");
    lumora::test::writeText(sandbox.data() / "simulators/pool.json", JSON(std::move(entries)).encode());
}

std::vector<std::string> poolNames(const SimulatorSandbox& sandbox)
{
    std::vector<std::string> names;
    JSON pool = JSON::decode(lumora::test::readText(sandbox.data() / "simulators/pool.json")).value();
    for (const JSON& entry : pool.array())
        names.push_back(entry["name"].string());
    return names;
}

// A program started in the background in a sandbox's environment; stopped with SIGTERM at the end
// unless it ended by itself.
class Background {
public:
    Background(const SimulatorSandbox& sandbox, const std::string& program, const std::vector<std::string>& args,
        const std::vector<std::string>& extra = {}, bool newSession = false)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> words = sandbox.environment(lumora::test::kFakeXcrun, extra);
        words.insert(words.begin(), "/usr/bin/env");
        words.push_back(program);
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (newSession)
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        if (posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
    }
    ~Background()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }

    // The first line, waiting at most thirty seconds (a loaded machine starts programs slowly).
    std::string firstLine()
    {
        std::string line;
        char c;
        pollfd ready { m_out, POLLIN, 0 };
        while (::poll(&ready, 1, 30000) == 1 && ::read(m_out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    bool running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }

    // The process (env runs the program in its own place); -1 once it was waited for.
    pid_t pid() const { return m_pid; }

    // Waits up to `seconds` for the process to end and reaps it; its exit status, or -1.
    int wait(double seconds)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (m_pid > 0) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

// The processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (pid_t pid : lumora::test::processesMentioning("")) {
        std::string stat = lumora::test::procText("/proc/" + std::to_string(pid) + "/stat");
        auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        long ppid = 0;
        fields >> state >> ppid;
        if (ppid == parent && state != "Z")
            children.push_back(pid);
    }
    return children;
}

// The entries of a folder whose names begin with `prefix`.
std::vector<std::string> entriesStartingWith(const std::filesystem::path& folder, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (item.path().filename().string().starts_with(prefix))
            found.push_back(item.path().filename().string());
    }
    return found;
}

}

TEST(SimulatorPoolProgram, SweepWithoutAPoolMakesAnEmptyPrivateOne)
{
    SimulatorSandbox sandbox;
    sandbox.setState(lumora::test::poolState({}));
    ProcessResult result = sandbox.run(kProgram, { "ios-simulator", "sweep" });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "{\"booted\":false}\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(mode(sandbox.data() / "simulators"), 0700u);
    EXPECT_EQ(mode(sandbox.data() / "simulators/pool.json"), 0600u);
    EXPECT_EQ(JSON::decode(lumora::test::readText(sandbox.data() / "simulators/pool.json")).value(), JSON(JSON::Array {}));
}

// Removes `count` running owned simulators and checks what is left and what was logged.
static void removeRunningSimulators(int count)
{
    SimulatorSandbox sandbox;
    std::vector<FakeDevice> devices;
    for (int i = 0; i < count; ++i)
        devices.push_back(device(i, "Booted", 100 + i));
    setUp(sandbox, devices);
    ProcessResult result = sandbox.run(kProgram, { "ios-simulator", "remove" });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "{\"booted\":false}\n");
    EXPECT_EQ(lumora::test::fakeDevices(sandbox), std::vector<JSON> {});
    // Each running simulator is shut down (and logged so) before it is deleted.
    std::vector<std::string> expected;
    for (const auto& d : devices) {
        expected.push_back("shutdown " + d.udid + " " + d.name);
        expected.push_back("remove " + d.udid + " " + d.name);
    }
    expected.push_back(count == 1 ? "remove complete: 1 simulator" : "remove complete: 3 simulators");
    EXPECT_EQ(lumora::test::logMessages(sandbox.data()), expected);
    EXPECT_EQ(poolNames(sandbox), std::vector<std::string> {});
}

// Two cases, so that they run side by side.
TEST(SimulatorPoolProgram, RemoveDeletesThreeOwnedSimulators)
{
    removeRunningSimulators(3);
}

TEST(SimulatorPoolProgram, RemoveDeletesTheOneOwnedSimulator)
{
    removeRunningSimulators(1);
}

TEST(SimulatorPoolProgram, SweepShutsDownOnlyTheIdleSimulator)
{
    // The exact boundary (299 s against 300 s) is tested with an injected clock; here the recent
    // one is far enough inside it that a slow machine cannot carry it across.
    SimulatorSandbox sandbox;
    double now = secondsSince1970();
    FakeDevice recent = device(1, "Booted", now - 240);
    FakeDevice idle = device(2, "Booted", now - 300);
    // Used a day from now: the clock was set back since, so it is no guide; the simulator counts
    // as idle rather than staying up until the clock catches up.
    FakeDevice future = device(3, "Booted", now + 86400);
    setUp(sandbox, { recent, idle, future }, JSON { { "idleShutdownSeconds", 300 }, { "maxKept", 3 } });
    ProcessResult result = sandbox.run(kProgram, { "ios-simulator", "sweep" });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "{\"booted\":true}\n");
    EXPECT_EQ(lumora::test::changes(sandbox), (Calls { { "simctl", "shutdown", idle.udid }, { "simctl", "shutdown", future.udid } }));
}

TEST(SimulatorPoolProgram, AcquireMakesRoomCreatesAndThenReuses)
{
    SimulatorSandbox sandbox;
    FakeDevice older = device(1, "Shutdown", 100);
    FakeDevice newer = device(2, "Booted", 200);
    setUp(sandbox, { older, newer }, JSON { { "maxKept", 2 } });
    const std::vector<std::string> acquire = { "acquire", "iPhone 16 Pro", lumora::test::kIPhone16Pro, lumora::test::kRuntime26, "26.0" };

    ProcessResult first = sandbox.run(kTool, acquire);
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_EQ(poolNames(sandbox), (std::vector<std::string> { newer.name, "tmp-lumora-mcp-iphone-16-pro-ios-26-0" }));
    EXPECT_EQ(lumora::test::logMessages(sandbox.data()), (std::vector<std::string> { "delete LRU " + older.udid + " " + older.name }));
    std::string udid = JSON::decode(first.out).value()["entry"]["udid"].string();
    EXPECT_EQ(lumora::test::changes(sandbox), (Calls { { "simctl", "delete", older.udid },
                                                  { "simctl", "create", "tmp-lumora-mcp-iphone-16-pro-ios-26-0", lumora::test::kIPhone16Pro,
                                                      lumora::test::kRuntime26 } }));

    std::filesystem::remove(sandbox.callLog());
    ProcessResult again = sandbox.run(kTool, acquire);
    ASSERT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(JSON::decode(again.out).value()["entry"]["udid"].string(), udid);
    EXPECT_EQ(lumora::test::changes(sandbox), Calls {});

    ProcessResult touched = sandbox.run(kTool, { "touch", udid });
    ASSERT_EQ(touched.exitCode, 0) << touched.out;
    EXPECT_GT(JSON::decode(touched.out).value()["pool"][1]["lastUsed"].number(), JSON::decode(first.out).value()["entry"]["lastUsed"].number());
}

TEST(SimulatorPoolProgram, ASimulatorWithThePoolNameOutsideThePoolIsLeftAlone)
{
    SimulatorSandbox sandbox;
    FakeDevice stranger { "D0D0D0D0-0000-4000-8000-000000000000", "tmp-lumora-mcp-iphone-16-pro-ios-26-0", "Booted" };
    sandbox.setState(lumora::test::poolState({ stranger }));
    ProcessResult result = sandbox.run(kTool, { "acquire", "iPhone 16 Pro", lumora::test::kIPhone16Pro, lumora::test::kRuntime26, "26.0" });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, R"({"error":{"code":"provider_failed","isTimeout":false,"message":"A simulator with the pool name exists outside this pool"}})" "\n");
    EXPECT_EQ(lumora::test::changes(sandbox), Calls {});
    EXPECT_EQ(lumora::test::fakeDevices(sandbox), std::vector<JSON> { stranger.device() });
}

TEST(SimulatorPoolProgram, SweepAndRemoveFailAtOnceWhileAJobHoldsTheLock)
{
    SimulatorSandbox sandbox;
    setUp(sandbox, { device(1, "Booted", 0) });
    // Held far longer than the test needs (it is ended at the test's end): a loaded machine can
    // take many seconds to start each program below.
    Background holder(sandbox, kTool, { "lock", (sandbox.data() / "real-mobile-provider.lock").string(), "--timeout", "5", "--hold", "120" });
    ASSERT_TRUE(holder.firstLine().starts_with("{\"locked\":true"));
    for (const char* verb : { "sweep", "remove" }) {
        // At once, not after a wait for the lock: a job would wait 30 s. A loaded machine can take
        // seconds just to start the program, so the bound lies halfway.
        auto started = std::chrono::steady_clock::now();
        ProcessResult result = sandbox.run(kProgram, { "ios-simulator", verb });
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15)) << verb;
        EXPECT_EQ(result.exitCode, 1) << verb;
        EXPECT_EQ(result.out, "") << verb;
        EXPECT_EQ(result.err, kBusy) << verb;
    }
    EXPECT_EQ(sandbox.calls(), Calls {});
}

TEST(SimulatorPoolProgram, ADamagedPoolFileIsSetAsideButALinkIsRefused)
{
    SimulatorSandbox sandbox;
    setUp(sandbox, { device(1, "Booted", 0) });
    lumora::test::writeText(sandbox.data() / "simulators/pool.json", "{");
    ProcessResult damaged = sandbox.run(kProgram, { "ios-simulator", "sweep" });
    EXPECT_EQ(damaged.exitCode, 0) << damaged.err;
    EXPECT_EQ(damaged.out, "{\"booted\":false}\n");
    std::vector<std::string> aside;
    for (const auto& item : std::filesystem::directory_iterator(sandbox.data() / "simulators")) {
        std::string name = item.path().filename().string();
        if (name.starts_with("pool.") && name.ends_with(".bad"))
            aside.push_back(name);
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(lumora::test::logMessages(sandbox.data()).back(), "pool file set aside as " + aside[0]);
    // Its simulator neither proves itself the pool's (the list gives no device type, so its name
    // cannot be checked against it) nor is named in the damaged file: it is left alone.
    EXPECT_EQ(lumora::test::changes(sandbox), Calls {});

    std::filesystem::remove(sandbox.data() / "simulators/pool.json");
    std::filesystem::create_symlink(sandbox.data() / "simulators" / aside[0], sandbox.data() / "simulators/pool.json");
    ProcessResult linked = sandbox.run(kProgram, { "ios-simulator", "sweep" });
    EXPECT_EQ(linked.exitCode, 1);
    EXPECT_EQ(linked.out, "");
    EXPECT_EQ(linked.err, "Simulator pool path cannot be a symbolic link");
}

TEST(SimulatorPoolProgram, OneIdleWatcherPerDataFolder)
{
    SimulatorSandbox quiet;
    quiet.setState(lumora::test::poolState({}));
    ProcessResult done = quiet.run(kProgram, { "ios-simulator", "idle-watch" });
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(quiet.calls().size(), 2u); // one sweep: the pool's load and the answer

    // A simulator used a minute ago keeps the first watcher sweeping every 30 s.
    SimulatorSandbox busy;
    setUp(busy, { device(1, "Booted", secondsSince1970() - 60) });
    Background first(busy, kProgram, { "ios-simulator", "idle-watch" });
    // Its first sweep comes at once; the fake's interpreter alone can take seconds to start on a
    // loaded machine.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (busy.calls().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(busy.calls().empty()) << "the first watcher did not sweep";

    // The second ends at once rather than waiting for the lock (the first holds it for good).
    auto started = std::chrono::steady_clock::now();
    ProcessResult second = busy.run(kProgram, { "ios-simulator", "idle-watch" });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, kBusy);
    EXPECT_TRUE(first.running());
}

TEST(SimulatorPoolProgram, TheSimulatorsADamagedPoolFileListsAreRecovered)
{
    // Two booted simulators that a pool file cut short still names: the list gives the device type
    // of the first, which comes back into the pool; the second cannot be described and is deleted.
    SimulatorSandbox sandbox;
    FakeDevice kept { "E0E0E0E0-0000-4000-8000-000000000001", "tmp-lumora-mcp-iphone-16-ios-26-0", "Booted" };
    FakeDevice lost { "E0E0E0E0-0000-4000-8000-000000000002", "tmp-lumora-mcp-iphone-17-ios-26-0", "Booted" };
    JSON state = lumora::test::poolState({});
    state = state.with("devices", JSON { { lumora::test::kRuntime26,
                                        JSON::array({ kept.device().with("deviceTypeIdentifier", lumora::test::kIPhone16), lost.device() }) } });
    sandbox.setState(state);
    lumora::test::writeSettings(sandbox, JSON { { "idleShutdownSeconds", 300 } });
    std::filesystem::create_directories(sandbox.data() / "simulators");
    lumora::test::writeText(sandbox.data() / "simulators/pool.json",
        "[\n  {\n    \"deviceType\": \"" + lumora::test::kIPhone16 + "\",\n    \"lastUsed\": 1772352000,\n    \"name\": \"" + kept.name
            + "\",\n    \"runtime\": \"" + lumora::test::kRuntime26 + "\",\n    \"udid\": \"" + kept.udid + "\"\n  },\n  {\n    \"udid\": \""
            + lost.udid + "\"\n  },\n  {\n    \"deviceTy");

    ProcessResult swept = sandbox.run(kProgram, { "ios-simulator", "sweep" });
    EXPECT_EQ(swept.exitCode, 0) << swept.err;
    // Written just now, the recovered entry is not idle yet: it stays up, in the pool.
    EXPECT_EQ(swept.out, "{\"booted\":true}\n");
    EXPECT_EQ(poolNames(sandbox), std::vector<std::string> { kept.name });
    EXPECT_EQ(lumora::test::changes(sandbox), (Calls { { "simctl", "shutdown", lost.udid }, { "simctl", "delete", lost.udid } }));
    // The file is set aside once its simulators are recovered.
    std::vector<std::string> lines = lumora::test::logMessages(sandbox.data());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1),
        (std::vector<std::string> { "recover " + kept.udid + " " + kept.name, "shutdown " + lost.udid + " " + lost.name,
            "delete unrecoverable " + lost.udid + " " + lost.name }));
    EXPECT_TRUE(lines.back().starts_with("pool file set aside as pool.")) << lines.back();

    // Both names can be had again: the first is the pool's simulator, the second is made anew.
    std::filesystem::remove(sandbox.callLog());
    ProcessResult reused = sandbox.run(kTool, { "acquire", "iPhone 16", lumora::test::kIPhone16, lumora::test::kRuntime26, "26.0" });
    ASSERT_EQ(reused.exitCode, 0) << reused.out << reused.err;
    EXPECT_EQ(JSON::decode(reused.out).value()["entry"]["udid"].string(), kept.udid);
    ProcessResult made = sandbox.run(kTool, { "acquire", "iPhone 17", "com.apple.CoreSimulator.SimDeviceType.iPhone-17",
                                             lumora::test::kRuntime26, "26.0" });
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    EXPECT_EQ(lumora::test::changes(sandbox), (Calls { { "simctl", "create", lost.name, "com.apple.CoreSimulator.SimDeviceType.iPhone-17",
                                                  lumora::test::kRuntime26 } }));
}

TEST(SimulatorPoolProgram, ASignalToTheSweepsGroupEndsItsToolsAndRunFolder)
{
    // Started as `setsid lumora-mac-providers ios-simulator sweep &` would be, with the fake hanging
    // on the device list; then the sweep's whole process group is told to end, as a shell or a
    // service manager does. The tool runs in a group of its own and never sees that signal.
    for (int signal : { SIGTERM, SIGINT }) {
        SimulatorSandbox sandbox;
        std::filesystem::create_directories(sandbox.folder() / "tmp");
        std::string marker = "lumora-sweep-hang-" + std::to_string(::getpid()) + "-" + std::to_string(signal);
        sandbox.setState(lumora::test::poolState({}, JSON::array({ JSON { { "command", "simctl list devices" }, { "fault", "hang" }, { "marker", marker } } })));
        Background sweep(sandbox, kProgram, { "ios-simulator", "sweep" }, { "TMPDIR=" + (sandbox.folder() / "tmp").string() }, true);
        ASSERT_TRUE(lumora::test::waitForProcessMentioning(marker)) << "the fake did not start hanging";
        ASSERT_EQ(entriesStartingWith(sandbox.folder() / "tmp", "lumora-provider-").size(), 1u);

        auto signalled = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(-sweep.pid(), signal), 0);
        // Without the fix the fake sleeps for an hour; with it, everything is gone within about a
        // second. Ten seconds separate the two however loaded the machine is.
        EXPECT_EQ(lumora::test::lingeringProcesses(marker), std::vector<pid_t> {}) << signal;
        int status = sweep.wait(10);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
        EXPECT_EQ(status, 1) << signal;
        EXPECT_EQ(entriesStartingWith(sandbox.folder() / "tmp", "lumora-provider-"), std::vector<std::string> {}) << signal;
        EXPECT_EQ(lumora::test::logMessages(sandbox.data()), std::vector<std::string> {}) << signal;
        std::cout << "signal " << signal << ": the sweep and its tools ended after " << seconds << " s\n";
    }
}

TEST(SimulatorPoolProgram, AKilledProvidersToolEndsWithIt)
{
    // SIGKILL leaves the provider no say; the kernel ends its tool (its direct child). What the
    // tool started in turn (the fake's `sleep`) is the tool's to stop: the test ends it itself.
    SimulatorSandbox sandbox;
    std::string marker = "lumora-killed-hang-" + std::to_string(::getpid());
    sandbox.setState(lumora::test::poolState({}, JSON::array({ JSON { { "command", "simctl list devices" }, { "fault", "hang" }, { "marker", marker } } })));
    // Its run folder cannot be removed by a killed provider; it lies in the sandbox.
    std::filesystem::create_directories(sandbox.folder() / "tmp");
    Background sweep(sandbox, kProgram, { "ios-simulator", "sweep" }, { "TMPDIR=" + (sandbox.folder() / "tmp").string() });
    ASSERT_TRUE(lumora::test::waitForProcessMentioning(marker)) << "the fake did not start hanging";
    std::vector<pid_t> tools = childrenOf(sweep.pid());
    ASSERT_EQ(tools.size(), 1u);

    auto killed = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(sweep.pid(), SIGKILL), 0);
    EXPECT_EQ(sweep.wait(10), 128 + SIGKILL);
    auto deadline = killed + std::chrono::seconds(10);
    while (lumora::test::isRunning(tools[0]) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    EXPECT_FALSE(lumora::test::isRunning(tools[0]));
    std::cout << "the tool ended " << seconds << " s after its provider was killed\n";
    for (pid_t leftOver : lumora::test::processesMentioning(marker))
        ::kill(leftOver, SIGKILL);
}
