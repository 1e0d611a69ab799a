#pragma once

// A clock and scheduler whose time moves only when the owner advances it, for tools and tests
// that drive a board session step by step. Advancing runs the work that falls due, in order of
// its due time (then of scheduling), with the clock standing at each one's due time while it
// runs; work scheduled meanwhile runs too when it falls due within the same advance.

#include "app/common/Clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace lumora {

class ManualClock final : public Clock, public Scheduler {
public:
    explicit ManualClock(double start = 1000) : m_now(start) { }

    double nowMilliseconds() const override { return m_now; }
    void after(double milliseconds, std::function<void()> work) override;

    // Moves the clock forward by `milliseconds` (a negative or non-number step moves nothing);
    // returns how many pieces of work ran.
    int advance(double milliseconds);
    // Work waiting to run.
    std::size_t pending() const { return m_queue.size(); }
    // The due time of the next piece of work, if any.
    std::optional<double> nextDue() const;

private:
    double m_now;
    std::uint64_t m_order = 0;
    std::multimap<std::pair<double, std::uint64_t>, std::function<void()>> m_queue;
};

}
