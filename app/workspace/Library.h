#pragma once

// Library: the one owner of all boards in the application. It is made once at start-up, before
// any window, and lives until the process ends. It holds the shared catalogue, the board store
// of the board folder chosen for the run, and the boards loaded from it (the starter boards when
// there are none, one empty "Unreadable board" when the board file could not be read). Every
// board window's BoardSession reads and edits the boards here and saves them after each change.
//
// Invariant: from `create` on, `boards` holds at least one board; nothing removes a board.
//
// Published properties (boards, error, boardNotice) announce each change on their signal after
// it took effect; `saved` reports every save and whether it succeeded (tools watch it). Main
// thread only.

#include "app/common/Published.h"
#include "core/base/Expected.h"
#include "core/base/FileError.h"
#include "core/base/TestOrQARun.h"
#include "core/boards/Board.h"
#include "core/boards/BoardStore.h"
#include "core/catalogue/Catalogue.h"

#include <sigc++/sigc++.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

class BoardSession;

// Why the library could not be made: the catalogue resource is missing or invalid. The
// application shows `message` with the error's description and ends with status 1.
struct CatalogueFailure {
    static constexpr std::string_view message = "Catalogue resource missing or invalid";
    FileError error;

    std::string informativeText() const { return error.describe(); }
};

class Library {
public:
    static constexpr std::string_view unreadableNotice = "This board could not be read";
    static constexpr std::string_view unreadableBoardName = "Unreadable board";

    using CatalogueSource = std::function<Expected<Catalogue, FileError>()>;

    // Loads the catalogue (by default the shared bundled one) and the boards of `store`. The
    // environment and arguments decide whether this is a test or QA run, in which every board
    // and pane address that parses as a URL and leaves the machine becomes the welcome page, in
    // memory only: the next save writes it. The store's folder is taken as given (boardFolder
    // already applied LUMORA_QA_STORE).
    static Expected<std::shared_ptr<Library>, CatalogueFailure> create(BoardStore store,
        const ProcessEnvironment& environment, const std::vector<std::string>& arguments,
        const CatalogueSource& catalogue = Catalogue::sharedBundled);

    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const Catalogue& catalogue() const { return m_catalogue; }
    const BoardStore& store() const { return m_store; }

    const std::vector<Board>& boards() const { return m_boards; }
    // Applies a change to the boards in place (edits by index, appends) and announces it. The
    // change must leave at least one board.
    void changeBoards(const std::function<void(std::vector<Board>&)>& change);
    sigc::signal<void()>& boardsChanged() { return m_boardsChanged; }

    // The text of the last failed save; the board window shows it and clears it.
    const std::optional<std::string>& error() const { return m_error.get(); }
    void setError(std::optional<std::string> error) { m_error.set(std::move(error)); }
    sigc::signal<void(const std::optional<std::string>&)>& errorChanged() { return m_error.changed(); }

    // A notice about the board file (repairs made while loading, an unreadable file).
    const std::optional<std::string>& boardNotice() const { return m_boardNotice.get(); }
    void setBoardNotice(std::optional<std::string> notice) { m_boardNotice.set(std::move(notice)); }
    sigc::signal<void(const std::optional<std::string>&)>& boardNoticeChanged() { return m_boardNotice.changed(); }

    // The session that was made, opened a board or had its window shown last; held weakly.
    std::shared_ptr<BoardSession> activeSession() const { return m_activeSession.lock(); }
    void setActiveSession(std::weak_ptr<BoardSession> session) { m_activeSession = std::move(session); }

    // Writes all boards through the store. A failure sets `error` to the store's description
    // and keeps the boards in memory; nothing is retried until the next change saves again.
    void save();
    sigc::signal<void(bool)>& saved() { return m_saved; }

    // The board file was unreadable: the notice, and one empty board to work on. Not saved here.
    void recordUnreadableBoard();
    // The same, with a notice that also says what the store did: where it moved the unreadable
    // file and where it keeps the previous boards.
    void recordUnreadableBoard(const BoardStoreError& error);
    static std::string unreadableNoticeText(const BoardStoreError& error);

private:
    struct Private { };
    void addUnreadableBoard(std::string notice);

public:
    Library(Private, Catalogue catalogue, BoardStore store);

private:
    Catalogue m_catalogue;
    BoardStore m_store;
    std::vector<Board> m_boards;
    Published<std::optional<std::string>> m_error;
    Published<std::optional<std::string>> m_boardNotice;
    std::weak_ptr<BoardSession> m_activeSession;
    sigc::signal<void()> m_boardsChanged;
    sigc::signal<void(bool)> m_saved;
};

}
