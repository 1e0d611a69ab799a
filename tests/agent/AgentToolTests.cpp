// lumora-agent with the stand-in QC engine (its scenarios and call log): the texts exactly as a
// user copies them, the installer's engine commands, board drafts, and the projects store saving,
// duplicating and watching through the engine.

#include "core/base/JSON.h"
#include "core/boards/Board.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Reads in binary so bytes come back unchanged; a file that cannot be opened gives an empty
// string.
std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets a private root holding the data folder, a temporary folder and the engine's call
// log; removing the root clears them all.
class AgentToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = privateFolder("lumora-agent-test");
        m_data = m_root / "data";
        m_tmp = m_root / "tmp";
        // The temporary folder is made up front because TMPDIR and HOME point at it.
        fs::create_directories(m_tmp);
        m_log = m_root / "calls.jsonl";
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::vector<std::string> environment(std::vector<std::string> extra = {}) const
    {
        extra.push_back("LUMORA_DATA_DIR=" + m_data.string());
        extra.push_back("LUMORA_QC_CALL_LOG=" + m_log.string());
        extra.push_back("TMPDIR=" + m_tmp.string());
        // The engine registers in the agent clients' own configuration: a home of the test's
        // own, and the fake claude first on PATH.
        extra.push_back("HOME=" + m_tmp.string());
        const char* path = ::getenv("PATH");
        // The fake agent clients come first on PATH; when PATH is unset, /usr/bin:/bin is used
        // after them.
        extra.push_back(std::string("PATH=" LUMORA_SOURCE_DIR "/tests/fakes/agent-clients:") + (path ? path : "/usr/bin:/bin"));
        extra.push_back("FAKE_CLAUDE_LOG=" + (m_root / "claude.jsonl").string());
        return extra;
    }
    // Writes the rules to scenario.json and returns the assignment that agent() passes on as an
    // extra variable.
    std::string scenario(const std::string& rules)
    {
        fs::path file = m_root / "scenario.json";
        std::ofstream(file) << rules;
        return "LUMORA_QC_SCENARIO=" + file.string();
    }
    ProcessResult agent(const std::vector<std::string>& arguments, const std::string& input = {}, std::vector<std::string> extra = {})
    {
        return runProcess(binaryPath("lumora-agent"), arguments, input, environment(std::move(extra)));
    }
    // The engine commands the stand-in saw, in the order they ended.
    std::vector<JSON> calls() const { return jsonLines(readText(m_log)); }
    // Joins argv with single blanks, e.g. "mcp install --client claude --skill".
    static std::string commandOf(const JSON& call)
    {
        std::string line;
        for (const JSON& word : call["argv"].array())
            line += (line.empty() ? "" : " ") + word.string();
        return line;
    }
    Lines commands() const
    {
        Lines lines;
        for (const JSON& call : calls())
            lines.push_back(commandOf(call));
        return lines;
    }

    fs::path m_root;
    fs::path m_data;
    fs::path m_tmp;
    fs::path m_log;
};

// Keeps the output lines whose "event" equals `name`, in order, so back() is the last state.
std::vector<JSON> events(const ProcessResult& run, std::string_view name)
{
    std::vector<JSON> found;
    for (const JSON& line : jsonLines(run.out)) {
        if (line["event"].string() == name)
            found.push_back(line);
    }
    return found;
}

}

TEST_F(AgentToolTest, TextsAsTheUserCopiesThem)
{
    // The texts are printed with no newline added: the Claude snippet has none, and the Codex one
    // ends with its own.
    EXPECT_EQ(agent({ "snippet", "Claude Code", "/x/Team's qc/lumora-qc" }).out, "claude mcp add lumora -- '/x/Team'\"'\"'s qc/lumora-qc' mcp");
    EXPECT_EQ(agent({ "snippet", "Codex", "/o/q" }).out, "[mcp_servers.lumora]\ncommand = \"/o/q\"\nargs = [\"mcp\"]\ntool_timeout_sec = 900\n");
    EXPECT_EQ(agent({ "install-command", "codex", "/o/q" }).out, "'/o/q' mcp install --client codex --skill");
    // A snippet with no launcher argument exits with 64.
    EXPECT_EQ(agent({ "snippet", "Codex" }).exitCode, 64);
}

TEST_F(AgentToolTest, InstallerRunsTheEngineOncePerClient)
{
    // Two runs asked for "claude" start the engine only once.
    ProcessResult run = agent({ "installer" }, "{\"do\":\"run\",\"id\":\"claude\"}\n{\"do\":\"run\",\"id\":\"claude\"}\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto all = calls();
    ASSERT_EQ(all.size(), 1u) << run.out;
    EXPECT_EQ(commandOf(all[0]), "mcp install --client claude --skill");
    fs::path launcher = all[0]["env"]["LUMORA_QC_LAUNCHER"].string();
    EXPECT_EQ(launcher.filename(), "lumora-qc");
    EXPECT_TRUE(launcher.is_absolute());
    JSON last = events(run, "installer").back();
    EXPECT_EQ(last["installed"], JSON::array({ "claude" }));
    EXPECT_TRUE(last["outcomes"]["claude"]["succeeded"].boolean());
    EXPECT_EQ(last["outcomes"]["claude"]["lines"][0].string(), "Registered Lumora for Claude Code.");

    // Exit 3 with a blank standard error; then the uninstall wording.
    fs::remove(m_log);
    // Every command that starts with "mcp " prints three stdout lines, one of them blank, a blank
    // stderr, and exits 3.
    std::string rules = scenario(R"([{"match":"^mcp ","stdout":[" a ","","\tb"],"stderr":"  \n","exit":3}])");
    run = agent({ "installer" }, "{\"do\":\"run\",\"id\":\"codex\"}\n{\"do\":\"run\",\"id\":\"cursor\",\"uninstall\":true}\n", { rules });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    last = events(run, "installer").back();
    // The lines are trimmed with the blank one dropped; since stderr is blank, the closing line
    // names the exit code.
    EXPECT_EQ(last["outcomes"]["codex"]["lines"], JSON::array({ "a", "b", "Install did not finish (exit 3)." }));
    EXPECT_EQ(last["outcomes"]["cursor"]["lines"], JSON::array({ "a", "b", "Uninstall did not finish (exit 3)." }));
    // The failed runs add nothing, and "claude" stays installed from the first run in the same
    // data folder.
    EXPECT_EQ(last["installed"], JSON::array({ "claude" }));
}

TEST_F(AgentToolTest, DraftOfABoardFile)
{
    auto pane = [](std::string device, std::string browser, std::string theme, std::string url) {
        Pane p(std::move(device), "default", "27", std::move(browser), "27", "compact");
        p.theme = std::move(theme);
        p.url = std::move(url);
        return p;
    };
    Board shop("Shop", { pane("iphone-17", "safari-ios", "system", "lumora:welcome"), pane("pixel-9", "chrome-android", "light", "ftp://x"),
                           pane("iphone-17", "safari-ios", "both", "http://127.0.0.1:8/x") });
    fs::path board = m_root / "board.json";
    std::ofstream(board) << shop.encode()->encode();
    ProcessResult run = agent({ "draft", "--board", board.string(), "--address", "http://127.0.0.1:8/x", "--theme", "dark" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), '\n');
    // The draft is one line of JSON ending in a newline.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
    EXPECT_NE(run.out.find(R"("urls":["http://127.0.0.1:8/x"])"), std::string::npos) << run.out;
    JSON project = *JSON::decode(run.out);
    EXPECT_EQ(project["themes"], JSON::array({ "light", "dark" }));
    EXPECT_EQ(project["targets"].array().size(), 2u);
    EXPECT_EQ(project["name"].string(), "Shop");
    // The theme "blue" is refused with exit 64.
    EXPECT_EQ(agent({ "draft", "--board", board.string(), "--theme", "blue" }).exitCode, 64);
}

TEST_F(AgentToolTest, ProjectsSaveDuplicateAndDeleteThroughTheEngine)
{
    const std::string save = R"({"do":"save","draft":{"name":"Shop","urls":"http://127.0.0.1:8/a","light":true}})";
    // Requests are JSON lines on standard input: save, wait until "shop" is listed, then duplicate
    // it.
    ProcessResult run = agent({ "projects" }, save + "\n{\"do\":\"waitFor\",\"project\":\"shop\"}\n{\"do\":\"duplicate\",\"name\":\"shop\"}\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Lines lines = commands();
    ASSERT_FALSE(lines.empty());
    auto saves = std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("projects save ", 0) == 0; });
    // Two saves ran, the new project's and the duplicate's first try.
    EXPECT_EQ(saves, 2) << run.out;
    const std::string& first = *std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("projects save ", 0) == 0; });
    // The save file lies in a lumora-project- folder under the TMPDIR set in environment().
    std::string prefix = "projects save " + m_tmp.string() + "/lumora-project-";
    ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - std::string("/project.json --json").size()), "/project.json --json");
    // Each save's folder is gone afterwards.
    EXPECT_TRUE(fs::is_empty(m_tmp));
    JSON last = events(run, "projects").back();
    Lines names;
    for (const JSON& project : last["projects"].array())
        names.push_back(project["title"].string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Lines { "Shop", "Shop copy" }));
    EXPECT_FALSE(last["busy"].boolean());

    // The old log is removed so only the second run's commands are checked.
    fs::remove(m_log);
    run = agent({ "projects" }, "{\"do\":\"list\"}\n{\"do\":\"waitFor\",\"project\":\"shop-copy\"}\n{\"do\":\"delete\",\"name\":\"shop-copy\"}\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    lines = commands();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "projects delete shop-copy --json"), lines.end());
    EXPECT_EQ(events(run, "projects").back()["projects"].array().size(), 1u);
    ASSERT_EQ(events(run, "result").size(), 1u) << run.out;
    // The one result event has a null message, which means the delete succeeded.
    EXPECT_EQ(events(run, "result")[0]["message"], JSON());
}
