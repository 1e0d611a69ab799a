// The clock and value semantics; the machine's behaviour is covered by the golden replays under
// tests/fixtures/toolbar.

#include "core/linking/ToolbarMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

using lumora::ToolbarMachine;

TEST(ToolbarMachine, ClockCountsMonotonicMilliseconds)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    double before = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    double first = ToolbarMachine::nowMilliseconds();
    double second = ToolbarMachine::nowMilliseconds();
    EXPECT_GE(first, before);
    EXPECT_LT(first - before, 60'000.0); // the same clock, not wall-clock time or seconds
    EXPECT_GE(second, first);
}

TEST(ToolbarMachine, EqualityComparesEveryField)
{
    ToolbarMachine::Config config(600, 680);
    ToolbarMachine machine(config);
    EXPECT_EQ(machine, ToolbarMachine(config));

    ToolbarMachine scrolled = machine;
    scrolled.scroll(0, 10, 2000, 600, true, 0);
    EXPECT_NE(scrolled, machine); // offset, accumulation and direction moved

    ToolbarMachine::Config carried = config;
    carried.standaloneHeight = 740;
    EXPECT_NE(carried, config);
    EXPECT_NE(ToolbarMachine(carried), machine);

    ToolbarMachine::Config reordered(600, 680, "auto", false, false, { "a", "b" });
    ToolbarMachine::Config other(600, 680, "auto", false, false, { "b", "a" });
    EXPECT_NE(reordered, other);

    ToolbarMachine::Config notANumber(std::nan(""), 680);
    EXPECT_NE(ToolbarMachine(notANumber), ToolbarMachine(notANumber));
}
