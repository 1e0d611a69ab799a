// The board and pane operations of a board session that the board window, the pane cards, the
// sidebar, the canvas and the menu commands call. Each is one `updateBoard` or `updatePane`
// (which save and refresh), or appends a board to the library, saves and opens it.

#include "app/workspace/BoardSession.h"

#include "core/resolver/Resolver.h"

#include <algorithm>

namespace lumora {

void BoardSession::renameBoard(const std::string& name)
{
    // Stored as given; an empty or repeated name is not refused.
    updateBoard([&](Board& board) { board.name = name; });
}

void BoardSession::toggleLinking()
{
    updateBoard([](Board& board) { board.linking = !board.linking; });
}

void BoardSession::addPane(std::optional<std::string> deviceID, std::optional<std::string> browserID)
{
    // A present id becomes a view into the parameter's own string, which outlives the call; an
    // absent one passes as nullopt.
    Pane pane = catalogue().defaultPane(deviceID ? std::optional<std::string_view>(*deviceID) : std::nullopt,
        browserID ? std::optional<std::string_view>(*browserID) : std::nullopt);
    pane.url = board().url;
    updateBoard([&](Board& board) { board.panes.push_back(pane); });
    setSelectedID(pane.id);
}

void BoardSession::appendAndOpen(Board board)
{
    // Read first, since the board is moved into the library on the next line.
    UUID id = board.id;
    m_library->changeBoards([&](std::vector<Board>& boards) { boards.push_back(std::move(board)); });
    // Saved before open, so the opened board is already in the saved library.
    m_library->save();
    open(id);
}

void BoardSession::newBoard()
{
    appendAndOpen(Board(std::string(newBoardName), {}));
}

void BoardSession::duplicateBoard()
{
    Board copy = board();
    // Fresh board and pane ids, so nothing in the copy shares an id with the original.
    copy.id = UUID::random();
    copy.name += duplicateSuffix;
    for (Pane& pane : copy.panes)
        pane.id = UUID::random();
    appendAndOpen(std::move(copy));
}

void BoardSession::duplicatePane()
{
    // With no selection nothing is copied; the copy goes at the end of the board, not beside the
    // original.
    const Pane* selected = selectedPane();
    if (!selected)
        return;
    Pane copy = *selected;
    copy.id = UUID::random();
    updateBoard([&](Board& board) { board.panes.push_back(copy); });
    setSelectedID(copy.id);
}

void BoardSession::toggleDualTheme()
{
    const Pane* selected = selectedPane();
    if (!selected)
        return;
    // Taken by value so the twin is built from the pane as it was before the board changes.
    const Pane original = *selected;
    updatePane(original.id, [](Pane& pane) { pane.linked = true; });
    Pane twin = original;
    twin.id = UUID::random();
    // Only "dark" gives "light"; any other theme, empty included, gives a "dark" twin, and calling
    // again adds another twin.
    twin.theme = original.theme == "dark" ? "light" : "dark";
    twin.linked = true;
    updateBoard([&](Board& board) {
        auto after = std::find_if(board.panes.begin(), board.panes.end(), [&](const Pane& pane) { return pane.id == original.id; });
        // The twin goes right after the original: A B C with B doubled gives A B B' C; if the
        // original is no longer there, the twin is appended.
        board.panes.insert(after == board.panes.end() ? board.panes.end() : after + 1, twin);
        board.linking = true;
    });
    setSelectedID(twin.id);
}

void BoardSession::removePane()
{
    if (!m_selectedID.get())
        return;
    UUID id = *m_selectedID.get();
    stopRuntime(id);
    updateBoard([&](Board& board) { std::erase_if(board.panes, [&](const Pane& pane) { return pane.id == id; }); });
    const Board& shown = board();
    // Selection falls back to the first remaining pane, or to none on an empty board.
    setSelectedID(shown.panes.empty() ? std::nullopt : std::optional<UUID>(shown.panes.front().id));
}

// Reinserts pane before `before`, or last if `before` isn't found. For example, A B C moving C
// before A gives C A B. A pane moved before itself goes to the end, since it was erased before the
// search.
void BoardSession::movePane(Board& board, const UUID& pane, const UUID& before)
{
    auto moved = std::find_if(board.panes.begin(), board.panes.end(), [&](const Pane& p) { return p.id == pane; });
    if (moved == board.panes.end())
        return;
    Pane taken = std::move(*moved);
    board.panes.erase(moved);
    auto target = std::find_if(board.panes.begin(), board.panes.end(), [&](const Pane& p) { return p.id == before; });
    board.panes.insert(target, std::move(taken));
}

void BoardSession::movePane(Board& board, const UUID& pane, int offset)
{
    // Swaps rather than shifts: in A B C D, B with offset 5 clamps to index 3 and gives A D C B. A
    // found pane means the list is non-empty, so last is at least 0.
    auto found = std::find_if(board.panes.begin(), board.panes.end(), [&](const Pane& p) { return p.id == pane; });
    if (found == board.panes.end())
        return;
    // Offsets are small (±1 from the commands); the arithmetic is done wide so none overflows.
    long long i = found - board.panes.begin();
    long long last = static_cast<long long>(board.panes.size()) - 1;
    long long k = std::clamp(i + static_cast<long long>(offset), 0LL, last);
    if (k != i)
        std::swap(board.panes[static_cast<std::size_t>(i)], board.panes[static_cast<std::size_t>(k)]);
}

void BoardSession::rotate()
{
    const Pane* selected = selectedPane();
    if (!selected)
        return;
    auto allowed = postureOrientations(catalogue().device(selected->deviceId), selected->postureId);
    std::string current;
    // The resolved orientation is preferred; an unresolved pane uses its stored one.
    if (auto resolved = Resolver::resolve(*selected, catalogue(), 0))
        current = resolved->selection()["orientation"].string();
    else
        current = selected->orientation;
    // Anything but "portrait", empty included, becomes "portrait"; a result the posture disallows
    // changes nothing.
    std::string next = current == "portrait" ? "landscape" : "portrait";
    if (std::find(allowed.begin(), allowed.end(), next) == allowed.end())
        return;
    updatePane(selected->id, [&](Pane& pane) { pane.orientation = next; });
}

void BoardSession::nextFoldPosture()
{
    const Pane* selected = selectedPane();
    if (!selected)
        return;
    const JSON& device = catalogue().device(selected->deviceId);
    std::vector<std::string> ids;
    for (const JSON& posture : device["postures"].array())
        ids.push_back(posture["id"].string());
    // A posture not in the device's list, or a device with no postures, leaves the pane unchanged.
    auto found = std::find(ids.begin(), ids.end(), selected->postureId);
    if (found == ids.end())
        return;
    // Wraps around: with three postures and the current one at index 2, (2 + 1) % 3 gives index 0.
    std::string next = ids[static_cast<std::size_t>(found - ids.begin() + 1) % ids.size()];
    auto allowed = postureOrientations(device, next);
    updatePane(selected->id, [&](Pane& pane) {
        pane.postureId = next;
        // A disallowed orientation becomes the new posture's first allowed one; an empty list
        // keeps it.
        if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), pane.orientation) == allowed.end())
            pane.orientation = allowed.front();
    });
}

void BoardSession::openLatestQCBoard(const std::string& capturePath, const std::string& engine, const std::string& fidelity)
{
    Pane pane = catalogue().defaultPane();
    pane.capturePath = capturePath;
    pane.captureEngine = engine;
    pane.captureFidelity = fidelity;
    // Each call appends a new board, named prefix plus engine, with one default pane carrying the
    // capture settings.
    appendAndOpen(Board(std::string(qcBoardPrefix) + engine, { pane }));
}

void BoardSession::confirmCapture(const std::filesystem::path& file, std::vector<std::string> notes)
{
    // Each call takes a new generation, and the delayed clear acts only if it is still current. If
    // capture is confirmed twice, the first timer sees 2, not 1, and returns.
    std::uint64_t generation = ++m_captureConfirmationGeneration;
    m_captureURL.set(file);
    m_captureNotes.set(std::move(notes));
    setNotice("Saved " + file.filename().string() + " to " + file.parent_path().string());
    m_captureConfirmationArmed = true;
    // Weak, so the timer neither keeps the session alive nor touches one already gone.
    std::weak_ptr<BoardSession> weak = weak_from_this();
    m_scheduler->after(captureConfirmationMilliseconds, [weak, generation] {
        auto self = weak.lock();
        if (!self || self->m_captureConfirmationGeneration != generation)
            return;
        self->m_captureConfirmationArmed = false;
        self->m_captureURL.set(std::nullopt);
        self->m_captureNotes.set({});
        self->setNotice(std::nullopt);
    });
}

}
