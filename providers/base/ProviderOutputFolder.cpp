/*
 * Turns a job's outDir into the folder that receives its screenshot: a normalised path, created
 * privately and resolved through realpath. isSymbolicLink lets callers refuse to write through a
 * link.
 */
#include "providers/base/ProviderOutputFolder.h"

#include "core/base/AtomicFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace lumora {

std::filesystem::path normalisedOutputFolder(const std::string& outDir)
{
    std::filesystem::path folder = std::filesystem::path(outDir).lexically_normal();
    // For example "out/" normalises to "out/", whose filename is empty, so it becomes "out"; "/"
    // has no relative part and stays "/".
    if (folder.has_relative_path() && !folder.has_filename())
        folder = folder.parent_path();
    return folder;
}

Expected<std::filesystem::path, FileError> realOutputFolder(const std::filesystem::path& folder)
{
    if (auto made = createDirectories(folder, 0700); !made)
        return Unexpected(made.error());
    // realpath with a null buffer allocates the result, which the unique_ptr frees with free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr), &std::free);
    if (!resolved)
        return Unexpected(FileError::posix(errno, folder));
    return std::filesystem::path(resolved.get());
}

bool isSymbolicLink(const std::filesystem::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}
