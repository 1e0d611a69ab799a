#pragma once

// BoardStore: all of a user's boards in one file, "boards.json", in one folder, with a one-step
// backup "boards.previous.json". Loading repairs panes that no longer fit the catalogue; a board
// file that was read but does not decode is moved aside as "boards.<UUID>.bad" rather than
// overwritten.
//
// Nothing a user made is ever lost:
// - a board file that cannot be read at all (permission denied, an I/O error) is reported and left
//   where it is, and a save refuses to replace a board file it cannot read;
// - the backup only ever receives a board file that decodes as boards;
// - when a board file is moved aside, the backup then on disk holds the user's last good boards,
//   which the saves that follow would rotate away (the second one copies the board list made
//   after the failure over it). So a copy of it is kept beside the unreadable file, as
//   "boards.<UUID>.previous.json" with the same UUID, which no save ever touches;
// - files are written atomically with mode 0600 in a folder created with mode 0700;
// - the temporary file of a save that was killed before its rename is removed by a later load or
//   save once it is older than a minute (only files of the store's own naming pattern).
//
// A small value holding only the folder; every operation works synchronously on the file system.
// Callers serialise the loads and saves of one folder.

#include "core/base/CodingError.h"
#include "core/base/Expected.h"
#include "core/base/FileError.h"
#include "core/boards/Board.h"
#include "core/catalogue/Catalogue.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

struct BoardStoreError {
    enum class Kind : std::uint8_t {
        Read,   // the board file exists but could not be read; it was left in place
        Decode, // the board file was read but is not a board list; it was moved aside
        Move,   // the board file could not be moved aside; it was left in place
        Encode, // the boards could not be encoded; nothing was written
        Write,  // a folder or file could not be written
    };

    Kind kind = Kind::Read;
    std::optional<FileError> file;       // Read, Move, Write, and Decode when the text is not JSON
    std::optional<CodingError> coding;   // Decode when the JSON is not a board list; Encode
    std::optional<std::filesystem::path> setAside; // Decode: where the unreadable file now is
    // Decode: where the last good boards (the backup at the time) are kept, when there was one
    std::optional<std::filesystem::path> keptPrevious;

    std::string describe() const;
    JSON toJSON() const;
};

class BoardStore {
public:
    static constexpr const char* boardFileName = "boards.json";
    static constexpr const char* previousFileName = "boards.previous.json";
    // "boards." + UUID + these: an unreadable board file moved aside, and the backup kept with it.
    static constexpr const char* setAsideSuffix = ".bad";
    static constexpr const char* keptPreviousSuffix = ".previous.json";
    static constexpr const char* repairNotice
        = "A stored pane referenced missing catalogue data and was restored with the device default.";

    // Without a folder: `$XDG_DATA_HOME/Lumora/boards` (by default ~/.local/share/Lumora/boards).
    explicit BoardStore(std::optional<std::filesystem::path> directory = std::nullopt);

    const std::filesystem::path& directory() const { return m_directory; }
    static std::filesystem::path defaultDirectory();

    using Notice = std::function<void(const std::string&)>;

    // The stored boards; an empty list when there is no board file. With a catalogue, every pane
    // that no longer resolves is replaced by its device's default pane (keeping its id and url),
    // and `notice` is called once per replaced pane. Loading never writes, except to move an
    // undecodable board file aside and to remove stale temporary files.
    Expected<std::vector<Board>, BoardStoreError> load(const Catalogue* catalogue = nullptr, const Notice& notice = {}) const;

    // Writes the boards, first copying the current board file to the backup.
    Expected<void, BoardStoreError> save(const std::vector<Board>& boards) const;

    // The board file format: a pretty-printed JSON array of boards with sorted keys.
    static Expected<std::string, CodingError> encodeBoards(const std::vector<Board>& boards);
    static Expected<std::vector<Board>, CodingError> decodeBoards(const JSON& document);

private:
    std::filesystem::path m_directory;
};

}
