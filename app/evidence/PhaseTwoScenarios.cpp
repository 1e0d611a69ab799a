/*
 * Runs phase two of the QA evidence run: B13, B14 and B15, then the optional agent-access hook,
 * then B19 and B20. Each step is awaited in turn, and the first failed QAResult is returned at
 * once, so later scenarios never start. Scenarios either build panes from the library's catalogue
 * and show them on new fixture boards through openFixtureBoard, or reopen library boards by index.
 * They wait for the page state they need, then capture either the whole window through
 * captureEvidence or the panes themselves through capturePanes, which writes PNGs into the
 * evidence folder. Every scenario shares the one BoardSession, so the inspector setting one
 * scenario leaves behind is still in force when the next begins.
 */
#include "app/evidence/PhaseTwoScenarios.h"

#include "app/capture/CaptureOutput.h"
#include "app/capture/PanesCapture.h"
#include "app/evidence/EvidenceCapture.h"
#include "app/evidence/QAAwaits.h"
#include "app/evidence/ScenarioRules.h"
#include "app/evidence/WorkspaceScenarios.h"
#include "app/panes/PaneRuntime.h"
#include "app/workspace/BoardCanvas.h"
#include "app/workspace/BoardSession.h"
#include "app/workspace/BoardWindow.h"
#include "app/workspace/NotificationBus.h"

namespace lumora {

// A function-local static, so the first call builds it and every caller gets the same
// std::function; while it stays empty, runQAPhase2 goes straight from B15 to B19.
AgentAccessEvidenceHook& agentAccessEvidenceHook()
{
    static AgentAccessEvidenceHook hook;
    return hook;
}

namespace {

using namespace std::chrono_literals;

// A board of the one pane, shown and waited for, then the window's capture.
QATask<void> showAndCapture(std::shared_ptr<BoardSession> session, Pane pane, std::string board, std::string capture)
{
    // A failed or cancelled open returns its error without capturing anything.
    auto shown = openFixtureBoard(session, std::move(pane), std::move(board));
    if (QAResult ready = co_await shown; !ready)
        co_return ready;
    auto captured = captureEvidence(session, std::move(capture));
    co_return co_await captured;
}

QATask<void> runB13(std::shared_ptr<BoardSession> session, std::string url)
{
    // The inspector stays hidden for all of B13; B14 turns it back on.
    session->setShowInspector(false);
    const Catalogue& catalogue = session->library().catalogue();
    // This is a local copy of the default pane; showAndCapture takes it by value, so the later
    // edits reuse the same pane id on the landscape board.
    Pane keyboard = catalogue.defaultPane();
    keyboard.url = url;
    keyboard.toolbar = "expanded";
    keyboard.keyboardOpen = true;
    auto open = showAndCapture(session, keyboard, "Keyboard", "B13-keyboard");
    if (QAResult passed = co_await open; !passed)
        co_return passed;

    // The same pane (same id) turned on its side with its safe areas shaded.
    keyboard.keyboardOpen = false;
    keyboard.orientation = "landscape";
    keyboard.shadeSafeAreas = true;
    auto landscape = showAndCapture(session, keyboard, "Landscape · safe-area shading", "B13-landscape-safe-areas");
    if (QAResult passed = co_await landscape; !passed)
        co_return passed;

    // Each duoPostures row gets a fresh default "iphone-duo" pane, so no state carries over
    // between postures; both names come from the row label. For example, a label "open" gives the
    // board "Duo · open" and the capture "B13-duo-open".
    for (const auto& row : ScenarioRules::duoPostures) {
        Pane duo = catalogue.defaultPane("iphone-duo");
        duo.url = url;
        duo.toolbar = "expanded";
        duo.postureId = std::string(row.posture);
        std::string label(row.label);
        auto posture = showAndCapture(session, std::move(duo), "Duo · " + label, "B13-duo-" + label);
        if (QAResult passed = co_await posture; !passed)
            co_return passed;
    }
    // Reached only when every capture in B13 succeeded.
    co_return QAResult {};
}

// The planted-faults target of the fixture folder.
QAExpected<ScenarioRules::FixtureTarget> readFixtureTarget()
{
    // An unset fixture root fails with ScenarioRules' fixture error code and its missing-root
    // text, before any file is read.
    const auto& root = evidenceSettings().fixtureRoot;
    if (!root)
        return Unexpected(QAError::run(ScenarioRules::fixtureErrorCode, std::string(ScenarioRules::missingFixtureRootText)));
    // File errors and JSON decode errors are each turned into a QAError. plantedFaultsTarget does
    // the selection, and its result, success or error, is returned as is.
    auto bytes = readFileBytes(*root / "targets.json");
    if (!bytes)
        return Unexpected(qaError(bytes.error()));
    auto decoded = JSON::decode(*bytes);
    if (!decoded)
        return Unexpected(qaError(FileError::json(decoded.error())));
    return ScenarioRules::plantedFaultsTarget(*decoded);
}

QATask<void> runB14(std::shared_ptr<BoardSession> session, std::string url)
{
    auto target = readFixtureTarget();
    if (!target)
        co_return Unexpected(target.error());
    // The target's page is resolved relative to the fixture URL; an error here ends B14 before any
    // board opens.
    auto page = ScenarioRules::siblingPageURL(url, target->page);
    if (!page)
        co_return Unexpected(page.error());
    // The device, browser and layout come from the target; only the URL is replaced.
    Pane pane = target->pane();
    pane.url = *page;
    auto shown = openFixtureBoard(session, pane, "Zariz Ozod · planted faults");
    if (QAResult ready = co_await shown; !ready)
        co_return ready;

    session->setShowInspector(true);
    // When no runtime is found, the lens is not started here, and the findings wait below still
    // decides the result.
    if (auto runtime = paneRuntime(*session, pane))
        runtime->runQuirkLens();
    // The board holds the one pane.
    auto findings = waitForEveryPane(session, [](const PaneRuntime& runtime) {
        return runtime.findings().array().size() >= ScenarioRules::minimumFindings;
    });
    if (QAResult found = co_await findings; !found)
        co_return found;
    // The notification is posted, then 400 ms pass before the window is captured; a failed sleep
    // ends B14 without a capture.
    NotificationBus::shared().post(NotificationBus::qaQuirks);
    auto pause = qaSleep(400ms);
    if (QAResult slept = co_await pause; !slept)
        co_return slept;
    auto capture = captureEvidence(session, "B14-quirk-lens");
    co_return co_await capture;
}

QAError captureError(const CaptureFailure& failure)
{
    // Uses the domain "Lumora.Capture", the failure kind's numeric value as the code, and the
    // failure's description as the message.
    return QAError { "Lumora.Capture", static_cast<int>(failure.kind), failure.description() };
}

// The application's capture of `panes` in their chrome.
QAWait<QAExpected<CaptureImage>> capturedPanes(std::shared_ptr<BoardSession> session, std::vector<Pane> panes, bool board)
{
    using State = QAWaitState<QAExpected<CaptureImage>>;
    // The start lambda owns the session pointer and the panes. capturePanes gets only a weak
    // session pointer, and its callback holds the wait weakly, so a wait that is already gone is
    // never finished.
    return QAWait<QAExpected<CaptureImage>>([session, panes = std::move(panes), board](const std::shared_ptr<State>& state) {
        std::weak_ptr<State> weak = state;
        std::weak_ptr<BoardSessionInterface> target = session;
        // Chrome is always included; first paint is waited for only when `board` is true, as in
        // B15's board capture.
        capturePanes(target, panes, { .withChrome = true, .waitForFirstPaint = board }, [weak](Expected<CaptureImage, CaptureFailure> image) {
            auto wait = weak.lock();
            if (!wait)
                return;
            if (image)
                wait->finish(QAExpected<CaptureImage>(std::move(*image)));
            else
                wait->finish(Unexpected(captureError(image.error())));
        });
    });
}

// Captures the panes and writes the PNG with its notes into the evidence folder.
QATask<void> captureToFile(std::shared_ptr<BoardSession> session, std::vector<Pane> panes, bool board, std::string fileName)
{
    // A failed capture or a failed write each ends with a QAError; the file goes into
    // evidenceDirectory under `fileName`.
    auto capture = capturedPanes(session, std::move(panes), board);
    auto image = co_await capture;
    if (!image)
        co_return Unexpected(image.error());
    if (auto written = writeCapture(*image, evidenceSettings().evidenceDirectory / fileName); !written)
        co_return Unexpected(captureError(written.error()));
    co_return QAResult {};
}

QATask<void> runB15(std::shared_ptr<BoardSession> session, std::string url)
{
    Library& library = session->library();
    // B15 reads library boards by index: 2 for the "Light + Dark" pair and 1 for the browsers
    // board. Fewer than three boards is a set-up error with code 15.
    if (library.boards().size() < 3)
        co_return Unexpected(QAError::run(15, std::string(QAError::setUpText)));
    session->open(library.boards()[2].id);
    session->setShowInspector(false);
    auto ready = waitForFixturePanes(session, url);
    if (QAResult shown = co_await ready; !shown)
        co_return shown;
    // A copy of the open board's panes; the first pane is captured alone, then all of them
    // together.
    std::vector<Pane> pair = session->board().panes;
    if (pair.empty())
        co_return Unexpected(QAError::run(15, std::string(QAError::setUpText)));

    auto pane = captureToFile(session, { pair.front() }, false, "B15-capture-pane.png");
    if (QAResult written = co_await pane; !written)
        co_return written;
    auto both = captureToFile(session, pair, false, "B15-capture-pair.png");
    if (QAResult written = co_await both; !written)
        co_return written;

    session->open(library.boards()[1].id);
    auto browsers = waitForFixturePanes(session, url);
    if (QAResult shown = co_await browsers; !shown)
        co_return shown;
    // A board capture needs every card built, also those of rows not yet scrolled into view.
    if (BoardWindow* window = BoardWindow::from(static_cast<GtkWindow*>(session->window())); window && window->canvas())
        window->canvas()->buildEveryRow();
    auto board = captureToFile(session, session->board().panes, true, "B15-capture-board.png");
    co_return co_await board;
}

}

// Each scenario starts only after the one before it passed. The hook is read only after B15
// finishes, so setting it any time before then is enough.
QATask<void> runQAPhase2(LumoraApp& app, std::shared_ptr<BoardSession> session, std::string fixtureURL)
{
    auto b13 = runB13(session, fixtureURL);
    if (QAResult passed = co_await b13; !passed)
        co_return passed;
    auto b14 = runB14(session, fixtureURL);
    if (QAResult passed = co_await b14; !passed)
        co_return passed;
    auto b15 = runB15(session, fixtureURL);
    if (QAResult passed = co_await b15; !passed)
        co_return passed;
    if (const auto& hook = agentAccessEvidenceHook()) {
        auto harness = hook(session);
        if (QAResult passed = co_await harness; !passed)
            co_return passed;
    }
    auto b19 = runB19(session, fixtureURL);
    if (QAResult passed = co_await b19; !passed)
        co_return passed;
    auto b20 = runB20(app, session);
    co_return co_await b20;
}

}
