// The agent access pane as the settings window's "Agent access" tab in the application
// (lumora-workspace-host, the stand-in QC engine scripted and logging its calls): off with an
// engine failure that it does not show, switched on (saved, the set-up sheet offered), the HTTP
// endpoint started and its token regenerated (the server stopped and started again), with the
// token in no widget of any dump; "Open report" of a run the engine made opens its report file.

#include "tests/agent/WorkspaceHost.h"

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

using AgentAccessHost = WorkspaceHostTest;

const std::string address = "http://127.0.0.1:45678/mcp";

// The token of the settings file a dataFile line printed.
std::string savedToken(const JSON& line)
{
    auto settings = JSON::decode(line["text"].string());
    return settings ? (*settings)["agentAccess"]["token"].string() : std::string();
}

}

TEST_F(AgentAccessHost, OffThenOnWithTheEndpointAndANewToken)
{
    // The tab's first listing fails; later ones say WebKit is missing.
    auto run = host(R"([{"match":"^engines list","times":1,"stderr":["engine list broke"],"exit":1},
            {"match":"^engines list","stdout":[{"engines":[{"id":"chromium","available":true},{"id":"webkit","available":false}]}]},
            {"match":"^mcp --http","times":1,"stdout":[{"url":")" + address + R"("}],"hang":true},
            {"match":"^mcp --http","holdMs":3000,"stdout":[{"url":")" + address + R"("}],"hang":true}])",
        R"([{"do":"wait","text":"Lumora integration test host"},{"do":"settings","tab":"Agent access"},
            {"do":"wait","status":"The QC engine could not start"},
            {"do":"press","widget":"agent-http-disclosure","window":"settings"},
            {"do":"wait","widget":"agent-http-endpoint","window":"settings","text":"Stopped"},
            {"do":"dump"},
            {"do":"press","widget":"agent-access-toggle","window":"settings"},
            {"do":"wait","widget":"agent-access-state","window":"settings","text":"Agent access is on"},
            {"do":"wait","widget":"agent-engine-setup","window":"agent-engine-setup-window"},
            {"do":"engineState"},{"do":"dataFile","name":"settings.json"},
            {"do":"key","key":"Escape"},
            {"do":"wait","widget":"agent-engine-setup","window":"agent-engine-setup-window","shown":false},
            {"do":"press","widget":"agent-http-toggle","window":"settings"},
            {"do":"wait","widget":"agent-http-endpoint","window":"settings","text":")" + address + R"("},
            {"do":"dump"},
            {"do":"press","widget":"agent-token-regenerate","window":"settings"},
            {"do":"wait","widget":"agent-http-endpoint","window":"settings","text":"Stopped"},
            {"do":"wait","widget":"agent-http-endpoint","window":"settings","text":")" + address + R"("},
            {"do":"dataFile","name":"settings.json"},{"do":"dump"},{"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();

    // Off: an engine failure shows neither its status, its output, Retry nor Install engines.
    auto off = run.widgets("settings", 0);
    ASSERT_FALSE(off.empty()) << run.diagnostics();
    EXPECT_EQ(HostRun::named(off, "agent-access-toggle")["active"], JSON(false));
    EXPECT_EQ(HostRun::named(off, "agent-access-state")["text"].string(), "Agent access is off");
    EXPECT_EQ(HostRun::named(off, "agent-access-hint")["text"].string(), "Turn on Let coding agents use Lumora above to connect an agent.");
    for (const char* hidden : { "agent-access-status", "agent-engine-setup-button", "agent-access-error-tail", "agent-access-retry" })
        EXPECT_FALSE(HostRun::named(off, hidden).exists()) << hidden;
    // Registering needs agent access; copying the command and removing a registration do not.
    for (const char* client : { "claude", "codex", "cursor" }) {
        const std::string id(client);
        EXPECT_FALSE(HostRun::named(off, "agent-install-" + id)["sensitive"].boolean()) << id;
        EXPECT_TRUE(HostRun::named(off, "agent-copy-command-" + id)["sensitive"].boolean()) << id;
        if (JSON uninstall = HostRun::named(off, "agent-uninstall-" + id); uninstall.exists()) {
            EXPECT_TRUE(uninstall["sensitive"].boolean()) << id;
        }
    }
    EXPECT_EQ(HostRun::named(off, "agent-http-toggle")["text"].string(), "Start HTTP");
    EXPECT_FALSE(HostRun::named(off, "agent-http-toggle")["sensitive"].boolean());

    // On: saved, the set-up sheet offered over the settings window.
    auto states = run.events("engineState");
    ASSERT_EQ(states.size(), 1u) << run.diagnostics();
    EXPECT_EQ(states[0]["enabled"], JSON(true));
    EXPECT_EQ(states[0]["presentEngineSetup"], JSON(true));
    auto files = run.events("dataFile");
    ASSERT_EQ(files.size(), 2u) << run.diagnostics();
    auto onSettings = JSON::decode(files[0]["text"].string());
    ASSERT_TRUE(onSettings) << files[0].encode();
    EXPECT_EQ((*onSettings)["agentAccess"]["enabled"], JSON(true));

    auto started = run.widgets("settings", 1);
    EXPECT_EQ(HostRun::named(started, "agent-http-toggle")["text"].string(), "Stop HTTP");
    EXPECT_EQ(HostRun::named(started, "agent-access-toggle")["active"], JSON(true));

    // Regenerate: a new token saved, the server stopped and started once more.
    const std::string first = savedToken(files[0]);
    const std::string second = savedToken(files[1]);
    ASSERT_EQ(second.size(), 64u);
    EXPECT_EQ(second.find_first_not_of("0123456789abcdef"), std::string::npos) << second;
    EXPECT_NE(second, first);
    // The second server's start shows as "Stopped" until it announces (it is held for 3 seconds).
    auto servers = callsBeginning("mcp");
    ASSERT_FALSE(servers.empty()) << "the first server ended at Regenerate";
    EXPECT_LE(servers.size(), 2u);
    for (const std::string& call : servers)
        EXPECT_EQ(call, "mcp --http --port 0");

    for (const JSON& line : run.events("widgets")) {
        const std::string text = line.encode();
        EXPECT_EQ(text.find(first), std::string::npos) << "the first token shows";
        EXPECT_EQ(text.find(second), std::string::npos) << "the second token shows";
    }
}

TEST_F(AgentAccessHost, OpenReportOpensTheReportTheEngineWrote)
{
    // A run the stand-in engine made (its targets scripted), as an agent's run_qc would leave it,
    // in the data folder of the test host (the parent of its board folder).
    const std::filesystem::path qcRoot = std::filesystem::path(LUMORA_BIN_DIR) / ".." / "share" / "lumora" / "qc";
    const std::filesystem::path data = temp.path() / "lumora-data";
    std::filesystem::path scenario = temp.write("run-scenario.json", R"([{"match":"^run ","targets":[{"id":"a","device":"iphone-17","status":"warn"}]}])");
    ProcessResult made = runProcess((qcRoot / "lumora-qc").string(), { "run", "http://127.0.0.1:9/", "--json" }, {},
        { "LUMORA_TEST_RUN=1", "LUMORA_DATA_DIR=" + data.string(), "LUMORA_QC_SCENARIO=" + scenario.string() });
    ASSERT_EQ(made.exitCode, 0) << made.err;
    auto result = JSON::decode(made.out);
    ASSERT_TRUE(result) << made.out;
    const std::string id = (*result)["run_id"].string();

    auto run = host(R"([{"match":"^engines list","stdout":[{"engines":[]}]}])",
        R"([{"do":"wait","text":"Lumora integration test host"},{"do":"settings","tab":"Agent access"},{"do":"scanRuns"},
            {"do":"wait","widget":"agent-run-open-)" + id + R"(","window":"settings"},
            {"do":"press","widget":"agent-run-open-)" + id + R"(","window":"settings"},
            {"do":"wait","opened":1},{"do":"quit"}])",
        { "--open-log" }, { "LUMORA_TEST_BOARD_DIR=" + (data / "boards").string() });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();
    auto opened = run.events("open");
    ASSERT_EQ(opened.size(), 1u) << run.diagnostics();
    // The temporary folder's path needs no escaping in a file address.
    const std::filesystem::path report = data / "runs" / id / "report.md";
    EXPECT_EQ(opened[0]["uri"].string(), "file://" + report.string());
    EXPECT_TRUE(std::filesystem::is_regular_file(report));
}
