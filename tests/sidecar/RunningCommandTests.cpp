#include "app/sidecar/RunningCommand.h"
#include "tests/sidecar/SidecarTool.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

namespace lumora {
namespace {

// Commands that end at once and leave a helper behind in their group: the command may be gone
// (and reaped) before its start has returned, and its group must still be known and ended. On a
// loaded machine a few in every two hundred are.
TEST(RunningCommand, ACommandThatEndsAtOnceIsKnownByItsGroupAndLeavesNothing)
{
    constexpr int count = 200;
    struct Started {
        std::shared_ptr<RunningCommand> command;
        std::string output;
        bool completed = false;
    };
    std::vector<Started> started(count);
    for (Started& entry : started) {
        CommandSpec spec;
        spec.executable = "/bin/sh";
        spec.arguments = { "-c", "echo $$; sleep 3600 >/dev/null 2>&1 &" };
        spec.environment = { { "PATH", "/usr/bin:/bin" } };
        CommandHandlers handlers;
        handlers.completion = [&entry](CommandEnd end) {
            entry.output = end.output;
            entry.completed = true;
        };
        auto command = RunningCommand::start(std::move(spec), std::move(handlers));
        ASSERT_TRUE(command) << command.error();
        entry.command = *command;
    }
    auto allCompleted = [&] {
        for (const Started& entry : started) {
            if (!entry.completed)
                return false;
        }
        return true;
    };
    // Each command ends at once; only a machine that never schedules it comes near this.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!allCompleted() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    ASSERT_TRUE(allCompleted());

    std::vector<pid_t> groups;
    for (const Started& entry : started) {
        EXPECT_EQ(std::to_string(entry.command->processID()) + "\n", entry.output);
        if (entry.command->processID() > 0)
            groups.push_back(entry.command->processID());
    }
    // The helpers got SIGTERM as their commands ended; left alone they would live an hour.
    auto noGroupLeft = [&] {
        g_main_context_iteration(nullptr, FALSE);
        for (pid_t group : groups) {
            if (!test::groupMembers(group).empty())
                return false;
        }
        return true;
    };
    EXPECT_TRUE(test::waitUntil(noGroupLeft, 30));
    for (pid_t group : groups)
        ::kill(-group, SIGKILL);
}

}
}
