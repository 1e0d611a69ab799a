#pragma once

// Where a render job puts its screenshot: the job's "outDir", made when it is missing (private to
// the user, as screenshots of private pages must be) and taken with its symbolic links resolved,
// so that the paths in the result name the real files. The screenshot itself is never written
// through a symbolic link.

#include "core/base/Expected.h"
#include "core/base/FileError.h"

#include <filesystem>
#include <string>

namespace lumora {

// `outDir` lexically normalised, without a trailing separator.
std::filesystem::path normalisedOutputFolder(const std::string& outDir);

// `folder` created where missing (mode 0700, folders above it too), then with every symbolic link
// resolved; the platform's error when either fails.
Expected<std::filesystem::path, FileError> realOutputFolder(const std::filesystem::path& folder);

// True when `path` is a symbolic link. A path that is not there, or cannot be looked at, is none.
bool isSymbolicLink(const std::filesystem::path& path);

}
