#include "app/common/Clock.h"

#include "core/linking/ToolbarMachine.h"

#include <glib.h>

#include <time.h>

#include <algorithm>
#include <cmath>

namespace lumora {

double MonotonicClock::nowMilliseconds() const
{
    return ToolbarMachine::nowMilliseconds();
}

double ContinuousClock::nowMilliseconds() const
{
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

void MainLoopScheduler::after(double milliseconds, std::function<void()> work)
{
    // Round up, so that work never runs before its deadline; a delay beyond a day is clamped
    // rather than converted out of range, and one that is not a number runs at once.
    constexpr double longest = 24.0 * 60 * 60 * 1000;
    double delay = std::isnan(milliseconds) ? 0.0 : std::clamp(std::ceil(milliseconds), 0.0, longest);
    auto* state = new std::function<void()>(std::move(work));
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay),
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        state, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}
