// `lumora-mac-providers ios-simulator status` as the QC engine runs it, over the fake xcrun.

#include "tests/simulator/SimulatorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using lumora::JSON;
using lumora::test::ProcessResult;
using lumora::test::SimulatorSandbox;
using lumora::test::runtime;
using lumora::test::writeText;

namespace {

// Path of the program under test, resolved once and used by every case.
const std::string kProgram = lumora::test::binaryPath("lumora-mac-providers");

// Builds the expected status line. `booted` is the pool's booted limit as shown, `idle` is the
// idle shutdown time as shown, and 18.10 is the newest available runtime in the standard state.
std::string available(const std::string& booted, const std::string& idle)
{
    return R"({"analyticsBlocking":false,"available":true,"notes":"Uses real iOS Safari in up to )" + booted
        + R"( simulator(s). Each is reused and shut down after )" + idle
        + R"( idle. They appear in Xcode as \"tmp-lumora-mcp-…\".","version":"18.10"})" "\n";
}

// The shared prefix of every unavailable record; each test appends its own reason as the notes and
// closes the object.
const std::string kUnavailableStart = R"({"analyticsBlocking":false,"available":false,"needs":"Needs Xcode with an iOS simulator","notes":")";

}

TEST(SimulatorStatusProgram, ReportsTheNewestRuntimeAndThePoolLimits)
{
    // No settings gives 1 and "5 min". `maxBooted` 9 is capped at 4, and 90 seconds shows as "90
    // sec". The string "2" is not taken, so 1 stays. 3600 seconds shows as "60 min".
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        { std::nullopt, available("1", "5 min") },
        { R"({"simulators":{"maxBooted":9,"idleShutdownSeconds":90}})", available("4", "90 sec") },
        { R"({"simulators":{"maxBooted":"2"}})", available("1", "5 min") },
        { R"({"simulators":{"idleShutdownSeconds":3600}})", available("1", "60 min") },
    };
    for (const auto& [settings, line] : cases) {
        SimulatorSandbox sandbox;
        sandbox.setStandardState();
        if (settings) {
            // The data folder is made only when settings are written, so the first case runs with
            // no data folder at all.
            std::filesystem::create_directories(sandbox.data());
            writeText(sandbox.data() / "settings.json", *settings);
        }
        ProcessResult result = sandbox.run(kProgram, { "ios-simulator", "status" });
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, line);
        EXPECT_EQ(result.err, "");
        // Each status check costs exactly one `simctl list --json` call.
        EXPECT_EQ(sandbox.calls(), (std::vector<std::vector<std::string>> { { "simctl", "list", "--json" } }));
    }
}

TEST(SimulatorStatusProgram, UnavailableWithoutAnIOSRuntimeOrXcode)
{
    SimulatorSandbox sandbox;
    // The only iOS runtime is marked unavailable (the `false`), and the watchOS runtime does not
    // count, so no usable iOS runtime exists.
    sandbox.setState(JSON { { "runtimes", JSON::array({ runtime("iOS", "18.2", false), runtime("watchOS", "11.2") }) },
        { "devicetypes", JSON::array({ lumora::test::iPhone16Pro() }) } });
    ProcessResult result = sandbox.run(kProgram, { "ios-simulator", "status" });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, kUnavailableStart + "No available iOS simulator runtime or device type\"}\n");

    // No LUMORA_XCRUN: the default xcrun, which this machine lacks.
    ProcessResult noXcode = sandbox.run(kProgram, { "ios-simulator", "status" }, "");
    EXPECT_EQ(noXcode.exitCode, 0);
    auto record = JSON::decode(noXcode.out);
    ASSERT_TRUE(record) << noXcode.out;
    EXPECT_FALSE((*record)["available"].boolean());
    EXPECT_EQ((*record)["needs"].string(), "Needs Xcode with an iOS simulator");
    // The notes text depends on how the missing xcrun fails on this machine, so only its presence
    // is checked.
    EXPECT_FALSE((*record)["notes"].string().empty());
}

TEST(SimulatorStatusProgram, AnInheritedIgnoredSIGCHLDChangesNothing)
{
    // Started by a parent that ignores SIGCHLD (the disposition passes through exec), the kernel
    // would reap every tool at once and no exit status could be read.
    std::string python = lumora::test::findOnPath("python3");
    ASSERT_FALSE(python.empty());
    SimulatorSandbox sandbox;
    sandbox.setStandardState();
    // A run under the normal disposition, as the baseline the ignoring run must match.
    ProcessResult plain = sandbox.run(kProgram, { "ios-simulator", "status" });
    // Python sets SIGCHLD to ignored, then `execv`s `/usr/bin/env` with the sandbox variables and
    // the program. The exec keeps the ignored disposition.
    std::vector<std::string> args = { "-c",
        "import os, signal, sys; signal.signal(signal.SIGCHLD, signal.SIG_IGN); os.execv(sys.argv[1], sys.argv[1:])", "/usr/bin/env" };
    for (const auto& word : sandbox.environment())
        args.push_back(word);
    args.push_back(kProgram);
    args.push_back("ios-simulator");
    args.push_back("status");
    ProcessResult ignoring = lumora::test::runProcess(python, args);
    EXPECT_EQ(ignoring.exitCode, 0) << ignoring.err;
    EXPECT_EQ(ignoring.out, available("1", "5 min"));
    EXPECT_EQ(ignoring.out, plain.out);
}

TEST(SimulatorStatusProgram, AHangingListingTimesOutAndLeavesNothingRunning)
{
    // Both kinds of hang at once, so that the two twelve-second time-outs overlap.
    auto status = [](const char* fault) {
        SimulatorSandbox sandbox;
        std::string marker = "lumora-status-hang-" + std::to_string(::getpid()) + "-" + fault;
        sandbox.setState(JSON { { "faults", JSON::array({ JSON { { "command", "simctl list" }, { "fault", fault }, { "marker", marker } } }) } });
        auto started = std::chrono::steady_clock::now();
        ProcessResult result = sandbox.run(kProgram, { "ios-simulator", "status" });
        // Wall time measured around the whole run, including the program's own start-up.
        auto elapsed = std::chrono::steady_clock::now() - started;
        return std::make_tuple(result, elapsed, lumora::test::lingeringProcesses(marker));
    };
    auto hang = std::async(std::launch::async, status, "hang");
    auto ignoreTerm = std::async(std::launch::async, status, "ignore-term");
    for (auto* outcome : { &hang, &ignoreTerm }) {
        auto [result, elapsed, leftOver] = outcome->get();
        // A listing that times out makes status report unavailable with exit 0, not an error exit.
        EXPECT_EQ(result.exitCode, 0);
        // The status command's listing limit is 12 seconds, shorter than the 15 seconds the tool's
        // own `run` test uses.
        EXPECT_EQ(result.out, kUnavailableStart + "xcrun simctl list timed out after 12.0 seconds\"}\n");
        // 12 s and the second of grace a SIGTERM-ignoring hang gets, with room for a loaded
        // machine; far below a second time-out.
        EXPECT_LT(elapsed, std::chrono::seconds(20));
        EXPECT_EQ(leftOver, std::vector<pid_t> {});
    }
}
