// Which build this is and the attended update test's guard: a QA build whose home, board store
// and data folders are the "home", "boards" and "data" folders of its test root, symbolic links
// resolved on both sides.

#include "app/workspace/AppIdentity.h"
#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace lumora;
namespace fs = std::filesystem;

// Only the exact value "1" turns the variable on, and "true" or an absent variable does not.
// isTestHost also needs the build id to equal testHostID, so the release id or no id fails even
// with the variable set.
TEST(AppIdentity, TestHostNeedsTheVariableAndTheBuild)
{
    const ProcessEnvironment host = { { "LUMORA_TEST_HOST", "1" } };
    EXPECT_TRUE(AppIdentity::testing(host));
    EXPECT_FALSE(AppIdentity::testing({ { "LUMORA_TEST_HOST", "true" } }));
    EXPECT_FALSE(AppIdentity::testing({}));
    EXPECT_TRUE(AppIdentity::isTestHost(host, std::string(AppIdentity::testHostID)));
    EXPECT_FALSE(AppIdentity::isTestHost(host, std::string(AppIdentity::releaseID)));
    EXPECT_FALSE(AppIdentity::isTestHost(host, std::nullopt));
    EXPECT_FALSE(AppIdentity::isTestHost({ { "LUMORA_TEST_HOST", "true" } }, std::string(AppIdentity::testHostID)));
}

// Real folders and a real symbolic link are made under a temporary folder, so the check runs
// against actual path resolution rather than string comparison.
TEST(AppIdentity, AttendedTestLayout)
{
    test::TemporaryFolder temp;
    const fs::path root = temp.path() / "root";
    for (const char* folder : { "home", "boards", "data", "data2" })
        fs::create_directories(root / folder);
    // The data folder reached through a symbolic link elsewhere.
    fs::create_directory_symlink(root / "data", temp.path() / "link");
    // Every valid row uses this QA id; swapping in the release or test-host id must fail.
    const std::string qa = "com.quorvel.lumora.linux.qa.attended";
    // Points home and the board store at the root's folders and varies only the data folder from
    // row to row.
    auto layout = [&](std::string data) {
        return ProcessEnvironment { { "CFFIXED_USER_HOME", (root / "home").string() }, { "LUMORA_QA_STORE", (root / "boards").string() },
            { "LUMORA_DATA_DIR", std::move(data) } };
    };
    struct Case {
        const char* what;
        ProcessEnvironment environment;
        std::optional<std::string> testRoot;
        std::optional<std::string> id;
        bool valid;
    };
    // Each row changes one thing. A trailing slash or a link to the data folder still matches. A
    // sibling folder, a relative path, a missing variable, an empty or absent root, or a non-QA id
    // is rejected.
    const Case cases[] = {
        { "the three folders", layout((root / "data").string()), root.string(), qa, true },
        { "a trailing slash", layout((root / "data").string() + "/"), root.string() + "/", qa, true },
        { "data through a link", layout((temp.path() / "link").string()), root.string(), qa, true },
        { "a sibling folder", layout((root / "data2").string()), root.string(), qa, false },
        { "a relative data folder", layout("root/data"), root.string(), qa, false },
        { "no data folder", { { "CFFIXED_USER_HOME", (root / "home").string() }, { "LUMORA_QA_STORE", (root / "boards").string() } },
            root.string(), qa, false },
        { "a relative root", layout((root / "data").string()), "root", qa, false },
        { "an empty root", layout((root / "data").string()), "", qa, false },
        { "no root", layout((root / "data").string()), std::nullopt, qa, false },
        { "the release build", layout((root / "data").string()), root.string(), std::string(AppIdentity::releaseID), false },
        { "the test host", layout((root / "data").string()), root.string(), std::string(AppIdentity::testHostID), false },
        { "no id", layout((root / "data").string()), root.string(), std::nullopt, false },
    };
    // The row's label is printed on failure, since several rows share the same root and id.
    for (const Case& c : cases)
        EXPECT_EQ(AppIdentity::attendedTestLayoutIsValid(c.environment, c.testRoot, c.id), c.valid) << c.what;
}
