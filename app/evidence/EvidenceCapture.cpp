#include "app/evidence/EvidenceCapture.h"

#include "app/evidence/CaptureDriverExchange.h"
#include "app/evidence/EvidenceFraming.h"
#include "app/evidence/QAAwaits.h"
#include "app/panes/PaneRuntime.h"
#include "app/workspace/BoardCanvas.h"
#include "app/workspace/BoardControls.h"
#include "app/workspace/BoardSession.h"
#include "app/workspace/BoardWindow.h"
#include "app/workspace/PaneView.h"
#include "core/base/AtomicFile.h"

#include <gdk/x11/gdkx.h>

#include <algorithm>
#include <cmath>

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

QAExpected<DriverRequest> requestCapture(const CaptureTarget& target, std::string_view op, const std::string& fileName,
    std::string_view video = {})
{
    std::error_code error;
    std::filesystem::path destination = std::filesystem::absolute(evidenceSettings().evidenceDirectory / fileName, error);
    if (error)
        return Unexpected(QAError { "posix", error.value(), error.message() });
    auto id = CaptureDriverExchange::writeEvidenceRequest(target.store, op, target.window, destination, video);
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

namespace {

// Whether the X window holds a frame at the size the toolkit gives the window. Without a
// compositor the X window keeps whatever was last drawn into it, and on a loaded machine a window
// just resized can still show a frame of its former size.
bool drawnAtItsSize(GtkWindow* window)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return true;
    XWindowAttributes attributes {};
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    int scale = gdk_surface_get_scale_factor(surface);
    return XGetWindowAttributes(display, gdk_x11_surface_get_xid(surface), &attributes)
        && attributes.width == gdk_surface_get_width(surface) * scale && attributes.height == gdk_surface_get_height(surface) * scale;
}

// Until the window has drawn a frame at its size (30 s at most: a window that never gets there
// is read as it is).
QATask<void> waitForDrawnWindow(GtkWindow* window)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        auto frame = qaNextFrame(GTK_WIDGET(window));
        if (QAResult drawn = co_await frame; !drawn)
            co_return drawn;
        if (drawnAtItsSize(window) || !(std::chrono::steady_clock::now() < deadline))
            co_return QAResult {};
    }
}

}

QATask<void> captureWindowImage(std::string name, GtkWindow* window)
{
    // The driver captures what the screen shows: the window in front, laid out and drawn. A
    // window that was never shown has no X window until it is presented.
    if (window)
        gtk_window_present(window);
    auto target = captureTarget(window, QAError::run(2, "QA evidence needs the board window on X11"));
    if (!target)
        co_return Unexpected(target.error());
    auto drawn = waitForDrawnWindow(window);
    if (QAResult shown = co_await drawn; !shown)
        co_return shown;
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
    QAResult done = co_await steps;
    // The recording is stopped whatever the steps came to, so that no driver films on.
    auto stop = requestCapture(*target, CaptureDriverExchange::stopOp, name + ".mp4", request->id);
    if (!done)
        co_return done;
    if (!stop)
        co_return Unexpected(stop.error());
    auto end = driverReached(*stop, true);
    if (QAResult ended = co_await end; !ended)
        co_return ended;
    co_return CaptureDriverExchange::checkEvidenceResponse(stop->store, stop->id);
}

namespace {

using namespace std::chrono_literals;

// What a card adds to its device at a width: the card measured for that width, less the device
// it holds now (the device's size does not depend on the card's width).
double cardChrome(PaneView& card, double width)
{
    int minimum = 0;
    int natural = 0;
    int ignored = 0;
    card.measure(Gtk::Orientation::VERTICAL, std::max(1, int(std::lround(width))), minimum, natural, ignored, ignored);
    return std::max(0.0, double(std::max(minimum, natural)) - card.deviceView().deviceSize().height);
}

// The cards of the board as the framing sees them; nothing while a card is not built yet.
std::optional<std::vector<EvidenceFraming::Card>> framingCards(BoardCanvas& canvas)
{
    const auto& ids = canvas.paneIDs();
    const auto& shapes = canvas.shapes();
    if (shapes.size() != ids.size())
        return std::nullopt;
    std::vector<EvidenceFraming::Card> cards;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        PaneView* card = canvas.card(ids[i]);
        if (!card && shapes[i].resolves)
            return std::nullopt;
        EvidenceFraming::Card framed { shapes[i], {} };
        if (card)
            framed.chrome = [card](double width) { return cardChrome(*card, width); };
        cards.push_back(std::move(framed));
    }
    return cards;
}

// The cards' rectangles in the scroller's coordinates, as the window lays them out now.
std::optional<Rect> cardsOnScreen(BoardCanvas& canvas)
{
    GtkWidget* scroller = GTK_WIDGET(canvas.scroller().gobj());
    std::optional<Rect> area;
    for (PaneView* card : canvas.cards()) {
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(GTK_WIDGET(card->gobj()), scroller, &bounds))
            return std::nullopt;
        Rect rect { bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height };
        if (!area) {
            area = rect;
            continue;
        }
        double right = std::max(area->x + area->width, rect.x + rect.width);
        double bottom = std::max(area->y + area->height, rect.y + rect.height);
        area->x = std::min(area->x, rect.x);
        area->y = std::min(area->y, rect.y);
        area->width = right - area->x;
        area->height = bottom - area->y;
    }
    return area;
}

// Scrolls one axis by the least that brings [start, start + length) into a page of the
// adjustment, with the content padding around it where there is room.
void bringIntoView(GtkAdjustment* adjustment, double start, double length)
{
    double page = gtk_adjustment_get_page_size(adjustment);
    double value = gtk_adjustment_get_value(adjustment);
    double padding = std::min(BoardCanvasLayout::contentPadding, std::max(0.0, (page - length) / 2));
    if (start < padding)
        gtk_adjustment_set_value(adjustment, value + start - padding);
    else if (start + length > page - padding)
        gtk_adjustment_set_value(adjustment, value + start + length + padding - page);
}

}

QATask<void> frameBoard(std::shared_ptr<BoardSession> session)
{
    auto* window = static_cast<GtkWindow*>(session->window());
    BoardWindow* boardWindow = window ? BoardWindow::from(window) : nullptr;
    BoardCanvas* canvas = boardWindow ? boardWindow->canvas() : nullptr;
    if (!canvas)
        co_return QAResult {};
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Lowered below a zoom that the window showed not to fit after all (a caption that wrapped
    // at the new width, say).
    double ceiling = EvidenceFraming::largestZoom;
    for (;;) {
        if (!(std::chrono::steady_clock::now() < deadline))
            co_return Unexpected(QAError::notReady());
        // Every change below is looked at once the window has laid it out and drawn it.
        auto frame = qaNextFrame(GTK_WIDGET(window));
        if (QAResult drawn = co_await frame; !drawn)
            co_return drawn;
        if (canvas->paneIDs().empty())
            co_return QAResult {};
        Size offered = canvas->offeredSize();
        auto cards = framingCards(*canvas);
        if (offered.width <= 0 || offered.height <= 0 || !cards) {
            auto pause = qaSleep(25ms);
            if (QAResult slept = co_await pause; !slept)
                co_return slept;
            continue;
        }
        auto zoom = EvidenceFraming::fittingZoom(offered, *cards, ceiling, BoardControls::smallestZoom);
        if (!zoom)
            co_return Unexpected(QAError::notReady());
        if (std::abs(*zoom - session->zoom()) > 1e-9) {
            session->setZoom(*zoom);
            continue;
        }

        GtkWidget* scroller = GTK_WIDGET(canvas->scroller().gobj());
        Size view { double(gtk_widget_get_width(scroller)), double(gtk_widget_get_height(scroller)) };
        auto shown = cardsOnScreen(*canvas);
        if (!shown)
            continue;
        const double tolerance = EvidenceFraming::edgeTolerance;
        if (shown->x >= -tolerance && shown->y >= -tolerance && shown->x + shown->width <= view.width + tolerance
            && shown->y + shown->height <= view.height + tolerance)
            co_return QAResult {};
        if (EvidenceFraming::fits(*shown, view)) {
            bringIntoView(gtk_scrolled_window_get_hadjustment(canvas->scroller().gobj()), shown->x, shown->width);
            bringIntoView(gtk_scrolled_window_get_vadjustment(canvas->scroller().gobj()), shown->y, shown->height);
            continue;
        }
        ceiling = *zoom - EvidenceFraming::zoomStep;
    }
}

QATask<void> waitForDrawnPanes(std::shared_ptr<BoardSession> session)
{
    // Each wait has a mark of its own: a frame drawn for an earlier wait does not count. Asking
    // sets the mark when the page does not hold it (a page loaded since, or the first ask) and
    // two animation frames later the page holds it.
    static unsigned waits = 0;
    const std::string mark = std::to_string(++waits);
    const std::string ask = "(()=>{if(window.__lmQAFrame===" + mark + ")return true;if(window.__lmQAFrame!==0){window.__lmQAFrame=0;"
        "requestAnimationFrame(()=>requestAnimationFrame(()=>{window.__lmQAFrame=" + mark + "}))}return false})()";
    struct Page {
        std::weak_ptr<PaneRuntime> runtime;
        bool asking = false;
        bool drawn = false;
    };
    auto panes = std::make_shared<std::vector<Page>>();
    for (const Pane& pane : std::vector<Pane>(session->board().panes)) {
        auto runtime = paneRuntime(*session, pane);
        // A page that failed to load is covered by the card's error panel: nothing to draw.
        if (runtime && !runtime->error())
            panes->push_back({ runtime });
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        if (std::ranges::all_of(*panes, [](const Page& page) { return page.drawn; }))
            co_return QAResult {};
        if (!(std::chrono::steady_clock::now() < deadline))
            co_return Unexpected(QAError::notReady());
        for (std::size_t i = 0; i < panes->size(); ++i) {
            Page& page = (*panes)[i];
            auto runtime = page.runtime.lock();
            if (!runtime)
                co_return Unexpected(QAError::notReady());
            if (page.drawn || page.asking)
                continue;
            page.asking = true;
            // A page that never answers leaves its pane asking until the deadline.
            runtime->evaluateReportingErrors({}, ask, [panes, i](Expected<JSON, PaneRuntime::ScriptError> answer) {
                Page& asked = (*panes)[i];
                asked.asking = false;
                asked.drawn = answer && answer->isBool() && answer->boolean();
            });
        }
        auto pause = qaSleep(25ms);
        if (QAResult slept = co_await pause; !slept)
            co_return slept;
    }
}

QATask<void> captureEvidence(std::shared_ptr<BoardSession> session, std::string name)
{
    auto* window = static_cast<GtkWindow*>(session->window());
    if (!window)
        co_return Unexpected(QAError::run(2));
    auto framing = frameBoard(session);
    if (QAResult framed = co_await framing; !framed)
        co_return framed;
    auto painting = waitForDrawnPanes(session);
    if (QAResult drawn = co_await painting; !drawn)
        co_return drawn;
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
