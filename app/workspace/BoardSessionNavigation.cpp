// The address field, navigation and linking of a board session: how a typed address becomes a
// load in the selected pane and its linked panes, and how the link bus's answers to input,
// navigation intents and commits become loads, reloads, scroll replays and toolbar requests.

#include "app/workspace/Address.h"
#include "app/workspace/BoardSession.h"

namespace lumora {

namespace {

// A pane follows the board when the board links its panes and the pane takes part.
bool follows(const Board& board, const Pane& pane)
{
    // On an unlinked board no pane follows, and the selected pane is the only one that receives an
    // address.
    return board.linking && pane.linked;
}

}

void BoardSession::goToAddress()
{
    // A blank field would become "https://" and overwrite the address of every receiving pane.
    if (trimmedAddress(m_address.get()).empty())
        return;
    // Normalization happens only after the blank check, so blank text never reaches the board.
    std::string address = normalizedAddress(m_address.get());

    // An address with credentials stops here: only the field is rewritten and the notice is set,
    // and nothing is stored or loaded.
    if (auto stripped = addressWithoutCredentials(address)) {
        m_address.set(std::move(*stripped));
        setNotice(std::string(credentialsNotice));
        return;
    }

    if (const Pane* selected = selectedPane()) {
        UUID id = selected->id;
        // The selected pane's runtime is made first, so it exists and is on the bus when its
        // intent is recorded.
        runtime(*selected);
        noteNavigationIntent(id);
    }
    m_address.set(address);
    // Storing goes through `updateBoard`, which saves, sends `changed` and reconfigures the live
    // panes before any load starts.
    storeAddress(address);

    // A copy, so the loop does not depend on the library's vector staying unchanged while runtimes
    // are made and loads begin.
    const Board shown = board();
    const std::optional<UUID> selectedID = m_selectedID.get();
    for (const Pane& pane : shown.panes) {
        // The selected pane loads even when it does not follow the board.
        if (!follows(shown, pane) && pane.id != selectedID)
            continue;
        auto live = runtime(pane);
        // A pane already showing the address is not loaded again.
        if (live->currentURL() != address)
            live->load(address);
    }
}

void BoardSession::storeAddress(const std::string& address)
{
    std::optional<UUID> selectedID = m_selectedID.get();
    updateBoard([&](Board& board) {
        board.url = address;
        for (Pane& pane : board.panes) {
            // The same rule as `goToAddress`: following panes and the selected one receive the
            // address.
            if (follows(board, pane) || pane.id == selectedID)
                pane.url = address;
        }
    });
}

void BoardSession::noteNavigationIntent(const UUID& pane)
{
    // A runtime of no pane of the board (a capture's offscreen copy) selects nothing.
    if (!paneOnBoard(pane))
        return;
    // Input is recorded before the intent, and both use the current clock time.
    m_linkBus.input(pane, now());
    m_selectedID.set(pane);
    m_linkBus.navigationIntent(pane, now());
    scheduleNavigationDeadline();
}

void BoardSession::noteInput(const UUID& pane)
{
    if (!paneOnBoard(pane))
        return;
    m_linkBus.input(pane, now());
    m_selectedID.set(pane);
}

void BoardSession::scheduleNavigationDeadline()
{
    // The new generation cancels any timer still pending, whether or not a new one is armed below.
    std::uint64_t generation = ++m_navigationDeadlineGeneration;
    m_navigationDeadlineArmed = false;
    auto deadline = m_linkBus.nextNavigationDeadline();
    if (!deadline)
        return;
    // A deadline already past fires at once; for example, a deadline of 1500 with now at 1700
    // gives a delay of 0.
    double delay = std::max(0.0, *deadline - now());
    m_navigationDeadlineArmed = true;
    std::weak_ptr<BoardSession> weak = weak_from_this();
    m_scheduler->after(delay, [weak, generation] {
        auto self = weak.lock();
        if (!self || self->m_navigationDeadlineGeneration != generation)
            return;
        self->m_navigationDeadlineArmed = false;
        // Each firing ticks the bus, pushes the sync flags to the runtimes and re-arms, until the
        // bus reports no deadline.
        self->m_linkBus.tickNavigation(self->now());
        self->publishSyncState();
        self->scheduleNavigationDeadline();
    });
}

void BoardSession::publishSyncState()
{
    // Bus members with no runtime are skipped; no runtime is made here.
    for (const auto& [id, member] : m_linkBus.members()) {
        if (auto live = existingRuntime(id))
            live->setNotInSync(member.notInSync);
    }
}

void BoardSession::sync(const UUID& pane)
{
    auto message = m_linkBus.sync(pane, now());
    // Nothing happens unless the bus answers with a url.
    if (!message || !message->url)
        return;
    std::string url = *message->url;
    auto live = existingRuntime(pane);
    if (live)
        live->setNotInSync(false);
    // The stored url is changed through `updatePane`, so it is saved before the runtime loads it.
    updatePane(pane, [&](Pane& changed) { changed.url = url; });
    if (live && live->currentURL() != url)
        live->load(url);
    scheduleNavigationDeadline();
}

void BoardSession::requestToolbar(ToolbarMachine::State state, const UUID& pane)
{
    // The `None` state is never spread to other panes.
    if (state == ToolbarMachine::State::None)
        return;
    const Pane* requester = paneOnBoard(pane);
    // A requester with its keyboard open spreads nothing.
    if (requester && requester->keyboardOpen)
        return;
    if (!board().linking || !requester || !requester->linked)
        return;
    const std::vector<Pane> panes = board().panes;
    for (const Pane& other : panes) {
        if (other.id == pane || !other.linked)
            continue;
        // Followers that have no runtime get one here, so every linked pane can take the state.
        auto follower = runtime(other);
        ToolbarMachine* machine = follower->toolbarMachine();
        if (!machine)
            continue;
        // Without recording: the follower must not report the state back here.
        if (machine->request(state, now()))
            follower->beginToolbarTransition(false);
    }
}

bool BoardSession::replayLinkedProgress(const UUID& pane)
{
    const Board& shown = board();
    if (!shown.linking)
        return false;
    const Pane* changed = paneOnBoard(pane);
    if (!changed || !changed->linked)
        return false;
    // A replay needs a leader that is still a linked pane of the shown board; otherwise false is
    // returned and nothing is applied.
    const auto& leader = m_linkBus.leader();
    if (!leader)
        return false;
    const Pane* leading = paneOnBoard(*leader);
    if (!leading || !leading->linked)
        return false;
    const std::vector<Pane> panes = shown.panes;
    // Every linked pane with a runtime, the changed one included, gets the bus's vertical and
    // horizontal progress.
    for (const Pane& linked : panes) {
        if (!linked.linked)
            continue;
        if (auto live = existingRuntime(linked.id))
            live->applyScroll(m_linkBus.progressY(), m_linkBus.progressX(), std::nullopt, true);
    }
    return true;
}

void BoardSession::didCommitNavigation(const UUID& pane, const std::string& url)
{
    // Commits of `file:` urls leave the board and the bus untouched.
    if (url.starts_with("file:"))
        return;
    const Pane* committed = paneOnBoard(pane);
    if (!committed)
        return;
    const bool linked = committed->linked;
    // Asked before the navigation is reported, so the answer reflects the bus as it stood before
    // this commit.
    const bool mayNavigate = m_linkBus.mayNavigate(pane, now());
    auto message = m_linkBus.navigation(pane, url, true, true, now());
    publishSyncState();
    scheduleNavigationDeadline();

    // Urls are compared in the bus's normalized form.
    const bool canonical = LinkBus::normalized(m_linkBus.canonicalURL()) == LinkBus::normalized(url);
    updateBoard([&](Board& board) {
        for (Pane& candidate : board.panes) {
            if (candidate.id == pane) {
                candidate.url = url;
                break;
            }
        }
        // The board's address moves when the url is the bus's canonical one, or when a linked pane
        // on a linking board was allowed to lead.
        if (canonical || (mayNavigate && board.linking && linked))
            board.url = url;
    });
    if (canonical)
        m_address.set(url);
    // A pane the bus does not let lead keeps its own url stored, but the field and the other panes
    // stay as they are.
    if (!mayNavigate)
        return;
    m_address.set(url);
    if (!board().linking || !linked || !message)
        return;

    const std::vector<Pane> panes = board().panes;
    for (const Pane& other : panes) {
        if (other.id == pane || !other.linked)
            continue;
        auto follower = runtime(other);
        // The bus decides for each follower, given what it currently shows, whether it takes the
        // navigation.
        if (!m_linkBus.receive(*message, other.id, follower->currentURL(), now()))
            continue;
        // Each follower that takes the navigation is saved through its own `updatePane`, one save
        // each.
        updatePane(other.id, [&](Pane& changed) { changed.url = url; });
        if (follower->currentURL() != url)
            follower->load(url);
    }
}

void BoardSession::reloadLinked()
{
    const Pane* selected = selectedPane();
    if (!selected)
        return;
    // Copied, since the pointer points into the library's vector.
    const Pane pane = *selected;
    m_linkBus.input(pane.id, now());
    m_selectedID.set(pane.id);
    runtime(pane)->reload();
    // A pane that does not follow reloads alone.
    if (!follows(board(), pane))
        return;
    auto message = m_linkBus.reload(pane.id, now());
    if (!message)
        return;
    const std::vector<Pane> panes = board().panes;
    for (const Pane& other : panes) {
        if (other.id == pane.id || !other.linked)
            continue;
        // Followers are asked with an empty current url, and only those the bus accepts reload.
        if (m_linkBus.receive(*message, other.id, "", now()))
            runtime(other)->reload();
    }
}

void BoardSession::goBack()
{
    performHistory(HistoryAction::Back);
}

void BoardSession::goForward()
{
    performHistory(HistoryAction::Forward);
}

void BoardSession::performHistory(HistoryAction action)
{
    const Pane* selected = selectedPane();
    if (!selected)
        return;
    const Pane pane = *selected;
    // History moves count as navigation intents, so the pane is selected and the deadline is
    // re-armed before the runtime moves.
    noteNavigationIntent(pane.id);
    auto live = runtime(pane);
    if (action == HistoryAction::Back)
        live->goBack();
    else
        live->goForward();
}

}
