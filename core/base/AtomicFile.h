#pragma once

// Writing files so that a crash or a kill at any moment leaves either the old or the new complete
// file, never a mixture: the bytes go to a fresh temporary file in the same folder, created with
// the final mode (so it is never readable by others, even briefly), flushed to disk, then renamed
// over the target; the folder is flushed too so the rename itself survives a power cut.

#include "core/base/Expected.h"
#include "core/base/FileError.h"

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace lumora {

Expected<void, FileError> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
    mode_t mode = 0600);

// Creates `path` and every missing folder above it with `mode` (0700: private to the user).
// Folders that already exist are left as they are.
Expected<void, FileError> createDirectories(const std::filesystem::path& path, mode_t mode = 0700);

}
