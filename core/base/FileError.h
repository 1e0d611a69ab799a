#pragma once

// FileError: why a resource or data file could not be loaded. Three domains:
//   File  — the platform file codes the callers know: no such file (4), corrupt file (259),
//           too large (263);
//   POSIX — an operating-system error while reading, `code` being the errno value;
//   JSON  — the bytes were not one JSON value; the decoder's error is kept unchanged.

#include "core/base/Expected.h"
#include "core/base/JSON.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

struct FileError {
    enum class Domain : std::uint8_t { File, POSIX, JSON };

    static constexpr int noSuchFile = 4;
    static constexpr int corruptFile = 259;
    static constexpr int tooLarge = 263;

    Domain domain = Domain::File;
    int code = 0;
    std::string message;
    std::optional<JSONError> decodeError; // set in the JSON domain

    static FileError file(int code, std::string message = {});
    static FileError posix(int errnum, const std::filesystem::path& path);
    static FileError json(JSONError error);

    // "lumora.file", "posix" or "json".
    std::string_view domainName() const;
    // One English sentence for people.
    std::string describe() const;
    // {"code": …, "domain": …, "message": …} for tools.
    JSON toJSON() const;

    bool operator==(const FileError&) const = default;
};

// Reads a whole regular file. A missing file is FileError::noSuchFile, a file larger than
// `limit` bytes FileError::tooLarge, anything else the operating system's error.
Expected<std::string, FileError> readFileBytes(const std::filesystem::path& path,
    std::size_t limit = 64u << 20);

}
