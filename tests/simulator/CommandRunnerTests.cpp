// The runner of outside tools with real child processes: what comes back of their output, how
// time-outs and cancellation stop them and everything they started, where the program comes from,
// and the strict run over a scripted runner.

#include "providers/simulator/IOSSimulatorDependencies.h"
#include "providers/simulator/SimulatorCommandRunner.h"
#include "tests/simulator/SimulatorTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>

namespace provider = lumora::IOSSimulatorProvider;
using lumora::ProviderError;
using lumora::SimulatorCommandResult;
using lumora::SimulatorProviderError;
using lumora::test::ScopedEnvironment;
using lumora::test::TempFolder;
using lumora::test::readText;
using lumora::test::writeText;

namespace {

using Clock = std::chrono::steady_clock;

// Wraps a script for /bin/sh -c; because the first argument is absolute, runCommand runs it
// directly and not through xcrun.
std::vector<std::string> shell(const std::string& script)
{
    return { "/bin/sh", "-c", script };
}

// A cancellation predicate that never asks runCommand to stop.
bool never()
{
    return false;
}

// A stand-in xcrun that appends its arguments to `log` and prints them.
std::filesystem::path recordingXcrun(const TempFolder& folder, const std::filesystem::path& log)
{
    std::filesystem::path script = folder / "xcrun";
    writeText(script, "#!/bin/sh\necho \"$*\" >> '" + log.string() + "'\necho \"$*\"\n");
    // owner_all makes the script executable; it appends to the log, so the log records every call
    // in order.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

}

TEST(CommandRunner, KeepsTheHeadOfStandardOutputAndTheTailOfStandardError)
{
    // 4 MiB of "a" then 1 MiB of "z" on standard output; 8000 "b" then 2000 "c" on standard error.
    auto result = provider::runCommand(shell("head -c 4194304 /dev/zero | tr '\\0' a; head -c 1048576 /dev/zero | tr '\\0' z;"
                                             "{ head -c 8000 /dev/zero | tr '\\0' b; head -c 2000 /dev/zero | tr '\\0' c; } >&2;"
                                             "exit 3"),
        5, never);
    ASSERT_TRUE(result) << result.error().describe();
    EXPECT_EQ(result->status, 3);
    // Standard output keeps its first 4 MiB (4194304 bytes), and the 1 MiB of "z" after that is
    // dropped.
    EXPECT_EQ(result->stdout, std::string(4194304, 'a'));
    // Standard error keeps its last 2000 bytes: the 2000 "c" bytes survive and the 8000 "b" bytes
    // before them are lost. Exit status 3 comes back as a result, not as an error.
    EXPECT_EQ(result->stderr, std::string(2000, 'c'));
}

TEST(CommandRunner, DecodesOutputAsUTF8WithReplacements)
{
    const std::string fffd = "\xEF\xBF\xBD";
    // Each maximal invalid prefix becomes one U+FFFD. A byte that can never begin a valid sequence
    // (C0, or ED/F4 followed by an out-of-range byte) is replaced alone, and each following
    // continuation byte gets its own U+FFFD.
    const std::pair<std::string, std::string> cases[] = {
        { "plain ascii", "plain ascii" },
        { "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80" },
        { "a\xFFz", "a" + fffd + "z" },
        { "a\xE2\x82z", "a" + fffd + "z" },           // a sequence cut short is one replacement
        { "\xC0\xAF", fffd + fffd },                    // overlong form
        { "\xED\xA0\x80", fffd + fffd + fffd },         // surrogate
        { "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd }, // above U+10FFFF
        { "end\xF0\x9F\x98", "end" + fffd },            // cut at the 4 MiB limit
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(provider::decodeUTF8Lossily(bytes), text) << bytes;

    // printf writes the byte 0xFF after "ok", which shows the runner decodes standard output
    // lossily.
    auto result = provider::runCommand({ "/usr/bin/printf", "ok\\377" }, 5, never);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stdout, "ok" + fffd);
}

TEST(CommandRunner, TimeOutStopsTheChildAndEverythingItStarted)
{
    // Each script leaves a grandchild that ignores SIGTERM: once beside a child that ignores it
    // too, once beside a child that dies of it. Neither may outlive the run.
    const std::string cases[] = {
        "trap '' TERM; sleep 30 & echo $! > \"$0\"; wait",
        "(trap '' TERM; exec sleep 30) & echo $! > \"$0\"; wait",
    };
    for (const auto& script : cases) {
        TempFolder folder;
        std::filesystem::path pidFile = folder / "pid";
        auto started = Clock::now();
        // The pid file path is passed as $0, so the script can write the grandchild's pid into it.
        // The time-out is 1 second.
        auto result = provider::runCommand({ "/bin/sh", "-c", script, pidFile.string() }, 1, never);
        auto elapsed = Clock::now() - started;
        ASSERT_FALSE(result) << script;
        // The message names xcrun and the first two arguments only. The true field marks the error
        // as a time-out.
        EXPECT_EQ(result.error(), ProviderError(SimulatorProviderError { "xcrun /bin/sh -c timed out after 1.0 seconds", true }));
        // SIGKILL follows SIGTERM after a second of grace.
        EXPECT_GE(elapsed, std::chrono::milliseconds(1950)) << script;
        pid_t grandchild = std::atoi(readText(pidFile).c_str());
        ASSERT_GT(grandchild, 0) << script;
        // Polls for up to 100 × 10 ms = 1 second so that the killed grandchild has time to
        // disappear.
        for (int look = 0; look < 100 && lumora::test::isRunning(grandchild); ++look)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(lumora::test::isRunning(grandchild)) << script;
    }
}

TEST(CommandRunner, TimeOutTextsShowTheSecondsWithAFraction)
{
    // Always at least one fractional digit, never an exponent (1e21 is written out in full), and
    // no trailing digits beyond those needed (0.025).
    const std::pair<double, std::string> cases[] = {
        { 15, "15.0" }, { 12.5, "12.5" }, { 0, "0.0" }, { 0.025, "0.025" }, { -1, "-1.0" }, { 1e21, "1000000000000000000000.0" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(provider::secondsText(seconds), text);

    // A time-out of 0 or less ends the child right after its start.
    for (double timeout : { 0.0, -1.0 }) {
        // With a time-out of 0 or −1, sleep 30 is stopped right away, and the message shows the
        // time-out as secondsText prints it.
        auto result = provider::runCommand({ "/bin/sleep", "30" }, timeout, never);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().describe(), "xcrun /bin/sleep 30 timed out after " + provider::secondsText(timeout) + " seconds");
        EXPECT_TRUE(result.error().isTimeout());
    }
}

TEST(CommandRunner, ProgramIsTheAbsoluteFirstArgumentOrXcrun)
{
    TempFolder folder;
    std::filesystem::path calls = folder / "calls";
    std::filesystem::path xcrun = recordingXcrun(folder, calls);

    {
        ScopedEnvironment environment("LUMORA_XCRUN", xcrun.string());
        // An absolute first argument runs directly: xcrun is not called, and the calls log below
        // shows only the simctl call.
        auto direct = provider::runCommand({ "/bin/echo", "guard", "boot" }, 5, never);
        ASSERT_TRUE(direct);
        EXPECT_EQ(direct->stdout, "guard boot\n");
        // A relative first argument runs through LUMORA_XCRUN with every argument passed on.
        auto throughXcrun = provider::runCommand({ "simctl", "list", "--json" }, 5, never);
        ASSERT_TRUE(throughXcrun);
        EXPECT_EQ(throughXcrun->stdout, "simctl list --json\n");
        EXPECT_EQ(readText(calls), "simctl list --json\n");
    }
    {
        // A relative LUMORA_XCRUN is rejected before anything starts.
        ScopedEnvironment environment("LUMORA_XCRUN", "tests/fakes/xcrun");
        auto relative = provider::runCommand({ "simctl", "list", "--json" }, 5, never);
        ASSERT_FALSE(relative);
        EXPECT_EQ(relative.error(), ProviderError(SimulatorProviderError { "LUMORA_XCRUN must be an absolute path" }));
    }
    {
        // A missing program surfaces as a file error carrying errno ENOENT, under the general code
        // provider_failed.
        ScopedEnvironment environment("LUMORA_XCRUN", (folder / "missing").string());
        auto missing = provider::runCommand({ "simctl", "list", "--json" }, 5, never);
        ASSERT_FALSE(missing);
        ASSERT_NE(missing.error().file(), nullptr);
        EXPECT_EQ(missing.error().file()->code, ENOENT);
        EXPECT_EQ(missing.error().code(), "provider_failed");
    }
    ScopedEnvironment unset("LUMORA_XCRUN", std::nullopt);
    // With LUMORA_XCRUN unset, the program falls back to /usr/bin/xcrun.
    EXPECT_EQ(*provider::xcrunProgram(), "/usr/bin/xcrun");
}

TEST(CommandRunner, RunsInAPrivateFolderThatIsRemovedAfterwards)
{
    // The child reports the folder its standard output file lies in, with the modes.
    const std::string report = "out=$(readlink /proc/$$/fd/1); dir=$(dirname \"$out\");"
                               "echo \"$dir\"; stat -c %a \"$dir\" \"$out\" \"$dir/stderr\"";
    // /proc/$$/fd/1 resolves to a file, which shows standard output goes to a file in the run's
    // folder and not to a pipe.
    auto finished = provider::runCommand(shell(report), 5, never);
    ASSERT_TRUE(finished);
    std::istringstream lines(finished->stdout);
    std::string folder, folderMode, outMode, errMode;
    lines >> folder >> folderMode >> outMode >> errMode;
    // Named with the id of the process that made it, so that a later job can tell it is left over.
    EXPECT_TRUE(std::regex_match(std::filesystem::path(folder).filename().string(),
        std::regex("lumora-provider-" + std::to_string(::getpid()) + "-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << folder;
    // The folder is 700 and both output files are 600, so only the owner can read them.
    EXPECT_EQ(folderMode, "700");
    EXPECT_EQ(outMode, "600");
    EXPECT_EQ(errMode, "600");
    // The folder is gone once runCommand returns.
    EXPECT_FALSE(std::filesystem::exists(folder));

    // A run that times out is cleaned up too.
    TempFolder outside;
    std::filesystem::path named = outside / "folder";
    auto timedOut = provider::runCommand(
        { "/bin/sh", "-c", "dirname $(readlink /proc/$$/fd/1) > \"$0\"; sleep 30", named.string() }, 1, never);
    ASSERT_FALSE(timedOut);
    std::string timedOutFolder = readText(named);
    ASSERT_TRUE(timedOutFolder.find("/lumora-provider-") != std::string::npos) << timedOutFolder;
    // Drops the newline that dirname's output ends with.
    timedOutFolder.pop_back();
    EXPECT_FALSE(std::filesystem::exists(timedOutFolder));
}

TEST(CommandRunner, CancellationSparesShutdownDeleteAndTheDeviceList)
{
    TempFolder folder;
    std::filesystem::path calls = folder / "calls";
    ScopedEnvironment environment("LUMORA_XCRUN", recordingXcrun(folder, calls).string());
    // Cancellation is already requested before each run begins.
    auto cancelled = [] { return true; };

    // These three run even under cancellation. "list devices --json" is exempt, but plain "list
    // --json" is not.
    const std::vector<std::string> exempt[] = {
        { "simctl", "shutdown", "UDID" },
        { "simctl", "delete", "UDID" },
        { "simctl", "list", "devices", "--json" },
    };
    for (const auto& args : exempt) {
        auto result = provider::runCommand(args, 5, cancelled);
        ASSERT_TRUE(result) << args[1];
        EXPECT_EQ(result->status, 0);
    }
    const std::vector<std::string> stopped[] = {
        { "simctl", "boot", "UDID" },
        { "simctl", "list", "--json" },
        { "/bin/echo", "renew", "name" },
    };
    for (const auto& args : stopped) {
        auto result = provider::runCommand(args, 5, cancelled);
        ASSERT_FALSE(result) << args[1];
        // A cancelled run fails with code app_quit and is not marked as a time-out.
        EXPECT_EQ(result.error(), ProviderError(SimulatorProviderError { "Lumora quit before the run finished", false, "app_quit" }));
    }
    // Only the exempt runs were started.
    EXPECT_EQ(readText(calls), "simctl shutdown UDID\nsimctl delete UDID\nsimctl list devices --json\n");
}

TEST(CommandRunner, CancellationDuringARunStopsIt)
{
    auto started = Clock::now();
    // Becomes true 100 ms after the start, so cancellation arrives while sleep is running.
    auto soon = [&] { return Clock::now() - started > std::chrono::milliseconds(100); };
    auto result = provider::runCommand({ "/bin/sleep", "30" }, 30, soon);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), "app_quit");
    EXPECT_FALSE(result.error().isTimeout());
    // Well under the 30 second time-out, which shows the predicate is checked during the run and
    // not only before it.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
}

TEST(CommandRunner, ChildrenStartWithDefaultSignalsAndNoStrayDescriptors)
{
    // The provider may be ignoring SIGTERM while it cancels, with other signals blocked and
    // descriptors open that a child must not keep.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGTERM, &ignore, &old);
    sigset_t blocked, oldMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &oldMask);
    int stray[2];
    ASSERT_EQ(::pipe(stray), 0);

    auto result = provider::runCommand(shell("grep -E '^Sig(Ign|Blk)' /proc/self/status; ls /proc/self/fd"), 5, never);

    ::close(stray[0]);
    ::close(stray[1]);
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGTERM, &old, nullptr);

    ASSERT_TRUE(result);
    std::smatch ignored;
    ASSERT_TRUE(std::regex_search(result->stdout, ignored, std::regex("SigIgn:\\s*([0-9a-f]+)")));
    // SigIgn is a hex mask in which signal n is bit n−1, so SIGTERM's bit must be clear in the
    // child.
    EXPECT_EQ(std::stoull(ignored[1], nullptr, 16) & (1ull << (SIGTERM - 1)), 0u) << result->stdout;
    // The child's blocked mask must be all zero, even though the parent blocked SIGUSR1.
    EXPECT_NE(result->stdout.find("SigBlk:\t0000000000000000"), std::string::npos) << result->stdout;
    // ls sees 0–2 and the folder it reads; nothing of ours.
    EXPECT_TRUE(std::regex_search(result->stdout, std::regex("\n0\n1\n2\n3\n$"))) << result->stdout;
}

TEST(CommandRunner, StrictRunRequiresStatusZeroAndRetriesOnlyTimeOuts)
{
    using Outcome = lumora::Expected<SimulatorCommandResult, ProviderError>;
    const ProviderError timeout = SimulatorProviderError { "xcrun simctl openurl timed out after 8.0 seconds", true };
    const ProviderError quit = SimulatorProviderError { "Lumora quit before the run finished", false, "app_quit" };
    const SimulatorCommandResult ok { 0, "out", "" };
    // 3000 bytes of error text, of which the failure message keeps only the last 2000, all "y".
    const std::string longTail = std::string(1000, 'x') + std::string(2000, 'y');

    struct Case {
        const char* name;
        std::vector<Outcome> outcomes; // what the runner answers, call by call
        bool retry;
        int expectedCalls;
        Outcome expected;
    };
    // Only a time-out is retried, at most once and only when retry is true. A non-zero status or a
    // cancellation returns at once.
    const Case cases[] = {
        { "status 0", { ok }, true, 1, ok },
        { "non-zero status", { SimulatorCommandResult { 4, "", longTail } }, true, 1,
            lumora::Unexpected(ProviderError(SimulatorProviderError { "xcrun simctl openurl failed (4): " + std::string(2000, 'y') })) },
        { "time-out, retried", { lumora::Unexpected(timeout), ok }, true, 2, ok },
        { "time-out twice", { lumora::Unexpected(timeout), lumora::Unexpected(timeout) }, true, 2, lumora::Unexpected(timeout) },
        { "time-out without retry", { lumora::Unexpected(timeout), ok }, false, 1, lumora::Unexpected(timeout) },
        { "cancellation", { lumora::Unexpected(quit), ok }, true, 1, lumora::Unexpected(quit) },
        { "non-zero status is not retried", { SimulatorCommandResult { 1, "", "busy" }, ok }, true, 1,
            lumora::Unexpected(ProviderError(SimulatorProviderError { "xcrun simctl openurl failed (1): busy" })) },
    };
    for (const auto& c : cases) {
        std::size_t calls = 0;
        provider::Dependencies dependencies;
        dependencies.run = [&](const std::vector<std::string>& args, double timeoutSeconds) -> Outcome {
            EXPECT_EQ(args, (std::vector<std::string> { "simctl", "openurl", "UDID", "http://127.0.0.1/" })) << c.name;
            EXPECT_EQ(timeoutSeconds, 8) << c.name;
            // The index is clamped, so calls past the end of the list keep getting the last
            // outcome.
            return c.outcomes[std::min(calls++, c.outcomes.size() - 1)];
        };
        // The retry flag and the 8 second time-out are passed through, and the runner above checks
        // the time-out on every call.
        auto result = provider::runChecked({ "simctl", "openurl", "UDID", "http://127.0.0.1/" }, dependencies, c.retry, 8);
        EXPECT_EQ(calls, static_cast<std::size_t>(c.expectedCalls)) << c.name;
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
        if (result) {
            EXPECT_EQ(*result, *c.expected) << c.name;
        } else {
            EXPECT_EQ(result.error(), c.expected.error()) << c.name;
        }
    }
}
