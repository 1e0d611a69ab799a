/*
 * Tests a manual clock and a main-loop scheduler with due, late, invalid and clamped delays.
 * ManualClock runs work only inside advance and reports each item's due time while it runs;
 * MainLoopScheduler hands work to a GLib main loop, which runs until the last item quits it.
 */
#include "app/common/Clock.h"
#include "app/common/ManualClock.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cmath>
#include <limits>
#include <string>

using namespace lumora;

TEST(ManualClock, RunsDueWorkInOrderAtItsDueTime)
{
    ManualClock clock(100);
    std::string ran;
    clock.after(50, [&] { ran += "b@" + std::to_string(static_cast<int>(clock.nowMilliseconds())) + " "; });
    clock.after(10, [&] {
        ran += "a@" + std::to_string(static_cast<int>(clock.nowMilliseconds())) + " ";
        // Work scheduled meanwhile runs in the same advance when it falls due.
        clock.after(20, [&] { ran += "c@" + std::to_string(static_cast<int>(clock.nowMilliseconds())) + " "; });
    });
    // A NaN delay and a negative delay both run at the current time, 100, in the order scheduled,
    // on the first advance.
    clock.after(std::nan(""), [&] { ran += "now "; });
    clock.after(-5, [&] { ran += "past "; });
    EXPECT_EQ(clock.advance(0), 2);
    // Advancing to 149 runs a at 110 and then c, which a scheduled for 110 + 20 = 130, so the
    // count includes work added during the advance.
    EXPECT_EQ(clock.advance(49), 2);
    EXPECT_EQ(ran, "now past a@110 c@130 ");
    EXPECT_EQ(clock.nextDue(), 150);
    EXPECT_EQ(clock.advance(1), 1);
    EXPECT_EQ(clock.nowMilliseconds(), 150);
    EXPECT_EQ(clock.pending(), 0u);
    EXPECT_EQ(clock.advance(-10), 0);
    EXPECT_EQ(clock.nowMilliseconds(), 150);
}

TEST(MainLoopScheduler, RunsWorkOnTheMainLoopAfterItsDelay)
{
    MainLoopScheduler scheduler;
    MonotonicClock clock;
    GMainLoop* loop = g_main_loop_new(nullptr, false);
    double start = clock.nowMilliseconds();
    double ranAt = 0;
    int ran = 0;
    scheduler.after(std::numeric_limits<double>::infinity(), [&] { ++ran; }); // clamped, never due here
    scheduler.after(-1, [&] { ++ran; });
    scheduler.after(30, [&] {
        ranAt = clock.nowMilliseconds();
        ++ran;
        g_main_loop_quit(loop);
    });
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    EXPECT_EQ(ran, 2);
    EXPECT_GE(ranAt - start, 30);
}
