/*
 * Runs the phase-one scenarios B9 to B12 in order on one board session. Each scenario returns a
 * failed QAResult at its first failing wait or capture, and runQAPhaseOne passes that on without
 * running the rest. B9 captures the first two library boards and a dark copy of the first board's
 * last pane. B10 adds a one-pane board and captures its toolbar expanded, then collapsed. B11
 * captures the third board after a linked scroll and records a scroll sweep. B12 returns to B10's
 * board through the ids B10 left in ToolbarBoard.
 */
#include "app/evidence/PhaseOneScenarios.h"

#include "app/evidence/EvidenceCapture.h"
#include "app/evidence/QAAwaits.h"
#include "app/evidence/ScenarioRules.h"
#include "app/panes/PaneRuntime.h"
#include "app/workspace/BoardSession.h"
#include "app/workspace/NotificationBus.h"
#include "core/resolver/Resolver.h"

namespace lumora {

namespace {

using namespace std::chrono_literals;

// What B12 comes back to: the board and pane that B10 made.
struct ToolbarBoard {
    // runB10 fills both ids before its first wait, and B12 runs only after B10 passed.
    UUID board;
    UUID pane;
};

// The error of a scenario whose library lacks the boards or panes it reads.
QAError setUpError(int scenario)
{
    return QAError::run(scenario, std::string(QAError::setUpText));
}

// Shows a board of the library, waits until its panes show the fixture page and captures it.
QATask<void> openAndCapture(std::shared_ptr<BoardSession> session, UUID board, std::string url, std::string name)
{
    // The board is opened first; `url` is the page every one of its panes must report before the
    // capture.
    session->open(board);
    auto wait = waitForFixturePanes(session, std::move(url));
    if (QAResult shown = co_await wait; !shown)
        co_return shown;
    auto capture = captureEvidence(session, std::move(name));
    co_return co_await capture;
}

// The inspector brings its readout to the top and the window settles before its capture.
QATask<void> captureWithReadout(std::shared_ptr<BoardSession> session, std::string name)
{
    // The readout notification is posted before the 400 ms pause. A failed pause, as after
    // cancellation, returns without capturing.
    NotificationBus::shared().post(NotificationBus::qaReadout);
    auto pause = qaSleep(400ms);
    if (QAResult slept = co_await pause; !slept)
        co_return slept;
    auto capture = captureEvidence(session, std::move(name));
    co_return co_await capture;
}

QATask<void> runB9(std::shared_ptr<BoardSession> session, std::string url)
{
    Library& library = session->library();
    // B9 reads boards 0 and 1 by index, so a library with fewer than two is a set-up error before
    // anything opens.
    if (library.boards().size() < 2)
        co_return Unexpected(setUpError(9));
    auto iphones = openAndCapture(session, library.boards()[0].id, url, "B9-board-iphones");
    if (QAResult captured = co_await iphones; !captured)
        co_return captured;
    auto browsers = openAndCapture(session, library.boards()[1].id, url, "B9-board-safari-chrome-samsung");
    if (QAResult captured = co_await browsers; !captured)
        co_return captured;

    // The first board's last pane (the Duo), as a dark page on a board of its own.
    const auto& panes = library.boards()[0].panes;
    if (panes.empty())
        co_return Unexpected(setUpError(9));
    Pane duo = panes.back();
    // The copy gets a fresh id, so it is a pane of its own beside the one it came from.
    duo.id = UUID::random();
    duo.theme = "dark";
    auto board = openFixtureBoard(session, std::move(duo), "Duo cover · dark page edge");
    if (QAResult shown = co_await board; !shown)
        co_return shown;
    auto third = captureEvidence(session, "B9-duo-closed-dark");
    co_return co_await third;
}

// The first pane of the board shown measures exactly its large viewport's height (as the
// resolver gives it at the top of the page).
bool toolbarCollapsed(BoardSession& session)
{
    // paneRuntime makes the runtime when the pane has none, so this check can create one. A
    // missing measurement or a failed resolve is left to collapseHolds to judge.
    const auto& panes = session.board().panes;
    if (panes.empty())
        return false;
    Pane pane = panes.front();
    auto runtime = paneRuntime(session, pane);
    std::optional<double> measured = runtime ? ScenarioRules::measuredHeight(runtime->metrics()) : std::nullopt;
    std::optional<double> expected;
    if (auto resolved = Resolver::resolve(pane, session.library().catalogue(), 0))
        expected = resolved->large().h;
    return ScenarioRules::collapseHolds(measured, expected);
}

QATask<void> runB10(std::shared_ptr<BoardSession> session, std::string url, ToolbarBoard& made)
{
    Library& library = session->library();
    Pane pane = library.catalogue().defaultPane();
    pane.url = url;
    pane.toolbar = "expanded";
    // Both ids are recorded before the board moves into the library, so B12 can find it again.
    made.pane = pane.id;
    Board board("Toolbar states", { std::move(pane) });
    board.url = url;
    made.board = board.id;
    library.changeBoards([&](std::vector<Board>& boards) { boards.push_back(std::move(board)); });
    session->open(made.board);
    session->setShowInspector(true);
    auto ready = waitForFixturePanes(session, url);
    if (QAResult shown = co_await ready; !shown)
        co_return shown;
    auto expanded = captureWithReadout(session, "B10-toolbar-expanded");
    if (QAResult captured = co_await expanded; !captured)
        co_return captured;

    // The condition holds only a weak pointer, so the wait keeps no session alive and fails its
    // test once the session is gone.
    session->updatePane(made.pane, [](Pane& pane) { pane.toolbar = "collapsed"; });
    std::weak_ptr<BoardSession> weak = session;
    auto collapse = waitForQACondition([weak] {
        auto session = weak.lock();
        return session && toolbarCollapsed(*session);
    });
    if (QAResult collapsed = co_await collapse; !collapsed)
        co_return collapsed;
    // A further 400 ms after the collapse holds, before the capture.
    auto pause = qaSleep(400ms);
    if (QAResult slept = co_await pause; !slept)
        co_return slept;
    auto capture = captureEvidence(session, "B10-toolbar-collapsed");
    co_return co_await capture;
}

// The video's sweep: 50 claimed scrolls of the leader, 75 ms apart.
QATask<void> sweep(std::shared_ptr<PaneRuntime> leader)
{
    // Each step runs stepScript(step) in the leader, then pauses 75 ms, so the sweep lasts at
    // least videoSteps × 75 ms. The first failing script or pause ends it with that error.
    for (int step = 0; step < ScenarioRules::videoSteps; ++step) {
        auto scroll = qaEvaluate(leader, ScenarioRules::stepScript(step));
        if (auto scrolled = co_await scroll; !scrolled)
            co_return Unexpected(scrolled.error());
        auto pause = qaSleep(75ms);
        if (QAResult slept = co_await pause; !slept)
            co_return slept;
    }
    co_return QAResult {};
}

QATask<void> runB11(std::shared_ptr<BoardSession> session, std::string url)
{
    Library& library = session->library();
    if (library.boards().size() < 3)
        co_return Unexpected(setUpError(11));
    // B11 uses the third library board by index. A board found empty after the wait is a set-up
    // error, since its first pane leads.
    session->open(library.boards()[2].id);
    session->setShowInspector(false);
    auto ready = waitForFixturePanes(session, url);
    if (QAResult shown = co_await ready; !shown)
        co_return shown;
    if (session->board().panes.empty())
        co_return Unexpected(setUpError(11));

    Pane first = session->board().panes.front();
    // The scroll script runs only in the first pane. The wait then tests every pane, the leader
    // included, so the others must have followed it into place.
    auto leader = paneRuntime(*session, first);
    auto scroll = qaEvaluate(leader, std::string(ScenarioRules::scrollScript));
    if (auto scrolled = co_await scroll; !scrolled)
        co_return Unexpected(scrolled.error());
    auto followed = waitForEveryPane(session, [](const PaneRuntime& runtime) { return ScenarioRules::scrolledIntoPlace(runtime.metrics()); });
    if (QAResult inPlace = co_await followed; !inPlace)
        co_return inPlace;
    auto still = captureEvidence(session, "B11-dual-theme-scrolled");
    if (QAResult captured = co_await still; !captured)
        co_return captured;

    // The lambda copies the leader's shared_ptr, keeping the runtime alive for the sweep, which
    // starts only once recording has begun.
    auto video = captureWindowVideo("B11-linked-scroll", static_cast<GtkWindow*>(session->window()), [leader] { return sweep(leader); });
    co_return co_await video;
}

QATask<void> runB12(std::shared_ptr<BoardSession> session, std::string url, ToolbarBoard made)
{
    // B12 reopens B10's board by the stored ids and sets the toolbar back to expanded, undoing
    // B10's collapse before the readout capture.
    session->open(made.board);
    session->setShowInspector(true);
    session->updatePane(made.pane, [](Pane& pane) { pane.toolbar = "expanded"; });
    auto ready = waitForFixturePanes(session, url);
    if (QAResult shown = co_await ready; !shown)
        co_return shown;
    auto capture = captureWithReadout(session, "B12-inspector-readout");
    co_return co_await capture;
}

}

QATask<void> runQAPhaseOne(std::shared_ptr<BoardSession> session, std::string fixtureURL)
{
    auto b9 = runB9(session, fixtureURL);
    if (QAResult passed = co_await b9; !passed)
        co_return passed;
    // toolbarBoard is passed by reference to B10, which fills it, and by value to B12, which only
    // reads it.
    ToolbarBoard toolbarBoard;
    auto b10 = runB10(session, fixtureURL, toolbarBoard);
    if (QAResult passed = co_await b10; !passed)
        co_return passed;
    auto b11 = runB11(session, fixtureURL);
    if (QAResult passed = co_await b11; !passed)
        co_return passed;
    auto b12 = runB12(session, fixtureURL, toolbarBoard);
    co_return co_await b12;
}

}
