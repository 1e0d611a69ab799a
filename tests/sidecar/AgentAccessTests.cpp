// Agent access through lumora-sidecar: the endpoint's server, agent-access.json and its token, a
// real MCP client, stopping and losing the server, addresses that do not qualify, a server that
// never announces one, and the token in the server's error text.

#include "tests/sidecar/SidecarTool.h"

#include <algorithm>

using namespace lumora;
using namespace lumora::test;

namespace {

// The token is 64 characters long. The masking test splits it at 30 and slides a 16-character
// window across it, and the access file must hold exactly this value.
const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Builds the step list the tool runs: set the token, turn agent access on, start the server, then
// the steps in `more`. `more` is spliced straight before the closing bracket, so it must be empty
// or begin with a comma.
std::string agentSteps(const std::string& more)
{
    return R"([{"do":"set","args":{"field":"token","value":")" + token + R"("}},
               {"do":"setAgentAccess","args":{"on":true}},
               {"do":"startHTTPServer"})" + more + "]";
}

}

TEST_F(SidecarToolTest, TheEndpointIsPublishedAndServesAgentsWithTheToken)
{
    // startTool returns while the tool keeps running, and "--run 120000" keeps it alive long
    // enough for the node client calls below.
    RunningTool running = startTool(agentSteps(R"(,{"do":"waitFor","args":{"field":"endpoint","contains":"http://127.0.0.1:","timeoutMs":30000}})"),
        { "--run", "120000" });
    ASSERT_GT(running.pid, 0);
    fs::path file = m_data / "agent-access.json";
    // The access file appears only once the server has announced an address. Output is read before
    // asserting so a failure can print its diagnostics.
    bool announced = waitUntil([&] { return fs::exists(file); }, 40);
    ToolRun seen = running.read();
    ASSERT_TRUE(announced) << seen.diagnostics();
    EXPECT_TRUE(seen.had("status", JSON("Starting QC engine…")));
    EXPECT_EQ(seen.last("status"), JSON("Agent access is on"));
    std::string endpoint = seen.last("endpoint").string();

    // The file holds the token, so only its owner may read or write it.
    EXPECT_EQ(modeOf(file), 0600u);
    JSON access = *JSON::decode(readText(file));
    std::vector<std::string> keys;
    // Keys are collected in the object's own order, so the comparison below fails on any added,
    // missing or reordered field.
    for (const auto& [key, value] : access.object())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "enabled", "port", "token" }));
    EXPECT_EQ(access["enabled"], JSON(true));
    EXPECT_EQ(access["token"], JSON(token));
    EXPECT_EQ(endpoint, "http://127.0.0.1:" + std::to_string(int(access["port"].number())) + "/mcp");

    // A real agent client, from what the file says.
    // The client's SDK is the one staged in this test's own build tree (the sanitizer tree runs
    // this test before, or without, the main tree).
    std::string client = std::string(LUMORA_SOURCE_DIR) + "/tests/qc/mcp_client.mjs";
    // LUMORA_QC_ROOT points the client at the qc share folder beside this build's binaries.
    std::vector<std::string> clientEnvironment { "LUMORA_QC_ROOT=" + std::string(LUMORA_BIN_DIR) + "/../share/lumora/qc" };
    std::string url = "http://127.0.0.1:" + std::to_string(int(access["port"].number())) + "/mcp";
    auto listed = runProcess(findOnPath("node"), { client, "http", url, access["token"].string() }, {}, clientEnvironment);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    // The client's output is counted by line feeds, and five are expected.
    std::size_t names = std::count(listed.out.begin(), listed.out.end(), '\n');
    EXPECT_EQ(names, 5u) << listed.out;
    // The same call without a token must fail, with "401" somewhere in its output or error text.
    auto refused = runProcess(findOnPath("node"), { client, "http", url }, {}, clientEnvironment);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE((refused.out + refused.err).find("401"), std::string::npos) << refused.out << refused.err;

    // A SIGTERM shutdown must exit 0 and take the access file, and so the token, off the disk.
    EXPECT_EQ(running.stop(SIGTERM), 0);
    EXPECT_FALSE(fs::exists(file)) << "shut-down removes the file";
}

TEST_F(SidecarToolTest, StoppingTheServerIsSilentAndEndsItsGroup)
{
    // serverProcess records the server's pid before stopHTTPServer runs; "--run 3500" then ends
    // the tool on its own.
    auto run = tool(agentSteps(R"(,{"do":"waitFor","args":{"field":"endpoint","contains":"http://127.0.0.1:","timeoutMs":30000}},
                                  {"do":"serverProcess"},
                                  {"do":"stopHTTPServer"})"),
        { "--run", "3500" });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    pid_t server = static_cast<pid_t>(run.call("serverProcess")["result"].number());
    ASSERT_GT(server, 0);
    EXPECT_FALSE(fs::exists(m_data / "agent-access.json"));
    EXPECT_EQ(run.last("status"), JSON("Agent access is on"));
    // A deliberate stop clears the endpoint to "" but leaves the status at "Agent access is on".
    EXPECT_EQ(run.last("endpoint"), JSON(""));
    EXPECT_EQ(run.last("activity"), JSON::array({})) << "a stopped server's end adds nothing";
    // An empty group means every process in the server's group ended, not just the server.
    EXPECT_TRUE(groupMembers(server).empty());
}

TEST_F(SidecarToolTest, AServerThatEndsIsReported)
{
    // Signal 9 kills the server from outside, then the tool waits until the endpoint is published
    // as "".
    auto run = tool(agentSteps(R"(,{"do":"waitFor","args":{"field":"endpoint","contains":"http://127.0.0.1:","timeoutMs":30000}},
                                  {"do":"signalServer","args":{"signal":9}},
                                  {"do":"waitFor","args":{"field":"endpoint","equals":"","timeoutMs":20000}})"));
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.had("status", JSON("The QC engine could not start")));
    // 137 is 128 plus the signal 9 sent. The same text is both the newest activity entry and the
    // error tail.
    EXPECT_EQ(run.last("activity")[0], JSON("QC process exited with status 137."));
    EXPECT_EQ(run.last("stderrTail"), JSON("QC process exited with status 137."));
    EXPECT_FALSE(fs::exists(m_data / "agent-access.json"));
}

TEST_F(SidecarToolTest, OnlyAnAddressOn127001WithAPortIsTaken)
{
    // The "mcp --http" rule prints five lines and then hangs. The first three do not qualify: one
    // is not JSON, one is on localhost, and one has no port. Waiting for "5555" means all five
    // were read.
    auto run = tool(agentSteps(R"(,{"do":"waitFor","args":{"field":"endpoint","contains":"5555","timeoutMs":30000}})"), {},
        { scenario(R"([{"match":"^mcp --http","stdout":["not json","{\"url\":\"http://localhost:5/mcp\"}","{\"url\":\"https://127.0.0.1/x\"}",
            {"url":"https://127.0.0.1:4444/path"},{"url":"http://127.0.0.1:5555/mcp"}],"hang":true}])") });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    std::vector<JSON> endpoints;
    for (const JSON& value : run.values("endpoint")) {
        // Cleared endpoints are published as "", so only announced addresses are kept.
        if (!value.string().empty())
            endpoints.push_back(value);
    }
    ASSERT_EQ(endpoints.size(), 2u);
    EXPECT_EQ(endpoints[0], JSON("https://127.0.0.1:4444/path")) << "scheme and path are not examined";
    EXPECT_EQ(endpoints[1], JSON("http://127.0.0.1:5555/mcp")) << "every qualifying line counts";
}

TEST_F(SidecarToolTest, AServerThatNeverAnnouncesIsStoppedAfterItsTime)
{
    // With a 2000 ms announce limit and a localhost address that never qualifies, the hanging
    // server must be stopped when the limit runs out.
    auto run = tool(agentSteps(R"(,{"do":"waitFor","args":{"field":"status","equals":"The QC engine could not start","timeoutMs":30000}})"),
        { "--timeout", "announce=2000" },
        { scenario(R"([{"match":"^mcp --http","stdout":[{"url":"http://localhost:1/mcp"}],"hang":true}])") });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto statuses = run.values("status");
    // The status right after "Starting QC engine…" must be the failure, with nothing in between.
    auto starting = std::find(statuses.begin(), statuses.end(), JSON("Starting QC engine…"));
    ASSERT_NE(starting, statuses.end());
    ASSERT_NE(starting + 1, statuses.end());
    EXPECT_EQ(starting[1], JSON("The QC engine could not start")) << "starting until the limit, then stopped";
    EXPECT_TRUE(run.had("stderrTail", JSON("The QC engine did not announce its address within 2 seconds.")));
    EXPECT_EQ(run.last("endpoint"), JSON(""));
    // The first wait lasted more than 1900 ms, so the engine was not given up well before its
    // limit.
    EXPECT_GT(run.events("wait")[0]["ms"].number(), 1900);
}

TEST_F(SidecarToolTest, ATokenSplitAcrossTwoErrorWritesIsStillMasked)
{
    // The first 30 and the last 34 characters of the token arrive in two raw writes 100 ms apart.
    // Masking must therefore join the writes before it looks for the token.
    std::string rules = R"([{"match":"^mcp --http","stderr":[{"raw":"refused )" + token.substr(0, 30) + R"("},{"raw":")" + token.substr(30)
        + R"( again\n"},"second line"],"lineDelayMs":100,"exit":3}])";
    auto run = tool(agentSteps(R"(,{"do":"waitFor","args":{"field":"status","equals":"The QC engine could not start","timeoutMs":30000}})"),
        {}, { scenario(rules) });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.had("stderrTail", JSON("refused [token] again")));
    JSON activity = run.last("activity");
    ASSERT_GE(activity.array().size(), 3u);
    // Activity is newest first. The end repeats the last error text, then come "second line"
    // itself and the masked line.
    EXPECT_EQ(activity[0], JSON("second line")) << "the end reports the last error text";
    EXPECT_EQ(activity[1], JSON("second line"));
    EXPECT_EQ(activity[2], JSON("refused [token] again"));
    // A 16-character window slides over the token (starts 0 to 48), so even a partial leak
    // anywhere in stdout fails.
    for (std::size_t at = 0; at + 16 <= token.size(); ++at)
        ASSERT_EQ(run.process.out.find(token.substr(at, 16)), std::string::npos) << "16 characters of the token at " << at;
}
