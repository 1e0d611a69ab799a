#include "app/evidence/EvidenceRun.h"

#include "app/evidence/EvidenceCapture.h"
#include "app/evidence/PhaseOneScenarios.h"
#include "app/evidence/PhaseTwoScenarios.h"
#include "app/evidence/PricingScenario.h"
#include "app/evidence/QAAwaits.h"
#include "app/workspace/BoardSession.h"
#include "app/workspace/LumoraApp.h"
#include "core/base/AtomicFile.h"

#include <cstdio>

namespace lumora {

namespace {

bool started = false;

constexpr int windowWidth = 1440;
constexpr int windowHeight = 960;

// The outcome goes to the QA log (replacing it whole) and to standard error; a log that cannot
// be written is the caller's to handle.
QAResult writeOutcome(std::string_view line)
{
    std::fputs(std::string(line).c_str(), stderr);
    std::fflush(stderr);
    if (auto written = writeFileAtomically(evidenceSettings().logPath(), line); !written)
        return Unexpected(qaError(written.error()));
    return {};
}

// Every starter board and pane shows the fixture page with its toolbar expanded.
void setUpStarterBoards(BoardSession& session, const std::string& fixtureURL)
{
    Library& library = session.library();
    library.changeBoards([&](std::vector<Board>& boards) {
        boards = Board::starters(library.catalogue());
        for (Board& board : boards) {
            board.url = fixtureURL;
            for (Pane& pane : board.panes) {
                pane.url = fixtureURL;
                pane.toolbar = "expanded";
            }
        }
    });
    if (auto* window = static_cast<GtkWindow*>(session.window())) {
        // Centring is the window manager's: the toolkit cannot place a window.
        gtk_window_set_default_size(window, windowWidth, windowHeight);
        gtk_window_present(window);
    }
    session.setShowInspector(false);
    session.setZoom(1.0);
}

}

void startQAEvidence(LumoraApp& app, const std::shared_ptr<BoardSession>& session)
{
    if (started)
        return;
    started = true;
    // Waits still pending when the application ends resume with a cancellation, so the run ends
    // through its failure path rather than hanging on a loop that no longer runs.
    app.signal_shutdown().connect([] { QACancellation::shared().cancelAll(); });
    startQATask(runQAEvidence(app, session));
}

QATask<void> runQAEvidence(LumoraApp& app, std::shared_ptr<BoardSession> session)
{
    const EvidenceSettings& settings = evidenceSettings();
    auto fail = [&](const QAError& error) -> QAResult {
        failQAEvidence(app, *session, error);
        return {};
    };

    if (auto made = createDirectories(settings.evidenceDirectory); !made)
        co_return fail(qaError(made.error()));
    std::weak_ptr<BoardSession> weak = session;
    auto windowShown = waitForQACondition([weak] {
        auto session = weak.lock();
        return session && session->window();
    });
    if (QAResult shown = co_await windowShown; !shown)
        co_return fail(shown.error());

    setUpStarterBoards(*session, settings.fixtureURL());

    EvidenceSettings::Scenarios scenarios = settings.scenarios();
    QAResult outcome;
    switch (scenarios) {
    case EvidenceSettings::Scenarios::Pricing: {
        auto pricing = runQAPricing(session);
        outcome = co_await pricing;
        break;
    }
    case EvidenceSettings::Scenarios::PhaseTwo: {
        auto phaseTwo = runQAPhase2(app, session, settings.fixtureURL());
        outcome = co_await phaseTwo;
        break;
    }
    case EvidenceSettings::Scenarios::PhaseOneAndTwo:
    case EvidenceSettings::Scenarios::PhaseOne: {
        auto phaseOne = runQAPhaseOne(session, settings.fixtureURL());
        outcome = co_await phaseOne;
        if (outcome && scenarios == EvidenceSettings::Scenarios::PhaseOneAndTwo) {
            auto phaseTwo = runQAPhase2(app, session, settings.fixtureURL());
            outcome = co_await phaseTwo;
        }
        break;
    }
    }
    if (!outcome)
        co_return fail(outcome.error());

    if (auto written = writeOutcome(EvidenceSettings::successLine(scenarios)); !written)
        co_return fail(written.error());
    app.terminate(0);
    co_return QAResult {};
}

JSON qaFailureRecord(const BoardSession& session, const Pane& pane)
{
    return EvidenceRecords::failureRecord(pane, readPaneRuntime(existingPaneRuntime(session, pane)));
}

void failQAEvidence(LumoraApp& app, BoardSession& session, const QAError& error)
{
    // Each step's own failure is ignored: the run ends whatever this path manages to write.
    JSON::Array records;
    for (const Pane& pane : session.board().panes)
        records.push_back(qaFailureRecord(session, pane));
    (void)writeEvidenceJSON("qa-failure.json", JSON(std::move(records)));
    (void)writeOutcome("FAIL " + error.describe() + "\n");
    app.terminate(1);
}

}
