/*
 * Tests how the data folder is chosen: from an environment map and program arguments, from a board
 * folder, and once per process during a test run. The first two kinds of test pass a
 * ProcessEnvironment value, so they touch nothing outside. The last test changes the real process
 * environment and restores LUMORA_DATA_DIR before it ends.
 */
#include "core/base/DataFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

using namespace lumora;
namespace fs = std::filesystem;

// A non-empty LUMORA_DATA_DIR beats the QA store and the test-run flag. XDG_DATA_HOME is used only
// when it is absolute, and otherwise HOME/.local/share/Lumora applies. A test host takes the
// parent of its board folder. Test runs, test hosts without a board folder, and --qa-evidence get
// nullopt, meaning a private folder for the run.
TEST(DataFolder, WithoutABoardFolderTheEnvironmentDecides)
{
    struct Case {
        const char* what;
        ProcessEnvironment environment;
        std::vector<std::string> arguments;
        std::optional<fs::path> expected; // nothing: a private folder of the run
    };
    const ProcessEnvironment home { { "HOME", "/home/u" } };
    const Case cases[] = {
        { "a user's run", home, {}, fs::path("/home/u/.local/share/Lumora") },
        { "absolute XDG_DATA_HOME", { { "HOME", "/home/u" }, { "XDG_DATA_HOME", "/x" } }, {}, fs::path("/x/Lumora") },
        { "relative XDG_DATA_HOME is unset", { { "HOME", "/home/u" }, { "XDG_DATA_HOME", "x" } }, {}, fs::path("/home/u/.local/share/Lumora") },
        { "LUMORA_DATA_DIR wins", { { "LUMORA_DATA_DIR", "/d" }, { "LUMORA_QA_STORE", "/s" }, { "LUMORA_TEST_RUN", "1" } }, {}, fs::path("/d") },
        { "empty LUMORA_DATA_DIR is unset", { { "HOME", "/home/u" }, { "LUMORA_DATA_DIR", "" } }, {}, fs::path("/home/u/.local/share/Lumora") },
        { "QA store", { { "LUMORA_QA_STORE", "/qa/boards" } }, {}, fs::path("/qa/boards") },
        { "test host with a board folder", { { "LUMORA_TEST_HOST", "1" }, { "LUMORA_TEST_BOARD_DIR", "/t/boards" } }, {}, fs::path("/t") },
        { "test host without one", { { "LUMORA_TEST_HOST", "1" } }, {}, std::nullopt },
        { "test run", { { "HOME", "/home/u" }, { "LUMORA_TEST_RUN", "1" } }, {}, std::nullopt },
        { "QA evidence argument", home, { "lumora", "--qa-evidence" }, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataFolder::fromEnvironment(c.environment, c.arguments), c.expected) << c.what;
}

TEST(DataFolder, WithABoardFolderItIsItsParentOrTheQAStore)
{
    // The data folder is normally the board folder's parent. A board folder equal to the QA store
    // is used as it is, and LUMORA_DATA_DIR overrides both.
    EXPECT_EQ(DataFolder::forBoardFolder({}, "/run/lumora-run-x/boards"), fs::path("/run/lumora-run-x"));
    EXPECT_EQ(DataFolder::forBoardFolder({ { "LUMORA_QA_STORE", "/qa" } }, "/qa"), fs::path("/qa"));
    EXPECT_EQ(DataFolder::forBoardFolder({ { "LUMORA_DATA_DIR", "/d" } }, "/u/Lumora/boards"), fs::path("/d"));
    EXPECT_EQ(DataFolder::userFolder({ { "HOME", "/h" } }) / "boards", fs::path("/h/.local/share/Lumora/boards"));
}

TEST(DataFolder, ATestRunGetsOnePrivateFolderOfItsOwn)
{
    // The value is copied at once, because a later setenv may invalidate the pointer getenv
    // returned, and it is restored at the end since the environment is shared by the whole
    // process.
    const char* saved = std::getenv("LUMORA_DATA_DIR");
    std::string kept = saved ? saved : "";
    ::unsetenv("LUMORA_DATA_DIR");
    ::setenv("LUMORA_TEST_RUN", "1", 1);
    // The first call creates the private folder, and later calls return the same path instead of
    // making another.
    fs::path first = DataFolder::forProcess();
    EXPECT_EQ(DataFolder::forProcess(), first) << "made once for the process";
    EXPECT_TRUE(first.filename().string().starts_with("lumora-run-")) << first;
    struct stat info {};
    ASSERT_EQ(::stat(first.c_str(), &info), 0);
    // The private folder is created readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A value set by the application overrides the environment. Clearing it with nullopt lets the
    // environment decide again, and LUMORA_DATA_DIR then wins over the private folder.
    DataFolder::setForProcess(fs::path("/set/by/the/application"));
    EXPECT_EQ(DataFolder::forProcess(), fs::path("/set/by/the/application"));
    DataFolder::setForProcess(std::nullopt);
    ::setenv("LUMORA_DATA_DIR", "/from/the/variable", 1);
    EXPECT_EQ(DataFolder::forProcess(), fs::path("/from/the/variable")) << "read afresh on every call";

    if (saved)
        ::setenv("LUMORA_DATA_DIR", kept.c_str(), 1);
    else
        ::unsetenv("LUMORA_DATA_DIR");
    // Removes the private folder the first call created.
    fs::remove(first);
}
