/*
 * Builds the Library in a fixed order. It loads the catalogue, then the boards through the store.
 * An unreadable file is recorded as a notice plus one empty board. A load with no boards gets the
 * starter boards, and test or QA runs rewrite addresses that leave the machine. Edits go through
 * changeBoards, which announces them, and save writes through the store and reports the result.
 */
#include "app/workspace/Library.h"

#include "core/base/LocalPages.h"
#include "core/base/URLComponents.h"
#include "core/scripts/AnalyticsRules.h"

namespace lumora {

namespace {

// Test and QA runs never send a page off the machine: an address that parses as a URL and does
// not name a loopback host becomes the welcome page. Text that is no URL stays as it is.
void keepOnMachine(std::string& url)
{
    if (url.empty() || !URLComponents::parse(url))
        return;
    if (!AnalyticsRules::isLoopback(url))
        url = std::string(LocalPages::welcome);
}

}

Library::Library(Private, Catalogue catalogue, BoardStore store)
    : m_catalogue(std::move(catalogue))
    , m_store(std::move(store))
{
}

Expected<std::shared_ptr<Library>, CatalogueFailure> Library::create(BoardStore store,
    const ProcessEnvironment& environment, const std::vector<std::string>& arguments, const CatalogueSource& catalogue)
{
    auto loaded = catalogue();
    if (!loaded)
        return Unexpected(CatalogueFailure { loaded.error() });
    auto library = std::make_shared<Library>(Private {}, std::move(*loaded), std::move(store));

    std::weak_ptr<Library> weak = library;
    // The notice callback captures the library weakly, so it cannot keep the library alive. A
    // notice arriving after the library is gone is dropped.
    auto boards = library->m_store.load(&library->m_catalogue, [weak](const std::string& notice) {
        if (auto self = weak.lock())
            self->setBoardNotice(notice);
    });
    if (boards)
        library->m_boards = std::move(*boards);
    else
        library->recordUnreadableBoard(boards.error());
    // An unreadable file has already added its one empty board, so starter boards come only when
    // the store loaded zero boards.
    if (library->m_boards.empty())
        library->m_boards = Board::starters(library->m_catalogue);

    if (isTestOrQARun(environment, arguments)) {
        for (Board& board : library->m_boards) {
            keepOnMachine(board.url);
            for (Pane& pane : board.panes)
                keepOnMachine(pane.url);
        }
    }
    return library;
}

void Library::changeBoards(const std::function<void(std::vector<Board>&)>& change)
{
    change(m_boards);
    m_boardsChanged.emit();
}

void Library::save()
{
    auto written = m_store.save(m_boards);
    if (!written)
        setError(written.error().describe());
    // Emitted after both success and failure. On failure the error is set first, so observers of
    // saved can already read it.
    m_saved.emit(written.has_value());
}

void Library::recordUnreadableBoard()
{
    addUnreadableBoard(std::string(unreadableNotice));
}

void Library::recordUnreadableBoard(const BoardStoreError& error)
{
    addUnreadableBoard(unreadableNoticeText(error));
}

void Library::addUnreadableBoard(std::string notice)
{
    setBoardNotice(std::move(notice));
    changeBoards([](std::vector<Board>& boards) { boards.emplace_back(std::string(unreadableBoardName), std::vector<Pane> {}); });
}

std::string Library::unreadableNoticeText(const BoardStoreError& error)
{
    std::string text(unreadableNotice);
    // Without a set-aside path, the notice ends with the store's description. With one it reads,
    // for example, "This board could not be read. The unreadable file was moved to <path>."
    if (!error.setAside)
        return text + ". " + error.describe();
    // The user finds the file by its full path; the kept boards lie beside it.
    text += ". The unreadable file was moved to " + error.setAside->string();
    if (error.keptPrevious)
        text += "; the previous boards are kept beside it in " + error.keptPrevious->filename().string();
    return text + ".";
}

}
