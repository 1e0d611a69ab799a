// The stored appearance: read with its default, written privately and atomically beside what
// else the file holds, and mapped to a colour scheme.

#include "app/workspace/Preferences.h"
#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

using namespace lumora;
namespace fs = std::filesystem;

// With no file, appearance falls back to "system". Writing keeps the other groups of the file and
// leaves it readable by the owner only (0600). A second Preferences on the same path reads "dark",
// which shows the value went to disk.
TEST(Preferences, AppearanceIsStoredPrivately)
{
    test::TemporaryFolder temp;
    const fs::path file = temp.path() / "config" / "lumora" / "preferences.ini";
    Preferences preferences(file);
    EXPECT_EQ(preferences.appearance(), "system") << "no file: the default";

    fs::create_directories(file.parent_path());
    // A foreign group is written first so the test can check that setAppearance keeps it.
    std::ofstream(file) << "[Other]\nkept=yes\n";
    ASSERT_TRUE(preferences.setAppearance("dark"));
    EXPECT_EQ(preferences.appearance(), "dark");
    EXPECT_EQ(Preferences(file).appearance(), "dark");
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    EXPECT_NE(text.str().find("kept=yes"), std::string::npos) << text.str();
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Overwriting the file with bytes that do not parse must give the defaults, not an error.
    std::ofstream(file) << "\x01 not a key file [";
    EXPECT_EQ(Preferences(file).appearance(), "system") << "an unreadable file reads as the defaults";
}

// storedAppearance tells an absent value from a stored "system". Removing when nothing is stored
// succeeds without creating the file. Removing a stored value keeps other keys such as the update
// toggle.
TEST(Preferences, AStoredAppearanceCanBeTakenBackToNone)
{
    test::TemporaryFolder temp;
    const fs::path file = temp.path() / "lumora" / "preferences.ini";
    Preferences preferences(file);
    EXPECT_EQ(preferences.storedAppearance(), std::nullopt);
    ASSERT_TRUE(preferences.removeAppearance());
    EXPECT_FALSE(fs::exists(file)) << "nothing to remove writes nothing";

    ASSERT_TRUE(preferences.setAppearance("system"));
    EXPECT_EQ(preferences.storedAppearance(), "system") << "a stored default is a stored value";
    ASSERT_TRUE(preferences.setAutomaticallyChecksForUpdates(true));
    ASSERT_TRUE(preferences.removeAppearance());
    EXPECT_EQ(preferences.storedAppearance(), std::nullopt);
    EXPECT_EQ(preferences.appearance(), "system");
    EXPECT_TRUE(preferences.automaticallyChecksForUpdates()) << "the other keys stay";
}

// Missing parent folders are created, and the folder that holds the file is made owner-only
// (0700).
TEST(Preferences, FolderIsMadePrivate)
{
    test::TemporaryFolder temp;
    const fs::path file = temp.path() / "made" / "lumora" / "preferences.ini";
    ASSERT_TRUE(Preferences(file).setAppearance("light"));
    struct stat info {};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Only the exact lower-case "dark" and "light" map to their schemes. Every other string, including
// other capitalisations and the empty string, maps to System.
TEST(Preferences, ColourSchemeOfAnAppearance)
{
    EXPECT_EQ(Preferences::colorScheme("dark"), Preferences::ColorScheme::Dark);
    EXPECT_EQ(Preferences::colorScheme("light"), Preferences::ColorScheme::Light);
    for (const char* other : { "system", "Dark", "", "LIGHT" })
        EXPECT_EQ(Preferences::colorScheme(other), Preferences::ColorScheme::System) << other;
}
