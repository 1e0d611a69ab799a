#pragma once

// lumora-sidecar run from a test: a private folder per test, scenario files for the stand-in QC
// engine, a run of the tool read back as its JSON lines, and the processes of a process group.

#include "core/base/JSON.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {
inline void PrintTo(const JSON& value, std::ostream* out) { *out << value.encode(); }
}

namespace lumora::test {

namespace fs = std::filesystem;

std::string readText(const fs::path& file);
void writeText(const fs::path& file, const std::string& text);
unsigned modeOf(const fs::path& path);
// The processes of a process group that still run (zombies have ended; they only wait for a
// parent to collect them).
std::vector<pid_t> groupMembers(pid_t group);
bool waitUntil(const std::function<bool()>& condition, double seconds);

// One run of the tool, read back.
struct ToolRun {
    ProcessResult process;
    std::vector<JSON> lines;

    std::vector<JSON> events(std::string_view name) const;
    // Every value the field had, in order (the first is its value at start).
    std::vector<JSON> values(std::string_view field) const;
    bool had(std::string_view field, const JSON& value) const;
    JSON last(std::string_view field) const;
    // The end of the engine command with this label (null when none was printed).
    JSON completion(std::string_view label) const;
    std::vector<std::string> texts(std::string_view event, std::string_view label) const;
    // The "call" line of the first step of that operation.
    JSON call(std::string_view operation) const;
    // The process group of the first job whose arguments begin with `command`.
    pid_t jobGroup(std::string_view command) const;
    std::string diagnostics() const;
};

// A tool started without waiting for it, its standard output going to a file.
struct RunningTool {
    pid_t pid = 0;
    fs::path output;
    ToolRun read() const;
    // Sends `signal` and collects the process; its exit status (128 + signal when it was killed).
    int stop(int signal = SIGTERM);
};

// Starts `program` with `arguments`, its standard output going to `output`; `environment`
// entries ("NAME=value") replace the process's own of those names.
RunningTool startProgram(const std::string& program, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment, const fs::path& output);

class SidecarToolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A scenario file for the stand-in engine: "LUMORA_QC_SCENARIO=…".
    std::string scenario(const std::string& rules);
    std::vector<std::string> toolArguments(const std::string& steps, const std::vector<std::string>& arguments);
    ToolRun tool(const std::string& steps, std::vector<std::string> arguments = {}, std::vector<std::string> environment = {});
    RunningTool startTool(const std::string& steps, std::vector<std::string> arguments = {}, std::vector<std::string> environment = {});
    // Ends every process of `group` when the test ends.
    void cleanUpGroup(pid_t group) { m_groups.push_back(group); }

    fs::path m_root;
    fs::path m_data;
    int m_files = 0;
    std::vector<pid_t> m_groups;
};

}
