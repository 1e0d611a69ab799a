// QC runs through lumora-sidecar on a board folder, with the stand-in QC engine's canned results:
// one target per pane one after another, a failing target ending the run, addresses refused
// before any process starts, and the latest capture opened as a board only when a run made it.

#include "core/base/UUID.h"
#include "tests/sidecar/SidecarTool.h"

#include <set>

using namespace lumora;
using namespace lumora::test;

namespace {

struct Call {
    std::vector<std::string> argv;
    std::string start;
    std::string end;
};

std::vector<Call> runCalls(const fs::path& log)
{
    std::vector<Call> found;
    if (!fs::exists(log))
        return found;
    for (const JSON& line : jsonLines(readText(log))) {
        Call call { {}, line["start"].string(), line["end"].string() };
        for (const JSON& word : line["argv"].array())
            call.argv.push_back(word.string());
        if (!call.argv.empty() && call.argv[0] == "run")
            found.push_back(call);
    }
    return found;
}

class QCRunToolTest : public SidecarToolTest {
protected:
    // A board folder holding the library's first board with this address and these pane
    // addresses (its three panes as the library makes them).
    void writeBoard(const std::string& address, const std::vector<std::string>& paneAddresses)
    {
        fs::path seed = m_root / "seed";
        auto seen = tool(R"([{"do":"prepareRunQC"}])", { "--boards", seed.string() });
        JSON board = seen.call("prepareRunQC")["result"]["board"];
        JSON::Array panes;
        for (std::size_t i = 0; i < board["panes"].array().size(); ++i)
            panes.push_back(board["panes"][i].with("url", i < paneAddresses.size() ? paneAddresses[i] : std::string("lumora:welcome")));
        board = board.with("url", address).with("panes", JSON(std::move(panes)));
        fs::create_directories(boards());
        writeText(boards() / "boards.json", JSON::array({ board }).encodePretty());
    }
    ToolRun runQC(const std::string& more, const std::vector<std::string>& environment)
    {
        return tool(R"([{"do":"prepareRunQC"})" + more + "]", { "--boards", boards().string() }, environment);
    }

    fs::path boards() const { return m_root / "boards"; }
};

const std::string runUntilDone = R"(,{"do":"runQC"},{"do":"waitFor","args":{"field":"running","equals":false,"timeoutMs":60000}})";

}

TEST_F(QCRunToolTest, ThreePanesRunOneAfterAnother)
{
    writeBoard("http://127.0.0.1:9/a", {});
    fs::path log = m_root / "calls.log";
    auto run = runQC(runUntilDone, { scenario(R"([{"match":"^run ","times":1,"targets":[{"id":"a","status":"fail"}]},
                                                  {"match":"^run ","times":1,"targets":[{"id":"b","status":"fail"}]},
                                                  {"match":"^run ","targets":[{"id":"c","status":"pass"}]}])"),
                                         "LUMORA_QC_CALL_LOG=" + log.string() });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    auto calls = runCalls(log);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string> { "run", "http://127.0.0.1:9/a", "--devices", "iphone-17", "--browsers", "safari-ios",
                                 "--themes", "light", "--orientations", "portrait", "--toolbar", "expanded", "--engine", "system-webkit", "--json",
                                 "--profile", R"({"layout":"compact","navigationMode":"gesture","os":"27","posture":"default","version":"27"})" }));
    EXPECT_LE(calls[0].end, calls[1].start) << "one target after another";
    EXPECT_LE(calls[1].end, calls[2].start);
    EXPECT_EQ(run.last("reportText"), JSON("3 targets · 2 fail · 1 pass"));
    EXPECT_TRUE(run.had("status", JSON("QC report ready")));
    EXPECT_EQ(run.last("targetProgress"), (JSON { { "0:a", "fail" }, { "1:b", "fail" }, { "2:c", "pass" } }));
    EXPECT_EQ(run.last("report")["targets"].array().size(), 3u);
}

TEST_F(QCRunToolTest, AFailingTargetEndsTheRun)
{
    writeBoard("http://127.0.0.1:9/a", {});
    fs::path log = m_root / "calls.log";
    auto run = runQC(runUntilDone, { scenario(R"([{"match":"^run ","times":1,"targets":[{"id":"a","status":"pass"}]},
                                                  {"match":"^run ","times":1,"stderr":["{\"error\":{\"message\":\"boom\"}}"],"exit":1},
                                                  {"match":"^run ","targets":[{"id":"c","status":"pass"}]}])"),
                                         "LUMORA_QC_CALL_LOG=" + log.string() });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_EQ(runCalls(log).size(), 2u) << "no third target";
    EXPECT_EQ(run.last("reportText"), JSON("boom"));
    EXPECT_EQ(run.last("report")["targets"].array().size(), 1u) << "the first result is kept";
    EXPECT_EQ(run.last("running"), JSON(false));
}

TEST_F(QCRunToolTest, AddressesThatAreNotWebAddressesStartNothing)
{
    // (The board store itself turns a pane's file: address into the welcome page.)
    writeBoard("http://127.0.0.1:9/a", { "ftp://127.0.0.1/x" });
    fs::path log = m_root / "calls.log";
    std::vector<std::string> environment { scenario(R"([{"match":"^run ","targets":[{"id":"a","status":"pass"}]}])"),
        "LUMORA_QC_CALL_LOG=" + log.string() };
    const std::pair<const char*, const char*> typed[] = {
        { "-x", "Enter an http or https URL." },
        { "file:///etc/passwd", "Enter an http or https URL." },
        { "javascript:alert(1)", "Enter an http or https URL." },
        { "http://u:p@127.0.0.1/", "URLs containing credentials are not accepted. Use the website's sign-in flow." },
    };
    for (const auto& [address, text] : typed) {
        auto run = runQC(R"(,{"do":"set","args":{"field":"qcURL","value":)" + JSON(address).encode() + R"(}},{"do":"runQC"})", environment);
        ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
        EXPECT_EQ(run.last("reportText"), JSON(text)) << address;
        EXPECT_FALSE(run.had("running", JSON(true))) << address;
    }
    // The prepared address left as it was: the first pane's own address is refused before its
    // process starts.
    auto run = runQC(runUntilDone, environment);
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_EQ(run.last("reportText"), JSON("Enter an http or https URL."));
    EXPECT_TRUE(runCalls(log).empty());
}

TEST_F(QCRunToolTest, TheLatestCaptureOpensAsABoardOnlyWhenARunMadeIt)
{
    writeBoard("http://127.0.0.1:9/a", {});
    auto run = runQC(runUntilDone + R"(,{"do":"showLatestCapture"})",
        { scenario(R"([{"match":"^run ","targets":[{"id":"shot","status":"pass","engine":"system-webkit","screenshot":"solid:336699:20x30"}]}])") });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    JSON boards = run.call("showLatestCapture")["result"];
    const JSON& latest = boards.array().back();
    EXPECT_EQ(latest["name"], JSON("Latest QC · system-webkit"));
    ASSERT_EQ(latest["capturePaths"].array().size(), 1u);
    std::string path = latest["capturePaths"][0].string();
    EXPECT_NE(path.find("/runs/"), std::string::npos) << path;
    EXPECT_TRUE(path.ends_with("shot.png")) << path;

    // A path outside the runs folder, and a link in it that points outside: no board.
    fs::create_directories(m_data / "runs");
    fs::create_symlink("/etc/hostname", m_data / "runs" / "outside.png");
    for (const std::string& named : { std::string("/etc/hostname"), (m_data / "runs" / "outside.png").string() }) {
        writeBoard("http://127.0.0.1:9/a", {});
        auto refused = runQC(runUntilDone + R"(,{"do":"showLatestCapture"})",
            { scenario(R"([{"match":"^run ","targets":[{"id":"x","status":"pass","engine":"system-webkit","screenshot":)" + JSON(named).encode() + "}]}]") });
        ASSERT_EQ(refused.process.exitCode, 0) << refused.diagnostics();
        for (const JSON& board : refused.call("showLatestCapture")["result"].array())
            EXPECT_FALSE(board["name"].string().starts_with("Latest QC")) << named;
    }
}

// Each board keeps its own report: Run QC prepared for board B while A's run goes on shows B's
// earlier report and only the caption naming A; A's run never writes into what B shows, and
// preparing A again after its end shows A's final report.
TEST_F(QCRunToolTest, ABoardPreparedWhileAnotherRunsKeepsItsOwnReport)
{
    writeBoard("http://127.0.0.1:9/a", {});
    JSON a = (*JSON::decode(readText(boards() / "boards.json")))[0].with("name", "A");
    JSON::Array bPanes;
    for (const JSON& pane : a["panes"].array())
        bPanes.push_back(pane.with("id", UUID::random().string()));
    JSON b = a.with("id", UUID::random().string()).with("name", "B").with("panes", JSON::array({ bPanes[0] }));
    writeText(boards() / "boards.json", JSON::array({ a, b }).encodePretty());

    // B's own run first (one pane, quick); then A's three targets, the first command slow enough
    // to be still going while B is prepared.
    auto run = tool(R"([
        {"do":"openBoard","args":{"index":1}},
        {"do":"prepareRunQC"},
        {"do":"runQC"},
        {"do":"waitFor","args":{"field":"running","equals":false,"timeoutMs":60000}},
        {"do":"openBoard","args":{"index":0}},
        {"do":"prepareRunQC"},
        {"do":"runQC"},
        {"do":"openBoard","args":{"index":1}},
        {"do":"prepareRunQC"},
        {"do":"qcTexts","args":{"key":""}},
        {"do":"waitFor","args":{"field":"running","equals":false,"timeoutMs":60000}},
        {"do":"openBoard","args":{"index":0}},
        {"do":"prepareRunQC"}])",
        { "--boards", boards().string() },
        { scenario(R"([{"match":"^run ","times":1,"targets":[{"id":"b","status":"pass"}]},
                       {"match":"^run ","times":1,"lineDelayMs":3000,"targets":[{"id":"a1","status":"fail"},{"id":"a2","status":"warn"}]},
                       {"match":"^run ","targets":[{"id":"a","status":"pass"}]}])") });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();

    // While A runs, B shows its own report and the caption names A. (A step's "call" line comes
    // after what the step published.)
    JSON texts;
    std::size_t preparedB = 0, lastOpen = 0, prepares = 0;
    for (std::size_t i = 0; i < run.lines.size(); ++i) {
        const JSON& line = run.lines[i];
        if (line["event"].string() != "call")
            continue;
        if (line["do"].string() == "prepareRunQC" && ++prepares == 3)
            preparedB = i;
        if (line["do"].string() == "openBoard")
            lastOpen = i;
        if (line["do"].string() == "qcTexts")
            texts = line["result"];
    }
    ASSERT_TRUE(preparedB && lastOpen > preparedB) << run.diagnostics();
    EXPECT_EQ(texts["busy"], JSON("QC is running on A"));
    EXPECT_EQ(texts["runningOnOtherBoard"], JSON(true));
    // What shows from B's preparation until A is opened again: B's report, untouched by A's run
    // and its end.
    JSON shownText;
    for (std::size_t i = 0; i < lastOpen; ++i) {
        const JSON& line = run.lines[i];
        if (line["event"].string() != "published")
            continue;
        const std::string& field = line["name"].string();
        if (field == "reportText")
            shownText = line["value"];
        if (i > preparedB) {
            EXPECT_TRUE(field != "report" && field != "reportText" && field != "targetProgress") << line.encode();
        }
    }
    EXPECT_EQ(shownText, JSON("1 target · 1 pass"));
    // A's final report, once A is prepared again.
    EXPECT_EQ(run.last("reportText"), JSON("4 targets · 1 fail · 1 warn · 2 pass"));
    EXPECT_EQ(run.last("report")["targets"].array().size(), 4u);
}

TEST_F(QCRunToolTest, ShutdownStartsNoEngineCommandAfterItsSIGTERM)
{
    writeBoard("http://127.0.0.1:9/a", {});
    // Every target and every listing hangs until it is asked to end: a command started after the
    // shutdown's SIGTERM would be left running.
    auto run = runQC(R"(,{"do":"runQC"},{"do":"waitFor","args":{"field":"jobs","notEquals":[],"timeoutMs":30000}},
                       {"after":500,"do":"isBusy"},{"do":"shutdown"})",
        { scenario(R"([{"match":"^run ","stderr":["QC a: rendering"],"hang":true},{"match":"^engines ","hang":true}])") });
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    std::set<double> before;
    std::set<double> after;
    bool marked = false;
    for (const JSON& line : run.lines) {
        if (line["event"].string() == "call" && line["do"].string() == "isBusy")
            marked = true;
        if (line["event"].string() != "published" || line["name"].string() != "jobs")
            continue;
        for (const JSON& job : line["value"].array())
            (marked ? after : before).insert(job["pid"].number());
    }
    ASSERT_TRUE(marked) << run.diagnostics();
    ASSERT_FALSE(before.empty()) << "the first target ran";
    for (double pid : after)
        EXPECT_TRUE(before.contains(pid)) << "a command started after the shutdown began: " << pid;
    EXPECT_EQ(run.last("running"), JSON(false)) << "the run ended";
}
