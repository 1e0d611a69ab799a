/*
 * Keeps one window's view of the shared library: which board is shown, which pane is selected, and
 * a map of pane runtimes made on demand through the injected factory. `create` ties the session to
 * the library's `boardsChanged` signal through a weak pointer, so a change made elsewhere drops
 * the runtimes of panes that left the shown board and is passed on as `changed`. `open` and
 * `updateBoard` are the two paths that reshape what is shown. `open` discards every runtime and
 * the link bus. `updateBoard` edits the library's board in place, saves, emits `changed` once and
 * reconfigures every live pane. Each of `create`, `open` and `updateBoard` ends with
 * `prewarmRuntimes`.
 */
#include "app/workspace/BoardSession.h"

#include "core/resolver/Resolver.h"

#include <map>

namespace lumora {

BoardSession::BoardSession(Private, std::shared_ptr<Library> library, RuntimeFactory factory,
    std::shared_ptr<Clock> clock, std::shared_ptr<Scheduler> scheduler)
    : m_library(std::move(library))
    , m_factory(std::move(factory))
    , m_clock(std::move(clock))
    , m_scheduler(std::move(scheduler))
    , m_address(std::string(LocalPages::welcome))
{
}

std::shared_ptr<BoardSession> BoardSession::create(std::shared_ptr<Library> library, RuntimeFactory factory,
    std::shared_ptr<Clock> clock, std::shared_ptr<Scheduler> scheduler)
{
    // The `Private` tag lets only the class call the constructor, so every session is owned by a
    // `shared_ptr`, which `weak_from_this` in `runtime` and the timers depend on.
    auto session = std::make_shared<BoardSession>(Private {}, std::move(library), std::move(factory), std::move(clock),
        std::move(scheduler));
    // The library must hold at least one board here, since `front()` of an empty vector is
    // undefined.
    const Board& first = session->m_library->boards().front();
    session->m_boardID.set(first.id);
    session->m_selectedID.set(first.panes.empty() ? std::nullopt : std::optional<UUID>(first.panes.front().id));
    session->m_library->setActiveSession(session);
    // Another window's edit can take panes off this session's board; their runtimes go with them,
    // and the views of this session (the inspector among them) hear of it as of an edit made
    // here. An edit made here announces itself once, after its save.
    std::weak_ptr<BoardSession> weak = session;
    // The lambda holds the session weakly so the library's signal does not keep it alive; a call
    // that arrives after the session is gone returns at once.
    session->m_boardsConnection = session->m_library->boardsChanged().connect([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->dropOrphanedRuntimes();
        // `updateBoard` emits `changed` itself after saving, so the announcement raised during its
        // edit is not passed on; orphaned runtimes are still dropped.
        if (!self->m_updatingBoard)
            self->m_changed.emit();
    });
    session->prewarmRuntimes();
    return session;
}

BoardSession::~BoardSession()
{
    // The library signal is disconnected first, so no callback reaches a session that is being
    // torn down.
    m_boardsConnection.disconnect();
    for (auto& [id, runtime] : m_runtimes)
        runtime->stop();
}

// MARK: State

const Board& BoardSession::board() const
{
    const auto& boards = m_library->boards();
    for (const Board& board : boards) {
        if (board.id == m_boardID.get())
            return board;
    }
    // With no board matching the id, the first board is shown; `boardIndex` returns nothing in
    // that case.
    return boards.front();
}

const Pane* BoardSession::selectedPane() const
{
    return m_selectedID.get() ? paneOnBoard(*m_selectedID.get()) : nullptr;
}

const Pane* BoardSession::paneOnBoard(const UUID& id) const
{
    for (const Pane& pane : board().panes) {
        if (pane.id == id)
            return &pane;
    }
    return nullptr;
}

std::optional<std::size_t> BoardSession::boardIndex() const
{
    const auto& boards = m_library->boards();
    for (std::size_t i = 0; i < boards.size(); ++i) {
        if (boards[i].id == m_boardID.get())
            return i;
    }
    return std::nullopt;
}

std::shared_ptr<PaneRuntimeInterface> BoardSession::existingRuntime(const UUID& pane) const
{
    auto found = m_runtimes.find(pane);
    return found == m_runtimes.end() ? nullptr : found->second;
}

// MARK: Boards and runtimes

void BoardSession::open(const UUID& boardID)
{
    // A new generation makes any deadline timer still pending from the previous board do nothing.
    ++m_navigationDeadlineGeneration;
    m_navigationDeadlineArmed = false;
    m_library->setActiveSession(weak_from_this());
    // The runtimes are moved out before they are stopped, so the map is already empty while each
    // stops; `clear` brings the moved-from map to a known empty state.
    auto stopping = std::move(m_runtimes);
    m_runtimes.clear();
    for (auto& [id, runtime] : stopping)
        runtime->stop();
    m_visiblePaneIDs.clear();
    // The fresh link bus comes first: views that hear of the new board make its runtimes at
    // once, and each must register on the bus the board keeps.
    m_linkBus = LinkBus();
    m_boardID.set(boardID);
    const Board& shown = board();
    m_selectedID.set(shown.panes.empty() ? std::nullopt : std::optional<UUID>(shown.panes.front().id));
    m_address.set(board().url);
    prewarmRuntimes();
}

std::shared_ptr<PaneRuntimeInterface> BoardSession::runtime(const Pane& pane)
{
    if (auto existing = existingRuntime(pane.id))
        return existing;
    // A pane is registered on the bus with its stored url at the moment its runtime is made, never
    // before.
    m_linkBus.registerPane(pane.id, pane.url);
    auto created = m_factory(pane.id, weak_from_this());
    m_runtimes[pane.id] = created;
    return created;
}

void BoardSession::prewarmRuntimes()
{
    // For example, a board of 11 panes makes no runtimes here and one of 12 makes them all.
    if (board().panes.size() < prewarmPaneCount)
        return;
    // The panes are copied so the loop does not walk the library's vector while runtimes are made
    // and configured.
    const std::vector<Pane> panes = board().panes;
    for (const Pane& pane : panes) {
        // Panes that show a capture file, and panes that already have a runtime, are skipped.
        if (m_runtimes.contains(pane.id) || pane.capturePath)
            continue;
        auto resolved = Resolver::resolve(pane, catalogue(), 0);
        // A pane that does not resolve gets no runtime now; `runtime` makes one later when
        // something asks for it.
        if (!resolved)
            continue;
        auto live = runtime(pane);
        Viewport current = resolved->current();
        // The runtime is given its view size before it is configured.
        live->setViewSize(current.w, current.h);
        live->configure(pane, *resolved);
    }
}

void BoardSession::setPaneVisible(const UUID& pane, const std::shared_ptr<PaneRuntimeInterface>& runtime, bool visible)
{
    auto held = existingRuntime(pane);
    // A card whose runtime is not the one the session holds for the pane is stale and changes
    // nothing.
    if (!held || held != runtime)
        return;
    if (visible)
        m_visiblePaneIDs.insert(pane);
    else
        m_visiblePaneIDs.erase(pane);
}

void BoardSession::updateBoard(const BoardChange& change)
{
    auto index = boardIndex();
    if (!index)
        return;
    const Catalogue& catalogue = this->catalogue();
    // The flag covers only `changeBoards`, so the library's announcement during the edit is not
    // emitted as a second `changed`.
    m_updatingBoard = true;
    m_library->changeBoards([&](std::vector<Board>& boards) {
        Board& target = boards[*index];
        // Each pane as it was before the change, keyed by id, for the posture comparison below.
        std::map<UUID, Pane> before;
        for (const Pane& pane : target.panes)
            before.emplace(pane.id, pane);
        change(target);
        // A Duo that opens takes the first orientation its new posture allows, and a tab.
        for (Pane& pane : target.panes) {
            auto old = before.find(pane.id);
            if (old == before.end())
                continue;
            // Only a pane that existed before, was an "iphone-duo" in the "closed" posture, and is
            // now in another posture is adjusted; added panes and other devices keep what the
            // change set.
            if (old->second.deviceId != "iphone-duo" || old->second.postureId != "closed" || pane.postureId == "closed")
                continue;
            auto allowed = postureOrientations(catalogue.device(pane.deviceId), pane.postureId);
            // The orientation becomes the first one the new posture allows, or "landscape" when
            // the catalogue lists none.
            pane.orientation = allowed.empty() ? "landscape" : allowed.front();
            if (!pane.tabCount)
                pane.tabCount = 1;
        }
    });
    m_updatingBoard = false;
    // The boards are saved and `changed` is sent once, only after the edit is complete.
    m_library->save();
    m_changed.emit();

    // Every live pane of the board is refreshed, whether or not the change touched it.
    const std::vector<Pane> panes = board().panes;
    for (const Pane& pane : panes) {
        auto live = existingRuntime(pane.id);
        if (!live)
            continue;
        auto host = live->deviceHost();
        // A runtime with no device host only re-applies its linking.
        if (!host) {
            live->applyLinking();
            continue;
        }
        auto resolved = Resolver::resolve(pane, catalogue, 0);
        if (!resolved)
            continue;
        host->configure(pane, *resolved);
        host->layoutNow();
    }
    // An edit that brings the board to 12 panes makes the remaining runtimes here.
    prewarmRuntimes();
}

void BoardSession::updatePane(std::optional<UUID> pane, const std::function<void(Pane&)>& change)
{
    // With no pane given, the selected pane is edited; with neither, nothing happens and nothing
    // is saved.
    std::optional<UUID> target = pane ? pane : m_selectedID.get();
    if (!target)
        return;
    // An id that matches no pane still goes through `updateBoard`, so the boards are saved and
    // `changed` is sent unchanged.
    updateBoard([&](Board& board) {
        for (Pane& candidate : board.panes) {
            if (candidate.id == *target) {
                change(candidate);
                break;
            }
        }
    });
}

void BoardSession::stopRuntime(const UUID& pane)
{
    // The pane leaves the link bus even when the session holds no runtime for it.
    if (const LinkBus::Member* member = m_linkBus.member(pane))
        m_linkBus.unregister(pane, member->generation);
    auto found = m_runtimes.find(pane);
    if (found == m_runtimes.end())
        return;
    // The runtime is taken out of the map and the visible set before it is stopped.
    auto runtime = std::move(found->second);
    m_runtimes.erase(found);
    m_visiblePaneIDs.erase(pane);
    runtime->stop();
}

void BoardSession::dropOrphanedRuntimes()
{
    std::set<UUID> onBoard;
    for (const Pane& pane : board().panes)
        onBoard.insert(pane.id);
    // Ids are collected first because `stopRuntime` erases from `m_runtimes`, which would
    // invalidate the loop's iterator.
    std::vector<UUID> orphans;
    for (const auto& [id, runtime] : m_runtimes) {
        if (!onBoard.contains(id))
            orphans.push_back(id);
    }
    for (const UUID& id : orphans)
        stopRuntime(id);
}

}
