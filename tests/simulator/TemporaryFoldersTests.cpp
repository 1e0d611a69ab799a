// The provider's private folders in the temporary folder: their names carry the id of the process
// that made them, and a later job removes those of processes that are gone, and nothing else.

#include "providers/base/ProviderTemporaryFolders.h"
#include "tests/simulator/SimulatorTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace provider = lumora::IOSSimulatorProvider;
using lumora::test::TempFolder;

extern char** environ;

namespace {

const std::string kUUID = "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// A process that has ended and been reaped: its id names no process (until the system hands it out
// again, which takes a full turn of the id space).
pid_t endedProcess()
{
    pid_t pid = -1;
    char program[] = "/bin/true";
    char* argv[] = { program, nullptr };
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return -1;
    ::waitpid(pid, nullptr, 0);
    return pid;
}

std::vector<std::string> entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}

TEST(ProviderTemporaryFolders, NamesCarryTheProcessThatMadeThem)
{
    const std::string own = std::to_string(::getpid());
    for (std::string_view prefix : { provider::runFolderPrefix, provider::jobFolderPrefix }) {
        std::string name = provider::temporaryFolderName(prefix);
        EXPECT_TRUE(name.starts_with(std::string(prefix) + own + "-")) << name;
        EXPECT_EQ(provider::temporaryFolderOwner(name), ::getpid()) << name;
        EXPECT_NE(provider::temporaryFolderName(prefix), name);
    }
    const std::pair<std::string, std::optional<pid_t>> cases[] = {
        { "lumora-provider-42-" + kUUID, 42 },
        { "lumora-native-verification-2147483647-" + kUUID, 2147483647 },
        // Before the names carried the process: nothing tells whose they are.
        { "lumora-provider-" + kUUID, std::nullopt },
        { "lumora-provider-0-" + kUUID, std::nullopt },
        { "lumora-provider-042-" + kUUID, std::nullopt },
        { "lumora-provider-2147483648-" + kUUID, std::nullopt },
        { "lumora-provider--42-" + kUUID, std::nullopt },
        { "lumora-provider-42-6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", std::nullopt },
        { "lumora-provider-42-" + kUUID + ".old", std::nullopt },
        { "lumora-provider-42-" + kUUID.substr(1), std::nullopt },
        { "lumora-providers-42-" + kUUID, std::nullopt },
        { "lumora-native-verification-42", std::nullopt },
        { "other-42-" + kUUID, std::nullopt },
    };
    for (const auto& [name, owner] : cases)
        EXPECT_EQ(provider::temporaryFolderOwner(name), owner) << name;
}

TEST(ProviderTemporaryFolders, OnlyTheFoldersOfEndedProcessesGo)
{
    TempFolder tmp;
    TempFolder outside;
    lumora::test::writeText(outside / "keep", "kept");
    const pid_t ended = endedProcess();
    ASSERT_GT(ended, 0);
    auto named = [&](std::string_view prefix, pid_t pid) { return std::string(prefix) + std::to_string(pid) + "-" + kUUID; };

    // A dead job's working folder with files, a folder and links inside, and a dead run's folder.
    const std::string job = named(provider::jobFolderPrefix, ended);
    std::filesystem::create_directories(tmp / job / "result/deeper");
    lumora::test::writeText(tmp / job / "result/deeper/file", "x");
    std::filesystem::create_symlink(outside.path(), tmp / job / "folder-link");
    std::filesystem::create_symlink(outside / "keep", tmp / job / "result/file-link");
    ::chmod((tmp / job).c_str(), 0700);
    const std::string run = std::string(provider::runFolderPrefix) + std::to_string(ended) + "-" + "0F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    std::filesystem::create_directories(tmp / run);
    lumora::test::writeText(tmp / run / "stdout", "");

    // What stays: the folders of living processes (this one, and another), a link and a file of
    // the dead process's name, names of another form, and a folder of another user.
    pid_t living = -1;
    char sleep[] = "/bin/sleep", seconds[] = "60";
    char* argv[] = { sleep, seconds, nullptr };
    ASSERT_EQ(posix_spawn(&living, sleep, nullptr, nullptr, argv, environ), 0);
    const std::vector<std::string> kept = {
        named(provider::runFolderPrefix, ::getpid()),
        named(provider::jobFolderPrefix, living),
        "lumora-provider-" + kUUID,
        "lumora-provider-" + std::to_string(ended) + "-6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
    };
    for (const std::string& name : kept)
        std::filesystem::create_directories(tmp / name);
    const std::string link = std::string(provider::jobFolderPrefix) + std::to_string(ended) + "-1F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    std::filesystem::create_symlink(outside.path(), tmp / link);
    const std::string file = std::string(provider::jobFolderPrefix) + std::to_string(ended) + "-2F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    lumora::test::writeText(tmp / file, "");
    std::string foreign;
    if (::geteuid() == 0) {
        foreign = std::string(provider::runFolderPrefix) + std::to_string(ended) + "-3F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
        std::filesystem::create_directories(tmp / foreign);
        ASSERT_EQ(::chown((tmp / foreign).c_str(), 65534, 65534), 0);
    }

    std::vector<std::string> removed = provider::removeAbandonedTemporaryFolders(tmp.path());
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expectedRemoved = { job, run };
    std::sort(expectedRemoved.begin(), expectedRemoved.end());
    EXPECT_EQ(removed, expectedRemoved);

    std::vector<std::string> left = kept;
    left.insert(left.end(), { link, file });
    if (!foreign.empty())
        left.push_back(foreign);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(entries(tmp.path()), left);
    // Nothing was followed through a link.
    EXPECT_EQ(entries(outside.path()), std::vector<std::string> { "keep" });
    EXPECT_EQ(lumora::test::readText(outside / "keep"), "kept");

    ::kill(living, SIGKILL);
    ::waitpid(living, nullptr, 0);
    // Once its process is gone, the living one's folder goes too.
    EXPECT_EQ(provider::removeAbandonedTemporaryFolders(tmp.path()), std::vector<std::string> { named(provider::jobFolderPrefix, living) });
    // A folder that cannot be listed is no error.
    EXPECT_EQ(provider::removeAbandonedTemporaryFolders(tmp / "missing"), std::vector<std::string> {});
}
