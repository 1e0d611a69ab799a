#include "app/evidence/EvidenceCapture.h"

#include "app/evidence/CaptureDriverExchange.h"
#include "app/evidence/QAAwaits.h"
#include "app/panes/PaneRuntime.h"
#include "app/workspace/BoardSession.h"
#include "core/base/AtomicFile.h"

#include <gdk/x11/gdkx.h>

namespace lumora {

const EvidenceSettings& evidenceSettings()
{
    static const EvidenceSettings settings = [] {
        const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
        std::filesystem::path picturesFolder = pictures ? std::filesystem::path(pictures) : std::filesystem::path(g_get_home_dir()) / "Pictures";
        return EvidenceSettings::read(processEnvironment(), picturesFolder);
    }();
    return settings;
}

std::shared_ptr<PaneRuntime> existingPaneRuntime(const BoardSession& session, const Pane& pane)
{
    return std::dynamic_pointer_cast<PaneRuntime>(session.existingRuntime(pane.id));
}

std::shared_ptr<PaneRuntime> paneRuntime(BoardSession& session, const Pane& pane)
{
    return std::dynamic_pointer_cast<PaneRuntime>(session.runtime(pane));
}

std::optional<PaneRuntimeReading> readPaneRuntime(const std::shared_ptr<PaneRuntime>& runtime)
{
    if (!runtime)
        return std::nullopt;
    return PaneRuntimeReading { runtime->loading(), runtime->metrics(), runtime->findings(), runtime->error(), runtime->currentURL() };
}

std::optional<std::uint64_t> x11WindowNumber(GtkWindow* window)
{
    GdkSurface* surface = window ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return std::nullopt;
    return static_cast<std::uint64_t>(gdk_x11_surface_get_xid(surface));
}

QAResult writeEvidenceJSON(const std::string& fileName, const JSON& value)
{
    if (auto written = writeFileAtomically(evidenceSettings().evidenceDirectory / fileName, value.encodePretty() + "\n"); !written)
        return Unexpected(qaError(written.error()));
    return {};
}

namespace {

// Where and what the driver captures: the QA store and the window's X number.
struct CaptureTarget {
    std::filesystem::path store;
    std::uint64_t window = 0;
};

struct DriverRequest {
    std::filesystem::path store;
    std::string id;
};

QAExpected<CaptureTarget> captureTarget(GtkWindow* window, QAError noWindow)
{
    auto store = evidenceSettings().requireStore();
    if (!store)
        return Unexpected(store.error());
    auto number = x11WindowNumber(window);
    if (!number)
        return Unexpected(std::move(noWindow));
    return CaptureTarget { *store, *number };
}

QAExpected<DriverRequest> requestCapture(const CaptureTarget& target, std::string_view op, const std::string& fileName)
{
    std::error_code error;
    std::filesystem::path destination = std::filesystem::absolute(evidenceSettings().evidenceDirectory / fileName, error);
    if (error)
        return Unexpected(QAError { "posix", error.value(), error.message() });
    auto id = CaptureDriverExchange::writeEvidenceRequest(target.store, op, target.window, destination);
    if (!id)
        return Unexpected(id.error());
    return DriverRequest { target.store, *id };
}

// Until the driver says the request has started (or, with `complete`, ended).
QATask<void> driverReached(DriverRequest request, bool complete)
{
    return waitForQACondition([request, complete] {
        return CaptureDriverExchange::evidenceResponseReached(request.store, request.id, complete);
    });
}

}

QATask<void> captureWindowImage(std::string name, GtkWindow* window)
{
    // The driver captures what the screen shows: the window in front, laid out and drawn. A
    // window that was never shown has no X window until it is presented.
    if (window) {
        gtk_window_present(window);
        gtk_widget_queue_draw(GTK_WIDGET(window));
    }
    auto target = captureTarget(window, QAError::run(2, "QA evidence needs the board window on X11"));
    if (!target)
        co_return Unexpected(target.error());
    auto pause = qaSleep(std::chrono::milliseconds(250));
    if (QAResult slept = co_await pause; !slept)
        co_return slept;
    auto request = requestCapture(*target, CaptureDriverExchange::imageOp, name + ".png");
    if (!request)
        co_return Unexpected(request.error());
    auto answer = driverReached(*request, true);
    if (QAResult answered = co_await answer; !answered)
        co_return answered;
    co_return CaptureDriverExchange::checkEvidenceResponse(request->store, request->id);
}

QATask<void> captureWindowVideo(std::string name, GtkWindow* window, std::function<QATask<void>()> during)
{
    auto target = captureTarget(window, QAError::run(5));
    if (!target)
        co_return Unexpected(target.error());
    auto request = requestCapture(*target, CaptureDriverExchange::videoOp, name + ".mp4");
    if (!request)
        co_return Unexpected(request.error());
    auto start = driverReached(*request, false);
    if (QAResult started = co_await start; !started)
        co_return started;
    auto steps = during();
    if (QAResult done = co_await steps; !done)
        co_return done;
    auto end = driverReached(*request, true);
    if (QAResult ended = co_await end; !ended)
        co_return ended;
    co_return CaptureDriverExchange::checkEvidenceResponse(request->store, request->id);
}

QATask<void> captureEvidence(std::shared_ptr<BoardSession> session, std::string name)
{
    auto* window = static_cast<GtkWindow*>(session->window());
    if (!window)
        co_return Unexpected(QAError::run(2));
    auto capture = captureWindowImage(name, window);
    if (QAResult image = co_await capture; !image)
        co_return image;
    JSON::Array records;
    // A copy: making a runtime may announce changes that touch the board list.
    std::vector<Pane> panes = session->board().panes;
    for (const Pane& pane : panes) {
        auto reading = readPaneRuntime(paneRuntime(*session, pane));
        records.push_back(EvidenceRecords::paneEvidence(pane, reading.value_or(PaneRuntimeReading {})));
    }
    co_return writeEvidenceJSON(name + ".json", JSON(std::move(records)));
}

bool everyPaneRuntime(BoardSession& session, const std::function<bool(const PaneRuntime&)>& test)
{
    // A copy: making a runtime may announce changes that touch the board list.
    std::vector<Pane> panes = session.board().panes;
    for (const Pane& pane : panes) {
        auto runtime = paneRuntime(session, pane);
        if (!runtime || !test(*runtime))
            return false;
    }
    return true;
}

QATask<void> waitForEveryPane(std::shared_ptr<BoardSession> session, std::function<bool(const PaneRuntime&)> test, std::chrono::milliseconds limit)
{
    std::weak_ptr<BoardSession> weak = session;
    return waitForQACondition(
        [weak, test = std::move(test)] {
            auto session = weak.lock();
            return session && everyPaneRuntime(*session, test);
        },
        limit);
}

QATask<void> waitForFixturePanes(std::shared_ptr<BoardSession> session, std::string url)
{
    std::weak_ptr<BoardSession> weak = session;
    auto wait = waitForQACondition([weak, url] {
        auto session = weak.lock();
        if (!session)
            return false;
        for (const Pane& pane : session->board().panes) {
            if (!EvidenceRecords::isFixturePaneReady(readPaneRuntime(existingPaneRuntime(*session, pane)), url))
                return false;
        }
        return true;
    });
    if (QAResult ready = co_await wait; !ready)
        co_return ready;
    auto settle = qaSleep(std::chrono::milliseconds(450));
    co_return co_await settle;
}

QATask<void> openFixtureBoard(std::shared_ptr<BoardSession> session, Pane pane, std::string name)
{
    std::string url = pane.url;
    Board board(std::move(name), { std::move(pane) });
    board.url = url;
    UUID id = board.id;
    session->library().changeBoards([&](std::vector<Board>& boards) { boards.push_back(std::move(board)); });
    session->open(id);
    auto wait = waitForFixturePanes(session, url);
    co_return co_await wait;
}

}
