/*
 * Applies the board session's rules to an in-memory board and prints each session call a pane
 * runtime makes as a "session" line, numbered by pane where the printer knows the pane. Runtimes
 * are made on first request by the factory, one per pane id, and registered with the link bus at
 * that moment. Pane changes and committed navigations go through updateBoard, which then
 * reconfigures the device host of every live runtime. Navigation intents and commits feed the link
 * bus, and a single main-loop task waits for the bus's next navigation deadline, re-arming itself
 * after each tick.
 */
#include "tools/lumora-pane-host/SessionDouble.h"

#include "app/panes/DeviceHostInterface.h"
#include "core/resolver/Resolver.h"

#include <cmath>

namespace lumora::panehost {

SessionDouble::SessionDouble(Catalogue catalogue, Board board, PaneRuntimeFactory factory, Printer& printer)
    : m_catalogue(std::move(catalogue))
    , m_board(std::move(board))
    , m_factory(std::move(factory))
    , m_printer(printer)
{
    // The first pane starts selected; an empty board leaves the selection empty.
    if (!m_board.panes.empty())
        m_selectedID = m_board.panes.front().id;
}

void SessionDouble::log(std::string_view call, std::optional<UUID> pane, JSON arguments)
{
    std::optional<int> number;
    if (pane)
        number = m_printer.numberOf(*pane);
    m_printer.print("session", number, JSON { { "call", call }, { "args", std::move(arguments) } });
}

// The pointer points into m_board.panes, so it must not be kept across a change to the board.
const Pane* SessionDouble::paneWith(const UUID& id) const
{
    for (const Pane& pane : m_board.panes) {
        if (pane.id == id)
            return &pane;
    }
    return nullptr;
}

void SessionDouble::setSelectedID(std::optional<UUID> id)
{
    m_selectedID = id;
}

void SessionDouble::setNotice(std::optional<std::string> notice)
{
    // Logged before it is stored; a cleared notice prints as null and is still appended, so
    // notices() keeps clears in order too.
    log("setNotice", std::nullopt, JSON::array({ notice ? JSON(*notice) : JSON() }));
    m_notices.push_back(std::move(notice));
}

void SessionDouble::confirmCapture(const std::filesystem::path& file, std::vector<std::string> notes)
{
    JSON::Array noteList(notes.begin(), notes.end());
    log("confirmCapture", std::nullopt, JSON::array({ JSON(file.string()), JSON(std::move(noteList)) }));
}

std::shared_ptr<PaneRuntimeInterface> SessionDouble::existingRuntime(const UUID& pane) const
{
    auto found = m_runtimes.find(pane);
    return found == m_runtimes.end() ? nullptr : found->second;
}

// Only the first call for an id registers the pane with the link bus and calls the factory; later
// calls return that runtime even if the pane's url has changed since.
std::shared_ptr<PaneRuntimeInterface> SessionDouble::runtime(const Pane& pane)
{
    if (auto existing = existingRuntime(pane.id))
        return existing;
    m_linkBus.registerPane(pane.id, pane.url);
    // weak_from_this() is empty unless the session is owned by a shared_ptr, so the session must
    // be made with make_shared before any runtime is requested.
    auto created = m_factory(pane.id, weak_from_this());
    m_runtimes[pane.id] = created;
    return created;
}

void SessionDouble::noteInput(const UUID& pane)
{
    log("noteInput", pane);
    m_linkBus.input(pane, ToolbarMachine::nowMilliseconds());
    m_selectedID = pane;
}

void SessionDouble::noteNavigationIntent(const UUID& pane)
{
    log("noteNavigationIntent", pane);
    // One timestamp serves both the input and the intent, so the bus sees them at the same moment.
    double now = ToolbarMachine::nowMilliseconds();
    m_linkBus.input(pane, now);
    m_selectedID = pane;
    m_linkBus.navigationIntent(pane, now);
    scheduleNavigationDeadline();
}

void SessionDouble::scheduleNavigationDeadline()
{
    // Cancelled first so at most one deadline task is pending; when the bus has no deadline, none
    // is left.
    m_navigationDeadline.cancel();
    auto deadline = m_linkBus.nextNavigationDeadline();
    if (!deadline)
        return;
    // A deadline already past gives 0, and the delay is rounded up and capped at one hour: a
    // deadline 1234.2 ms ahead waits 1235 ms.
    double delay = std::max(0.0, *deadline - ToolbarMachine::nowMilliseconds());
    // The task holds the session weakly and does nothing once the session is gone.
    std::weak_ptr<SessionDouble> weak = weak_from_this();
    m_navigationDeadline = MainLoopTask::after(static_cast<unsigned>(std::min(std::ceil(delay), 3600000.0)), [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Tick, publish, then re-arm: the chain continues until the bus reports no deadline.
        self->m_linkBus.tickNavigation(ToolbarMachine::nowMilliseconds());
        self->publishSyncState();
        self->scheduleNavigationDeadline();
    });
}

void SessionDouble::publishSyncState()
{
    // Members without a created runtime are skipped, not created.
    for (const auto& [id, member] : m_linkBus.members()) {
        if (auto runtime = existingRuntime(id))
            runtime->setNotInSync(member.notInSync);
    }
}

void SessionDouble::didCommitNavigation(const UUID& id, const std::string& url)
{
    log("didCommitNavigation", id, JSON::array({ url }));
    // file: addresses are logged but change neither the board nor the link bus.
    if (url.starts_with("file:"))
        return;
    const Pane* found = paneWith(id);
    if (!found)
        return;
    // Copied now because updateBoard below changes the board that `found` points into.
    bool linked = found->linked;
    double now = ToolbarMachine::nowMilliseconds();
    // Asked before navigation() hands this commit to the bus.
    bool mayNavigate = m_linkBus.mayNavigate(id, now);
    auto message = m_linkBus.navigation(id, url, true, true, now);
    publishSyncState();
    scheduleNavigationDeadline();
    bool canonical = LinkBus::normalized(m_linkBus.canonicalURL()) == LinkBus::normalized(url);
    updateBoard([&](Board& board) {
        for (Pane& pane : board.panes) {
            if (pane.id == id) {
                pane.url = url;
                break;
            }
        }
        // The board's address follows this pane when the commit matches the bus's canonical URL,
        // or when a linked pane may navigate with linking on.
        if (canonical || (mayNavigate && board.linking && linked))
            board.url = url;
    });
    if (!mayNavigate || !m_board.linking || !linked || !message)
        return;
    // Followers are copied because runtime() and updatePane change the board during the loop.
    std::vector<Pane> followers;
    for (const Pane& pane : m_board.panes) {
        if (pane.id != id && pane.linked)
            followers.push_back(pane);
    }
    for (const Pane& pane : followers) {
        auto follower = runtime(pane);
        // The bus decides per follower; a follower it refuses keeps its address and page.
        if (!m_linkBus.receive(*message, pane.id, follower->currentURL(), ToolbarMachine::nowMilliseconds()))
            continue;
        updatePane(pane.id, [&](Pane& changed) { changed.url = url; });
        // Loaded only when the follower is not already at the address.
        if (follower->currentURL() != url)
            follower->load(url);
    }
}

void SessionDouble::requestToolbar(ToolbarMachine::State state, const UUID& id)
{
    log("requestToolbar", id, JSON::array({ ToolbarMachine::rawValue(state) }));
    // None never fans out; a requester with its keyboard open or outside the board stops here too.
    if (state == ToolbarMachine::State::None)
        return;
    const Pane* requester = paneWith(id);
    if (requester && requester->keyboardOpen)
        return;
    if (!m_board.linking || !requester || !requester->linked)
        return;
    std::vector<Pane> others;
    for (const Pane& pane : m_board.panes) {
        if (pane.id != id && pane.linked)
            others.push_back(pane);
    }
    for (const Pane& pane : others) {
        auto follower = runtime(pane);
        ToolbarMachine* machine = follower->toolbarMachine();
        if (!machine)
            continue;
        // The follower's transition starts only when its machine accepted the request.
        if (machine->request(state, ToolbarMachine::nowMilliseconds()))
            follower->beginToolbarTransition(false);
    }
}

void SessionDouble::updatePane(std::optional<UUID> id, const std::function<void(Pane&)>& change)
{
    // An empty id falls back to the selected pane; with neither, the call is logged with no pane
    // and nothing changes.
    std::optional<UUID> target = id ? id : m_selectedID;
    if (!target) {
        log("updatePane", target);
        return;
    }
    // The call is printed with the members the change gives the pane (as its file has them, and
    // the drawn toolbar's state).
    JSON changed = JSON::emptyObject();
    // The change runs first on a copy to list only the encoded members it alters, e.g. a new url
    // prints as {"url": …}; an unknown id prints an empty object but the board is still refreshed.
    if (const Pane* pane = paneWith(*target)) {
        Pane copy = *pane;
        change(copy);
        auto before = pane->encode();
        auto after = copy.encode();
        if (before && after) {
            for (const auto& [key, value] : after->object()) {
                if (!((*before)[key] == value))
                    changed = changed.with(key, value);
            }
        }
        // The drawn toolbar's state is the pane's, but no member of its file.
        if (copy.toolbarState != pane->toolbarState)
            changed = changed.with("toolbarState", copy.toolbarState);
    }
    log("updatePane", target, JSON::array({ changed }));
    // The change runs a second time here on the real pane, so it must give the same result twice.
    updateBoard([&](Board& board) {
        for (Pane& pane : board.panes) {
            if (pane.id == *target) {
                change(pane);
                break;
            }
        }
    });
}

void SessionDouble::updateBoard(const std::function<void(Board&)>& change)
{
    change(m_board);
    // Every live pane of the board is refreshed, whether or not the change touched it.
    for (const Pane& pane : std::vector<Pane>(m_board.panes)) {
        auto live = existingRuntime(pane.id);
        if (!live)
            continue;
        auto host = live->deviceHost();
        // A runtime with no device host only reapplies its linking.
        if (!host) {
            live->applyLinking();
            continue;
        }
        // A pane that does not resolve is left unconfigured, without a log line.
        auto resolved = Resolver::resolve(pane, m_catalogue, 0);
        if (!resolved)
            continue;
        host->configure(pane, *resolved);
        host->layoutNow();
    }
}

bool SessionDouble::replayLinkedProgress(const UUID& id)
{
    log("replayLinkedProgress", id);
    // False when linking is off, the pane is unknown or unlinked, or the bus's leader is missing,
    // unknown or unlinked.
    if (!m_board.linking)
        return false;
    const Pane* pane = paneWith(id);
    if (!pane || !pane->linked)
        return false;
    auto leader = m_linkBus.leader();
    if (!leader)
        return false;
    const Pane* leading = paneWith(*leader);
    if (!leading || !leading->linked)
        return false;
    // Every linked pane with a runtime, the leader and the caller included, gets the bus's
    // progress.
    for (const Pane& linked : m_board.panes) {
        if (!linked.linked)
            continue;
        if (auto live = existingRuntime(linked.id))
            live->applyScroll(m_linkBus.progressY(), m_linkBus.progressX(), std::nullopt, true);
    }
    return true;
}

}
