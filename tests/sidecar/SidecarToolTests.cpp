// The Sidecar in lumora-sidecar with the stand-in QC engine and its scenarios: the files of the
// data folder, the settings repairs (set aside whole, or mended member by member), the engine
// command runner (lines, progress texts, missing runtime, time limits, process groups, pipes held
// by a grandchild, shut-down and a killed application) and the token kept out of every error text.

#include "tests/sidecar/SidecarTool.h"

#include <algorithm>
#include <sstream>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

// 64 characters, the length of a generated token, so the settings rules accept it; the repeated
// letter makes any copy of it easy to find in the output.
const std::string token(64, 'k');

}

TEST_F(SidecarToolTest, FirstStartWritesPrivateFilesWithTheirFinalMode)
{
    // A stale agent-access.json left by a crashed run is gone after the start.
    fs::path stale = m_root / "stale";
    // A separate data folder, so the stale file does not affect the modes checked below.
    fs::create_directories(stale);
    writeText(stale / "agent-access.json", "{\"enabled\":true,\"port\":1,\"token\":\"x\"}");
    // Run with only --data and no steps: a plain start, then exit.
    auto rerun = runProcess(binaryPath("lumora-sidecar"), { "--data", stale.string() });
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_FALSE(fs::exists(stale / "agent-access.json"));

    // With every permission the umask allows, under strace when it is there.
    std::string strace = findOnPath("strace");
    // With umask 000 any mode narrower than 0777 or 0666 must come from the tool itself; exec lets
    // strace trace the tool directly, and -f follows its children.
    fs::path trace = m_root / "trace";
    // Leak checking cannot run under ptrace; it is off for this one run in the sanitizer tree.
    std::string command = "umask 000; ASAN_OPTIONS=detect_leaks=0; export ASAN_OPTIONS; exec ";
    if (!strace.empty())
        command += strace + " -f -o '" + trace.string() + "' -e trace=openat,open,creat,chmod,fchmod,fchmodat,mkdir ";
    command += "'" + binaryPath("lumora-sidecar") + "' --data '" + m_data.string() + "'";
    auto run = runProcess("/bin/sh", { "-c", command });
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // These exact modes under umask 000 show that the tool sets them itself.
    EXPECT_EQ(modeOf(m_data), 0700u);
    EXPECT_EQ(modeOf(m_data / "settings.json"), 0600u);
    EXPECT_EQ(modeOf(m_data / "providers.json"), 0600u);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(m_data))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    // Only the two files remain: no temporary file and no stale agent-access.json.
    EXPECT_EQ(files, (std::vector<std::string> { "providers.json", "settings.json" }));

    JSON settings = *JSON::decode(readText(m_data / "settings.json"));
    std::vector<std::string> members;
    for (const auto& [key, value] : settings.object())
        members.push_back(key);
    // A fresh settings file holds all four sections, in this order.
    EXPECT_EQ(members, (std::vector<std::string> { "agentAccess", "block_analytics", "limits", "simulators" }));
    EXPECT_EQ(settings["block_analytics"], JSON(true));
    EXPECT_TRUE(settings["agentAccess"].object().contains("httpPort"));
    EXPECT_TRUE(settings["agentAccess"]["httpPort"].isNull());
    EXPECT_TRUE(settings["simulators"].object().contains("guardCommand"));
    EXPECT_TRUE(settings["simulators"]["guardCommand"].isNull());
    const std::string& made = settings["agentAccess"]["token"].string();
    EXPECT_EQ(made.size(), 64u);
    EXPECT_EQ(made.find_first_not_of("0123456789abcdef"), std::string::npos);

    JSON providers = *JSON::decode(readText(m_data / "providers.json"));
    ASSERT_EQ(providers.array().size(), 3u);
    for (const JSON& entry : providers.array()) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : entry.object())
            keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string> { "args", "command", "fidelity", "id", "renders" }));
        EXPECT_EQ(entry["command"].string(), binaryPath("lumora-mac-providers"));
    }

    // The skip comes after the file checks, so those checks still count when strace is missing.
    if (strace.empty())
        GTEST_SKIP() << "strace is not installed: the system calls were not checked";
    std::istringstream calls(readText(trace));
    std::string line;
    int created = 0;
    while (std::getline(calls, line)) {
        // "chmod(" also matches fchmod( lines, so both calls are caught; each mode must be set
        // when the file is created.
        EXPECT_EQ(line.find("chmod("), std::string::npos) << line;
        EXPECT_EQ(line.find("fchmodat("), std::string::npos) << line;
        // Each trace line that creates a file inside the data folder must pass mode 0600 to the
        // open call.
        if (line.find(m_data.string() + "/") != std::string::npos && line.find("O_CREAT") != std::string::npos) {
            ++created;
            EXPECT_NE(line.find(", 0600)"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(created, 2) << "settings.json and providers.json, each through one temporary file";
}

// The file a start set aside (its original bytes), or an empty path when there is none; fails the
// test when there are several.
fs::path setAsideFile(const fs::path& data)
{
    // Counts every ".bad" file; more than one set-aside file for a single start fails the test.
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(data)) {
        if (entry.path().extension() == ".bad")
            found.push_back(entry.path());
    }
    EXPECT_LE(found.size(), 1u);
    if (found.empty())
        return {};
    std::string name = found[0].filename().string();
    // "settings." is 9 characters, a UUID string 36 and ".bad" 4, so a valid name is 49 characters
    // long.
    EXPECT_TRUE(name.starts_with("settings.") && name.size() == std::string("settings.").size() + 36 + 4) << name;
    return found[0];
}

TEST_F(SidecarToolTest, SettingsThatAreNotAnObjectAreSetAsideWhole)
{
    // Three kinds of bad content: valid JSON that is not an object, bytes that are not JSON at
    // all, and an empty file; each run starts from a fresh data folder holding only settings.json.
    for (const std::string& bytes : { std::string(R"([{"agentAccess":{}}])"), std::string("not JSON at all \xFF"), std::string("") }) {
        std::error_code ignored;
        fs::remove_all(m_data, ignored);
        fs::create_directories(m_data);
        writeText(m_data / "settings.json", bytes);
        auto run = tool("[]");
        ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
        fs::path setAside = setAsideFile(m_data);
        ASSERT_FALSE(setAside.empty()) << bytes;
        EXPECT_EQ(readText(setAside), bytes) << "the original bytes are kept";
        EXPECT_EQ(run.last("settingsNotice"),
            JSON("Settings could not be read. Defaults were restored; the original file was saved as " + setAside.filename().string() + "."));
        JSON settings = *JSON::decode(readText(m_data / "settings.json"));
        // The defaults written back: access off, two kept simulators, concurrency 3, and a new
        // 64-character token.
        EXPECT_EQ(settings["agentAccess"]["enabled"], JSON(false));
        EXPECT_EQ(settings["simulators"]["maxKept"], JSON(2));
        EXPECT_EQ(settings["limits"]["concurrency"], JSON(3));
        EXPECT_EQ(settings["agentAccess"]["token"].string().size(), 64u);
    }
}

TEST_F(SidecarToolTest, InvalidSettingsAreMendedMemberByMember)
{
    struct Case {
        std::string bytes;
        std::string reset; // as the notice names it
    };
    // Members shared by every case that obey every rule; maxTargets 12 is within the limit that 25
    // breaks.
    const std::string good = R"("agentAccess":{"enabled":true,"httpPort":8080,"token":")" + token + R"("},"block_analytics":false,)"
        R"("limits":{"concurrency":2,"maxTargets":12})";
    // The reset text lists paths sorted by name: in the second case maxKept appears first in the
    // document, yet maxBooted is named first.
    const Case cases[] = {
        { "{" + good + R"(,"simulators":{"idleShutdownSeconds":30,"maxKept":5,"guardCommand":"/usr/bin/guard"}})", "simulators.idleShutdownSeconds" },
        { "{" + good + R"(,"simulators":{"maxKept":9,"maxBooted":2.5,"idleShutdownSeconds":600}})", "simulators.maxBooted, simulators.maxKept" },
        { "{" + good + R"(,"simulators":{"guardCommand":""},"extra":1})", "extra, simulators.guardCommand" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::error_code ignored;
        fs::remove_all(m_data, ignored);
        fs::create_directories(m_data);
        writeText(m_data / "settings.json", c.bytes);
        auto run = tool("[]");
        ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
        fs::path setAside = setAsideFile(m_data);
        ASSERT_FALSE(setAside.empty());
        EXPECT_EQ(readText(setAside), c.bytes) << "the original bytes are kept";
        EXPECT_EQ(run.last("settingsNotice"), JSON("Some settings could not be read and were reset to their defaults: " + c.reset
            + ". The original file was saved as " + setAside.filename().string() + "."));
        // The token, the switch and every other good member stay; what broke a rule is back at
        // its default.
        EXPECT_EQ(run.last("enabled"), JSON(true));
        EXPECT_EQ(run.last("status"), JSON("Agent access is on"));
        JSON settings = *JSON::decode(readText(m_data / "settings.json"));
        EXPECT_EQ(settings["agentAccess"]["token"].string(), token);
        EXPECT_EQ(settings["agentAccess"]["enabled"], JSON(true));
        EXPECT_EQ(settings["agentAccess"]["httpPort"], JSON(8080));
        EXPECT_EQ(settings["block_analytics"], JSON(false));
        EXPECT_EQ(settings["limits"], *JSON::decode(R"({"concurrency":2,"maxTargets":12})"));
        EXPECT_FALSE(settings.object().contains("extra"));
        // Each simulator value is expected as written when it was present and not reset, and at
        // its default otherwise (maxKept 2, maxBooted 1, idleShutdownSeconds 300); absent members
        // are expected at their defaults too. In case two, 9 becomes 2, 2.5 becomes 1, and 600
        // stays.
        JSON simulators = *JSON::decode(c.bytes);
        simulators = simulators["simulators"];
        for (const char* key : { "maxKept", "maxBooted", "idleShutdownSeconds" }) {
            const JSON& was = simulators[key];
            bool keptAsIs = was.exists() && c.reset.find(std::string("simulators.") + key) == std::string::npos;
            JSON expected = keptAsIs ? was : JSON(key == std::string("maxKept") ? 2 : key == std::string("maxBooted") ? 1 : 300);
            EXPECT_EQ(settings["simulators"][key], expected) << key;
        }
    }
}

TEST_F(SidecarToolTest, ValidSettingsSurviveAStartUnchanged)
{
    // A valid file with limits only partly written and no simulator defaults filled in.
    fs::create_directories(m_data);
    writeText(m_data / "settings.json", R"({"agentAccess":{"enabled":true,"httpPort":8080,"token":")" + token
        + R"("},"limits":{"concurrency":2},"simulators":{"maxKept":5,"guardCommand":"/usr/bin/guard"}})");
    auto run = tool("[]");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    JSON settings = *JSON::decode(readText(m_data / "settings.json"));
    EXPECT_EQ(settings["agentAccess"]["httpPort"], JSON(8080));
    // A valid file is not rewritten with the missing defaults.
    EXPECT_EQ(settings["limits"], *JSON::decode(R"({"concurrency":2})")) << "never filled up with the defaults";
    EXPECT_EQ(settings["agentAccess"]["token"].string(), token);
    EXPECT_EQ(settings["simulators"]["guardCommand"], JSON("/usr/bin/guard"));
    EXPECT_EQ(run.last("enabled"), JSON(true));
    EXPECT_EQ(run.last("simulatorMaxKept"), JSON(5));
    EXPECT_EQ(run.last("status"), JSON("Agent access is on"));
    // A valid file gives no notice at all.
    EXPECT_EQ(run.last("settingsNotice"), JSON());

    // An empty object is valid: defaults and a new token, no notice.
    writeText(m_data / "settings.json", "{}");
    auto empty = tool("[]");
    EXPECT_EQ(empty.last("settingsNotice"), JSON());
    EXPECT_EQ(empty.last("status"), JSON("Agent access is off"));
    // The empty object had no token, so a new one was generated, which differs from the constant.
    EXPECT_NE(JSON::decode(readText(m_data / "settings.json"))->operator[]("agentAccess")["token"].string(), token);
}

TEST_F(SidecarToolTest, ReadsLinesProgressTextsAndEveryByte)
{
    // A scenario line matches commands whose arguments start with "engines list"; stdout ends
    // without a newline, and stderr holds lines with and without the "QC " prefix.
    auto run = tool(R"([{"do":"runEngineCommand","args":{"arguments":["engines","list","--json"],"label":"a"}},
                        {"do":"waitFor","args":{"field":"jobs","equals":[],"timeoutMs":20000}}])",
        { "--run", "200" },
        { scenario(R"([{"match":"^engines list","stdout":"a\n\nb","stderr":["QC checking: x","QC :x","QC ","QCx: no blank","plain"]}])") });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    // Only text ended by a newline becomes a line event: "a" and the empty line, but not the final
    // "b".
    EXPECT_EQ(run.texts("line", "a"), (std::vector<std::string> { "a", "" }));
    // Status texts come only from lines starting with "QC "; "QCx: no blank" and "plain" add none.
    EXPECT_EQ(run.texts("statusText", "a"), (std::vector<std::string> { "checking", "x", "" }));
    JSON end = run.completion("a");
    EXPECT_EQ(end["output"], JSON("a\n\nb"));
    // "a\n\nb" is 4 bytes: the output and its byte count keep the unended last line.
    EXPECT_EQ(end["outputBytes"], JSON(4));
    EXPECT_EQ(end["status"], JSON(0));
    // The error text keeps every stderr line, each ended with a newline, including those that also
    // gave status texts.
    EXPECT_EQ(end["error"], JSON("QC checking: x\nQC :x\nQC \nQCx: no blank\nplain\n"));
}

TEST_F(SidecarToolTest, AMissingRuntimeCompletesAtOnceAndIsReported)
{
    // The folder has the launcher, the guard and dist/cli.js but no "node", so the runtime is
    // missing (the next test adds it as a symlink).
    fs::path root = m_root / "qc";
    fs::create_directories(root / "dist");
    writeText(root / "lumora-qc", "#!/bin/sh\n");
    fs::permissions(root / "lumora-qc", fs::perms::owner_all);
    writeText(root / "parent-guard.cjs", "");
    writeText(root / "dist" / "cli.js", "");
    auto run = tool(R"([{"do":"runEngineCommand","args":{"arguments":["engines","list","--json"],"label":"a","reportFailure":true}}])",
        { "--qc-root", root.string() });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    std::string message = "Bundled Node runtime or QC engine is missing at " + root.string();
    JSON end = run.completion("a");
    // -1 marks a command that never started, as opposed to any exit status.
    EXPECT_EQ(end["status"], JSON(-1));
    EXPECT_EQ(end["output"], JSON(""));
    EXPECT_EQ(end["error"], JSON(message));
    // Shut-down at the end sets the status from the agent-access switch again.
    EXPECT_TRUE(run.had("status", JSON("The QC engine could not start")));
    EXPECT_EQ(run.last("stderrTail"), JSON(message));
    EXPECT_EQ(run.last("activity"), JSON::array({ JSON(message) }));
    EXPECT_EQ(run.last("jobs"), JSON::array({})) << "a command that did not start never enters the jobs";
}

TEST_F(SidecarToolTest, ACommandOutOfTimeEndsWithItsWholeGroup)
{
    auto run = tool(R"([{"do":"runEngineCommand","args":{"arguments":["engines","list","--json","--refresh"],"label":"list"}},
                        {"do":"waitFor","args":{"field":"jobs","equals":[],"timeoutMs":30000}}])",
        { "--timeout", "list=1000" }, { scenario(R"([{"match":"^engines list","hang":true,"holdPipes":60}])") });
    // --timeout gives the "list" command a 1000 ms limit; the engine hangs, and a helper holds its
    // pipes for 60 s.
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    JSON end = run.completion("list");
    // 143 is 128 + 15 (SIGTERM).
    EXPECT_EQ(end["status"], JSON(143)) << "ended by SIGTERM";
    EXPECT_NE(end["error"].string().find(R"({"error":{"code":"timeout","message":"The QC engine did not answer within 1 second."}})"),
        std::string::npos) << end.encode();
    // The fault is an engine that never ends: anything near the limit is the behaviour.
    EXPECT_LT(end["ms"].number(), 30000) << end.encode();
    // The first job whose arguments begin with "engines" gives the group to watch.
    pid_t group = run.jobGroup("engines");
    ASSERT_GT(group, 0);
    // Left alone the pipe holder lives 60 s.
    EXPECT_TRUE(waitUntil([&] { return groupMembers(group).empty(); }, 30)) << "the pipe holder of the group ended too";
}

TEST_F(SidecarToolTest, AnEngineThatIgnoresTermIsKilledThreeSecondsLater)
{
    // "ready" comes once the engine ignores SIGTERM; then it is asked to end.
    auto run = tool(R"([{"do":"runEngineCommand","args":{"arguments":["run","http://127.0.0.1:9/","--json"],"label":"run"}},
                        {"do":"waitForText","args":{"label":"run","text":"ready","timeoutMs":30000}},
                        {"do":"shutdown"}])",
        {}, { scenario(R"([{"match":"^run","stderr":["QC ready"],"hang":true,"ignoreTerm":true,"holdPipes":60}])") });
    // The wait event's "ms" marks when shut-down was asked for, because the shutdown step follows
    // it.
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    JSON waited = run.events("wait")[0];
    JSON end = run.completion("run");
    // 137 is 128 + 9 (SIGKILL): SIGTERM was ignored.
    EXPECT_EQ(end["status"], JSON(137)) << "ended by SIGKILL";
    double afterAsking = end["ms"].number() - waited["ms"].number();
    // 2900 leaves 100 ms of slack below the 3-second wait before SIGKILL.
    EXPECT_GT(end["ms"].number(), 2900) << "SIGTERM first, SIGKILL 3 s later";
    EXPECT_LT(afterAsking, 12000);
    pid_t group = run.jobGroup("run");
    ASSERT_GT(group, 0);
    // Checked at once, without polling, because shut-down has already waited for the group.
    EXPECT_TRUE(groupMembers(group).empty()) << "shut-down waits for the group's end";
}

TEST_F(SidecarToolTest, WhatACommandLeavesInItsGroupEndsWithIt)
{
    // Engines that leave a helper behind when they exit: one that still holds the pipes, and one
    // sent to the background on its own (a stand-in runtime whose launcher is a shell script).
    fs::path root = m_root / "qc";
    fs::create_directories(root / "dist");
    // The launcher starts a background sleep that outlives it and prints "{}"; "node" is
    // /bin/true, so the runtime counts as present.
    writeText(root / "lumora-qc", "#!/bin/sh\nsleep 3600 >/dev/null 2>&1 &\necho '{}'\n");
    fs::permissions(root / "lumora-qc", fs::perms::owner_all);
    fs::create_symlink("/bin/true", root / "node");
    writeText(root / "parent-guard.cjs", "");
    writeText(root / "dist" / "cli.js", "");
    const std::string steps = R"([{"do":"runEngineCommand","args":{"arguments":["engines","list","--json"],"label":"left"}},
                                  {"do":"waitFor","args":{"field":"jobs","equals":[],"timeoutMs":30000}}])";
    struct Case {
        const char* name;
        ToolRun run;
    };
    // Both runs happen while the array is built, before any check; the loop then inspects each
    // one.
    Case cases[] = {
        { "a helper holding the pipes", tool(steps, {}, { scenario(R"([{"match":"^engines list","stdout":["{}"],"holdPipes":60}])") }) },
        { "sleep sent to the background", tool(steps, { "--qc-root", root.string() }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.run.process.exitCode, 0) << c.run.diagnostics();
        JSON end = c.run.completion("left");
        EXPECT_EQ(end["status"], JSON(0));
        EXPECT_EQ(end["output"], JSON("{}\n"));
        // Soon after the engine's exit; held for the helper's 60 s (or an hour) is the fault.
        EXPECT_LT(end["ms"].number(), 10000) << end.encode();
        pid_t group = c.run.jobGroup("engines");
        ASSERT_GT(group, 0);
        cleanUpGroup(group);
        // SIGTERM at the engine's end, SIGKILL 3 seconds later: left alone the helper lives on.
        EXPECT_TRUE(waitUntil([&] { return groupMembers(group).empty(); }, 10)) << "left: " << groupMembers(group).size();
    }
}

TEST_F(SidecarToolTest, ShutdownLeavesNoProcessOfTheGroup)
{
    // "ready" comes once the engine has started its child.
    auto run = tool(R"([{"do":"runEngineCommand","args":{"arguments":["run","http://127.0.0.1:9/","--json"],"label":"run"}},
                        {"do":"waitForText","args":{"label":"run","text":"ready","timeoutMs":30000}},
                        {"do":"shutdown"}])",
        {}, { scenario(R"([{"match":"^run","stderr":["QC ready"],"hang":true,"holdPipes":60}])") });
    // Same engine as the SIGTERM-ignoring test but without ignoreTerm, so SIGTERM alone ends it.
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    pid_t group = run.jobGroup("run");
    ASSERT_GT(group, 0);
    // Checked without polling: the tool exits only after the group is gone.
    EXPECT_TRUE(groupMembers(group).empty()) << "nothing outlives lumora-sidecar";
    // Ended by SIGTERM (128 + 15).
    EXPECT_EQ(run.completion("run")["status"], JSON(143));
}

TEST_F(SidecarToolTest, AKilledApplicationLeavesNoEngineBehind)
{
    // Started in the background so it can be killed mid-run.
    RunningTool running = startTool(R"([{"do":"runEngineCommand","args":{"arguments":["run","http://127.0.0.1:9/","--json"],"label":"run"}}])",
        { "--run", "60000" }, { scenario(R"([{"match":"^run","hang":true,"holdPipes":60}])") });
    ASSERT_GT(running.pid, 0);
    pid_t group = 0;
    // Waits until the job's group appears in the output and has at least two live members, the
    // engine and its pipe holder.
    bool started = waitUntil([&] {
        group = running.read().jobGroup("run");
        return group > 0 && groupMembers(group).size() >= 2;
    }, 20);
    // The group is recorded before the kill, so TearDown ends it even if the checks below fail.
    if (group > 0)
        cleanUpGroup(group);
    // Killed before the assertion, so a failed start does not leave the tool running.
    running.stop(SIGKILL);
    ASSERT_TRUE(started) << running.read().diagnostics();
    // The kernel tells the engine at once; its guard ends the group.
    EXPECT_TRUE(waitUntil([&] { return groupMembers(group).empty(); }, 3)) << "left: " << groupMembers(group).size();
}

TEST_F(SidecarToolTest, TheTokenNeverShowsInTheErrorTailOrTheActivity)
{
    // The token is set first, so the engine's stderr below holds the same value the tool knows.
    auto run = tool(R"([{"do":"set","args":{"field":"token","value":")" + token + R"("}},
                        {"do":"refreshEngines","args":{"report":true}},
                        {"do":"waitFor","args":{"field":"refreshingEngines","equals":false,"timeoutMs":20000}}])",
        {}, { scenario(R"([{"match":"^engines list","stderr":["listing failed for )" + token + R"(","again )" + token + R"("],"exit":1}])") });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.had("status", JSON("The QC engine could not start")));
    // Each occurrence of the token in stderr becomes "[token]".
    EXPECT_EQ(run.last("stderrTail"), JSON("listing failed for [token]\nagain [token]\n"));
    EXPECT_EQ(run.last("activity"), JSON::array({ JSON("listing failed for [token]\nagain [token]\n") }));
    // Looking for only the first 16 characters also catches a partial copy of the token.
    EXPECT_EQ(run.process.out.find(token.substr(0, 16)), std::string::npos) << "nothing printed holds the token";
}

TEST_F(SidecarToolTest, UsageErrors)
{
    // 64 is the usage-error code: no arguments, an unknown label for --timeout, and an unknown
    // option.
    EXPECT_EQ(runProcess(binaryPath("lumora-sidecar"), {}).exitCode, 64);
    EXPECT_EQ(runProcess(binaryPath("lumora-sidecar"), { "--data", m_data.string(), "--timeout", "walk=1" }).exitCode, 64);
    EXPECT_EQ(runProcess(binaryPath("lumora-sidecar"), { "--data", m_data.string(), "--board", "1" }).exitCode, 64);
    // An unknown step in the steps file is also a usage error.
    auto unknown = tool(R"([{"do":"fly"}])");
    EXPECT_EQ(unknown.process.exitCode, 64);
    auto failedWait = tool(R"([{"do":"waitFor","args":{"field":"status","equals":"never","timeoutMs":100}}])");
    // A wait that times out ends the tool with 1, and its wait event records ok false.
    EXPECT_EQ(failedWait.process.exitCode, 1);
    EXPECT_EQ(failedWait.events("wait")[0]["ok"], JSON(false));
}
