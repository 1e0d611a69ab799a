// lumora-session run as a child process: its command line, its report lines, and the board
// folder it chooses for the environment it is given.

#include "core/boards/BoardStore.h"
#include "tests/support/Process.h"
#include "tests/workspace/WorkspaceFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

// Points the tool at the source tree's resources folder, whose path is fixed when the tests are
// compiled.
const std::string resourcesOption = "--resources=" + std::string(LUMORA_SOURCE_DIR) + "/resources";

// lumora-session with `arguments` and `input`, under the given extra environment (which
// replaces variables of the same name).
ProcessResult runSession(const std::vector<std::string>& arguments, const std::string& input = {},
    const std::vector<std::string>& environment = {})
{
    // The NAME=VALUE words come before the program path so that /usr/bin/env sets them for the
    // child and then runs lumora-session with the remaining words.
    std::vector<std::string> words = environment;
    words.push_back(binaryPath("lumora-session"));
    words.insert(words.end(), arguments.begin(), arguments.end());
    return runProcess("/usr/bin/env", words, input);
}

// The tool writes one JSON report per line, so each line of output is parsed on its own.
std::vector<JSON> lines(const std::string& out)
{
    std::vector<JSON> result;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);)
        result.push_back(parseJSON(line));
    return result;
}

// Snapshots every regular file under the folder as relative path to contents, so two snapshots
// compare equal only if no file was added, removed or changed.
std::map<std::string, std::string> filesUnder(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        files[fs::relative(entry.path(), folder).string()] = bytes.str();
    }
    return files;
}

}

// Addresses without a scheme get http when the host is localhost, a .local name, a private or
// loopback IP, or an address in brackets; every other host gets https, even one that only begins
// with "localhost". Surrounding whitespace is trimmed and an existing scheme is kept. Usage errors
// exit with 64.
TEST(SessionTool, NormalizePrintsTheAddress)
{
    const std::pair<std::string, std::string> cases[] = {
        { "example.com/a", "https://example.com/a" },
        { "localhost:3000", "http://localhost:3000" },
        { "printer.local/x", "http://printer.local/x" },
        { "172.20.0.5:8080", "http://172.20.0.5:8080" },
        { "localhost.evil.com", "https://localhost.evil.com" },
        { "www.localbank.com", "https://www.localbank.com" },
        { "[::1]:8000", "http://[::1]:8000" },
        { " 10.0.0.2\n", "http://10.0.0.2" },
        { "ftp://x", "ftp://x" },
        { "lumora:welcome", "lumora:welcome" },
    };
    for (const auto& [typed, expected] : cases) {
        auto result = runSession({ "normalize", typed });
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, expected + "\n") << typed;
    }
    EXPECT_EQ(runSession({ "normalize" }).exitCode, 64);
    EXPECT_EQ(runSession({ "--sessions", "2" }).exitCode, 64) << "a board folder is required";
    EXPECT_EQ(runSession({ "--boards", "/x", "--default-store" }).exitCode, 64);
}

// A test run given the default store starts from the starter boards in a private folder of its
// own and never touches the user's boards; a normal run loads them.
TEST(SessionTool, TestRunsNeverReachTheUsersBoards)
{
    // The user's board is saved where the tool looks under XDG_DATA_HOME, and a snapshot is taken
    // so the test run can be checked against it afterwards.
    TemporaryFolder temp;
    fs::path data = temp.path() / "data";
    fs::path tmp = temp.path() / "tmp";
    fs::create_directories(tmp);
    Board mine = boardOf({ paneOf("iphone-17", "https://example.com/a") }, "https://example.com/", "Mine");
    ASSERT_TRUE(BoardStore(data / "Lumora" / "boards").save({ mine }));
    const auto before = filesUnder(data);
    const std::vector<std::string> environment { "XDG_DATA_HOME=" + data.string(), "TMPDIR=" + tmp.string() };

    // The two renames give three reports: the start report listing the starter boards, then one
    // report for each rename. The first rename's report shows a successful save.
    auto test = runSession({ "--default-store", "--env", "LUMORA_TEST_RUN=1", resourcesOption },
        "{\"op\":\"renameBoard\",\"name\":\"Edited\"}\n{\"op\":\"renameBoard\",\"name\":\"Again\"}\n", environment);
    ASSERT_EQ(test.exitCode, 0) << test.err;
    auto reports = lines(test.out);
    ASSERT_EQ(reports.size(), 3u);
    std::vector<std::string> names;
    for (const JSON& board : reports[0]["library"]["boards"].array())
        names.push_back(board["name"].string());
    std::vector<std::string> starters;
    for (const Board& board : Board::starters(shippedCatalogue()))
        starters.push_back(board.name);
    EXPECT_EQ(names, starters);
    EXPECT_EQ(reports[1]["saved"], JSON::array({ true }));

    // The store lies two levels below TMPDIR in an owner-only folder. After the two saves, it
    // holds both the current file and the previous one.
    fs::path store = reports[2]["store"].string();
    EXPECT_EQ(store.filename(), "boards");
    EXPECT_EQ(store.parent_path().parent_path(), tmp);
    struct stat info {};
    ASSERT_EQ(::stat(store.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(store / "boards.json"));
    EXPECT_TRUE(fs::exists(store / "boards.previous.json"));
    EXPECT_EQ(filesUnder(data), before) << "the user's boards are untouched";

    // Without the test-run variable and with no input, the first report names the XDG data store
    // and the single board loaded from it.
    auto normal = runSession({ "--default-store", resourcesOption }, "", environment);
    ASSERT_EQ(normal.exitCode, 0) << normal.err;
    JSON start = lines(normal.out).at(0);
    EXPECT_EQ(start["store"].string(), (data / "Lumora" / "boards").string());
    ASSERT_EQ(start["library"]["boards"].array().size(), 1u);
    EXPECT_EQ(start["library"]["boards"][0]["name"].string(), "Mine");
    EXPECT_EQ(start["board"]["url"].string(), "https://example.com/");
}

// One address road through the tool, to show its report lines.
TEST(SessionTool, ReportsCallsSavesAndTheBoard)
{
    // The seven operations give seven reports after the first two lines, nine in all. reports[3]
    // is the first goToAddress, reports[5] is the runtime call, reports[7] is removePane and
    // reports[8] is the error for the unknown operation.
    TemporaryFolder temp;
    ASSERT_TRUE(BoardStore(temp.path()).save({ linkingBoard() }));
    auto result = runSession({ "--boards", temp.path().string(), "--sessions", "2", resourcesOption },
        "{\"op\":\"set\",\"address\":\"127.0.0.1:8/y\"}\n"
        "{\"op\":\"goToAddress\"}\n"
        "{\"op\":\"goToAddress\"}\n"
        "{\"op\":\"runtime\",\"pane\":2,\"session\":1}\n"
        "{\"op\":\"set\",\"selectedID\":2}\n"
        "{\"op\":\"removePane\"}\n"
        "{\"op\":\"frobnicate\"}\n");
    EXPECT_EQ(result.exitCode, 1) << "a bad operation fails the run";
    auto reports = lines(result.out);
    ASSERT_EQ(reports.size(), 9u) << result.out;
    EXPECT_EQ(reports[0]["op"].string(), "start");
    EXPECT_EQ(reports[1]["state"]["active"], JSON(true)) << "the session made last is the active one";

    const JSON& submitted = reports[3];
    EXPECT_EQ(submitted["saved"], JSON::array({ true }));
    std::vector<std::pair<double, std::string>> loads;
    for (const JSON& call : submitted["calls"].array()) {
        if (call["call"].string() == "load")
            loads.emplace_back(call["index"].number(), call["args"][0].string());
    }
    const std::string y = "http://127.0.0.1:8/y";
    EXPECT_EQ(loads, (std::vector<std::pair<double, std::string>> { { 0, y }, { 1, y } }));
    EXPECT_EQ(submitted["board"]["url"].string(), y);
    EXPECT_EQ(submitted["board"]["panes"][2]["url"].string(), "https://a.test/");
    EXPECT_EQ(submitted["state"]["address"].string(), y);
    // Repeating the same address issues no load, because the panes already show it.
    for (const JSON& call : reports[4]["calls"].array())
        EXPECT_NE(call["call"].string(), "load") << "shown already: no load";

    // Removing pane 2 in session 0 stops session 1's runtime of it.
    std::vector<JSON> stops;
    // Exactly one stop is expected. It goes to session 1 and names the pane id that was third on
    // the board before the removal.
    for (const JSON& call : reports[7]["calls"].array()) {
        if (call["call"].string() == "stop")
            stops.push_back(call);
    }
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0]["session"], JSON(1));
    EXPECT_EQ(stops[0]["pane"], reports[5]["board"]["panes"][2]["id"]);
    // The unknown operation is reported by name on its own line, and it makes the run exit with 1.
    EXPECT_TRUE(reports[8]["error"].string().find("frobnicate") != std::string::npos);
}

// A catalogue path that does not exist ends the run with exit code 1 and a prefixed message on
// standard error.
TEST(SessionTool, MissingCatalogueEndsTheRun)
{
    TemporaryFolder temp;
    auto result = runSession({ "--boards", temp.path().string(), "--catalogue", (temp.path() / "none.json").string() });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.starts_with("lumora-session: Catalogue resource missing or invalid: ")) << result.err;
}
