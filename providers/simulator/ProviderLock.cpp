/*
 * Opens the provider lock file, checks what was opened, and takes an exclusive flock on it,
 * retrying every lockRetrySeconds until the time-out. The returned JobLease owns the descriptor.
 * The lock therefore ends when the lease is released, destroyed or replaced by a move.
 */
#include "providers/simulator/ProviderLock.h"

#include "providers/base/ProviderDataDirectory.h"
#include "providers/simulator/IOSSimulatorDependencies.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace lumora::IOSSimulatorProvider {

JobLease& JobLease::operator=(JobLease&& other) noexcept
{
    if (this != &other) {
        // The lease being assigned to gives up its own lock first, or that descriptor would leak.
        // The self-check stops a self-move from closing the descriptor it then keeps.
        release();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

void JobLease::release()
{
    if (m_descriptor < 0)
        return;
    ::flock(m_descriptor, LOCK_UN);
    ::close(m_descriptor);
    // With the descriptor at -1, a second release and the destructor both return at once.
    m_descriptor = -1;
}

Expected<JobLease, ProviderError> lockProvider(const std::filesystem::path& path, double timeout)
{
    if (auto made = createPrivateFolders(path.parent_path()); !made)
        return Unexpected(ProviderError(made.error()));

    // O_NOFOLLOW refuses a symbolic link at the path itself. O_CLOEXEC keeps the descriptor out of
    // programs started later.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Unexpected(ProviderError(SimulatorProviderError { "Cannot open real-mobile provider lock" }));
    // Checked on the open file itself, so nothing can be swapped in between.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return Unexpected(ProviderError(SimulatorProviderError { "Unsafe real-mobile provider lock" }));
    }
    // The descriptor is wrapped before any waiting, so every failure return below closes it
    // through the lease's destructor.
    JobLease lease(fd);

    double deadline = monotonicNow() + timeout;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return lease;
        // EINTR is retried like a busy lock rather than reported.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // Such a failure (no lock support, no lock memory) will not pass by waiting; calling it
            // busy would have the idle watcher retry it for ever.
            return Unexpected(ProviderError(
                SimulatorProviderError { std::string("Cannot lock real-mobile provider lock: ") + std::strerror(errno) }));
        }
        double left = deadline - monotonicNow();
        // Timeout 0: the first attempt fails, left is at most 0, and the loop ends with the
        // time-out error. Timeout 0.25: the waits are 0.1, 0.1, then about 0.05. The negated test
        // also stops on NaN.
        if (!(left > 0))
            break;
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, lockRetrySeconds)));
    }
    return Unexpected(ProviderError(
        SimulatorProviderError { "Another real-mobile capture is running; provider queue timed out", true }));
}

}
