// The default operations of a job: the cancellable sleep, the clocks, and the detached start of
// the idle watcher.

#include "providers/simulator/IOSSimulatorDependencies.h"
#include "tests/simulator/SimulatorTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace provider = lumora::IOSSimulatorProvider;
using lumora::JSON;
using lumora::test::ScopedEnvironment;
using lumora::test::TempFolder;
using lumora::test::readText;

namespace {

using Clock = std::chrono::steady_clock;

// Writes what a started process finds about itself into the file named by its last argument.
const std::string kProbe = R"(
import json, os, sys
status = dict(line.split(":", 1) for line in open("/proc/self/status") if ":" in line)
fds = {}
for name in os.listdir("/proc/self/fd"):
    try:
        fds[name] = os.readlink("/proc/self/fd/" + name)
    except OSError:
        pass
report = {"pid": os.getpid(), "sid": os.getsid(0), "fds": fds, "argv": sys.argv,
          "sigIgn": status["SigIgn"].strip(), "sigBlk": status["SigBlk"].strip(),
          "marker": os.environ.get("LUMORA_PROBE_MARKER", ""), "given": os.environ.get("LUMORA_PROBE_GIVEN", "")}
with open(sys.argv[-1] + ".tmp", "w") as out:
    json.dump(report, out)
os.rename(sys.argv[-1] + ".tmp", sys.argv[-1])
)";

}

TEST(JobDependencies, SleepEndsEarlyWhenTheProviderStops)
{
    std::atomic<bool> stop { false };
    auto stopped = [&] { return stop.load(); };

    auto started = Clock::now();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    provider::sleep(10, stopped);
    stopper.join();
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));

    // Already stopped, or nothing to wait for: back at once.
    started = Clock::now();
    provider::sleep(10, stopped);
    provider::sleep(0, [] { return false; });
    provider::sleep(-5, [] { return false; });
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));

    // Without a stop it waits the time asked.
    started = Clock::now();
    provider::sleep(0.1, [] { return false; });
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(100));
}

TEST(JobDependencies, DefaultsUseTheMonotonicAndTheWallClock)
{
    provider::Dependencies dependencies = provider::defaultDependencies();
    double wall = dependencies.wallNow();
    EXPECT_NEAR(wall, static_cast<double>(std::time(nullptr)), 5);
    double first = dependencies.now();
    double second = dependencies.now();
    EXPECT_LE(first, second);
    EXPECT_EQ(first, first); // a number, not NaN
    EXPECT_TRUE(dependencies.serializeJobs);
    EXPECT_EQ(dependencies.readinessTimeout, 60);

    auto echoed = dependencies.run({ "/bin/echo", "ran" }, 5);
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->stdout, "ran\n");
}

TEST(JobDependencies, IdleWatcherStartsDetachedAndHoldsNothingOfItsCaller)
{
    std::string python = lumora::test::findOnPath("python3");
    ASSERT_FALSE(python.empty());
    TempFolder folder;
    std::filesystem::path report = folder / "report.json";

    // The caller ignores SIGTERM, blocks SIGUSR1 and has a pipe open without close-on-exec: the
    // watcher must get none of it, or its caller's reader would wait for it to end.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGTERM, &ignore, &old);
    sigset_t blocked, oldMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &oldMask);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    auto spawned = [&] {
        ScopedEnvironment marker("LUMORA_PROBE_MARKER", "inherited");
        ScopedEnvironment given("LUMORA_PROBE_GIVEN", "the caller's");
        return provider::spawnDetached(python, { "probe-name", "-c", kProbe, report.string() }, { "LUMORA_PROBE_GIVEN=handed down" });
    }();
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGTERM, &old, nullptr);

    ASSERT_TRUE(spawned) << spawned.error();
    // The pipe's reader sees its end as soon as we close our writer: the watcher holds no copy.
    ::close(pipe[1]);
    pollfd wait { pipe[0], POLLIN, 0 };
    EXPECT_EQ(::poll(&wait, 1, 5000), 1);
    char byte;
    EXPECT_EQ(::read(pipe[0], &byte, 1), 0);
    ::close(pipe[0]);

    int status = 0;
    ASSERT_EQ(::waitpid(*spawned, &status, 0), *spawned);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto probe = JSON::decode(readText(report));
    ASSERT_TRUE(probe);
    const JSON& found = *probe;
    EXPECT_EQ(found["sid"].number(), found["pid"].number()); // a session of its own
    EXPECT_EQ(found["argv"][0].string(), "-c");
    EXPECT_EQ(found["marker"].string(), "inherited");
    EXPECT_EQ(found["given"].string(), "handed down");
    EXPECT_EQ(found["sigBlk"].string(), "0000000000000000");
    EXPECT_EQ(std::stoull(found["sigIgn"].string(), nullptr, 16) & (1ull << (SIGTERM - 1)), 0u);
    for (const char* fd : { "0", "1", "2" })
        EXPECT_EQ(found["fds"][fd].string(), "/dev/null") << fd;
    for (const auto& [fd, target] : found["fds"].object()) {
        if (fd != "0" && fd != "1" && fd != "2") {
            EXPECT_EQ(target.string().find("pipe:"), std::string::npos) << fd << " " << target.string();
        }
    }
}

TEST(JobDependencies, AFailedWatcherStartIsLogged)
{
    TempFolder folder;
    ScopedEnvironment data("LUMORA_DATA_DIR", folder.path().string());
    provider::launchIdleWatcher((folder / "no-such-program").string());
    std::string log = readText(folder / "logs/simulators.log");
    EXPECT_TRUE(log.ends_with("Z Could not launch idle watcher: 2\n")) << log;
}
