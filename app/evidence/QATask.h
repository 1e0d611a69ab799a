#pragma once

// QATask<T>: one step of the QA evidence run, written as a C++20 coroutine that runs on the GLib
// main loop. A task starts when it is awaited (or handed to `startQATask`), suspends at its
// awaits (sleeps, polls, page scripts, HTTP requests) so that the windows keep drawing and the
// pages keep loading, and ends with a value or a QAError: errors are values, never exceptions.
//
//     QATask<void> step()
//     {
//         auto pause = qaSleep(250ms);
//         if (QAResult slept = co_await pause; !slept)
//             co_return slept;              // hands the error on
//         co_return QAResult {};            // success
//     }
//
// Awaitables are named before they are awaited: GCC 12 destroys some temporaries of a co_await
// expression twice.
//
// An awaiting task resumes directly when the awaited one finishes (symmetric transfer), so a
// long chain of steps never grows the stack. Main thread only.

#include "app/evidence/QAError.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace lumora {

template<typename T>
class [[nodiscard]] QATask {
public:
    using Result = std::conditional_t<std::is_void_v<T>, QAResult, QAExpected<T>>;

    struct promise_type {
        std::optional<Result> result;
        std::coroutine_handle<> continuation;

        QATask get_return_object() { return QATask(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept
        {
            struct Resume {
                bool await_ready() noexcept { return false; }
                std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> handle) noexcept
                {
                    if (auto next = handle.promise().continuation)
                        return next;
                    return std::noop_coroutine();
                }
                void await_resume() noexcept { }
            };
            return Resume {};
        }
        void return_value(Result value) { result = std::move(value); }
        // The run's code returns errors as values; anything thrown is a programming fault.
        void unhandled_exception() noexcept { std::terminate(); }
    };

    QATask(QATask&& other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr))
    {
    }
    QATask& operator=(QATask&& other) noexcept
    {
        if (this != &other) {
            if (m_handle)
                m_handle.destroy();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    QATask(const QATask&) = delete;
    QATask& operator=(const QATask&) = delete;
    ~QATask()
    {
        if (m_handle)
            m_handle.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        m_handle.promise().continuation = awaiting;
        return m_handle;
    }
    Result await_resume() { return std::move(*m_handle.promise().result); }

private:
    explicit QATask(std::coroutine_handle<promise_type> handle)
        : m_handle(handle)
    {
    }

    std::coroutine_handle<promise_type> m_handle;
};

namespace detail {

// A coroutine that owns itself: it starts at once and frees its frame when it ends.
struct DetachedQATask {
    struct promise_type {
        DetachedQATask get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept { }
        void unhandled_exception() noexcept { std::terminate(); }
    };
};

inline DetachedQATask runDetached(QATask<void> task, std::function<void(QAResult)> done)
{
    QAResult result = co_await std::move(task);
    if (done)
        done(std::move(result));
}

}

// Starts a task that nothing awaits; `done` hears its result.
inline void startQATask(QATask<void> task, std::function<void(QAResult)> done = {})
{
    detail::runDetached(std::move(task), std::move(done));
}

}
