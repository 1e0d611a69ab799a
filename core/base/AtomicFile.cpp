#include "core/base/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <random>
#include <string>

namespace lumora {

namespace {

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

FileError failure(const std::filesystem::path& path)
{
    return FileError::posix(errno, path);
}

}

Expected<void, FileError> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::string temporary;
    Descriptor file;
    std::random_device random;
    for (int attempt = 0; attempt < 32 && file.fd < 0; ++attempt) {
        char suffix[16];
        auto end = std::to_chars(suffix, suffix + sizeof suffix, random(), 16).ptr;
        temporary = (folder / ("." + path.filename().string() + "." + std::string(suffix, end) + ".tmp")).string();
        // O_EXCL: never reuse or follow anything already at the temporary name.
        file.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (file.fd < 0 && errno != EEXIST)
            return Unexpected(failure(temporary));
    }
    if (file.fd < 0)
        return Unexpected(failure(temporary));
    // The mode given to open() is reduced by the umask; set it exactly where the umask took
    // something away (never otherwise: a file created with its final mode needs no change).
    struct stat created {};
    if (::fstat(file.fd, &created) != 0 || (created.st_mode & 07777) != mode) {
        if (::fchmod(file.fd, mode) == 0)
            created.st_mode = mode;
    }
    if ((created.st_mode & 07777) != mode) {
        FileError error = failure(temporary);
        ::unlink(temporary.c_str());
        return Unexpected(error);
    }

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(file.fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            FileError error = failure(path);
            ::unlink(temporary.c_str());
            return Unexpected(error);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(file.fd) != 0) {
        FileError error = failure(path);
        ::unlink(temporary.c_str());
        return Unexpected(error);
    }
    int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) {
        FileError error = failure(path);
        ::unlink(temporary.c_str());
        return Unexpected(error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        FileError error = failure(path);
        ::unlink(temporary.c_str());
        return Unexpected(error);
    }
    Descriptor directory { ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) };
    if (directory.fd >= 0)
        ::fsync(directory.fd);
    return {};
}

Expected<void, FileError> createDirectories(const std::filesystem::path& path, mode_t mode)
{
    if (path.empty())
        return {};
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return {};
        errno = ENOTDIR;
        return Unexpected(failure(path));
    }
    if (errno != ENOENT)
        return Unexpected(failure(path));
    std::filesystem::path parent = path.parent_path();
    if (!parent.empty() && parent != path) {
        if (auto made = createDirectories(parent, mode); !made)
            return made;
    }
    if (::mkdir(path.c_str(), mode) != 0)
        return errno == EEXIST ? Expected<void, FileError>() : Unexpected(failure(path));
    // mkdir's mode is reduced by the umask; folders we create get exactly `mode`.
    struct stat made {};
    if (::stat(path.c_str(), &made) != 0)
        return Unexpected(failure(path));
    if ((made.st_mode & 07777) != mode && ::chmod(path.c_str(), mode) != 0)
        return Unexpected(failure(path));
    return {};
}

}
