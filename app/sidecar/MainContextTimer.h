#pragma once

// A timer on the main context of the thread that starts it (the GLib thread-default context):
// runs its work once, or repeatedly, after an interval, until it is cancelled or destroyed. The
// work belongs to the timer's source, not to this object, so work that destroys the timer's
// owner is safe; owners still capture themselves weakly in the work.

#include <glib.h>

#include <functional>

namespace lumora {

class MainContextTimer {
public:
    MainContextTimer() = default;
    ~MainContextTimer() { cancel(); }
    MainContextTimer(const MainContextTimer&) = delete;
    MainContextTimer& operator=(const MainContextTimer&) = delete;

    // Replaces any earlier schedule.
    void start(double milliseconds, std::function<void()> work, bool repeating = false);
    void cancel();
    bool active() const;

private:
    GSource* m_source = nullptr;
};

}
