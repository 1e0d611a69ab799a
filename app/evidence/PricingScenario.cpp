/*
 * Runs B21. It copies the "Light + Dark" starter board, points its panes at the fixture site or at
 * the ruler fallback, appends the copy to the library and opens it. It then waits until both pages
 * have loaded and reported a width, primes them by scrolling down screen by screen and back to the
 * top, and has the first pane claim leadership and jump to the pricing target. Once the second
 * pane's progress matches within tolerance, each pane is probed, the records are written to
 * B21-ostrel-pricing.json and the window is captured. The page scripts come from PricingScripts,
 * and any failed await ends the scenario at once.
 */
#include "app/evidence/PricingScenario.h"

#include "app/evidence/EvidenceCapture.h"
#include "app/evidence/PricingScripts.h"
#include "app/evidence/QAAwaits.h"
#include "app/panes/PaneRuntime.h"
#include "app/workspace/BoardSession.h"

namespace lumora {

namespace {

// This indexes into Board::starters, not into the library, so it holds however many boards earlier
// scenarios appended.
constexpr std::size_t lightAndDarkBoard = 2;

// Runs one script in every pane of the board, in board order, each awaited before the next.
QATask<void> runInEveryPane(std::shared_ptr<BoardSession> session, std::string script)
{
    // The panes are copied once. The first script error ends the loop and leaves the later panes
    // unscrolled.
    std::vector<Pane> panes = session->board().panes;
    for (const Pane& pane : panes) {
        auto evaluation = qaEvaluate(paneRuntime(*session, pane), script);
        auto answer = co_await evaluation;
        if (!answer)
            co_return Unexpected(answer.error());
    }
    co_return QAResult {};
}

// A null runtime, a missing "progress" metric or a non-number value all give nullopt, which
// `linked` treats as not yet followed.
std::optional<double> progress(const std::shared_ptr<PaneRuntime>& runtime)
{
    if (!runtime)
        return std::nullopt;
    const JSON& value = runtime->metrics()["progress"];
    if (!value.isNumber())
        return std::nullopt;
    return value.number();
}

}

QATask<void> runQAPricing(std::shared_ptr<BoardSession> session)
{
    using namespace std::chrono_literals;
    Library& library = session->library();
    // The starters are rebuilt from the catalogue; the board below is a copy that keeps their
    // panes.
    std::vector<Board> starters = Board::starters(library.catalogue());
    if (starters.size() <= lightAndDarkBoard || starters[lightAndDarkBoard].panes.size() < 2)
        co_return Unexpected(QAError::run(21, std::string(QAError::setUpText)));
    Board board = starters[lightAndDarkBoard];

    const std::string base = evidenceSettings().fixtureBaseURL;
    // A base that is not a loopback http URL fails with code 21 before the library is touched.
    auto siteURL = PricingScripts::sitePageURL(base);
    if (!siteURL)
        co_return Unexpected(siteURL.error());
    // The site when it answers 200; the ruler page otherwise (a failed request included).
    auto request = qaHTTPStatus(*siteURL);
    auto status = co_await request;
    // Only a final status of exactly 200 picks the site, and qaHTTPStatus follows redirects, so a
    // redirect ending in 200 counts. A 404 or a connection error both give base + "/ruler.html".
    const std::string page = status && *status == 200 ? *siteURL : base + std::string(PricingScripts::fallbackPath);

    board.url = page;
    for (Pane& pane : board.panes) {
        pane.url = page;
        pane.toolbar = "expanded";
    }
    UUID boardID = board.id;
    // The board is appended rather than inserted, so the library indices B15 used keep their
    // meaning; it is opened by the id read before the copy went in.
    library.changeBoards([&](std::vector<Board>& boards) { boards.push_back(board); });
    session->open(boardID);
    session->setShowInspector(false);

    // Ready: every pane's runtime loaded the page and its page has sent a probe.
    auto readiness = waitForEveryPane(
        session,
        [page](const PaneRuntime& runtime) {
            // Requiring currentURL to equal the page stops a pane that is still showing some
            // earlier address from counting as ready.
            return !runtime.loading() && runtime.metrics().object().contains("width") && runtime.currentURL() == page;
        },
        120s);
    if (QAResult ready = co_await readiness; !ready)
        co_return ready;
    // Checked again on the opened board, because later steps index its panes 0 and 1.
    if (session->board().panes.size() < 2)
        co_return Unexpected(QAError::run(21, std::string(QAError::setUpText)));

    // Priming: every page scrolled down screen by screen, then back to its top. These scrolls
    // claim nothing, so each stays in its own pane.
    for (int pass = 1; pass <= PricingScripts::primingPasses; ++pass) {
        auto priming = runInEveryPane(session, PricingScripts::primingScroll(pass));
        if (QAResult scrolled = co_await priming; !scrolled)
            co_return scrolled;
        auto pause = qaSleep(80ms);
        if (QAResult slept = co_await pause; !slept)
            co_return slept;
    }
    auto toTop = runInEveryPane(session, std::string(PricingScripts::returnToTop()));
    if (QAResult scrolled = co_await toTop; !scrolled)
        co_return scrolled;
    auto afterTop = qaSleep(300ms);
    if (QAResult slept = co_await afterTop; !slept)
        co_return slept;

    // The leader's jump, which linked scrolling carries to the follower.
    Pane leaderPane = session->board().panes.front();
    // The first pane leads. If its target script answers with anything but a number, the run fails
    // with code 21 and no message.
    auto leader = paneRuntime(*session, leaderPane);
    auto targetScript = qaEvaluate(leader, std::string(PricingScripts::pricingTarget()));
    auto target = co_await targetScript;
    if (!target)
        co_return Unexpected(target.error());
    if (!target->isNumber())
        co_return Unexpected(QAError::run(21));
    auto jump = qaEvaluate(leader, PricingScripts::leaderJump(target->number()));
    if (auto jumped = co_await jump; !jumped)
        co_return Unexpected(jumped.error());

    std::weak_ptr<BoardSession> weak = session;
    // The poll holds the session weakly. A released session, or fewer than two panes, reads as not
    // linked, and then only the poll's limit ends the wait.
    auto following = waitForQACondition([weak] {
        auto session = weak.lock();
        if (!session || session->board().panes.size() < 2)
            return false;
        const auto& panes = session->board().panes;
        // panes[0] is the leader and panes[1] the follower. For example, progresses 0.412 and
        // 0.415 differ by 0.003 and pass the 0.005 tolerance.
        return PricingScripts::linked(progress(existingPaneRuntime(*session, panes[0])), progress(existingPaneRuntime(*session, panes[1])));
    });
    if (QAResult followed = co_await following; !followed)
        co_return followed;
    auto beforeProbe = qaSleep(800ms);
    if (QAResult slept = co_await beforeProbe; !slept)
        co_return slept;

    JSON::Array records;
    std::vector<Pane> panes = session->board().panes;
    for (const Pane& pane : panes) {
        auto probing = qaEvaluate(paneRuntime(*session, pane), std::string(PricingScripts::pricingProbe()));
        auto probe = co_await probing;
        if (!probe)
            co_return Unexpected(probe.error());
        // Each probe must be an object whose "visible" field is the boolean true. The first pane
        // that fails this ends B21 with notVisibleText, and no JSON is written.
        if (!probe->isObject() || !(*probe)["visible"].isBool() || !(*probe)["visible"].boolean())
            co_return Unexpected(QAError::run(21, std::string(PricingScripts::notVisibleText)));
        records.push_back(std::move(*probe));
    }
    // The records are in board order, leader first; a write failure is returned as is and skips
    // the capture.
    if (auto written = writeEvidenceJSON("B21-ostrel-pricing.json", JSON(std::move(records))); !written)
        co_return written;
    auto capture = captureEvidence(session, "B21-ostrel-dual");
    co_return co_await capture;
}

}
