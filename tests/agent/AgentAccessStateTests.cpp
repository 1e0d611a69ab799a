// What the agent access pane shows, as tables: the agent-access rows for each combination of the
// switch, the status and the engines, the HTTP endpoint row, the engine rows of an engine list
// (full, built-in, missing ids, no array), the run's detail line; and the token's regeneration
// and the manual-config snippet over a real Sidecar.

#include "app/agent/AgentAccessState.h"
#include "app/sidecar/agents/AgentConnectionConfig.h"
#include "app/sidecar/Sidecar.h"
#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace lumora;
namespace State = AgentAccessState;
using Kind = State::EngineRow::Kind;

namespace {

// Each status text serves as a Sidecar status input and as an expected pane state; the off text is
// also fed in as a status in cases where it must not surface as a status row.
const std::string on = "Agent access is on";
const std::string off = "Agent access is off";
const std::string failed = "The QC engine could not start";

}

// Each case feeds State::access one set of inputs and compares the whole Access value it returns;
// fields left out of a designated initializer keep their defaults, so an expected row names only
// what differs from an empty one.
TEST(AgentAccessState, AccessRows)
{
    struct Case {
        const char* what;
        State::Inputs in;
        State::Access shown;
    };
    // Read together, the cases show that when access is off, the status, the error tail, the
    // engine readiness and the download note all drop out, leaving only the off state and the
    // hint. When access is on, a status shows only if it is neither the on nor the off text.
    // Install engines shows while engines are not ready, unless downloadsUnavailable puts its note
    // there instead.
    const Case cases[] = {
        { "off", { .enabled = false, .status = off }, { .state = off, .showsTurnOnHint = true } },
        { "off with an engine failure: no status, no Retry, no Install engines",
            { .enabled = false, .status = failed, .stderrTail = "boom", .agentEnginesReady = false },
            { .state = off, .showsTurnOnHint = true } },
        { "off with a stale on status", { .enabled = false, .status = on }, { .state = off, .showsTurnOnHint = true } },
        { "on and ready", { .enabled = true, .status = on, .agentEnginesReady = true }, { .toggleOn = true, .state = on } },
        { "on, engines not ready", { .enabled = true, .status = on }, { .toggleOn = true, .state = on, .showsInstallEngines = true } },
        { "on, starting", { .enabled = true, .status = "Starting QC engine…", .agentEnginesReady = true },
            { .toggleOn = true, .state = on, .status = "Starting QC engine…" } },
        { "on, the off text as status is plain state", { .enabled = true, .status = off, .agentEnginesReady = true },
            { .toggleOn = true, .state = on } },
        { "on, engine failed", { .enabled = true, .status = failed, .stderrTail = "node: not found", .agentEnginesReady = true },
            { .toggleOn = true, .state = on, .status = failed, .failureTail = "node: not found" } },
        { "on, engine failed without output", { .enabled = true, .status = failed },
            { .toggleOn = true, .state = on, .status = failed, .showsInstallEngines = true, .failureTail = "" } },
        { "a settings notice shows whatever the switch", { .enabled = false, .status = off, .settingsNotice = "Settings were reset." },
            { .notice = "Settings were reset.", .state = off, .showsTurnOnHint = true } },
        { "on, engines not ready, none can be downloaded: why, in place of Install engines",
            { .enabled = true, .status = on, .downloadsUnavailable = "No downloads." },
            { .toggleOn = true, .state = on, .downloadsNote = "No downloads." } },
        { "on and ready although none can be downloaded: nothing to say",
            { .enabled = true, .status = on, .agentEnginesReady = true, .downloadsUnavailable = "No downloads." },
            { .toggleOn = true, .state = on } },
        { "off, none can be downloaded: only the hint", { .enabled = false, .status = off, .downloadsUnavailable = "No downloads." },
            { .state = off, .showsTurnOnHint = true } },
    };
    // The case's description goes into the failure message, so a mismatch names its row.
    for (const Case& c : cases)
        EXPECT_EQ(State::access(c.in), c.shown) << c.what;
}

// Cases trace endpoint(enabled, address, serverRuns): the button is sensitive only while access is
// enabled. It reads Stop HTTP whenever a server process runs, even before it announces. The
// address replaces "Stopped" only once it is known.
TEST(AgentAccessState, EndpointRow)
{
    struct Case {
        bool enabled;
        const char* address;
        bool serverRuns;
        State::Endpoint shown;
    };
    const Case cases[] = {
        { false, "", false, { "Stopped", "Start HTTP", false } },
        { true, "", false, { "Stopped", "Start HTTP", true } },
        // Launched, not announced yet: the button already stops it.
        { true, "", true, { "Stopped", "Stop HTTP", true } },
        { true, "http://127.0.0.1:4555/mcp", true, { "http://127.0.0.1:4555/mcp", "Stop HTTP", true } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(State::endpoint(c.enabled, c.address, c.serverRuns), c.shown) << c.address << c.serverRuns;
    // disclosureValue maps the HTTP disclosure's open flag to its state word.
    EXPECT_EQ(State::disclosureValue(true), "Expanded");
    EXPECT_EQ(State::disclosureValue(false), "Collapsed");
}

TEST(AgentAccessState, EngineRows)
{
    // A literal that fails to decode fails the test, but an empty JSON is still passed on, so
    // engineRows then sees the same input as a missing list.
    auto rows = [](const char* text) {
        auto decoded = JSON::decode(text);
        EXPECT_TRUE(decoded) << text;
        return State::engineRows(decoded ? *decoded : JSON());
    };
    const std::string optional = "Optional local browser engine.";
    const std::string simulator = "Adds a real iOS Safari picture. Checks run in a desktop engine.";

    // The list mixes full engines, built-in ones with and without versions, entries with no id or
    // a numeric id, a string "true" and a repeated ios-simulator; the expected rows keep input
    // order, one row per entry, repeats included.
    auto listed = rows(R"({"engines":[{"id":"chromium","available":true},{"id":"ios-simulator","available":true,"version":"26.0"},
        {"id":"firefox"},{"id":"android-emulator","available":true,"version":"35"},{"available":true},
        {"id":"webkit"},{"id":"edge","available":"true","version":"1"},{"id":"system-webkit"},{"id":7},
        {"id":"ios-simulator","available":true,"version":""}]})");
    // chromium, firefox, webkit and system-webkit become Install rows that carry only their id;
    // every other entry becomes a BuiltIn row. A missing or non-string id gives an empty id and
    // title, and an unknown id is its own title with the generic description. An empty version
    // drops the " · version" suffix, and android-emulator reads unavailable despite its flag.
    const std::vector<State::EngineRow> expected {
        { .kind = Kind::Install, .id = "chromium" },
        { .kind = Kind::BuiltIn, .id = "ios-simulator", .title = "Safari (iOS Simulator)", .state = "Installed · 26.0",
            .description = simulator, .simulatorControls = true },
        { .kind = Kind::Install, .id = "firefox" },
        { .kind = Kind::BuiltIn, .id = "android-emulator", .title = "Chrome (Android Emulator)", .state = "Not available in this version." },
        { .kind = Kind::BuiltIn, .id = "", .title = "", .state = "Installed", .description = optional },
        { .kind = Kind::Install, .id = "webkit" },
        // Only the boolean true counts as available.
        { .kind = Kind::BuiltIn, .id = "edge", .title = "edge", .state = "Not installed", .description = optional },
        { .kind = Kind::Install, .id = "system-webkit" },
        { .kind = Kind::BuiltIn, .id = "", .title = "", .state = "Not installed", .description = optional },
        { .kind = Kind::BuiltIn, .id = "ios-simulator", .title = "Safari (iOS Simulator)", .state = "Installed",
            .description = simulator, .simulatorControls = true },
    };
    EXPECT_EQ(listed, expected);

    // No list, no array, an array of something else: no rows (only "Refresh" shows).
    EXPECT_TRUE(State::engineRows(JSON()).empty());
    // An object without "engines" gives no rows.
    EXPECT_TRUE(rows(R"({"status":"ok"})").empty());
    // An "engines" value that is an object rather than an array also gives no rows.
    EXPECT_TRUE(rows(R"({"engines":{"id":"chromium"}})").empty());
}

TEST(AgentAccessState, RunDetailLeavesOutEmptyParts)
{
    // runDetail joins device and tool with " · " only when both are non-empty; otherwise it
    // returns whichever is present, or an empty string.
    EXPECT_EQ(State::runDetail("iPhone 17", "run_qc"), "iPhone 17 · run_qc");
    EXPECT_EQ(State::runDetail("", "run_qc"), "run_qc");
    EXPECT_EQ(State::runDetail("iPhone 17", ""), "iPhone 17");
    EXPECT_EQ(State::runDetail("", ""), "");
    // showsNoActivity holds only for an empty list of activity lines.
    EXPECT_TRUE(State::showsNoActivity({}));
    EXPECT_FALSE(State::showsNoActivity({ "QC run started" }));
}

// reportFile prefers report.md, then report.json, then falls back to the run folder itself; a
// report name that is a symbolic link is passed over.
TEST(AgentAccessState, OpenReportOpensWhatTheRunHas)
{
    namespace fs = std::filesystem;
    test::TemporaryFolder temp;
    struct Case {
        const char* name;
        std::vector<const char*> files;
        std::vector<const char*> links;
        const char* opened; // relative to the run folder; empty: the folder itself
    };
    const Case cases[] = {
        { "both reports", { "report.md", "report.json" }, {}, "report.md" },
        { "only the engine's JSON", { "report.json" }, {}, "report.json" },
        { "nothing yet (a run in progress)", { "log.jsonl" }, {}, "" },
        { "report.md a symbolic link", { "report.json" }, { "report.md" }, "report.json" },
        { "both links", {}, { "report.md", "report.json" }, "" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own run-id-like folder, numbered by n, so files from earlier cases
        // cannot affect later ones.
        fs::path folder = temp.path() / ("20261217-051000-ab1" + std::to_string(n++));
        fs::create_directories(folder);
        for (const char* file : c.files)
            temp.write(fs::relative(folder / file, temp.path()), "x");
        for (const char* link : c.links)
            fs::create_symlink("/etc/hostname", folder / link);
        // An empty expected name stands for the folder itself, as the Case comment says.
        EXPECT_EQ(State::reportFile(folder), *c.opened ? folder / c.opened : folder);
    }
}

// A fixture over a real Sidecar whose settings go under temp/data and whose runtime root, "qc
// root", contains a space.
class AgentAccessActions : public testing::Test {
protected:
    void SetUp() override
    {
        Sidecar::Options options;
        options.folder = temp.path() / "data";
        options.runtimeRoot = temp.path() / "qc root";
        sidecar = Sidecar::create(nullptr, options);
    }
    // Reads settings.json from disk on every call, so assertions see what was saved rather than
    // the Sidecar's memory; a decode failure yields an empty JSON.
    JSON settings() const
    {
        std::ifstream file(temp.path() / "data" / "settings.json");
        std::stringstream text;
        text << file.rdbuf();
        return JSON::decode(text.str()).value_or(JSON());
    }

    test::TemporaryFolder temp;
    std::shared_ptr<Sidecar> sidecar;
};

TEST_F(AgentAccessActions, RegenerateWithoutAServerSavesANewTokenOnly)
{
    // A known token is set and saved first, so the test can show that regenerating replaced it
    // both in memory and on disk.
    sidecar->token().set(std::string(64, 'a'));
    sidecar->saveSettings();
    // The status is captured before regenerating, to show that without a server the status does
    // not change.
    const std::string status = sidecar->status().get();
    State::regenerateToken(*sidecar);

    const std::string& token = sidecar->token().get();
    ASSERT_EQ(token.size(), 64u);
    // The new token must be exactly 64 characters, all lowercase hexadecimal digits.
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_NE(token, std::string(64, 'a'));
    EXPECT_EQ(settings()["agentAccess"]["token"], JSON(token));
    // Regenerating with no server running must not start one.
    EXPECT_FALSE(sidecar->serverProcessID()) << "no server is started";
    EXPECT_EQ(sidecar->status().get(), status);
}

TEST_F(AgentAccessActions, SnippetsNameTheLauncherOfTheRuntimeRoot)
{
    const std::string launcher = (temp.path() / "qc root" / "lumora-qc").string();
    // For every client in manualClients, the pane's snippet must match connectionSnippet built
    // with the launcher path runtimeRoot/lumora-qc and contain that path verbatim, space included.
    for (std::string_view client : State::manualClients) {
        const std::string snippet = State::manualSnippet(client, sidecar->runtimeRoot());
        EXPECT_EQ(snippet, connectionSnippet(client, launcher)) << client;
        EXPECT_NE(snippet.find(launcher), std::string::npos) << client;
    }
}
