// The services through lumora-sidecar: the simulator sweep at start and its failure in the
// activity log above the run history, no sweep and no message on a system without the simulator
// tools, the provider's lock making it busy, the maintenance it then refuses, and the run
// history's times in the user's locale.

#include "tests/sidecar/SidecarTool.h"

using namespace lumora;
using namespace lumora::test;

namespace {

// Path to the provider program passed with --provider; when LUMORA_FAKE_PROVIDER_LOG is set, each
// of its invocations is appended there as one JSON line.
std::string fakeProvider()
{
    return std::string(LUMORA_SOURCE_DIR) + "/tests/fakes/fake-provider";
}

// The simulator tools this system would need: the fake xcrun stands for them.
const std::string withXcrun = "LUMORA_XCRUN=" + std::string(LUMORA_SOURCE_DIR) + "/tests/fakes/xcrun";

// Writes runs/<id>/log.jsonl as two JSON lines: the first gives the run's url and device, the
// second its time and outcome. The run history reads these lines to build its rows.
void addRun(const fs::path& data, const std::string& id, const std::string& time)
{
    fs::create_directories(data / "runs" / id);
    writeText(data / "runs" / id / "log.jsonl", R"({"url":"http://127.0.0.1/","device":"iphone-17"})" "\n"
        R"({"time":")" + time + R"(","outcome":"done"})" "\n");
}

// Parses each line of the provider log as JSON, so each entry is one provider call with its argv.
std::vector<JSON> providerCalls(const fs::path& log)
{
    return jsonLines(readText(log));
}

}

TEST_F(SidecarToolTest, AFailedSweepStaysAboveTheRunLines)
{
    addRun(m_data, "20260301-090507-ab12", "2026-03-01T09:05:07.250Z");
    addRun(m_data, "20260301-090508-cd34", "2026-03-01T09:05:08Z");
    fs::path calls = m_root / "provider.log";
    // --services starts the services, so a sweep runs at start, and
    // LUMORA_FAKE_PROVIDER_STATUS=sweep=1 makes that sweep fail.
    auto run = tool("[]", { "--services", "--provider", fakeProvider(), "--run", "7000" },
        { "LUMORA_FAKE_PROVIDER_LOG=" + calls.string(), "LUMORA_FAKE_PROVIDER_STATUS=sweep=1", withXcrun });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto logged = providerCalls(calls);
    // The start sweep is the only provider call; scanning runs never reaches the provider.
    ASSERT_EQ(logged.size(), 1u) << "one sweep at start";
    EXPECT_EQ(logged[0]["argv"], JSON::array({ JSON("ios-simulator"), JSON("sweep") }));
    JSON activity = run.last("activity");
    // One failure message plus one line for each of the two runs.
    ASSERT_EQ(activity.array().size(), 3u) << activity.encode();
    EXPECT_EQ(activity[0], JSON("Simulator sweep could not finish; a capture may be running.")) << "still first, ticks later";
    // Only the text after the time is checked, because the time's format depends on the locale.
    EXPECT_NE(activity[1].string().find(" · iphone-17 · QC run · http://127.0.0.1/ · done"), std::string::npos) << activity[1].string();
    JSON runs = run.last("activityRuns");
    ASSERT_EQ(runs.array().size(), 2u);
    // The history lists newest first, so the id ending 090508-cd34 comes before 090507-ab12.
    EXPECT_EQ(runs[0]["id"], JSON("20260301-090508-cd34"));
}

TEST_F(SidecarToolTest, RunTimesReadInTheUsersLocaleAndZone)
{
    addRun(m_data, "20260301-090507-ab12", "2026-03-01T09:05:07.250Z");
    // The run history is filled asynchronously, so the script scans and then waits up to 20000 ms
    // for activityRuns to stop being empty.
    auto run = tool(R"([{"do":"scanRuns"},{"do":"waitFor","args":{"field":"activityRuns","notEquals":[],"timeoutMs":20000}}])", {},
        { "LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8", "TZ=UTC" });
    JSON runs = run.last("activityRuns");
    ASSERT_EQ(runs.array().size(), 1u) << run.diagnostics();
    // The .250 fraction is dropped, and the en_US format puts a narrow no-break space (U+202F)
    // before AM.
    EXPECT_EQ(runs[0]["time"], JSON("Mar 1, 2026, 9:05:07\u202FAM"));
    EXPECT_EQ(runs[0]["device"], JSON("iphone-17")) << "without a library no catalogue names it";
}

TEST_F(SidecarToolTest, ALockHeldElsewhereMakesTheProviderBusy)
{
    fs::create_directories(m_data);
    fs::path lock = m_data / "real-mobile-provider.lock";
    // A separate process takes the provider's lock and holds it, so the sidecar sees it as held
    // elsewhere.
    RunningTool holder = startProgram(binaryPath("lumora-simulator-tool"), { "lock", lock.string(), "--timeout", "5", "--hold", "30" }, {},
        m_root / "lock-output");
    ASSERT_GT(holder.pid, 0);
    // The holder prints "locked":true once it has the lock; the sidecar must not start before
    // then, or it would see the provider idle.
    ASSERT_TRUE(waitUntil([&] { return readText(holder.output).find("\"locked\":true") != std::string::npos; }, 20));
    fs::path calls = m_root / "provider.log";
    auto run = tool(R"([{"do":"scanRuns"},{"do":"waitFor","args":{"field":"simulatorBusy","equals":true,"timeoutMs":10000}},
                        {"do":"isBusy"},{"do":"runSimulatorMaintenance","args":{"action":"remove"}}])",
        { "--provider", fakeProvider(), "--run", "1500" }, { "LUMORA_FAKE_PROVIDER_LOG=" + calls.string() });
    // The holder is stopped only after the sidecar has finished, so the lock stays held for the
    // whole run.
    holder.stop(SIGTERM);
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_EQ(run.call("isBusy")["result"], JSON(true));
    EXPECT_TRUE(providerCalls(calls).empty()) << "no removal starts while the provider is busy";
}

TEST_F(SidecarToolTest, MaintenanceStartsOnlyForItsTwoActionsWhenIdle)
{
    fs::path calls = m_root / "provider.log";
    // The sweep is asked for while running is true, and purge is not one of the two maintenance
    // actions, so only the final remove may reach the provider.
    auto run = tool(R"([{"do":"set","args":{"field":"running","value":true}},
                        {"do":"runSimulatorMaintenance","args":{"action":"sweep"}},
                        {"do":"set","args":{"field":"running","value":false}},
                        {"do":"runSimulatorMaintenance","args":{"action":"purge"}},
                        {"do":"runSimulatorMaintenance","args":{"action":"remove"}}])",
        { "--provider", fakeProvider(), "--run", "3000" }, { "LUMORA_FAKE_PROVIDER_LOG=" + calls.string(), withXcrun });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto logged = providerCalls(calls);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["argv"], JSON::array({ JSON("ios-simulator"), JSON("remove") }));
    EXPECT_EQ(run.last("activity"), JSON::array({})) << "a removal that succeeds reports nothing";

    // The --provider path names nothing, so no process starts, and that failure adds no activity
    // message.
    auto missing = tool(R"([{"do":"runSimulatorMaintenance","args":{"action":"sweep"}}])", { "--provider", (m_root / "none").string() },
        { withXcrun });
    EXPECT_EQ(missing.last("activity"), JSON::array({})) << "no program, no process, no message";
}

TEST_F(SidecarToolTest, WithoutSimulatorToolsTheStartSweepsNothingAndSaysNothing)
{
    // A system without xcrun (every Linux system): no simulators to tidy, so the start neither
    // runs the provider nor blames a capture in the activity log.
    for (const std::string& xcrun : { "LUMORA_XCRUN=" + (m_root / "no-xcrun").string(), std::string("LUMORA_XCRUN=bin/xcrun") }) {
        SCOPED_TRACE(xcrun);
        fs::path calls = m_root / "provider.log";
        // The log is removed between passes, so the empty check covers only the current pass.
        fs::remove(calls);
        auto run = tool(R"([{"do":"runSimulatorMaintenance","args":{"action":"remove"}}])", { "--services", "--provider", fakeProvider(), "--run", "2500" },
            { "LUMORA_FAKE_PROVIDER_LOG=" + calls.string(), "LUMORA_FAKE_PROVIDER_STATUS=sweep=1", xcrun });
        ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
        EXPECT_TRUE(providerCalls(calls).empty());
        EXPECT_EQ(run.last("activity"), JSON::array({}));
    }
}
