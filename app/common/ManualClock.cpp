/*
 * Keeps pending work in a multimap keyed by due time and then scheduling count, and `advance`
 * drains it in key order while it moves the clock.
 */
#include "app/common/ManualClock.h"

#include <algorithm>
#include <cmath>

namespace lumora {

void ManualClock::after(double milliseconds, std::function<void()> work)
{
    double delay = std::isnan(milliseconds) || milliseconds < 0 ? 0 : milliseconds;
    m_queue.emplace(std::make_pair(m_now + delay, m_order++), std::move(work));
}

std::optional<double> ManualClock::nextDue() const
{
    if (m_queue.empty())
        return std::nullopt;
    return m_queue.begin()->first.first;
}

int ManualClock::advance(double milliseconds)
{
    if (!(milliseconds > 0))
        milliseconds = 0;
    double end = m_now + milliseconds;
    int ran = 0;
    while (!m_queue.empty() && m_queue.begin()->first.first <= end) {
        auto first = m_queue.begin();
        m_now = std::max(m_now, first->first.first);
        auto work = std::move(first->second);
        // Erasing before running keeps reentrant work from meeting itself. From 1000, with work at
        // +50 and +20, advance(100) runs the +20 at 1020, then the +50 at 1050, ends at 1100 and
        // returns 2.
        m_queue.erase(first);
        work();
        ++ran;
    }
    m_now = end;
    return ran;
}

}
