/*
 * Tests two helpers, createDirectories and writeFileAtomically, checking the exact permission bits
 * they give, how a rewrite replaces an existing file, and the error they return. Each test works
 * in its own scratch folder and deletes it at the end.
 */
#include "core/base/AtomicFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace lumora;
namespace fs = std::filesystem;

namespace {

fs::path scratchFolder(const char* name)
{
    // The process id keeps parallel test runs apart, and the removal clears whatever an earlier
    // run with the same id left behind.
    fs::path dir = fs::temp_directory_path() / ("lumora-atomic-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    return dir;
}

mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Keeps the permission, setuid, setgid and sticky bits but drops the file-type bits, so the
    // result can be compared with 0700 or 0600.
    return info.st_mode & 07777;
}

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}

TEST(AtomicFile, CreatesPrivateFoldersAndFilesWithExactModes)
{
    fs::path root = scratchFolder("modes");
    // With the umask at zero, the modes checked are exactly what the call set. The umask is
    // restored straight after so later code keeps its usual mask.
    mode_t saved = ::umask(0);
    auto made = createDirectories(root / "a" / "b", 0700);
    ::umask(saved);
    ASSERT_TRUE(made);
    EXPECT_EQ(modeOf(root / "a"), 0700u);
    EXPECT_EQ(modeOf(root / "a" / "b"), 0700u);

    saved = ::umask(0);
    ASSERT_TRUE(writeFileAtomically(root / "a" / "b" / "f.json", "[1]", 0600));
    ::umask(saved);
    EXPECT_EQ(modeOf(root / "a" / "b" / "f.json"), 0600u);
    EXPECT_EQ(contents(root / "a" / "b" / "f.json"), "[1]");

    // Replacing keeps no temporary behind and leaves the new content.
    ASSERT_TRUE(writeFileAtomically(root / "a" / "b" / "f.json", "[2]", 0600));
    EXPECT_EQ(contents(root / "a" / "b" / "f.json"), "[2]");
    // A single entry in the folder shows that the write left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "a" / "b"), fs::directory_iterator()), 1);
    fs::remove_all(root);
}

TEST(AtomicFile, ReplacesASymbolicLinkInsteadOfWritingThroughIt)
{
    fs::path root = scratchFolder("link");
    ASSERT_TRUE(createDirectories(root));
    ASSERT_TRUE(writeFileAtomically(root / "target", "keep", 0600));
    fs::create_symlink(root / "target", root / "link");
    ASSERT_TRUE(writeFileAtomically(root / "link", "new", 0600));
    EXPECT_EQ(contents(root / "target"), "keep");
    // The link itself became a regular file, while the file it pointed to kept "keep".
    EXPECT_FALSE(fs::is_symlink(root / "link"));
    EXPECT_EQ(contents(root / "link"), "new");
    fs::remove_all(root);
}

TEST(AtomicFile, ReportsFailures)
{
    fs::path root = scratchFolder("fail");
    ASSERT_TRUE(createDirectories(root));
    ASSERT_TRUE(writeFileAtomically(root / "plain", "x", 0600));
    // "plain" is a regular file, so a folder cannot be made under it.
    auto notAFolder = createDirectories(root / "plain" / "sub");
    ASSERT_FALSE(notAFolder);
    EXPECT_EQ(notAFolder.error().domain, FileError::Domain::POSIX);
    auto missingFolder = writeFileAtomically(root / "missing" / "f", "x", 0600);
    ASSERT_FALSE(missingFolder);
    EXPECT_EQ(missingFolder.error().code, ENOENT);
    fs::remove_all(root);
}
