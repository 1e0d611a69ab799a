/*
 * Tests how a Library starts from a board folder and keeps it. A missing or empty file gives the
 * starters; an unreadable one gives a single placeholder board and a notice. Also covered are
 * repair notices, catalogue failures, local-only addresses in test runs and save errors. Most
 * tests build a Workspace from boards to store; others call Library::create with a BoardStore over
 * a TemporaryFolder and a catalogue loader.
 */
#include "tests/workspace/WorkspaceFixture.h"

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

// Board names in the library's order, so a whole board list compares with one EXPECT_EQ.
std::vector<std::string> boardNames(const Library& library)
{
    std::vector<std::string> names;
    for (const Board& board : library.boards())
        names.push_back(board.name);
    return names;
}

// Names of the starter boards built from the shipped catalogue, which a library without saved
// boards must match in order.
std::vector<std::string> starterNames()
{
    std::vector<std::string> names;
    for (const Board& board : Board::starters(shippedCatalogue()))
        names.push_back(board.name);
    return names;
}

}

TEST(Library, StartsFromTheBoardFileOrTheStarters)
{
    {
        // With no boards given, no board file exists, and the library falls back to the starters
        // and reports no notice.
        Workspace none({});
        EXPECT_EQ(boardNames(*none.library), starterNames());
        EXPECT_EQ(none.library->boardNotice(), std::nullopt);
        EXPECT_FALSE(fs::exists(none.temp.path() / "boards" / "boards.json")) << "nothing is written before a change";
    }
    {
        // A board file holding no boards.
        TemporaryFolder temp;
        // An empty array counts like a missing file, so the starters appear here too.
        temp.write("boards/boards.json", "[]");
        auto library = Library::create(BoardStore(temp.path() / "boards"), {}, { "lumora" }, [] { return Expected<Catalogue, FileError>(shippedCatalogue()); });
        ASSERT_TRUE(library);
        EXPECT_EQ(boardNames(**library), starterNames());
    }
    {
        Workspace saved({ boardOf({ paneOf("iphone-17") }, "https://a.test/", "Mine") });
        EXPECT_EQ(boardNames(*saved.library), std::vector<std::string> { "Mine" });
        EXPECT_EQ(saved.library->boards()[0].url, "https://a.test/") << "addresses stay outside test runs";
    }
}

TEST(Library, UnreadableFileGivesOneEmptyBoardAndANotice)
{
    TemporaryFolder temp;
    temp.write("boards/boards.json", "[{\"id\":");
    auto library = Library::create(BoardStore(temp.path() / "boards"), {}, { "lumora" }, [] { return Expected<Catalogue, FileError>(shippedCatalogue()); });
    ASSERT_TRUE(library);
    // The unreadable content is replaced by exactly one board that has no panes and opens the
    // welcome page.
    ASSERT_EQ((*library)->boards().size(), 1u);
    EXPECT_EQ((*library)->boards()[0].name, "Unreadable board");
    EXPECT_TRUE((*library)->boards()[0].panes.empty());
    EXPECT_EQ((*library)->boards()[0].url, "lumora:welcome");
    EXPECT_FALSE(fs::exists(temp.path() / "boards" / "boards.json")) << "the store moved it aside";
    // The notice names where the file went (no backup here, so nothing is said to be kept).
    const std::string notice = (*library)->boardNotice().value_or("");
    EXPECT_TRUE(notice.starts_with("This board could not be read. The unreadable file was moved to "
        + (temp.path() / "boards").string() + "/boards.")) << notice;
    // Only the start and end of the moved file's name are checked: the folder plus "boards."
    // before it, and ".bad." after it.
    EXPECT_TRUE(notice.ends_with(".bad.")) << notice;
}

TEST(Library, UnreadableFileNoticeNamesTheKeptPreviousBoards)
{
    TemporaryFolder temp;
    BoardStore store(temp.path() / "boards");
    // Two saves, so that the store holds previous boards to keep when the file is then corrupted.
    ASSERT_TRUE(store.save({ boardOf({ paneOf("iphone-17") }, "https://a.test/", "Mine") }));
    ASSERT_TRUE(store.save({ boardOf({ paneOf("iphone-17") }, "https://a.test/", "Mine") }));
    temp.write("boards/boards.json", "[{\"id\": \"broken");
    auto library = Library::create(store, {}, { "lumora" }, [] { return Expected<Catalogue, FileError>(shippedCatalogue()); });
    ASSERT_TRUE(library);
    const std::string notice = (*library)->boardNotice().value_or("");
    std::string bad;
    for (const auto& entry : fs::directory_iterator(temp.path() / "boards")) {
        if (entry.path().extension() == ".bad")
            bad = entry.path().string();
    }
    ASSERT_FALSE(bad.empty());
    // The kept copy shares the moved file's stem: boards.X.bad gives boards.X.previous.json, which
    // the notice names without its folder.
    std::string kept = fs::path(bad).filename().replace_extension(".previous.json").string();
    EXPECT_EQ(notice, "This board could not be read. The unreadable file was moved to " + bad
        + "; the previous boards are kept beside it in " + kept + ".");
}

TEST(Library, RepairNoticeReachesBoardNotice)
{
    Pane stranded = paneOf("iphone-17");
    // A device id absent from the catalogue makes the store repair the board on load.
    stranded.deviceId = "no-such-phone";
    Workspace workspace({ boardOf({ stranded }) });
    EXPECT_EQ(workspace.library->boardNotice(), std::string(BoardStore::repairNotice));
    EXPECT_EQ(workspace.library->boards()[0].panes[0].id, stranded.id);
}

TEST(Library, CatalogueFailureIsReturned)
{
    TemporaryFolder temp;
    auto library = Library::create(BoardStore(temp.path()), {}, { "lumora" },
        [] { return Expected<Catalogue, FileError>(Unexpected(FileError::file(FileError::noSuchFile, "catalogue/lumora-catalogue.json"))); });
    // create returns the error instead of a library; its informative text is the file error's own
    // description.
    ASSERT_FALSE(library);
    EXPECT_EQ(CatalogueFailure::message, "Catalogue resource missing or invalid");
    EXPECT_EQ(library.error().informativeText(), FileError::file(FileError::noSuchFile, "catalogue/lumora-catalogue.json").describe());
}

// In test and QA runs addresses that leave the machine become the welcome page, in memory; the
// board file changes with the next save.
TEST(Library, TestRunsKeepAddressesOnTheMachine)
{
    struct Case {
        const char* url;
        const char* expected;
    };
    // In a test run, remote http, https and file addresses become the welcome page; loopback
    // hosts, the app's own scheme and text that is not a URL stay as given.
    const Case cases[] = {
        { "https://example.com/", "lumora:welcome" },
        { "http://10.0.0.2/", "lumora:welcome" },
        { "file:///etc/passwd", "lumora:welcome" },
        { "http://localhost:8080/a", "http://localhost:8080/a" },
        { "http://127.0.0.1/", "http://127.0.0.1/" },
        { "http://[::1]:9/", "http://[::1]:9/" },
        { "lumora:welcome", "lumora:welcome" },
        { "not a url", "not a url" },
    };
    std::vector<Pane> panes;
    for (const Case& c : cases)
        panes.push_back(paneOf("iphone-17", c.url));
    std::vector<Board> boards;
    for (const Case& c : cases)
        boards.push_back(boardOf({}, c.url));
    // Every case is checked twice: as a board address, and as a pane address on board 0, which
    // holds all the panes.
    boards[0].panes = panes;

    for (bool testRun : { false, true }) {
        SCOPED_TRACE(testRun ? "test run" : "normal run");
        ProcessEnvironment environment;
        if (testRun)
            environment["LUMORA_TEST_RUN"] = "1";
        Workspace workspace(boards, 1, environment);
        const auto& loaded = workspace.library->boards();
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(loaded[i].url, testRun ? cases[i].expected : cases[i].url) << cases[i].url;
            EXPECT_EQ(loaded[0].panes[i].url, testRun ? cases[i].expected : cases[i].url) << cases[i].url;
        }
        // The rewrite lives in memory only: the stored file still equals the input until save
        // writes the loaded boards.
        EXPECT_EQ(workspace.stored(), boards) << "not written until the next save";
        workspace.library->save();
        EXPECT_EQ(workspace.stored(), loaded);
    }
}

TEST(Library, FailedSaveKeepsBoardsAndSetsErrorUntilCleared)
{
    Workspace workspace({ boardOf({ paneOf("iphone-17") }) });
    std::vector<std::optional<std::string>> announced;
    workspace.library->errorChanged().connect([&](const std::optional<std::string>& error) { announced.push_back(error); });
    // A board file the store cannot read is never replaced: the save fails.
    fs::path file = workspace.temp.path() / "boards" / "boards.json";
    // A directory in place of the board file leaves the store unable to read it, so the save after
    // the rename fails.
    fs::remove(file);
    fs::create_directory(file);
    workspace.session().renameBoard("Renamed");
    EXPECT_EQ(workspace.library->boards()[0].name, "Renamed");
    ASSERT_TRUE(workspace.library->error());
    EXPECT_TRUE(workspace.library->error()->starts_with("The board file could not be read")) << *workspace.library->error();

    fs::remove(file);
    workspace.session().renameBoard("Again");
    // Once the directory is gone, the next save writes the file, yet the error stays; it was
    // announced only once, when it was set.
    EXPECT_TRUE(workspace.library->error()) << "a later good save does not clear it";
    EXPECT_EQ(workspace.stored()[0].name, "Again");
    EXPECT_EQ(announced.size(), 1u);
}
