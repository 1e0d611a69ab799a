/*
 * Supplies the awaitable building blocks of the QA run: sleeps and condition polling, waiting for
 * a widget's next painted frame, page-script evaluation in a pane, and HTTP status checks that
 * follow redirects only while they stay on loopback. Each QAWait's start function registers its
 * cancellation through onCancel. Its callbacks reach the wait state only through weak pointers, so
 * a wait that no longer exists is never finished. QACancellation keeps the pending waits, so
 * cancelAll can set its flag and cancel every wait pending at that moment.
 */
#include "app/evidence/QAAwaits.h"

#include "app/panes/MainLoopTask.h"
#include "app/panes/PaneRuntime.h"
#include "core/scripts/AnalyticsRules.h"

#include <libsoup/soup.h>

#include <algorithm>

namespace lumora {

// MARK: Cancellation

QACancellation& QACancellation::shared()
{
    // A process-wide instance, built on first use.
    static QACancellation cancellation;
    return cancellation;
}

void QACancellation::cancelAll()
{
    m_cancelled = true;
    // Each cancelled wait resumes its task, which may start no new wait (they fail at once) but
    // ends others: work on a copy.
    auto pending = std::exchange(m_pending, {});
    for (auto& wait : pending)
        wait->cancel();
}

void QACancellation::forget(const QAPendingWait* wait)
{
    // Matches by raw pointer identity; a wait that is not in the list leaves the list unchanged.
    std::erase_if(m_pending, [wait](const auto& pending) { return pending.get() == wait; });
}

// MARK: Sleep and poll

QAWait<QAResult> qaSleep(std::chrono::milliseconds duration)
{
    return QAWait<QAResult>([duration](const std::shared_ptr<QAWaitState<QAResult>>& state) {
        std::weak_ptr<QAWaitState<QAResult>> weak = state;
        // Negative durations are clamped to 0 before the unsigned cast, instead of wrapping to a
        // huge delay. The timer lives in the onCancel closure, so cancelling can still reach it.
        auto timer = std::make_shared<MainLoopTask>(MainLoopTask::after(static_cast<unsigned>(std::max<std::int64_t>(0, duration.count())), [weak] {
            if (auto wait = weak.lock())
                wait->finish(QAResult {});
        }));
        state->onCancel([timer] { timer->cancel(); });
    });
}

QATask<void> waitForQACondition(std::function<bool()> condition, std::chrono::milliseconds limit)
{
    // The deadline is checked before the condition, so a zero limit fails with notReady without
    // calling the condition even once. At 25 ms per pause, a 1 s limit gives about 40 checks.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (!(std::chrono::steady_clock::now() < deadline))
            co_return Unexpected(QAError::notReady());
        if (condition())
            co_return QAResult {};
        auto pause = qaSleep(std::chrono::milliseconds(25));
        if (QAResult slept = co_await pause; !slept)
            co_return slept;
    }
}

// MARK: Frames

QAWait<QAResult> qaNextFrame(GtkWidget* widget)
{
    using State = QAWaitState<QAResult>;
    return QAWait<QAResult>([widget](const std::shared_ptr<State>& state) {
        // A null or unmapped widget has no frame clock, so the wait succeeds at once.
        GdkFrameClock* clock = widget && gtk_widget_get_mapped(widget) ? gtk_widget_get_frame_clock(widget) : nullptr;
        if (!clock)
            return state->finish(QAResult {});
        // Held by the signal handler alone: it goes when the handler is disconnected (at the
        // frame, at the fallback or at a cancellation), and lets go of the clock then.
        struct Pending {
            std::weak_ptr<State> state;
            GdkFrameClock* clock = nullptr;
            gulong handler = 0;

            ~Pending() { g_object_unref(clock); }
            void disconnect()
            {
                if (handler)
                    g_signal_handler_disconnect(clock, std::exchange(handler, 0));
            }
        };
        auto pending = std::make_shared<Pending>();
        pending->state = state;
        // Pending takes its own reference to the clock and releases it in its destructor.
        pending->clock = GDK_FRAME_CLOCK(g_object_ref(clock));
        // Used by the fallback timer; the signal handler repeats the same steps inline.
        auto end = [](const std::shared_ptr<Pending>& live) {
            auto wait = live->state.lock();
            live->disconnect();
            if (wait)
                wait->finish(QAResult {});
        };
        pending->handler = g_signal_connect_data(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, std::shared_ptr<Pending>* held) {
            // The copy is taken first because disconnecting runs the destroy notify, which deletes
            // `held`; the copy keeps Pending alive until the handler returns.
            auto live = *held;
            auto wait = live->state.lock();
            live->disconnect();
            if (wait)
                wait->finish(QAResult {});
        }), new std::shared_ptr<Pending>(pending), +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Pending>*>(data); },
            GConnectFlags(0));
        std::weak_ptr<Pending> weak = pending;
        // After 10000 ms, a frame that never painted still ends the wait with success instead of
        // leaving it pending.
        MainLoopTask::detached(10000, [weak, end] {
            if (auto live = weak.lock())
                end(live);
        });
        state->onCancel([weak] {
            if (auto live = weak.lock())
                live->disconnect();
        });
        // The draw and the paint-phase request ask the clock for a paint, which then emits
        // after-paint.
        gtk_widget_queue_draw(widget);
        gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    });
}

// MARK: Page scripts

QAWait<QAExpected<JSON>> qaEvaluate(std::shared_ptr<PaneRuntime> runtime, std::string script)
{
    using State = QAWaitState<QAExpected<JSON>>;
    return QAWait<QAExpected<JSON>>([runtime = std::move(runtime), script = std::move(script)](const std::shared_ptr<State>& state) {
        // The runtime drops its completion unanswered when it goes away first: the guard's end
        // then ends the wait, so the run never hangs on a closed pane.
        struct Guard {
            std::weak_ptr<State> state;
            ~Guard()
            {
                if (auto wait = state.lock())
                    wait->finish(Unexpected(QAError { "Lumora.QA.Script", 1, std::string("The pane closed before its page answered") }));
            }
        };
        auto guard = std::make_shared<Guard>();
        guard->state = state;
        std::weak_ptr<State> weak = state;
        // Script errors keep their own domain, code and message; a successful answer is the page's
        // value as JSON.
        runtime->evaluateReportingErrors({}, script, [weak, guard](Expected<JSON, PaneRuntime::ScriptError> answer) {
            auto wait = weak.lock();
            if (!wait)
                return;
            if (answer)
                wait->finish(std::move(*answer));
            else
                wait->finish(Unexpected(QAError { answer.error().domain, answer.error().code, answer.error().message }));
        });
    });
}

// MARK: HTTP

namespace {

struct HTTPAnswer {
    int status = 0;
    std::string location;
};

struct HTTPRequest {
    // Allocated with new and freed by the unique_ptr in the completion callback. Its destructor
    // aborts the session, then drops the message, cancellable and session references.
    std::weak_ptr<QAWaitState<QAExpected<HTTPAnswer>>> state;
    SoupSession* session;
    SoupMessage* message;
    GCancellable* cancellable;

    ~HTTPRequest()
    {
        soup_session_abort(session);
        g_object_unref(message);
        g_object_unref(cancellable);
        g_object_unref(session);
    }
};

// One GET without following redirects.
QAWait<QAExpected<HTTPAnswer>> sendOnce(std::string url)
{
    using State = QAWaitState<QAExpected<HTTPAnswer>>;
    return QAWait<QAExpected<HTTPAnswer>>([url = std::move(url)](const std::shared_ptr<State>& state) {
        // If soup_message_new gives null, the URL cannot be parsed, and the wait ends at once with
        // code 1.
        SoupMessage* message = soup_message_new("GET", url.c_str());
        if (!message) {
            state->finish(Unexpected(QAError::run(1, "Not a URL: " + url)));
            return;
        }
        // NO_REDIRECT returns 3xx answers unchanged, so qaHTTPStatus can resolve and check each
        // hop itself.
        soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
        auto* request = new HTTPRequest { state, soup_session_new(), message, g_cancellable_new() };
        // The cancel handler keeps its own reference, so cancelling after the request was freed
        // still touches a live object.
        std::shared_ptr<GCancellable> cancellable(G_CANCELLABLE(g_object_ref(request->cancellable)), g_object_unref);
        state->onCancel([cancellable] { g_cancellable_cancel(cancellable.get()); });
        soup_session_send_async(request->session, message, G_PRIORITY_DEFAULT, request->cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<HTTPRequest> request(static_cast<HTTPRequest*>(data));
                GError* error = nullptr;
                // The body is dropped unread; only the status and the Location header are kept. A
                // wait that is gone gets nothing, but the request is still freed.
                GInputStream* body = soup_session_send_finish(SOUP_SESSION(source), result, &error);
                auto wait = request->state.lock();
                if (body)
                    g_object_unref(body);
                if (error) {
                    QAError failure { g_quark_to_string(error->domain), error->code, std::string(error->message ? error->message : "") };
                    g_error_free(error);
                    if (wait)
                        wait->finish(Unexpected(std::move(failure)));
                    return;
                }
                HTTPAnswer answer { static_cast<int>(soup_message_get_status(request->message)), {} };
                if (const char* location = soup_message_headers_get_one(soup_message_get_response_headers(request->message), "Location"))
                    answer.location = location;
                if (wait)
                    wait->finish(std::move(answer));
            },
            request);
    });
}

}

QATask<int> qaHTTPStatus(std::string url)
{
    constexpr int redirectLimit = 20;
    for (int redirects = 0;; ++redirects) {
        auto request = sendOnce(url);
        auto answer = co_await request;
        if (!answer)
            co_return Unexpected(answer.error());
        if (!SOUP_STATUS_IS_REDIRECTION(answer->status) || answer->location.empty())
            co_return answer->status;
        if (redirects == redirectLimit)
            co_return Unexpected(QAError::run(1, "Too many redirects from " + url));
        GError* error = nullptr;
        char* next = g_uri_resolve_relative(url.c_str(), answer->location.c_str(), G_URI_FLAGS_NONE, &error);
        if (!next) {
            QAError failure { g_quark_to_string(error->domain), error->code, std::string(error->message) };
            g_error_free(error);
            co_return Unexpected(std::move(failure));
        }
        // Resolution happens before the loopback check, so a relative Location is judged by its
        // full address.
        url = next;
        g_free(next);
        // QA runs stay on this machine.
        if (!AnalyticsRules::isLoopback(url))
            co_return Unexpected(QAError::run(1, "Redirected off loopback to " + url));
    }
}

}
