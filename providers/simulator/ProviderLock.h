#pragma once

// The provider lock: an exclusive flock on an empty file that lets one simulator job or sweep run
// at a time across every provider process sharing the data folder (render jobs of the QC engine,
// the application's sweeps, the idle watcher). The idle watcher holds a second lock of the same
// kind, simulators/watcher.lock, so that one watcher runs per data folder.
//
// The lock belongs to the open file, so it ends with the process as well; its descriptor is
// close-on-exec, so no tool started during a job holds it. The application probes the same file
// with a non-blocking lock that it releases at once, to tell the user that simulator work runs.

#include "providers/simulator/SimulatorProviderError.h"

#include "core/base/Expected.h"

#include <filesystem>
#include <utility>

namespace lumora::IOSSimulatorProvider {

inline constexpr double lockRetrySeconds = 0.1;

// A held lock. Releasing it unlocks and closes the descriptor once; a second release, and the
// destruction of a released lease, do nothing.
class JobLease {
public:
    explicit JobLease(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~JobLease() { release(); }
    JobLease(JobLease&& other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1))
    {
    }
    JobLease& operator=(JobLease&& other) noexcept;
    JobLease(const JobLease&) = delete;
    JobLease& operator=(const JobLease&) = delete;

    void release();

    // The descriptor carrying the lock; -1 once released.
    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor = -1;
};

// Takes the lock file at `path`, waiting at most `timeout` seconds (0: one attempt). The file's
// folder is created when missing (mode 0700, with missing folders above it); the file is created
// empty with mode 0600. Fails with:
//   "Cannot open real-mobile provider lock"  the file cannot be opened or created, or its path is
//                                            a symbolic link;
//   "Unsafe real-mobile provider lock"       it is not a regular file of the current user;
//   "Another real-mobile capture is running; provider queue timed out"  (isTimeout) still held
//                                            by another at the time-out;
//   "Cannot lock real-mobile provider lock: <the system's text>"  the lock call itself failed;
//   the platform's error when the folder cannot be made.
Expected<JobLease, ProviderError> lockProvider(const std::filesystem::path& path, double timeout);

}
