/*
 * Builds the environment that child processes inherit, overlays extra variables on it, and
 * flattens it into "NAME=value" strings.
 */
#include "app/sidecar/ChildEnvironment.h"

#include <charconv>

namespace lumora {

ProcessEnvironment childEnvironment(ProcessEnvironment own, bool testOrQARun, const std::filesystem::path& dataFolder,
    pid_t processID)
{
    // Outside a test run, any inherited value of this variable is left as it was.
    if (testOrQARun)
        own.insert_or_assign("LUMORA_TEST_RUN", "1");
    own.insert_or_assign("LUMORA_DATA_DIR", dataFolder.string());
    // 24 characters hold any decimal long long, sign included.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(processID)).ptr;
    own.insert_or_assign("LUMORA_PARENT_PID", std::string(digits, end));
    // try_emplace keeps a browsers path the application already has; the variables above overwrite
    // inherited values.
    own.try_emplace("PLAYWRIGHT_BROWSERS_PATH", (dataFolder / "browsers").string());
    return own;
}

ProcessEnvironment mergedEnvironment(ProcessEnvironment environment, const ProcessEnvironment& extra)
{
    for (const auto& [name, value] : extra)
        environment.insert_or_assign(name, value);
    return environment;
}

std::vector<std::string> environmentEntries(const ProcessEnvironment& environment)
{
    std::vector<std::string> entries;
    entries.reserve(environment.size());
    for (const auto& [name, value] : environment)
        entries.push_back(name + "=" + value);
    return entries;
}

}
