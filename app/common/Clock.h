#pragma once

// The time a board session lives by: a monotonic clock in milliseconds (the clock of the link
// bus and the toolbar machine) and a scheduler that runs a piece of work once after a delay on
// the main thread. The application uses the system's monotonic clock and GLib timeouts; tools
// and tests use a ManualClock, whose time moves only when they advance it.
//
// Scheduled work cannot be cancelled here: its owner holds itself weakly in the work and checks
// a generation it keeps, so work that is no longer wanted, or whose owner is gone, does nothing.

#include <functional>

namespace lumora {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of a monotonic clock unrelated to wall-clock time.
    virtual double nowMilliseconds() const = 0;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs `work` once on the main thread, `milliseconds` (at least 0) from now.
    virtual void after(double milliseconds, std::function<void()> work) = 0;
};

// The system's monotonic clock (ToolbarMachine::nowMilliseconds).
class MonotonicClock final : public Clock {
public:
    double nowMilliseconds() const override;
};

// A clock that keeps counting while the machine sleeps (CLOCK_BOOTTIME), for waits whose limits
// are spans of real time, such as a capture's wait for a page.
class ContinuousClock final : public Clock {
public:
    double nowMilliseconds() const override;
};

// GLib timeouts on the thread-default main context of the caller.
class MainLoopScheduler final : public Scheduler {
public:
    void after(double milliseconds, std::function<void()> work) override;
};

}
