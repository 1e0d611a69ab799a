// The provider lock in one process: flock conflicts between two open files of the same path just
// as between two processes (the tool tests take it from another process too).

#include "providers/simulator/ProviderLock.h"
#include "tests/simulator/SimulatorTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace provider = lumora::IOSSimulatorProvider;
using lumora::ProviderError;
using lumora::SimulatorProviderError;
using lumora::test::TempFolder;

namespace {

const ProviderError kBusy = SimulatorProviderError { "Another real-mobile capture is running; provider queue timed out", true };
const ProviderError kCannotOpen = SimulatorProviderError { "Cannot open real-mobile provider lock" };
const ProviderError kUnsafe = SimulatorProviderError { "Unsafe real-mobile provider lock" };

unsigned mode(const std::filesystem::path& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

}

TEST(ProviderLock, MakesItsFoldersAndFilePrivate)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "shared");
    std::filesystem::permissions(folder / "shared", std::filesystem::perms(0755));
    std::filesystem::path path = folder / "shared/D/E/real-mobile-provider.lock";

    auto lease = provider::lockProvider(path, 0);
    ASSERT_TRUE(lease) << lease.error().describe();
    EXPECT_EQ(mode(folder / "shared"), 0755u); // an existing folder is left as it is
    EXPECT_EQ(mode(folder / "shared/D"), 0700u);
    EXPECT_EQ(mode(folder / "shared/D/E"), 0700u);
    EXPECT_EQ(mode(path), 0600u);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // Tools started while the lock is held never inherit it.
    EXPECT_TRUE(::fcntl(lease->descriptor(), F_GETFD) & FD_CLOEXEC);
}

TEST(ProviderLock, HeldLockTimesOutAndFreesAfterRelease)
{
    TempFolder folder;
    std::filesystem::path path = folder / "real-mobile-provider.lock";
    auto first = provider::lockProvider(path, 0);
    ASSERT_TRUE(first);

    for (double timeout : { 0.0, 0.3 }) {
        auto second = provider::lockProvider(path, timeout);
        ASSERT_FALSE(second) << timeout;
        EXPECT_EQ(second.error(), kBusy) << timeout;
    }

    first->release();
    EXPECT_EQ(first->descriptor(), -1);
    auto third = provider::lockProvider(path, 0);
    ASSERT_TRUE(third) << third.error().describe();
}

TEST(ProviderLock, ReleaseClosesTheDescriptorOnce)
{
    TempFolder folder;
    int reused = -1;
    {
        auto lease = provider::lockProvider(folder / "lock", 0);
        ASSERT_TRUE(lease);
        int descriptor = lease->descriptor();
        lease->release();
        lease->release();
        // The number is free again and goes to the next file opened; the lease's destruction must
        // not close that file.
        reused = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(reused, descriptor);
    }
    EXPECT_NE(::fcntl(reused, F_GETFD), -1);
    ::close(reused);

    // A moved lease hands its lock over; the emptied one releases nothing.
    auto lease = provider::lockProvider(folder / "lock", 0);
    ASSERT_TRUE(lease);
    provider::JobLease moved = std::move(*lease);
    lease->release();
    EXPECT_FALSE(provider::lockProvider(folder / "lock", 0));
}

TEST(ProviderLock, RefusesPathsThatAreNotItsOwnFile)
{
    TempFolder folder;
    std::filesystem::path target = folder / "target";
    lumora::test::writeText(target, "");
    std::filesystem::create_symlink(target, folder / "link");
    std::filesystem::create_symlink(folder / "nowhere", folder / "dangling");
    std::filesystem::create_directory(folder / "folder");
    ::mkfifo((folder / "fifo").c_str(), 0600);

    const std::pair<const char*, ProviderError> cases[] = {
        { "link", kCannotOpen },
        { "dangling", kCannotOpen },
        { "folder", kCannotOpen },
        { "fifo", kUnsafe },
    };
    for (const auto& [name, error] : cases) {
        auto lease = provider::lockProvider(folder / name, 0);
        ASSERT_FALSE(lease) << name;
        EXPECT_EQ(lease.error(), error) << name;
    }
    // Nothing was created behind the dangling link.
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));

    if (::geteuid() == 0) {
        std::filesystem::path foreign = folder / "foreign";
        lumora::test::writeText(foreign, "");
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        auto lease = provider::lockProvider(foreign, 0);
        ASSERT_FALSE(lease);
        EXPECT_EQ(lease.error(), kUnsafe);
    }
}
