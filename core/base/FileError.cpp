/*
 * Builds FileError values in their three domains, renders them for people and tools, and reads
 * whole files under a size limit. The factories fill in default messages. readFileBytes chooses
 * among them: a missing file becomes noSuchFile in the File domain, an oversized one tooLarge, and
 * any other failure the POSIX domain with errno. The Descriptor guard closes the file on every
 * return.
 */
#include "core/base/FileError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumora {

FileError FileError::file(int code, std::string message)
{
    // A given message wins; only an empty one is replaced, and a code without its own text gets a
    // generic one such as "file error 7".
    if (message.empty()) {
        switch (code) {
        case noSuchFile:
            message = "no such file";
            break;
        case corruptFile:
            message = "the file is corrupt";
            break;
        case tooLarge:
            message = "the file is too large";
            break;
        default:
            message = "file error " + std::to_string(code);
        }
    }
    return { Domain::File, code, std::move(message), std::nullopt };
}

FileError FileError::posix(int errnum, const std::filesystem::path& path)
{
    // strerror's text is copied into the message at once, since its buffer may be reused by later
    // calls.
    return { Domain::POSIX, errnum, path.string() + ": " + std::strerror(errnum), std::nullopt };
}

FileError FileError::json(JSONError error)
{
    return { Domain::JSON, 0, error.describe(), std::move(error) };
}

std::string_view FileError::domainName() const
{
    switch (domain) {
    case Domain::File:
        return "lumora.file";
    case Domain::POSIX:
        return "posix";
    case Domain::JSON:
        return "json";
    }
    // Reached only for a domain value outside the three enumerators, which falls back to the file
    // domain's name.
    return "lumora.file";
}

std::string FileError::describe() const
{
    return message;
}

JSON FileError::toJSON() const
{
    return JSON { { "code", code }, { "domain", domainName() }, { "message", message } };
}

namespace {

// Closes the descriptor on every path out of readFileBytes.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}

Expected<std::string, FileError> readFileBytes(const std::filesystem::path& path, std::size_t limit)
{
    // O_CLOEXEC keeps the descriptor from passing into child processes that are started while it
    // is open.
    Descriptor file { ::open(path.c_str(), O_RDONLY | O_CLOEXEC) };
    if (file.fd < 0) {
        if (errno == ENOENT)
            return Unexpected(FileError::file(FileError::noSuchFile, path.string() + ": no such file"));
        return Unexpected(FileError::posix(errno, path));
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return Unexpected(FileError::posix(errno, path));
    // Folders and special files are refused before any read: a folder reports EISDIR, anything
    // else EINVAL.
    if (!S_ISREG(info.st_mode))
        return Unexpected(FileError::posix(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, path));
    // Checking the fstat size first refuses a large file without reading it; for a file that does
    // not change, the reserve below makes one allocation.
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        return Unexpected(FileError::file(FileError::tooLarge, path.string() + ": the file is too large"));

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR)
                continue;
            return Unexpected(FileError::posix(errno, path));
        }
        if (got == 0)
            break;
        // The file may have grown since fstat.
        if (bytes.size() + static_cast<std::size_t>(got) > limit)
            return Unexpected(FileError::file(FileError::tooLarge, path.string() + ": the file is too large"));
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

}
