#pragma once

// What a QA evidence step can wait for, each as an awaitable that yields a value or a QAError:
// a sleep on the monotonic clock, a condition polled every 25 ms up to a deadline, a page script
// in a pane, and the HTTP status of a GET.
//
// Every wait that is pending is known to `QACancellation`; when the application shuts down it
// cancels them all, and each resumes its task at once with `QAError::cancelled()`, so that no
// task is left suspended on a main loop that no longer runs. A wait started after that fails
// at once. Main thread only.

#include "app/evidence/QAError.h"
#include "app/evidence/QATask.h"
#include "core/base/JSON.h"

#include <gtk/gtk.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

class PaneRuntime;

// A wait in progress, as the cancellation sees it.
class QAPendingWait {
public:
    virtual ~QAPendingWait() = default;
    virtual void cancel() = 0;
};

class QACancellation {
public:
    static QACancellation& shared();

    bool cancelled() const { return m_cancelled; }
    // Cancels every pending wait and every later one.
    void cancelAll();

    void track(std::shared_ptr<QAPendingWait> wait) { m_pending.push_back(std::move(wait)); }
    void forget(const QAPendingWait* wait);

private:
    bool m_cancelled = false;
    std::vector<std::shared_ptr<QAPendingWait>> m_pending;
};

// The state one wait shares with the callback that ends it; the first `finish` wins.
template<typename R>
class QAWaitState final : public QAPendingWait, public std::enable_shared_from_this<QAWaitState<R>> {
public:
    void finish(R value)
    {
        if (m_result)
            return;
        m_result = std::move(value);
        auto self = this->shared_from_this();
        m_stopOperation = nullptr;
        QACancellation::shared().forget(this);
        if (auto handle = std::exchange(m_handle, nullptr); handle && !m_starting)
            handle.resume();
    }
    void cancel() override
    {
        if (auto stop = std::move(m_stopOperation))
            stop();
        finish(Unexpected(QAError::cancelled()));
    }
    // How to stop the operation when the wait is cancelled.
    void onCancel(std::function<void()> stop) { m_stopOperation = std::move(stop); }

    std::optional<R> m_result;
    std::coroutine_handle<> m_handle;
    bool m_starting = false;
    std::function<void()> m_stopOperation;
};

template<typename R>
class [[nodiscard]] QAWait {
public:
    using Start = std::function<void(const std::shared_ptr<QAWaitState<R>>&)>;
    explicit QAWait(Start start)
        : m_state(std::make_shared<QAWaitState<R>>())
        , m_start(std::move(start))
    {
    }

    bool await_ready()
    {
        if (QACancellation::shared().cancelled())
            m_state->m_result = R(Unexpected(QAError::cancelled()));
        return m_state->m_result.has_value();
    }
    bool await_suspend(std::coroutine_handle<> handle)
    {
        m_state->m_handle = handle;
        QACancellation::shared().track(m_state);
        m_state->m_starting = true;
        m_start(m_state);
        m_state->m_starting = false;
        // Ended while starting: go on without suspending.
        if (m_state->m_result) {
            m_state->m_handle = nullptr;
            return false;
        }
        return true;
    }
    R await_resume() { return std::move(*m_state->m_result); }

private:
    std::shared_ptr<QAWaitState<R>> m_state;
    Start m_start;
};

// Sleeps `duration` on the monotonic clock.
QAWait<QAResult> qaSleep(std::chrono::milliseconds duration);

// The polling loop of the run: the condition is tested at once and then every 25 ms until it
// holds; when the deadline (`limit` after the start) has passed first, QA error 1 "Fixture panes
// did not become ready", whatever was awaited.
QATask<void> waitForQACondition(std::function<bool()> condition, std::chrono::milliseconds limit = std::chrono::seconds(60));

// Until the widget's window has drawn a frame (its frame clock's paint, then layout and paint are
// done for everything queued before): what a window shows from then on has its place and its
// pixels. A widget that is not mapped has no frame to wait for and goes on at once; a clock that
// never ticks is waited for 10 s.
QAWait<QAResult> qaNextFrame(GtkWidget* widget);

// Runs a script in the page world of the pane (where `window.__lmNative` lives); its value as
// JSON, or the engine's error. A runtime that goes away before the page answered fails the wait.
QAWait<QAExpected<JSON>> qaEvaluate(std::shared_ptr<PaneRuntime> runtime, std::string script);

// The HTTP status of one GET of `url` (the body is not read). Redirects are followed, but only
// to loopback addresses, at most 20 of them; any other redirect, and every transport failure,
// is an error.
QATask<int> qaHTTPStatus(std::string url);

}
