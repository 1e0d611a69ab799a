#include "core/boards/BoardStore.h"

#include "core/base/AtomicFile.h"
#include "core/base/DataFolder.h"
#include "core/base/UUID.h"
#include "core/resolver/Resolver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace lumora {

namespace {

bool resolves(const Pane& pane, const Catalogue& catalogue)
{
    return Resolver::resolve(pane, catalogue, 0).has_value();
}

// The replacement for a pane the catalogue no longer supports: the default pane of its device
// (or, when even that does not resolve, of the catalogue's default device), keeping the pane's
// identity and address. A replacement that would itself fail would be repaired again, with a new
// notice, on every load; so only one that resolves is used.
std::optional<Pane> repairedPane(const Pane& stored, const Catalogue& catalogue)
{
    for (auto candidate : { catalogue.defaultPane(stored.deviceId), catalogue.defaultPane() }) {
        candidate.id = stored.id;
        candidate.url = stored.url;
        if (resolves(candidate, catalogue))
            return candidate;
    }
    return std::nullopt;
}

// Whether `name` is one of the temporary files our atomic writes make beside the board file
// or the backup: "." + the file's name + "." + lower-case hex digits + ".tmp".
bool isOwnTemporaryName(std::string_view name)
{
    for (std::string_view target : { std::string_view(BoardStore::boardFileName), std::string_view(BoardStore::previousFileName) }) {
        std::string_view rest = name;
        if (!rest.starts_with('.') || !rest.substr(1).starts_with(target))
            continue;
        rest.remove_prefix(1 + target.size());
        if (!rest.starts_with('.') || !rest.ends_with(".tmp"))
            continue;
        std::string_view digits = rest.substr(1, rest.size() - 5);
        if (!digits.empty() && digits.find_first_not_of("0123456789abcdef") == std::string_view::npos)
            return true;
    }
    return false;
}

// A save killed between creating its temporary file and renaming it leaves that file behind,
// and nothing else would ever remove it. One older than a minute belongs to no save still
// running (a save takes milliseconds), so it goes. Only regular files of our own naming pattern
// are touched; failures are ignored, the next save or load tries again.
void removeStaleTemporaryFiles(const std::filesystem::path& directory)
{
    constexpr std::time_t staleAfterSeconds = 60;
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error)
        return;
    std::time_t now = std::time(nullptr);
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        if (!isOwnTemporaryName(name))
            continue;
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (now - info.st_mtime > staleAfterSeconds)
            ::unlink(entry.path().c_str());
    }
}

bool decodesAsBoards(const std::string& bytes)
{
    auto document = JSON::decode(bytes);
    return document && BoardStore::decodeBoards(*document);
}

BoardStoreError storeError(BoardStoreError::Kind kind, std::optional<FileError> file = std::nullopt,
    std::optional<CodingError> coding = std::nullopt)
{
    BoardStoreError error;
    error.kind = kind;
    error.file = std::move(file);
    error.coding = std::move(coding);
    return error;
}

struct SetAside {
    std::filesystem::path file;
    std::optional<std::filesystem::path> keptPrevious;
};

// Moves an unreadable board file aside under a fresh name, so that nothing overwrites it and the
// user can still recover it by hand, and keeps a copy of the backup beside it: at this moment the
// backup holds the last boards that were good, and the saves that follow rotate it away (the
// first takes no copy, having no board file to read; the second copies the first one's list over
// it). The kept copy has a name no save writes. Failing to keep it leaves the backup as it is
// and is not reported: the board file itself has been set aside, which is what must not fail.
Expected<SetAside, FileError> setAsideUnreadable(const std::filesystem::path& directory)
{
    const std::filesystem::path file = directory / BoardStore::boardFileName;
    const std::string stem = "boards." + UUID::random().string();
    SetAside result { directory / (stem + BoardStore::setAsideSuffix), std::nullopt };
    if (std::rename(file.c_str(), result.file.c_str()) != 0)
        return Unexpected(FileError::posix(errno, file));
    if (auto previous = readFileBytes(directory / BoardStore::previousFileName); previous && decodesAsBoards(*previous)) {
        std::filesystem::path kept = directory / (stem + BoardStore::keptPreviousSuffix);
        if (writeFileAtomically(kept, *previous, 0600))
            result.keptPrevious = std::move(kept);
    }
    return result;
}

}

std::string BoardStoreError::describe() const
{
    switch (kind) {
    case Kind::Read:
        return "The board file could not be read: " + (file ? file->describe() : std::string("unknown error"));
    case Kind::Decode: {
        std::string why = file ? file->describe() : coding ? coding->describe() : std::string("not a board list");
        std::string where = setAside ? " It was moved to " + setAside->filename().string() + "." : std::string();
        if (keptPrevious)
            where += " The previous boards are kept in " + keptPrevious->filename().string() + ".";
        return "The board file is not a valid board list (" + why + ")." + where;
    }
    case Kind::Move:
        return "The unreadable board file could not be moved aside: " + (file ? file->describe() : std::string("unknown error"));
    case Kind::Encode:
        return "The boards could not be encoded: " + (coding ? coding->describe() : std::string("unknown error"));
    case Kind::Write:
        return "The boards could not be saved: " + (file ? file->describe() : std::string("unknown error"));
    }
    return "Board store error";
}

JSON BoardStoreError::toJSON() const
{
    static constexpr const char* names[] = { "read", "decode", "move", "encode", "write" };
    JSON out { { "kind", names[static_cast<int>(kind)] }, { "message", describe() } };
    if (file)
        out = out.with("file", file->toJSON());
    if (coding)
        out = out.with("path", coding->path);
    if (setAside)
        out = out.with("setAside", setAside->string());
    if (keptPrevious)
        out = out.with("keptPrevious", keptPrevious->string());
    return out;
}

BoardStore::BoardStore(std::optional<std::filesystem::path> directory)
    : m_directory(directory ? std::move(*directory) : defaultDirectory())
{
}

std::filesystem::path BoardStore::defaultDirectory()
{
    return DataFolder::userFolder(processEnvironment()) / "boards";
}

Expected<std::string, CodingError> BoardStore::encodeBoards(const std::vector<Board>& boards)
{
    JSON::Array list;
    list.reserve(boards.size());
    for (std::size_t i = 0; i < boards.size(); ++i) {
        auto encoded = boards[i].encode();
        if (!encoded)
            return Unexpected(encoded.error().inside("[" + std::to_string(i) + "]"));
        list.push_back(std::move(*encoded));
    }
    return JSON(std::move(list)).encode({ .pretty = true });
}

Expected<std::vector<Board>, CodingError> BoardStore::decodeBoards(const JSON& document)
{
    if (!document.isArray())
        return Unexpected(CodingError { "", "expected a list of boards" });
    std::vector<Board> boards;
    boards.reserve(document.array().size());
    for (std::size_t i = 0; i < document.array().size(); ++i) {
        auto board = Board::decode(document[i]);
        if (!board)
            return Unexpected(board.error().inside("[" + std::to_string(i) + "]"));
        boards.push_back(std::move(*board));
    }
    return boards;
}

Expected<std::vector<Board>, BoardStoreError> BoardStore::load(const Catalogue* catalogue, const Notice& notice) const
{
    removeStaleTemporaryFiles(m_directory);
    const std::filesystem::path file = m_directory / boardFileName;
    auto bytes = readFileBytes(file);
    if (!bytes) {
        if (bytes.error().domain == FileError::Domain::File && bytes.error().code == FileError::noSuchFile)
            return std::vector<Board> {};
        // Not readable right now (permissions, I/O): the content may be perfectly good, so it
        // stays where it is and the caller hears why.
        return Unexpected(storeError(BoardStoreError::Kind::Read, bytes.error()));
    }

    BoardStoreError decodeFailure = storeError(BoardStoreError::Kind::Decode);
    std::optional<std::vector<Board>> boards;
    if (auto document = JSON::decode(*bytes); !document) {
        decodeFailure.file = FileError::json(document.error());
    } else if (auto decoded = decodeBoards(*document); !decoded) {
        decodeFailure.coding = decoded.error();
    } else {
        boards = std::move(*decoded);
    }

    if (!boards) {
        auto aside = setAsideUnreadable(m_directory);
        if (!aside)
            return Unexpected(storeError(BoardStoreError::Kind::Move, aside.error()));
        decodeFailure.setAside = std::move(aside->file);
        decodeFailure.keptPrevious = std::move(aside->keptPrevious);
        return Unexpected(decodeFailure);
    }

    if (catalogue) {
        for (auto& board : *boards) {
            for (auto& pane : board.panes) {
                if (resolves(pane, *catalogue))
                    continue;
                auto replacement = repairedPane(pane, *catalogue);
                if (!replacement)
                    continue; // nothing in the catalogue resolves: keep the user's pane as it is
                pane = std::move(*replacement);
                if (notice)
                    notice(repairNotice);
            }
        }
    }
    return std::move(*boards);
}

Expected<void, BoardStoreError> BoardStore::save(const std::vector<Board>& boards) const
{
    auto writeFailure = [](FileError error) {
        return Unexpected(storeError(BoardStoreError::Kind::Write, std::move(error)));
    };

    // Encode first: a board list that cannot be written must not disturb any file.
    auto encoded = encodeBoards(boards);
    if (!encoded)
        return Unexpected(storeError(BoardStoreError::Kind::Encode, std::nullopt, encoded.error()));

    if (auto made = createDirectories(m_directory, 0700); !made)
        return writeFailure(made.error());
    removeStaleTemporaryFiles(m_directory);

    const std::filesystem::path file = m_directory / boardFileName;
    auto current = readFileBytes(file);
    if (current) {
        if (decodesAsBoards(*current)) {
            if (auto copied = writeFileAtomically(m_directory / previousFileName, *current, 0600); !copied)
                return writeFailure(copied.error());
        } else {
            // The board file on disk is not a board list (it was never loaded): it goes aside
            // rather than being overwritten, with the last good list kept beside it.
            if (auto aside = setAsideUnreadable(m_directory); !aside)
                return Unexpected(storeError(BoardStoreError::Kind::Move, aside.error()));
        }
    } else if (!(current.error().domain == FileError::Domain::File && current.error().code == FileError::noSuchFile)) {
        // A board file we cannot read may hold boards we have never seen: never replace it blindly.
        return Unexpected(storeError(BoardStoreError::Kind::Read, current.error()));
    }

    if (auto written = writeFileAtomically(file, *encoded, 0600); !written)
        return writeFailure(written.error());
    return {};
}

}
