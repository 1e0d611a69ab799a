// The Connect section and the simulator controls in the application: lumora-workspace-host opens
// Preferences on "Agent access" with the stand-in QC engine (scripted, logging its calls) and the
// fake provider program as the QC engine manager's provider (logging its maintenance). Install
// for one client with its spinner and sensitivity in that row only, the outcome and Copy command;
// the pickers' saves with one sweep; the guard field typed key by key; the removal
// confirmation answered both ways and the button while the engine works.

#include "tests/agent/CallLog.h"
#include "tests/agent/WorkspaceHost.h"

#include <algorithm>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

// The engine list: the iOS Simulator row carries the simulator controls.
const std::string engineList = R"({"match":"^engines list","stdout":[{"engines":[{"id":"chromium","available":false},
    {"id":"webkit","available":false},{"id":"ios-simulator","available":true,"version":"26.0"}]}]})";

// The text a dump shows for a box of an icon and a label: that of the first text after it.
std::string noteText(const std::vector<JSON>& widgets, std::string_view name)
{
    auto found = std::find_if(widgets.begin(), widgets.end(), [&](const JSON& widget) { return widget["name"].string() == name; });
    for (auto it = found; it != widgets.end(); ++it) {
        if (it != found && !(*it)["text"].string().empty())
            return (*it)["text"].string();
    }
    return "(none)";
}

class AgentAccessControlsHost : public WorkspaceHostTest {
protected:
    HostRun run(const std::string& rules, const std::string& steps)
    {
        const fs::path fakes = fs::path(LUMORA_SOURCE_DIR) / "tests" / "fakes";
        // The fake xcrun stands for the simulator tools that maintenance needs.
        return host(rules, steps, { "--provider", (fakes / "fake-provider").string() }, { "LUMORA_XCRUN=" + (fakes / "xcrun").string() });
    }
    // The "simulators" object of each settings.json a dataFile step printed, in order.
    static std::vector<JSON> simulatorSettings(const HostRun& run)
    {
        std::vector<JSON> found;
        for (const JSON& line : run.events("dataFile")) {
            auto document = JSON::decode(line["text"].string());
            found.push_back(document ? (*document)["simulators"] : JSON());
        }
        return found;
    }
};

const char* openAgentAccess = R"({"do":"wait","text":"Lumora integration test host"},{"do":"settings","tab":"Agent access"})";

}

TEST_F(AgentAccessControlsHost, ConnectInstallsOneClientAndCopiesCommands)
{
    // The install waits a moment before it registers, so that its row shows it running.
    auto result = run("[" + engineList + R"(,{"match":"^mcp install --client claude","holdMs":1500,"passThrough":true}])",
        std::string("[") + openAgentAccess + R"(,
            {"do":"wait","widget":"agent-install-cursor","window":"settings","sensitive":false},{"do":"dump"},
            {"do":"agentAccess","on":true},
            {"do":"wait","widget":"agent-install-claude","window":"settings","sensitive":true},
            {"do":"press","widget":"agent-install-claude","window":"settings"},
            {"do":"wait","widget":"agent-install-progress-claude","window":"settings"},{"do":"dump"},
            {"do":"wait","widget":"agent-install-claude","window":"settings","text":"Reinstall","sensitive":true},
            {"do":"wait","widget":"agent-install-progress-claude","window":"settings","shown":false},
            {"do":"dataFile","name":"installs.json"},
            {"do":"press","widget":"agent-copy-command-cursor","window":"settings"},
            {"after":500,"do":"dump"},
            {"do":"agentAccess","on":false},
            {"do":"wait","widget":"agent-install-claude","window":"settings","sensitive":false},{"do":"dump"},
            {"do":"quit"}])");
    ASSERT_EQ(result.process.exitCode, 0) << result.diagnostics();
    EXPECT_TRUE(result.events("step").empty()) << result.diagnostics();

    // Access off: registering waits for it; copying does not.
    auto off = result.widgets("settings", 0);
    ASSERT_FALSE(off.empty()) << result.diagnostics();
    for (const char* id : { "claude", "codex", "cursor" }) {
        SCOPED_TRACE(id);
        EXPECT_EQ(HostRun::named(off, std::string("agent-install-") + id)["text"].string(), "Install");
        EXPECT_FALSE(HostRun::named(off, std::string("agent-install-") + id)["sensitive"].boolean());
        EXPECT_TRUE(HostRun::named(off, std::string("agent-copy-command-") + id)["sensitive"].boolean());
        EXPECT_FALSE(HostRun::named(off, std::string("agent-uninstall-") + id).exists());
    }

    // Running: the spinner and the insensitive buttons are that row's only.
    auto running = result.widgets("settings", 1);
    EXPECT_FALSE(HostRun::named(running, "agent-install-claude")["sensitive"].boolean());
    EXPECT_FALSE(HostRun::named(running, "agent-install-progress-codex").exists());
    EXPECT_TRUE(HostRun::named(running, "agent-install-codex")["sensitive"].boolean());
    EXPECT_TRUE(HostRun::named(running, "agent-install-cursor")["sensitive"].boolean());

    std::vector<JSON> entries;
    std::vector<std::string> calls = loggedCalls(log(), &entries);
    auto install = std::find(calls.begin(), calls.end(), "mcp install --client claude --skill");
    ASSERT_NE(install, calls.end()) << result.diagnostics();
    const JSON& launcher = entries[std::size_t(install - calls.begin())]["env"]["LUMORA_QC_LAUNCHER"];
    EXPECT_TRUE(launcher.string().ends_with("/lumora-qc")) << launcher.encode();
    EXPECT_EQ(callsBeginning("mcp"), std::vector<std::string> { "mcp install --client claude --skill" });

    auto installs = result.events("dataFile");
    ASSERT_EQ(installs.size(), 1u);
    auto listed = JSON::decode(installs[0]["text"].string());
    ASSERT_TRUE(listed);
    EXPECT_TRUE((*listed)["clients"]["claude"].exists());

    auto done = result.widgets("settings", 2);
    EXPECT_EQ(HostRun::named(done, "agent-install-claude")["text"].string(), "Reinstall");
    EXPECT_TRUE(HostRun::named(done, "agent-uninstall-claude")["sensitive"].boolean());
    std::string outcome = noteText(done, "agent-install-result-claude");
    EXPECT_NE(outcome.find("Registered Lumora for Claude Code."), std::string::npos) << outcome;
    EXPECT_TRUE(outcome.ends_with("\nNext: click Install engines above")) << outcome;
    auto clipboard = result.events("clipboard");
    ASSERT_EQ(clipboard.size(), 4u) << "one with each dump";
    EXPECT_TRUE(clipboard[2]["text"].string().ends_with("--client cursor")) << clipboard[2].encode();
    EXPECT_NE(clipboard[2]["text"].string().find(launcher.string()), std::string::npos);

    // Access off again: Reinstall waits, Uninstall does not.
    auto offAgain = result.widgets("settings", 3);
    EXPECT_FALSE(HostRun::named(offAgain, "agent-install-claude")["sensitive"].boolean());
    EXPECT_TRUE(HostRun::named(offAgain, "agent-uninstall-claude")["sensitive"].boolean());
}

TEST_F(AgentAccessControlsHost, SimulatorPickersSaveAndTheKeptLimitSweeps)
{
    auto result = run("[" + engineList + "]", std::string("[") + openAgentAccess + R"(,
        {"do":"wait","widget":"simulator-max-kept","window":"settings"},
        {"do":"choose","widget":"simulator-max-kept","window":"settings","text":"3"},{"do":"dataFile","name":"settings.json"},
        {"do":"choose","widget":"simulator-max-booted","window":"settings","text":"3"},{"do":"dataFile","name":"settings.json"},
        {"do":"choose","widget":"simulator-idle-shutdown","window":"settings","text":"10 min"},{"do":"dataFile","name":"settings.json"},
        {"after":3000,"do":"quit"}])");
    ASSERT_EQ(result.process.exitCode, 0) << result.diagnostics();
    EXPECT_TRUE(result.events("step").empty()) << result.diagnostics();
    auto saved = simulatorSettings(result);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0]["maxKept"].number(), 3);
    EXPECT_EQ(saved[1]["maxBooted"].number(), 3);
    EXPECT_EQ(saved[2]["idleShutdownSeconds"].number(), 600);
    EXPECT_EQ(loggedCalls(providerLog()), std::vector<std::string> { "ios-simulator sweep" });
}

// The field as typing changes it, one text a key ("/", "/u", "/us"…), and Return as the entry's
// activation.
TEST_F(AgentAccessControlsHost, GuardFieldSavesOnReturnOnly)
{
    const std::string path = "/usr/local/bin/guard";
    std::string typing;
    for (std::size_t length = 1; length <= path.size(); ++length)
        typing += R"({"do":"text","widget":"simulator-guard-command","window":"settings","text":")" + path.substr(0, length) + R"("},)";
    auto result = run("[" + engineList + "]", std::string("[") + openAgentAccess + R"(,
        {"do":"wait","widget":"simulator-guard-command","window":"settings"},
        {"do":"dataFile","name":"settings.json"},)" + typing + R"(
        {"do":"dataFile","name":"settings.json"},
        {"do":"press","widget":"simulator-guard-command","window":"settings"},
        {"do":"wait","dataFile":"settings.json","holding":"\"guardCommand\" : \"\\/usr\\/local\\/bin\\/guard\""},
        {"do":"dataFile","name":"settings.json"},
        {"do":"text","widget":"simulator-guard-command","window":"settings","text":"relative"},
        {"do":"press","widget":"simulator-guard-command","window":"settings"},
        {"do":"choose","widget":"simulator-max-kept","window":"settings","text":"2"},
        {"do":"dataFile","name":"settings.json"},
        {"do":"text","widget":"simulator-guard-command","window":"settings","text":""},
        {"do":"press","widget":"simulator-guard-command","window":"settings"},
        {"do":"wait","dataFile":"settings.json","holding":"\"guardCommand\" : null"},
        {"do":"dataFile","name":"settings.json"},
        {"do":"quit"}])");
    ASSERT_EQ(result.process.exitCode, 0) << result.diagnostics();
    EXPECT_TRUE(result.events("step").empty()) << result.diagnostics();
    auto files = result.events("dataFile");
    ASSERT_EQ(files.size(), 5u) << result.diagnostics();
    EXPECT_EQ(files[1]["text"], files[0]["text"]) << "typing key by key saves nothing";
    auto saved = simulatorSettings(result);
    EXPECT_TRUE(saved[0]["guardCommand"].isNull());
    EXPECT_EQ(saved[2]["guardCommand"].string(), "/usr/local/bin/guard");
    EXPECT_EQ(saved[3]["maxKept"].number(), 2);
    EXPECT_EQ(saved[3]["guardCommand"].string(), "/usr/local/bin/guard") << "a relative path never reaches the file";
    EXPECT_TRUE(saved[4]["guardCommand"].isNull()) << "clearing stores no guard";
}

TEST_F(AgentAccessControlsHost, RemovalAsksAndWaitsWhileTheEngineWorks)
{
    // An engine install holds long enough for the controls to show the Sidecar busy (as a QC run
    // does: the window tests set that flag directly).
    auto result = run("[" + engineList + R"(,{"match":"^engines install webkit","holdMs":3000}])", std::string("[") + openAgentAccess + R"(,
        {"do":"wait","widget":"simulator-remove","window":"settings","sensitive":true},
        {"do":"press","widget":"simulator-remove","window":"settings"},
        {"do":"wait","widget":"simulator-remove-confirmation"},{"do":"respond","response":"cancel"},
        {"do":"press","widget":"simulator-remove","window":"settings"},
        {"do":"wait","widget":"simulator-remove-confirmation"},{"do":"respond","response":"remove"},
        {"do":"wait","widget":"simulator-remove","window":"settings","sensitive":true},
        {"do":"wait","widget":"engine-webkit-action","window":"settings","sensitive":true},
        {"do":"press","widget":"engine-webkit-action","window":"settings"},
        {"do":"wait","widget":"simulator-remove","window":"settings","sensitive":false},
        {"do":"wait","widget":"simulator-remove","window":"settings","sensitive":true},
        {"after":1000,"do":"quit"}])");
    ASSERT_EQ(result.process.exitCode, 0) << result.diagnostics();
    EXPECT_TRUE(result.events("step").empty()) << result.diagnostics();
    auto dialogs = result.events("dialog");
    ASSERT_GE(dialogs.size(), 2u) << result.diagnostics();
    EXPECT_EQ(dialogs[0]["heading"].string(), "Remove Lumora simulators?");
    EXPECT_EQ(dialogs[0]["body"].string(), "Only Lumora's own temporary simulators will be shut down and deleted.");
    EXPECT_EQ(loggedCalls(providerLog()), std::vector<std::string> { "ios-simulator remove" }) << "Cancel starts nothing";
    EXPECT_EQ(callsBeginning("engines install"), std::vector<std::string> { "engines install webkit --json" });
}
