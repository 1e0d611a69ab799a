#pragma once

// A timed piece of work on the GLib main loop, cancelled when its handle is cancelled, replaced
// or destroyed. The work holds no reference to its owner: owners pass a callback that checks a
// weak reference, so a task that fires after its owner is gone does nothing.

#include <glib.h>

#include <functional>
#include <memory>
#include <utility>

namespace lumora {

class MainLoopTask {
public:
    MainLoopTask() = default;
    MainLoopTask(const MainLoopTask&) = delete;
    MainLoopTask& operator=(const MainLoopTask&) = delete;
    MainLoopTask(MainLoopTask&& other) noexcept = default;
    MainLoopTask& operator=(MainLoopTask&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_source = std::move(other.m_source);
        }
        return *this;
    }
    ~MainLoopTask() { cancel(); }

    // Runs `work` once after `milliseconds` on the monotonic clock.
    static MainLoopTask after(unsigned milliseconds, std::function<void()> work)
    {
        MainLoopTask task;
        task.m_source = std::make_shared<guint>(0);
        auto* state = new State { std::move(work), task.m_source };
        *task.m_source = g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, &State::fire, state, &State::release);
        return task;
    }

    // Runs `work` once after `milliseconds`, with no handle to cancel it by.
    static void detached(unsigned milliseconds, std::function<void()> work)
    {
        auto* state = new std::function<void()>(std::move(work));
        g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            state, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    // Scheduled and not yet run or cancelled.
    bool active() const { return m_source && *m_source != 0; }
    void cancel()
    {
        if (active())
            g_source_remove(*m_source);
        if (m_source)
            *m_source = 0;
        m_source.reset();
    }

private:
    struct State {
        std::function<void()> work;
        std::shared_ptr<guint> source;
        static gboolean fire(gpointer data)
        {
            auto* state = static_cast<State*>(data);
            // The source ends with this call; the work may replace or cancel its own task.
            *state->source = 0;
            auto work = std::move(state->work);
            work();
            return G_SOURCE_REMOVE;
        }
        static void release(gpointer data) { delete static_cast<State*>(data); }
    };

    std::shared_ptr<guint> m_source;
};

}
