// The Sidecar in lumora-sidecar with the stand-in QC engine and its scenarios: the files of the
// data folder, the settings repairs, the engine command runner (lines, progress texts, missing
// runtime, time limits, process groups, pipes held by a grandchild, shut-down and a killed
// application) and the token kept out of every error text.

#include "core/base/JSON.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

unsigned modeOf(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The processes of a process group that still run (zombies have ended; they only wait for a
// parent to collect them).
std::vector<pid_t> groupMembers(pid_t group)
{
    std::vector<pid_t> members;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = readText(entry.path() / "stat");
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        long parent = 0, pgid = 0;
        fields >> state >> parent >> pgid;
        if (pgid == group && state != "Z" && state != "X")
            members.push_back(std::stoi(name));
    }
    return members;
}

bool waitUntil(const std::function<bool()>& condition, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// One run of the tool, read back.
struct ToolRun {
    ProcessResult process;
    std::vector<JSON> lines;

    std::vector<JSON> events(std::string_view name) const
    {
        std::vector<JSON> found;
        for (const JSON& line : lines) {
            if (line["event"].string() == name)
                found.push_back(line);
        }
        return found;
    }
    // Every value the field had, in order (the first is its value at start).
    std::vector<JSON> values(std::string_view field) const
    {
        std::vector<JSON> found;
        for (const JSON& line : events("published")) {
            if (line["name"].string() == field)
                found.push_back(line["value"]);
        }
        return found;
    }
    bool had(std::string_view field, const JSON& value) const
    {
        auto all = values(field);
        return std::find(all.begin(), all.end(), value) != all.end();
    }
    JSON last(std::string_view field) const
    {
        auto all = values(field);
        return all.empty() ? JSON() : all.back();
    }
    JSON completion(std::string_view label) const
    {
        for (const JSON& line : events("completion")) {
            if (line["label"].string() == label)
                return line;
        }
        return JSON();
    }
    std::vector<std::string> texts(std::string_view event, std::string_view label) const
    {
        std::vector<std::string> found;
        for (const JSON& line : events(event)) {
            if (line["label"].string() == label)
                found.push_back(line["text"].string());
        }
        return found;
    }
    // The process group of the first job with these first arguments.
    pid_t jobGroup(std::string_view command) const
    {
        for (const JSON& jobs : values("jobs")) {
            for (const JSON& job : jobs.array()) {
                if (job["arguments"][0].string() == command)
                    return static_cast<pid_t>(job["pid"].number());
            }
        }
        return 0;
    }
    std::string diagnostics() const { return process.out.substr(0, 6000) + "\n" + process.err.substr(0, 2000); }
};

class SidecarToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = privateFolder("lumora-sidecar-test");
        ASSERT_FALSE(m_root.empty());
        m_data = m_root / "data";
    }
    void TearDown() override
    {
        for (pid_t group : m_groups)
            ::kill(-group, SIGKILL);
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // A scenario file for the stand-in engine (LUMORA_QC_SCENARIO).
    std::string scenario(const std::string& rules)
    {
        fs::path file = m_root / ("scenario-" + std::to_string(++m_files) + ".json");
        writeText(file, rules);
        return "LUMORA_QC_SCENARIO=" + file.string();
    }

    std::vector<std::string> toolArguments(const std::string& steps, const std::vector<std::string>& arguments)
    {
        fs::path stepsFile = m_root / ("steps-" + std::to_string(++m_files) + ".json");
        writeText(stepsFile, steps);
        std::vector<std::string> words { "--data", m_data.string(), "--steps", stepsFile.string() };
        words.insert(words.end(), arguments.begin(), arguments.end());
        return words;
    }

    ToolRun tool(const std::string& steps, std::vector<std::string> arguments = {}, std::vector<std::string> environment = {})
    {
        ToolRun run;
        run.process = runProcess(binaryPath("lumora-sidecar"), toolArguments(steps, arguments), {}, environment);
        run.lines = jsonLines(run.process.out);
        for (const char* command : { "run", "engines" }) {
            if (pid_t group = run.jobGroup(command))
                m_groups.push_back(group);
        }
        return run;
    }

    fs::path m_root;
    fs::path m_data;
    int m_files = 0;
    std::vector<pid_t> m_groups;
};

const std::string token(64, 'k');

}

TEST_F(SidecarToolTest, FirstStartWritesPrivateFilesWithTheirFinalMode)
{
    // A stale agent-access.json left by a crashed run is gone after the start.
    fs::path stale = m_root / "stale";
    fs::create_directories(stale);
    writeText(stale / "agent-access.json", "{\"enabled\":true,\"port\":1,\"token\":\"x\"}");
    auto rerun = runProcess(binaryPath("lumora-sidecar"), { "--data", stale.string() });
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_FALSE(fs::exists(stale / "agent-access.json"));

    // With every permission the umask allows, under strace when it is there.
    std::string strace = findOnPath("strace");
    fs::path trace = m_root / "trace";
    // Leak checking cannot run under ptrace; it is off for this one run in the sanitizer tree.
    std::string command = "umask 000; ASAN_OPTIONS=detect_leaks=0; export ASAN_OPTIONS; exec ";
    if (!strace.empty())
        command += strace + " -f -o '" + trace.string() + "' -e trace=openat,open,creat,chmod,fchmod,fchmodat,mkdir ";
    command += "'" + binaryPath("lumora-sidecar") + "' --data '" + m_data.string() + "'";
    auto run = runProcess("/bin/sh", { "-c", command });
    ASSERT_EQ(run.exitCode, 0) << run.err;

    EXPECT_EQ(modeOf(m_data), 0700u);
    EXPECT_EQ(modeOf(m_data / "settings.json"), 0600u);
    EXPECT_EQ(modeOf(m_data / "providers.json"), 0600u);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(m_data))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string> { "providers.json", "settings.json" }));

    JSON settings = *JSON::decode(readText(m_data / "settings.json"));
    std::vector<std::string> members;
    for (const auto& [key, value] : settings.object())
        members.push_back(key);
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

    if (strace.empty())
        GTEST_SKIP() << "strace is not installed: the system calls were not checked";
    std::istringstream calls(readText(trace));
    std::string line;
    int created = 0;
    while (std::getline(calls, line)) {
        EXPECT_EQ(line.find("chmod("), std::string::npos) << line;
        EXPECT_EQ(line.find("fchmodat("), std::string::npos) << line;
        if (line.find(m_data.string() + "/") != std::string::npos && line.find("O_CREAT") != std::string::npos) {
            ++created;
            EXPECT_NE(line.find(", 0600)"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(created, 2) << "settings.json and providers.json, each through one temporary file";
}

TEST_F(SidecarToolTest, UnreadableOrInvalidSettingsAreSetAside)
{
    const std::string bad[] = {
        R"({"agentAccess":{"token":")" + std::string(31, 'x') + R"("}})",
        R"({"simulators":{"maxKept":9}})",
        R"({"simulators":{"maxBooted":2.5}})",
        R"({"agentAccess":{"httpPort":65536}})",
        R"({"simulators":{"guardCommand":""}})",
        R"([{"agentAccess":{}}])",
        "not JSON at all \xFF",
    };
    for (const std::string& bytes : bad) {
        std::error_code ignored;
        fs::remove_all(m_data, ignored);
        fs::create_directories(m_data);
        writeText(m_data / "settings.json", bytes);
        auto run = tool("[]");
        ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
        std::vector<fs::path> setAside;
        for (const auto& entry : fs::directory_iterator(m_data)) {
            if (entry.path().extension() == ".bad")
                setAside.push_back(entry.path());
        }
        ASSERT_EQ(setAside.size(), 1u) << bytes;
        EXPECT_EQ(readText(setAside[0]), bytes) << "the original bytes are kept";
        std::string name = setAside[0].filename().string();
        EXPECT_TRUE(name.starts_with("settings.") && name.size() == std::string("settings.").size() + 36 + 4) << name;
        EXPECT_EQ(run.last("settingsNotice"),
            JSON("Settings could not be read. Defaults were restored; the original file was saved as " + name + "."));
        JSON settings = *JSON::decode(readText(m_data / "settings.json"));
        EXPECT_EQ(settings["agentAccess"]["enabled"], JSON(false));
        EXPECT_EQ(settings["simulators"]["maxKept"], JSON(2));
        EXPECT_EQ(settings["limits"]["concurrency"], JSON(3));
        EXPECT_EQ(settings["agentAccess"]["token"].string().size(), 64u);
    }
}

TEST_F(SidecarToolTest, ValidSettingsSurviveAStartUnchanged)
{
    fs::create_directories(m_data);
    writeText(m_data / "settings.json", R"({"agentAccess":{"enabled":true,"httpPort":8080,"token":")" + token
        + R"("},"limits":{"concurrency":2},"simulators":{"maxKept":5,"guardCommand":"/usr/bin/guard"}})");
    auto run = tool("[]");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    JSON settings = *JSON::decode(readText(m_data / "settings.json"));
    EXPECT_EQ(settings["agentAccess"]["httpPort"], JSON(8080));
    EXPECT_EQ(settings["limits"], *JSON::decode(R"({"concurrency":2})")) << "never filled up with the defaults";
    EXPECT_EQ(settings["agentAccess"]["token"].string(), token);
    EXPECT_EQ(settings["simulators"]["guardCommand"], JSON("/usr/bin/guard"));
    EXPECT_EQ(run.last("enabled"), JSON(true));
    EXPECT_EQ(run.last("simulatorMaxKept"), JSON(5));
    EXPECT_EQ(run.last("status"), JSON("Agent access is on"));
    EXPECT_EQ(run.last("settingsNotice"), JSON());

    // An empty object is valid: defaults and a new token, no notice.
    writeText(m_data / "settings.json", "{}");
    auto empty = tool("[]");
    EXPECT_EQ(empty.last("settingsNotice"), JSON());
    EXPECT_EQ(empty.last("status"), JSON("Agent access is off"));
    EXPECT_NE(JSON::decode(readText(m_data / "settings.json"))->operator[]("agentAccess")["token"].string(), token);
}

TEST_F(SidecarToolTest, ReadsLinesProgressTextsAndEveryByte)
{
    auto run = tool(R"([{"do":"runEngineCommand","args":{"arguments":["engines","list","--json"],"label":"a"}},
                        {"do":"waitFor","args":{"field":"jobs","equals":[],"timeoutMs":20000}}])",
        { "--run", "200" },
        { scenario(R"([{"match":"^engines list","stdout":"a\n\nb","stderr":["QC checking: x","QC :x","QC ","QCx: no blank","plain"]}])") });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_EQ(run.texts("line", "a"), (std::vector<std::string> { "a", "" }));
    EXPECT_EQ(run.texts("statusText", "a"), (std::vector<std::string> { "checking", "x", "" }));
    JSON end = run.completion("a");
    EXPECT_EQ(end["output"], JSON("a\n\nb"));
    EXPECT_EQ(end["outputBytes"], JSON(4));
    EXPECT_EQ(end["status"], JSON(0));
    EXPECT_EQ(end["error"], JSON("QC checking: x\nQC :x\nQC \nQCx: no blank\nplain\n"));
}

TEST_F(SidecarToolTest, AMissingRuntimeCompletesAtOnceAndIsReported)
{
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
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    JSON end = run.completion("list");
    EXPECT_EQ(end["status"], JSON(143)) << "ended by SIGTERM";
    EXPECT_NE(end["error"].string().find(R"({"error":{"code":"timeout","message":"The QC engine did not answer within 1 second."}})"),
        std::string::npos) << end.encode();
    // The fault is an engine that never ends: anything near the limit is the behaviour.
    EXPECT_LT(end["ms"].number(), 6000) << end.encode();
    pid_t group = run.jobGroup("engines");
    ASSERT_GT(group, 0);
    EXPECT_TRUE(waitUntil([&] { return groupMembers(group).empty(); }, 2)) << "the pipe holder of the group ended too";
}

TEST_F(SidecarToolTest, AnEngineThatIgnoresTermIsKilledThreeSecondsLater)
{
    // "ready" comes once the engine ignores SIGTERM; then it is asked to end.
    auto run = tool(R"([{"do":"runEngineCommand","args":{"arguments":["run","http://127.0.0.1:9/","--json"],"label":"run"}},
                        {"do":"waitForText","args":{"label":"run","text":"ready","timeoutMs":30000}},
                        {"do":"shutdown"}])",
        {}, { scenario(R"([{"match":"^run","stderr":["QC ready"],"hang":true,"ignoreTerm":true,"holdPipes":60}])") });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    JSON waited = run.events("wait")[0];
    JSON end = run.completion("run");
    EXPECT_EQ(end["status"], JSON(137)) << "ended by SIGKILL";
    double afterAsking = end["ms"].number() - waited["ms"].number();
    EXPECT_GT(end["ms"].number(), 2900) << "SIGTERM first, SIGKILL 3 s later";
    EXPECT_LT(afterAsking, 12000);
    pid_t group = run.jobGroup("run");
    ASSERT_GT(group, 0);
    EXPECT_TRUE(groupMembers(group).empty()) << "shut-down waits for the group's end";
}

TEST_F(SidecarToolTest, AGrandchildHoldingThePipesDoesNotHoldTheCompletion)
{
    auto run = tool(R"([{"do":"runEngineCommand","args":{"arguments":["engines","list","--json"],"label":"held"}},
                        {"do":"waitFor","args":{"field":"jobs","equals":[],"timeoutMs":30000}}])",
        {}, { scenario(R"([{"match":"^engines list","stdout":["{}"],"holdPipes":60}])") });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    JSON end = run.completion("held");
    EXPECT_EQ(end["status"], JSON(0));
    EXPECT_EQ(end["output"], JSON("{}\n"));
    // About a second after the engine's exit; held for the helper's 60 s is the fault.
    EXPECT_LT(end["ms"].number(), 10000) << end.encode();
    pid_t group = run.jobGroup("engines");
    ASSERT_GT(group, 0);
    EXPECT_FALSE(groupMembers(group).empty()) << "the helper still holds the pipes; the runner let go of them";
}

TEST_F(SidecarToolTest, ShutdownLeavesNoProcessOfTheGroup)
{
    // "ready" comes once the engine has started its child.
    auto run = tool(R"([{"do":"runEngineCommand","args":{"arguments":["run","http://127.0.0.1:9/","--json"],"label":"run"}},
                        {"do":"waitForText","args":{"label":"run","text":"ready","timeoutMs":30000}},
                        {"do":"shutdown"}])",
        {}, { scenario(R"([{"match":"^run","stderr":["QC ready"],"hang":true,"holdPipes":60}])") });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    pid_t group = run.jobGroup("run");
    ASSERT_GT(group, 0);
    EXPECT_TRUE(groupMembers(group).empty()) << "nothing outlives lumora-sidecar";
    EXPECT_EQ(run.completion("run")["status"], JSON(143));
}

TEST_F(SidecarToolTest, AKilledApplicationLeavesNoEngineBehind)
{
    std::vector<std::string> words = toolArguments(
        R"([{"do":"runEngineCommand","args":{"arguments":["run","http://127.0.0.1:9/","--json"],"label":"run"}}])", { "--run", "60000" });
    std::string scenarioEntry = scenario(R"([{"match":"^run","hang":true,"holdPipes":60}])");
    fs::path output = m_root / "output";
    std::vector<std::string> argvText { binaryPath("lumora-sidecar") };
    argvText.insert(argvText.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& word : argvText)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment { scenarioEntry };
    for (char** entry = environ; *entry; ++entry) {
        if (!std::string_view(*entry).starts_with("LUMORA_QC_SCENARIO="))
            environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argvText[0].c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    pid_t group = 0;
    bool started = waitUntil([&] {
        ToolRun seen;
        seen.lines = jsonLines(readText(output));
        group = seen.jobGroup("run");
        return group > 0 && groupMembers(group).size() >= 2;
    }, 20);
    if (group > 0)
        m_groups.push_back(group);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(started) << readText(output);
    // The kernel tells the engine at once; its guard ends the group.
    EXPECT_TRUE(waitUntil([&] { return groupMembers(group).empty(); }, 3)) << "left: " << groupMembers(group).size();
}

TEST_F(SidecarToolTest, TheTokenNeverShowsInTheErrorTailOrTheActivity)
{
    auto run = tool(R"([{"do":"set","args":{"field":"token","value":")" + token + R"("}},
                        {"do":"refreshEngines","args":{"report":true}},
                        {"do":"waitFor","args":{"field":"refreshingEngines","equals":false,"timeoutMs":20000}}])",
        {}, { scenario(R"([{"match":"^engines list","stderr":["listing failed for )" + token + R"(","again )" + token + R"("],"exit":1}])") });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.had("status", JSON("The QC engine could not start")));
    EXPECT_EQ(run.last("stderrTail"), JSON("listing failed for [token]\nagain [token]\n"));
    EXPECT_EQ(run.last("activity"), JSON::array({ JSON("listing failed for [token]\nagain [token]\n") }));
    EXPECT_EQ(run.process.out.find(token.substr(0, 16)), std::string::npos) << "nothing printed holds the token";
}

TEST_F(SidecarToolTest, UsageErrors)
{
    EXPECT_EQ(runProcess(binaryPath("lumora-sidecar"), {}).exitCode, 64);
    EXPECT_EQ(runProcess(binaryPath("lumora-sidecar"), { "--data", m_data.string(), "--timeout", "walk=1" }).exitCode, 64);
    EXPECT_EQ(runProcess(binaryPath("lumora-sidecar"), { "--data", m_data.string(), "--board", "1" }).exitCode, 64);
    auto unknown = tool(R"([{"do":"fly"}])");
    EXPECT_EQ(unknown.process.exitCode, 64);
    auto failedWait = tool(R"([{"do":"waitFor","args":{"field":"status","equals":"never","timeoutMs":100}}])");
    EXPECT_EQ(failedWait.process.exitCode, 1);
    EXPECT_EQ(failedWait.events("wait")[0]["ok"], JSON(false));
}
