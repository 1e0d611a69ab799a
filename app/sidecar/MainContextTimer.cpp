/*
 * Wraps one GLib timeout source per timer. start drops any earlier source, attaches a new one to
 * the calling thread's default context and hands the work to it; cancel destroys and releases the
 * source.
 */
#include "app/sidecar/MainContextTimer.h"

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

struct Work {
    std::function<void()> run;
    bool repeating = false;
};

gboolean fire(gpointer data)
{
    auto* work = static_cast<Work*>(data);
    // A copy: the work may cancel this very timer, which frees `work`.
    bool repeating = work->repeating;
    auto run = work->run;
    run();
    return repeating ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}

void MainContextTimer::start(double milliseconds, std::function<void()> work, bool repeating)
{
    cancel();
    // NaN, infinite, zero and negative delays become 0, which fires on the context's next
    // iteration. Long delays are capped at 4e9 ms so that the cast fits guint.
    guint interval = std::isfinite(milliseconds) && milliseconds > 0 ? static_cast<guint>(std::min(milliseconds, 4.0e9)) : 0;
    m_source = g_timeout_source_new(interval);
    g_source_set_callback(m_source, fire, new Work { std::move(work), repeating }, [](gpointer data) { delete static_cast<Work*>(data); });
    GMainContext* context = g_main_context_ref_thread_default();
    g_source_attach(m_source, context);
    g_main_context_unref(context);
}

void MainContextTimer::cancel()
{
    if (!m_source)
        return;
    g_source_destroy(m_source);
    g_source_unref(m_source);
    m_source = nullptr;
}

bool MainContextTimer::active() const
{
    // A one-shot timer that has fired is destroyed by GLib but still held here, so active checks
    // for destruction rather than testing the pointer alone.
    return m_source && !g_source_is_destroyed(m_source);
}

}
