/*
 * Runs the B19 and B20 board scenarios as QA tasks against a live board session. B19 chains three
 * steps in order, stopping at the first error: a pane aimed at a closed loopback port must show a
 * load error, a board file that is not JSON must be refused and set aside, and a 20-pane board
 * must load before the session returns to the library's third board. B20 captures the window in
 * light and then dark appearance and afterwards puts back the stored preference and the color
 * scheme it found. Waits come from QAAwaits and captures and evidence files from EvidenceCapture's
 * helpers.
 */
#include "app/evidence/WorkspaceScenarios.h"

#include "app/evidence/EvidenceCapture.h"
#include "app/evidence/QAAwaits.h"
#include "app/evidence/ScenarioRules.h"
#include "app/panes/PaneRuntime.h"
#include "app/workspace/BoardSession.h"
#include "app/workspace/LumoraApp.h"
#include "core/base/AtomicFile.h"
#include "core/boards/BoardStore.h"

#include <adwaita.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumora {

namespace {

using namespace std::chrono_literals;

// A loopback port that nothing listens on: one the system has just handed out and taken back.
// Ports it hands out lie above those the engine blocks.
QAExpected<std::uint16_t> closedLoopbackPort()
{
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return Unexpected(QAError { "posix", errno, std::strerror(errno) });
    // Zero-initialised, so sin_port is 0 and bind asks the system to choose a free port;
    // getsockname then reads back which one it chose.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bool bound = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    // errno is saved before close can overwrite it; when bind fails, && skips getsockname, so the
    // saved errno is bind's.
    int error = errno;
    ::close(socket);
    if (!bound)
        return Unexpected(QAError { "posix", error, std::strerror(error) });
    // Once the socket is closed nothing listens on this port; ntohs turns it from network byte
    // order.
    return ntohs(address.sin_port);
}

QATask<void> loadFailure(std::shared_ptr<BoardSession> session)
{
    Library& library = session->library();
    auto port = closedLoopbackPort();
    if (!port)
        co_return Unexpected(port.error());
    const std::string address = ScenarioRules::closedAddress(*port);
    Pane pane = library.catalogue().defaultPane();
    pane.toolbar = "expanded";
    pane.url = address;
    Board board("Local connection load failure", { pane });
    board.url = address;
    // The id is copied before the board is moved into the library, after which `board` is not
    // read.
    UUID id = board.id;
    library.changeBoards([&](std::vector<Board>& boards) { boards.push_back(std::move(board)); });
    session->open(id);
    // The page is meant to fail: any error text, the empty one included, ends the wait.
    auto failed = waitForEveryPane(session, [](const PaneRuntime& runtime) { return runtime.error().has_value(); });
    if (QAResult shown = co_await failed; !shown)
        co_return shown;
    auto capture = captureEvidence(session, "B19-load-error");
    co_return co_await capture;
}

// The unreadable file must be refused as text that is not JSON, and set aside.
QAResult refuseCorruptBoards(const Catalogue& catalogue)
{
    auto store = evidenceSettings().requireStore();
    if (!store)
        return Unexpected(store.error());
    std::filesystem::path folder = *store / "corrupt-board";
    if (auto made = createDirectories(folder); !made)
        return Unexpected(qaError(made.error()));
    // The board file is written as the text "{not JSON}", which no JSON parser accepts.
    if (auto written = writeFileAtomically(folder / BoardStore::boardFileName, ScenarioRules::corruptBoardText); !written)
        return Unexpected(qaError(written.error()));

    auto loaded = BoardStore(folder).load(&catalogue);
    // A successful load is a failure here: code 19 with the corrupt-loaded text.
    if (loaded)
        return Unexpected(QAError::run(ScenarioRules::corruptBoardCode, std::string(ScenarioRules::corruptLoadedText)));
    const BoardStoreError& error = loaded.error();
    // Only a decode error whose file error lies in the JSON domain counts; any other load error is
    // reported with domain "Lumora.BoardStore" and the kind's integer value as its code.
    bool syntaxError = error.kind == BoardStoreError::Kind::Decode && error.file && error.file->domain == FileError::Domain::JSON;
    if (!syntaxError)
        return Unexpected(QAError { "Lumora.BoardStore", static_cast<int>(error.kind), error.describe() });

    // The error_code form of directory_iterator records a failure to open the folder in `listing`
    // instead of throwing; it is checked after the loop.
    std::error_code listing;
    bool setAside = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder, listing)) {
        if (entry.path().filename().string().ends_with(BoardStore::setAsideSuffix))
            setAside = true;
    }
    if (listing)
        return Unexpected(QAError { "posix", listing.value(), listing.message() });
    // The load was refused but no file bearing the set-aside suffix exists: code 19 without a
    // text.
    if (!setAside)
        return Unexpected(QAError::run(ScenarioRules::corruptBoardCode));
    return {};
}

QATask<void> corruptBoard(std::shared_ptr<BoardSession> session)
{
    Library& library = session->library();
    if (QAResult refused = refuseCorruptBoards(library.catalogue()); !refused)
        co_return refused;
    library.recordUnreadableBoard();
    // Opens whichever board is last in the library after the unreadable board has been recorded.
    session->open(library.boards().back().id);
    auto pause = qaSleep(400ms);
    if (QAResult slept = co_await pause; !slept)
        co_return slept;
    auto capture = captureEvidence(session, "B19-bad-board");
    co_return co_await capture;
}

// Exactly 20 runtimes, each page showing the fixture page.
bool stressBoardReady(BoardSession& session, const std::string& url)
{
    // The count is checked first, so the per-pane probe test runs only once all 20 runtimes exist.
    return session.runtimes().size() == ScenarioRules::stressPanes
        && everyPaneRuntime(session, [&url](const PaneRuntime& runtime) { return ScenarioRules::stressPaneReady(runtime.metrics(), url); });
}

QAResult writeStressReadout(BoardSession& session)
{
    ScenarioRules::StressCounts counts;
    counts.runtimes = session.runtimes().size();
    counts.visible = session.visiblePaneIDs().size();
    for (const auto& [id, runtime] : session.runtimes()) {
        // A runtime that is not a PaneRuntime still counts in `runtimes` but never in `hidden`.
        auto live = std::dynamic_pointer_cast<PaneRuntime>(runtime);
        if (live && !gtk_widget_get_visible(GTK_WIDGET(live->webView().view())))
            ++counts.hidden;
    }
    std::vector<Pane> panes = session.board().panes;
    counts.panes = panes.size();
    std::vector<std::pair<UUID, JSON>> pages;
    for (const Pane& pane : panes) {
        auto runtime = paneRuntime(session, pane);
        // A pane without a runtime still gets a record, with an empty object as its page.
        pages.emplace_back(pane.id, runtime ? runtime->metrics() : JSON::emptyObject());
    }
    return writeEvidenceJSON("B19-stress-20-panes.json", ScenarioRules::stressReadout(counts, pages));
}

QATask<void> stressBoard(std::shared_ptr<BoardSession> session, std::string url)
{
    Library& library = session->library();
    Board board("20-pane fixture stress", {});
    board.url = url;
    for (std::size_t index = 0; index < ScenarioRules::stressPanes; ++index) {
        Pane pane = library.catalogue().defaultPane();
        pane.url = url;
        pane.toolbar = "expanded";
        // Even indexes are light and odd ones dark, so ten panes of each theme.
        pane.theme = index % 2 == 0 ? "light" : "dark";
        board.panes.push_back(std::move(pane));
    }
    UUID id = board.id;
    library.changeBoards([&](std::vector<Board>& boards) { boards.push_back(std::move(board)); });
    // A board this large has every runtime made at once when it opens.
    session->open(id);
    std::weak_ptr<BoardSession> weak = session;
    // The poll holds only a weak pointer, so it does not keep the session alive; once the session
    // is gone the test stays false until the 60 s default deadline ends the wait with the
    // not-ready error.
    auto loaded = waitForQACondition([weak, url] {
        auto session = weak.lock();
        return session && stressBoardReady(*session, url);
    });
    if (QAResult ready = co_await loaded; !ready)
        co_return ready;
    auto settle = qaSleep(3s);
    if (QAResult slept = co_await settle; !slept)
        co_return slept;
    if (QAResult written = writeStressReadout(*session); !written)
        co_return written;

    // Needs at least three boards in the library, because the session goes back to the third one
    // (index 2) and waits there for its fixture panes at `url`.
    if (library.boards().size() < 3)
        co_return Unexpected(QAError::run(19, std::string(QAError::setUpText)));
    session->open(library.boards()[2].id);
    auto back = waitForFixturePanes(session, url);
    co_return co_await back;
}

AdwColorScheme schemeFor(std::string_view mode)
{
    // Any mode other than "dark" forces light.
    return mode == "dark" ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT;
}

QATask<void> captureAppearances(LumoraApp& app, std::shared_ptr<BoardSession> session)
{
    // Light first, then dark, each captured as "B20-app-<mode>"; the first failed sleep or capture
    // returns at once, so a later mode is never captured.
    for (std::string_view mode : ScenarioRules::appearanceModes) {
        app.setAppearance(std::string(mode));
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), schemeFor(mode));
        auto pause = qaSleep(400ms);
        if (QAResult slept = co_await pause; !slept)
            co_return slept;
        auto capture = captureEvidence(session, "B20-app-" + std::string(mode));
        if (QAResult captured = co_await capture; !captured)
            co_return captured;
    }
    co_return QAResult {};
}

}

// Each step runs only if the one before it passed; the first error is the scenario's result.
QATask<void> runB19(std::shared_ptr<BoardSession> session, std::string fixtureURL)
{
    auto refused = loadFailure(session);
    if (QAResult passed = co_await refused; !passed)
        co_return passed;
    auto corrupt = corruptBoard(session);
    if (QAResult passed = co_await corrupt; !passed)
        co_return passed;
    auto stress = stressBoard(session, fixtureURL);
    co_return co_await stress;
}

QATask<void> runB20(LumoraApp& app, std::shared_ptr<BoardSession> session)
{
    // The stored preference (or its absence) and the appearance in force come back whatever
    // happens between.
    std::optional<std::string> stored = app.preferences().storedAppearance();
    // The scheme is read before the captures force one, so it can be put back afterwards.
    AdwColorScheme scheme = adw_style_manager_get_color_scheme(adw_style_manager_get_default());
    auto captures = captureAppearances(app, session);
    // Awaited without an early return, so a failed or cancelled capture still reaches both
    // restores below.
    QAResult outcome = co_await captures;
    app.restoreAppearance(stored);
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), scheme);
    co_return outcome;
}

}
