// The simulator log: its time stamps, the 512 KiB cut, its modes and a symbolic link in its place.

#include "providers/simulator/SimulatorLog.h"
#include "tests/simulator/SimulatorTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

namespace provider = lumora::IOSSimulatorProvider;
using lumora::test::ScopedEnvironment;
using lumora::test::TempFolder;
using lumora::test::readText;
using lumora::test::writeText;

namespace {

// Uses lstat, so a symbolic link reports its own bits rather than its target's. The 07777 mask
// keeps only the permission, setuid, setgid and sticky bits, and a failed lstat leaves the zeroed
// struct, giving 0.
unsigned mode(const std::filesystem::path& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// regex_match must cover the whole string, so a file matches only if it holds exactly one line: a
// stamp with whole seconds and a Z, one space, the message in group 1, and a final newline.
const std::regex kLine("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z (.*)\n");

}

TEST(SimulatorLog, TimeStampsAreUTCWithoutFraction)
{
    const std::pair<std::time_t, std::string> cases[] = {
        { 0, "1970-01-01T00:00:00Z" },
        { 1772352930, "2026-03-01T08:15:30Z" },
        { 951782400, "2000-02-29T00:00:00Z" },
    };
    // A zone away from UTC makes any use of local time show up as wrong hours in the expected
    // texts.
    ScopedEnvironment zone("TZ", "America/New_York");
    for (const auto& [time, text] : cases)
        EXPECT_EQ(provider::logTimestamp(time), text);
}

TEST(SimulatorLog, KeepsTheLast512KiBAndAddsOneLine)
{
    TempFolder folder;
    ScopedEnvironment data("LUMORA_DATA_DIR", (folder / "data").string());
    std::filesystem::path logs = folder / "data/logs";

    // A fresh data folder: the logs folder is made private, the file holds one line.
    provider::log("boot A tmp-lumora-mcp-a");
    EXPECT_EQ(mode(folder / "data"), 0700u);
    EXPECT_EQ(mode(logs), 0700u);
    EXPECT_EQ(mode(logs / "simulators.log"), 0600u);
    std::smatch line;
    std::string first = readText(logs / "simulators.log");
    ASSERT_TRUE(std::regex_match(first, line, kLine)) << first;
    EXPECT_EQ(line[1], "boot A tmp-lumora-mcp-a");

    // 600 KiB of numbered lines, readable by others: cut at byte 600 KiB − 512 KiB, and private.
    std::string old;
    // Numbered lines are pushed past 600 KiB and then trimmed to exactly 614400 bytes, so the file
    // may end mid-line.
    for (int i = 0; old.size() < 600 * 1024; ++i)
        old += "line " + std::to_string(i) + "\n";
    old.resize(600 * 1024);
    writeText(logs / "simulators.log", old);
    std::filesystem::permissions(logs / "simulators.log", std::filesystem::perms(0644));
    provider::log("x");
    std::string now = readText(logs / "simulators.log");
    // 524288 bytes is 512 KiB. The new file's first 524288 bytes must equal the old tail byte for
    // byte, with no alignment to lines.
    ASSERT_EQ(now.substr(0, 524288), old.substr(old.size() - 524288));
    std::string added = now.substr(524288);
    EXPECT_TRUE(std::regex_match(added, line, kLine)) << added;
    EXPECT_EQ(line[1], "x");
    EXPECT_EQ(mode(logs / "simulators.log"), 0600u);
}

TEST(SimulatorLog, SymbolicLinkIsLeftUntouched)
{
    TempFolder folder;
    ScopedEnvironment data("LUMORA_DATA_DIR", (folder / "data").string());
    std::filesystem::create_directories(folder / "data/logs");
    writeText(folder / "elsewhere", "keep\n");
    std::filesystem::create_symlink(folder / "elsewhere", folder / "data/logs/simulators.log");

    provider::log("x");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "data/logs/simulators.log"));
    // The target's text is unchanged, so the log neither wrote through the link nor replaced it.
    EXPECT_EQ(readText(folder / "elsewhere"), "keep\n");
}
