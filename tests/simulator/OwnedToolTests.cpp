// The owned-simulator commands of lumora-simulator-tool, each in a process of its own, over the
// fake xcrun and the fake guard: the boot budget, the identity re-check, the guard protocol, the
// choice of device type, and a create that hangs after making its simulator.

#include "tests/simulator/PoolTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using lumora::JSON;
using lumora::test::FakeDevice;
using lumora::test::ProcessResult;
using lumora::test::SimulatorSandbox;
using Calls = std::vector<std::vector<std::string>>;

namespace {

// The tool's path is resolved once, and every test below runs it as a process of its own through a
// sandbox.
const std::string kTool = lumora::test::binaryPath("lumora-simulator-tool");

// Device A defaults to Booted and has lastUsed 100, so it is the older of the pair; the boot test
// counts on A being the one shut down to make room.
FakeDevice deviceA(const std::string& state = "Booted")
{
    return { "A0A0A0A0-1111-4111-8111-111111111111", "tmp-lumora-mcp-iphone-16-ios-26-0", state, 100 };
}

// Device B defaults to Shutdown and has lastUsed 200, newer than A.
FakeDevice deviceB(const std::string& state = "Shutdown")
{
    return { "B0B0B0B0-2222-4222-8222-222222222222", "tmp-lumora-mcp-iphone-17-ios-26-0", state, 200 };
}

// Builds the exact one-line answer the tool prints on failure, with isTimeout false and a trailing
// newline. The message and code are pasted in as they are, so callers pass only text that needs no
// JSON escaping.
std::string errorLine(const std::string& message, const std::string& code = "provider_failed")
{
    return R"({"error":{"code":")" + code + R"(","isTimeout":false,"message":")" + message + "\"}}\n";
}

// A sandbox with A and B in the fake and a pool file listing both.
struct TwoSimulators {
    SimulatorSandbox sandbox;
    std::string pool;

    // Writes the fake's device state first, then the settings, then a pool file listing both
    // entries in A-then-B order.
    TwoSimulators(const FakeDevice& a, const FakeDevice& b, JSON settings)
    {
        sandbox.setState(lumora::test::poolState({ a, b }));
        lumora::test::writeSettings(sandbox, settings);
        // The pool file lies in the sandbox folder, not the data folder, so each command here is
        // told of it with --pool.
        pool = (sandbox.folder() / "pool.json").string();
        lumora::test::writeText(pool, JSON::array({ a.entry(), b.entry() }).encode());
    }
};

}

TEST(OwnedSimulatorTool, MatchPicksTheDeviceTypeOfACatalogueDevice)
{
    SimulatorSandbox sandbox;
    sandbox.setState(lumora::test::poolState({}));
    // Each case is the words after --device and the expected identifier without its prefix; an
    // empty one means no match. For example, 852x393 and 393x852 both give iPhone-16, so
    // orientation does not matter, while 390x844 matches nothing.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        { { "iphone-se-3" }, "iPhone-SE-3rd-generation" },
        { { "iphone-16", "--screen", "852x393" }, "iPhone-16" },
        { { "iphone-16", "--screen", "393x852" }, "iPhone-16" },
        { { "iphone-16", "--screen", "390x844" }, "" },
        { { "iphone-17", "--screen", "393x852" }, "" },
        { { "ipad-pro-13", "--screen", "1032x1376" }, "iPad-Pro-13-inch-M4-8GB" },
        { { "ipad-pro-11", "--screen", "834x1210" }, "iPad-Pro-11-inch-M4-8GB" },
        { { "iphone-air", "--screen", "440x956" }, "iPhone-Air" },
        { { "iphone-15", "--screen", "393x852" }, "iPhone-15" }, // its description is a binary property list
    };
    for (const auto& [words, identifier] : cases) {
        std::vector<std::string> args = { "match", "--device" };
        args.insert(args.end(), words.begin(), words.end());
        ProcessResult result = sandbox.run(kTool, args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        auto answer = JSON::decode(result.out);
        ASSERT_TRUE(answer) << result.out;
        // The prefix is added only to a non-empty expectation, so a no-match case is compared with
        // an empty identifier.
        EXPECT_EQ((*answer)["deviceType"]["identifier"].string(), identifier.empty() ? "" : "com.apple.CoreSimulator.SimDeviceType." + identifier)
            << words[0];
    }
}

TEST(OwnedSimulatorTool, BootShutsDownTheOldestRunningSimulatorFirst)
{
    // maxBooted 1: A makes room for B.
    TwoSimulators one(deviceA(), deviceB(), JSON { { "maxBooted", 1 } });
    // boot takes the pool entry as encoded JSON in a single argument.
    ProcessResult booted = one.sandbox.run(kTool, { "boot", deviceB().entry().encode(), "--pool", one.pool });
    EXPECT_EQ(booted.exitCode, 0) << booted.out << booted.err;
    EXPECT_EQ(booted.out, R"({"booted":")" + deviceB().udid + "\"}\n");
    // The order matters: A's shutdown comes before B's boot, and bootstatus -b follows the boot.
    EXPECT_EQ(lumora::test::changes(one.sandbox), (Calls { { "simctl", "shutdown", deviceA().udid }, { "simctl", "boot", deviceB().udid },
                                                      { "simctl", "bootstatus", deviceB().udid, "-b" } }));
    EXPECT_EQ(lumora::test::logMessages(one.sandbox.data()),
        (std::vector<std::string> { "shutdown " + deviceA().udid + " " + deviceA().name, "boot " + deviceB().udid + " " + deviceB().name }));

    // maxBooted 2: both may run.
    TwoSimulators two(deviceA(), deviceB(), JSON { { "maxBooted", 2 } });
    // With room for two, no shutdown precedes B's boot.
    EXPECT_EQ(two.sandbox.run(kTool, { "boot", deviceB().entry().encode(), "--pool", two.pool }).exitCode, 0);
    EXPECT_EQ(lumora::test::changes(two.sandbox),
        (Calls { { "simctl", "boot", deviceB().udid }, { "simctl", "bootstatus", deviceB().udid, "-b" } }));

    // B already runs: nothing but listings.
    TwoSimulators running(deviceA(), deviceB("Booted"), JSON { { "maxBooted", 1 } });
    EXPECT_EQ(running.sandbox.run(kTool, { "boot", deviceB("Booted").entry().encode(), "--pool", running.pool }).exitCode, 0);
    // No modifying call was made, yet the next line shows the tool still made calls, so it looked
    // before deciding there was nothing to do.
    EXPECT_EQ(lumora::test::changes(running.sandbox), Calls {});
    EXPECT_FALSE(running.sandbox.calls().empty());
}

TEST(OwnedSimulatorTool, ARenamedSimulatorIsNotTouched)
{
    FakeDevice renamed = deviceB("Booted");
    // The UDID stays B's and only the name changes, so an entry carrying B's old name no longer
    // matches the live device.
    renamed.name = "My own simulator";
    TwoSimulators world(deviceA(), renamed, JSON::emptyObject());
    // The entry is built from the unrenamed deviceB, which is the pool's view of it.
    const std::string entry = deviceB().entry().encode();
    for (const auto& args : std::vector<std::vector<std::string>> { { "boot", entry, "--pool", world.pool }, { "shutdown", entry }, { "delete", entry } }) {
        ProcessResult result = world.sandbox.run(kTool, args);
        EXPECT_EQ(result.exitCode, 1) << args[0];
        EXPECT_EQ(result.out, errorLine("Owned simulator identity changed; refusing to modify it")) << args[0];
    }
    EXPECT_EQ(lumora::test::changes(world.sandbox), Calls {});
    // One call per command: each of the three refuses after a single look-up.
    EXPECT_EQ(world.sandbox.calls().size(), 3u);
    // Both devices are still there, so the refused delete did nothing.
    EXPECT_EQ(lumora::test::fakeDevices(world.sandbox).size(), 2u);
}

TEST(OwnedSimulatorTool, TheGuardAdmitsBootsInsteadOfSimctl)
{
    TwoSimulators world(deviceA("Shutdown"), deviceB(), JSON::emptyObject());
    // Mode 0755 matters here; the test of guard files shows that a file writable by others is
    // refused.
    std::string guard = lumora::test::installGuard(world.sandbox.folder() / "guard", 0755);
    // Overwrites the empty settings that TwoSimulators wrote, pointing guardCommand at the fake
    // guard.
    lumora::test::writeSettings(world.sandbox, JSON { { "guardCommand", guard } });
    std::filesystem::path log = world.sandbox.folder() / "guard.log";
    const std::string logVariable = "FAKE_GUARD_LOG=" + log.string();
    const std::string entry = deviceB().entry().encode();

    ProcessResult booted = world.sandbox.run(kTool, { "boot", entry, "--pool", world.pool }, lumora::test::kFakeXcrun, { logVariable });
    EXPECT_EQ(booted.exitCode, 0) << booted.out;
    EXPECT_EQ(lumora::test::guardCalls(log), (Calls { { "boot", deviceB().name, "--owner", "lumora-mcp", "--wait", "0" },
                                                 { "renew", deviceB().name, "--owner", "lumora-mcp" } }));
    EXPECT_EQ(lumora::test::changes(world.sandbox), Calls {});

    // Clearing the log makes each later check see only the next command's guard calls.
    std::filesystem::remove(log);
    // The owner variable is trimmed: "  ci  " reaches both the answer and --owner as ci.
    ProcessResult owned = world.sandbox.run(kTool, { "guard", "renew", entry }, lumora::test::kFakeXcrun,
        { logVariable, "LUMORA_SIMULATOR_OWNER=  ci  " });
    EXPECT_EQ(owned.out, R"({"guard":"renew","owner":"ci"})" "\n");
    EXPECT_EQ(lumora::test::guardCalls(log), (Calls { { "renew", deviceB().name, "--owner", "ci" } }));

    std::filesystem::remove(log);
    EXPECT_EQ(world.sandbox.run(kTool, { "shutdown", entry }, lumora::test::kFakeXcrun, { logVariable }).exitCode, 0);
    // A shutdown through the guard reports the name to it as done.
    EXPECT_EQ(lumora::test::guardCalls(log), (Calls { { "done", deviceB().name } }));

    // A full budget on renewal fails at once.
    std::filesystem::remove(log);
    ProcessResult full = world.sandbox.run(kTool, { "guard", "renew", entry }, lumora::test::kFakeXcrun, { logVariable, "FAKE_GUARD_STATUS_RENEW=75" });
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.out, errorLine("The simulator budget on this computer is full. Try again in a few minutes.", "simulator_budget_full"));
    EXPECT_EQ(lumora::test::guardCalls(log).size(), 1u);
}

TEST(OwnedSimulatorTool, OnlyASafeGuardFileRuns)
{
    TwoSimulators world(deviceA("Shutdown"), deviceB(), JSON::emptyObject());
    std::filesystem::path log = world.sandbox.folder() / "guard.log";
    std::string safe = lumora::test::installGuard(world.sandbox.folder() / "safe", 0755);
    std::filesystem::create_symlink(safe, world.sandbox.folder() / "link");
    std::string open = lumora::test::installGuard(world.sandbox.folder() / "open", 0777);
    // The refusal message for a guard file with unsafe ownership or permissions.
    const std::string refused = "simulators.guardCommand must name an executable file owned by you or root and not writable by others";
    // Each case holds a guard path, the expected error (empty for success) and the expected number
    // of guard calls. A relative path and a 0777 file are both refused before any call, while a
    // symbolic link to a 0755 guard runs once.
    const std::tuple<std::string, std::string, std::size_t> cases[] = {
        { "bin/guard", "simulators.guardCommand must be an absolute path or null", 0 },
        { open, refused, 0 },
        { (world.sandbox.folder() / "link").string(), "", 1 },
    };
    for (const auto& [guard, message, calls] : cases) {
        std::filesystem::remove(log);
        lumora::test::writeSettings(world.sandbox, JSON { { "guardCommand", guard } });
        ProcessResult result = world.sandbox.run(kTool, { "guard", "done", deviceB().entry().encode() }, lumora::test::kFakeXcrun,
            { "FAKE_GUARD_LOG=" + log.string() });
        // On success the answer names the action and the default owner, lumora-mcp.
        EXPECT_EQ(result.out, message.empty() ? std::string(R"({"guard":"done","owner":"lumora-mcp"})" "\n") : errorLine(message)) << guard;
        EXPECT_EQ(lumora::test::guardCalls(log).size(), calls) << guard;
    }
}

// Real time: the fake guard answers 75 to every boot, so the window of 15 s runs out.
TEST(OwnedSimulatorToolSlow, AFullBudgetIsAskedAboutOnceASecondForFifteenSeconds)
{
    TwoSimulators world(deviceA("Shutdown"), deviceB(), JSON::emptyObject());
    std::string guard = lumora::test::installGuard(world.sandbox.folder() / "guard", 0755);
    lumora::test::writeSettings(world.sandbox, JSON { { "guardCommand", guard } });
    std::filesystem::path log = world.sandbox.folder() / "guard.log";
    // The clock spans the whole run, including every retry of the boot.
    auto started = std::chrono::steady_clock::now();
    ProcessResult result = world.sandbox.run(kTool, { "boot", deviceB().entry().encode(), "--pool", world.pool }, lumora::test::kFakeXcrun,
        { "FAKE_GUARD_LOG=" + log.string(), "FAKE_GUARD_STATUS_BOOT=75" });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, errorLine("The simulator budget on this computer is full. Try again in a few minutes.", "simulator_budget_full"));
    Calls calls = lumora::test::guardCalls(log);
    // Each call takes the fake's own start-up time on top of the second between calls: about 15 on
    // an idle machine, far fewer on a loaded one (a start of the fake can take seconds there). What
    // tells the behaviour from its faults: asked again rather than once, never more than once a
    // second, for the whole fifteen seconds and then no longer.
    EXPECT_GE(calls.size(), 2u);
    EXPECT_LE(calls.size(), 16u);
    for (const auto& call : calls)
        EXPECT_EQ(call, (std::vector<std::string> { "boot", deviceB().name, "--owner", "lumora-mcp", "--wait", "0" }));
    // Just under 15 s leaves room for timing slack; 60 s catches a tool that never gives up.
    EXPECT_GE(seconds, 14.5);
    EXPECT_LT(seconds, 60);
    // The budget was never admitted, so no simctl change was made.
    EXPECT_EQ(lumora::test::changes(world.sandbox), Calls {});
}

// Real time: two creates that hang for their whole 20 s, side by side.
TEST(OwnedSimulatorToolSlow, ACreateThatHangsIsLookedUpByNameAndLeavesNothingRunning)
{
    const std::string name = "tmp-lumora-mcp-iphone-16-ios-26-0";
    // Runs one create in its own sandbox. makesIt sets the fault's "after" flag, which decides
    // whether the fake makes the simulator before hanging or hangs without making it.
    auto create = [&](bool makesIt) {
        SimulatorSandbox sandbox;
        // The marker is unique to this process and case, so lingeringProcesses finds only this
        // case's hung fake.
        std::string marker = "lumora-create-hang-" + std::to_string(::getpid()) + (makesIt ? "-made" : "-none");
        // "once" lets the fault fire only on the first simctl create, so a second create runs
        // normally.
        JSON fault { { "command", "simctl create" }, { "fault", "hang" }, { "marker", marker }, { "once", true }, { "after", makesIt } };
        sandbox.setState(lumora::test::poolState({}, JSON::array({ fault })));
        auto started = std::chrono::steady_clock::now();
        ProcessResult result = sandbox.run(kTool, { "create", name, lumora::test::kIPhone16, lumora::test::kRuntime26 });
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Returns everything needed after the sandbox is gone: the result, the duration, the
        // devices, the changes and any processes still carrying the marker.
        return std::make_tuple(result, seconds, lumora::test::fakeDevices(sandbox), lumora::test::changes(sandbox),
            lumora::test::lingeringProcesses(marker));
    };
    // Both cases run at once, so the test takes about one 20 s hang rather than two.
    auto made = std::async(std::launch::async, create, true);
    auto none = std::async(std::launch::async, create, false);
    const std::vector<std::string> command = { "simctl", "create", name, lumora::test::kIPhone16, lumora::test::kRuntime26 };

    auto [madeResult, madeSeconds, madeDevices, madeChanges, madeLeft] = made.get();
    // Exactly one device, so the hung create's simulator was found rather than made again.
    ASSERT_EQ(madeDevices.size(), 1u);
    EXPECT_EQ(madeResult.out, R"({"udid":")" + madeDevices[0]["udid"].string() + "\"}\n") << madeResult.err;
    // One create, not two: that is what tells the behaviour from its fault. The time only shows
    // the first was waited for to its end; its upper bound catches a hang, not a slow machine
    // (the look-up after it starts the fake again, which takes seconds under load).
    EXPECT_EQ(madeChanges, (Calls { command }));
    EXPECT_GE(madeSeconds, 20);
    EXPECT_LT(madeSeconds, 120);
    // No hung fake process outlives the tool.
    EXPECT_EQ(madeLeft, std::vector<pid_t> {});

    auto [noneResult, noneSeconds, noneDevices, noneChanges, noneLeft] = none.get();
    // Here the first create made nothing, so the second one made the only device.
    ASSERT_EQ(noneDevices.size(), 1u);
    EXPECT_EQ(noneResult.out, R"({"udid":")" + noneDevices[0]["udid"].string() + "\"}\n") << noneResult.err;
    // Two creates: the hung one, then a retry that the once-only fault no longer blocks.
    EXPECT_EQ(noneChanges, (Calls { command, command }));
    EXPECT_EQ(noneLeft, std::vector<pid_t> {});
}
