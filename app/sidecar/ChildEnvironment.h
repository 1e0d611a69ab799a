#pragma once

// The environment of every process the QC engine manager starts (engine commands, the agent-access
// server, the provider program's simulator maintenance): the application's own environment,
// whole, with
//   LUMORA_TEST_RUN           "1" in a test or QA run
//   LUMORA_DATA_DIR           the data folder
//   LUMORA_PARENT_PID         the application's process id, in decimal (the engine's parent guard
//                             ends the command and its group once that process is gone)
//   PLAYWRIGHT_BROWSERS_PATH  kept when the application has it, else "browsers" in the data folder
// A caller's extra variables win over all of these. Pure.

#include "core/base/TestOrQARun.h"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lumora {

ProcessEnvironment childEnvironment(ProcessEnvironment own, bool testOrQARun, const std::filesystem::path& dataFolder,
    pid_t processID);

// `environment` with `extra` laid over it.
ProcessEnvironment mergedEnvironment(ProcessEnvironment environment, const ProcessEnvironment& extra);

// "NAME=value" entries, as a process receives them.
std::vector<std::string> environmentEntries(const ProcessEnvironment& environment);

}
