/*
 * Names, recognises and sweeps the per-process temporary folders. temporaryFolderName builds a
 * name from a prefix, the process id and a UUID. temporaryFolderOwner parses such a name back to
 * its process id and rejects anything that would not be written the same way again.
 * removeAbandonedTemporaryFolders lists the temporary folder and keeps the names that parse. For
 * each name whose owner is gone and which is a directory owned by this user, it opens the folder
 * without following links, checks it is the same file it looked at, empties it and removes it.
 */
#include "providers/base/ProviderTemporaryFolders.h"

#include "core/base/UUID.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace lumora::IOSSimulatorProvider {

namespace {

constexpr std::size_t uuidLength = 36;

// Removes everything inside the open folder `fd` (which it closes), never following a link: a
// link is removed as a link, a folder is entered through a descriptor opened without following.
void removeContents(int fd)
{
    // fdopendir takes over fd, so closedir at the end closes it; on failure it is closed here.
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return;
    }
    // All names are collected before any is removed, because entries removed during a readdir pass
    // may or may not be returned.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(folder)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    for (const std::string& name : names) {
        struct stat info {};
        // An entry that cannot be looked at is left in place; its folder then stays non-empty, and
        // removing that folder fails quietly.
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            // Recursion depth follows the depth of the tree; the inner folder is emptied first,
            // since AT_REMOVEDIR only removes an empty folder.
            int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0)
                removeContents(inner);
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name.c_str(), 0);
        }
    }
    ::closedir(folder);
}

bool processGone(pid_t pid)
{
    // EPERM means the process exists under another user, so only ESRCH counts as gone.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}

std::string temporaryFolderName(std::string_view prefix)
{
    char digits[16];
    // 16 characters hold any pid_t in decimal. For pid 4321 and prefix runFolderPrefix the name is
    // "lumora-provider-4321-" followed by the UUID.
    auto end = std::to_chars(digits, digits + sizeof digits, ::getpid()).ptr;
    return std::string(prefix) + std::string(digits, end) + "-" + UUID::random().string();
}

std::optional<pid_t> temporaryFolderOwner(std::string_view name)
{
    std::string_view rest;
    for (std::string_view prefix : { runFolderPrefix, jobFolderPrefix }) {
        if (name.starts_with(prefix)) {
            rest = name.substr(prefix.size());
            break;
        }
    }
    // When neither prefix matches, rest stays empty and find gives npos, so the name is rejected.
    std::size_t dash = rest.find('-');
    // For "4321-" plus a 36-character UUID, dash is 4 and rest has 4 + 1 + 36 = 41 characters;
    // more than ten digits is refused before parsing.
    if (dash == 0 || dash == std::string_view::npos || dash > 10 || rest.size() != dash + 1 + uuidLength)
        return std::nullopt;
    std::string_view digits = rest.substr(0, dash);
    // A leading zero is refused because temporaryFolderName would never write one, so such a name
    // did not come from it.
    if (digits.find_first_not_of("0123456789") != std::string_view::npos || digits.front() == '0')
        return std::nullopt;
    long long pid = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // The UUID as this program writes it: upper case.
    std::string_view uuid = rest.substr(dash + 1);
    auto parsed = UUID::parse(uuid);
    // The limit is 2147483647. The UUID must parse and be written back identically, so any other
    // spelling of the same UUID is refused.
    if (pid <= 0 || pid > 0x7fffffff || !parsed || parsed->string() != uuid)
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

std::vector<std::string> removeAbandonedTemporaryFolders(const std::filesystem::path& folder)
{
    std::vector<std::string> removed;
    int top = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        return removed;
    std::vector<std::string> candidates;
    // The listing works on a duplicate because closedir closes its descriptor, and top is still
    // needed for fstatat, openat and unlinkat.
    if (DIR* listing = ::fdopendir(::dup(top))) {
        while (dirent* entry = ::readdir(listing)) {
            if (temporaryFolderOwner(entry->d_name))
                candidates.emplace_back(entry->d_name);
        }
        ::closedir(listing);
    }
    for (const std::string& name : candidates) {
        pid_t owner = *temporaryFolderOwner(name);
        struct stat info {};
        // The process's own folders are never touched, and neither is a folder whose owner still
        // exists.
        if (owner == ::getpid() || !processGone(owner))
            continue;
        if (::fstatat(top, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        int fd = ::openat(top, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // The folder looked at is the one opened: nothing was put in its place between the two.
        struct stat opened {};
        // Matching device and inode numbers show the opened folder is the one fstatat examined.
        if (::fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
            ::close(fd);
            continue;
        }
        removeContents(fd);
        // Only a folder that could be emptied completely is removed and reported.
        if (::unlinkat(top, name.c_str(), AT_REMOVEDIR) == 0)
            removed.push_back(name);
    }
    ::close(top);
    return removed;
}

}
