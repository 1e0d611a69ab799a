/*
 * Checks how boardFolder picks the board store folder from the environment and the command-line
 * arguments. An ordinary run gets the user's default folder. A named folder is used when the QA
 * store is set, or when the test host sets its board variable. Other test and QA runs get a fresh
 * private folder under the system temporary directory. For those fresh folders the test checks the
 * name prefix, a six-character suffix, the owner-only mode, that the boards folder itself does not
 * exist yet, and that no two calls share one, then removes them.
 */
#include "app/workspace/BoardFolder.h"
#include "core/boards/BoardStore.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumora;
namespace fs = std::filesystem;

TEST(BoardFolder, ChosenFromTheEnvironmentAndArguments)
{
    const fs::path temporary = g_get_tmp_dir();
    const fs::path user = BoardStore::defaultDirectory();
    // Fresh folders made for the test host carry this process's id in their prefix; the other
    // fresh folders use the default prefix.
    const std::string hostPrefix = "lumora-test-host-" + std::to_string(::getpid()) + "-";
    struct Case {
        ProcessEnvironment environment;
        std::vector<std::string> arguments;
        std::optional<fs::path> expected; // nothing: a fresh private folder
        std::string prefix = "lumora-run-";   // …whose name begins so
    };
    const Case cases[] = {
        { {}, { "lumora" }, user },
        { { { "LUMORA_TEST_HOST", "true" } }, { "lumora" }, user },
        // The board folder variable counts only for the integration-test host.
        { { { "LUMORA_TEST_BOARD_DIR", "/x/boards" } }, { "lumora" }, user },
        // Never a folder of a name known in advance, which another user could make first.
        { { { "LUMORA_TEST_HOST", "1" } }, { "lumora" }, std::nullopt, hostPrefix },
        { { { "LUMORA_TEST_HOST", "1" }, { "LUMORA_TEST_BOARD_DIR", "/x/boards" } }, { "lumora" }, fs::path("/x/boards") },
        // The QA store wins over everything.
        { { { "LUMORA_QA_STORE", "/qa/boards" }, { "LUMORA_TEST_HOST", "1" } }, { "lumora" }, fs::path("/qa/boards") },
        { { { "LUMORA_QA_STORE", "/qa/boards" }, { "LUMORA_TEST_RUN", "1" } }, { "lumora" }, fs::path("/qa/boards") },
        // Other test and QA runs never reach the user's boards.
        { { { "LUMORA_TEST_RUN", "1" } }, { "lumora" }, std::nullopt },
        { { { "XCTestConfigurationFilePath", "" } }, { "lumora" }, std::nullopt },
        { {}, { "lumora", "--qa-evidence" }, std::nullopt },
        { { { "LUMORA_TEST_BOARD_DIR", "/x/boards" } }, { "lumora", "--use-app-session" }, std::nullopt },
    };
    // Collects every fresh folder so uniqueness can be checked across rows and each parent removed
    // at the end.
    std::vector<fs::path> made;
    for (const Case& c : cases) {
        auto folder = boardFolder(c.environment, c.arguments);
        ASSERT_TRUE(folder);
        if (c.expected) {
            EXPECT_EQ(*folder, *c.expected);
            continue;
        }
        EXPECT_EQ(folder->filename(), "boards");
        EXPECT_TRUE(folder->parent_path().filename().string().starts_with(c.prefix)) << *folder;
        // The parent's name is the prefix followed by exactly six more characters.
        EXPECT_EQ(folder->parent_path().filename().string().size(), c.prefix.size() + 6) << *folder;
        EXPECT_EQ(folder->parent_path().parent_path(), temporary);
        EXPECT_NE(*folder, user);
        struct stat info {};
        ASSERT_EQ(::stat(folder->parent_path().c_str(), &info), 0);
        // Only the owner may read, write or enter the parent folder.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_FALSE(fs::exists(*folder)) << "the store makes the folder when it first saves";
        for (const fs::path& earlier : made)
            EXPECT_NE(*folder, earlier) << "every run gets a folder of its own";
        made.push_back(*folder);
    }
    for (const fs::path& folder : made)
        fs::remove_all(folder.parent_path());
}
