#include "providers/simulator/SimulatorLog.h"

#include "providers/base/ProviderDataDirectory.h"

#include "core/base/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace lumora::IOSSimulatorProvider {

namespace {

// The last `limit` bytes of the file, or nothing when it is missing or cannot be read.
std::string readTail(const std::filesystem::path& path, std::size_t limit)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        auto size = static_cast<std::size_t>(info.st_size);
        std::size_t from = size > limit ? size - limit : 0;
        bytes.resize(size - from);
        std::size_t got = 0;
        while (got < bytes.size()) {
            ssize_t read = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(from + got));
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
                break;
            got += static_cast<std::size_t>(read);
        }
        // A failed read counts as an empty log; a file that shrank meanwhile keeps what was read.
        bytes.resize(got);
    }
    ::close(fd);
    return bytes;
}

}

std::string logTimestamp(std::time_t time)
{
    std::tm parts {};
    if (!::gmtime_r(&time, &parts))
        return "0000-00-00T00:00:00Z";
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::string appendedLog(std::string_view existing, std::string_view line)
{
    if (existing.size() > logKeptBytes)
        existing.remove_prefix(existing.size() - logKeptBytes);
    std::string content;
    content.reserve(existing.size() + line.size() + 1);
    content.append(existing);
    content.append(line);
    content += '\n';
    return content;
}

void log(std::string_view message)
{
    std::filesystem::path folder = dataDirectory() / "logs";
    // A folder that cannot be made shows itself when the write fails below.
    (void)createPrivateFolders(folder);
    std::filesystem::path path = folder / "simulators.log";
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        return;
    std::string line = logTimestamp(std::time(nullptr)) + " " + std::string(message);
    // Written with its final mode 0600 from the start; a failure is dropped.
    (void)writeFileAtomically(path, appendedLog(readTail(path, logKeptBytes), line), 0600);
}

}
