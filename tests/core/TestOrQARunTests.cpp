/*
 * Checks isTestOrQARun, which decides from an environment and an argument list whether the process
 * is a test or QA run. A table of single-variable environments and argument lists fixes exactly
 * which values count, and a second test holds the no-argument form to the same answer for this
 * process's own environment and arguments.
 */
#include "core/base/TestOrQARun.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace lumora;

namespace {

struct Case {
    const char* what;
    ProcessEnvironment environment;
    std::vector<std::string> arguments;
    bool expected;
};

}

TEST(TestOrQARun, EnvironmentAndArgumentsDecide)
{
    const std::vector<std::string> plain { "/usr/bin/lumora" };
    // LUMORA_TEST_HOST and LUMORA_TEST_RUN count only when exactly "1", untrimmed; LUMORA_QA_STORE
    // and XCTestConfigurationFilePath count by being present, even empty; the two flags count only
    // as whole arguments, in any position including the first.
    const Case cases[] = {
        { "nothing set", {}, plain, false },
        { "test host 1", { { "LUMORA_TEST_HOST", "1" } }, plain, true },
        { "test host true", { { "LUMORA_TEST_HOST", "true" } }, plain, false },
        { "test host 0", { { "LUMORA_TEST_HOST", "0" } }, plain, false },
        { "test run 1", { { "LUMORA_TEST_RUN", "1" } }, plain, true },
        { "test run 1 with blank", { { "LUMORA_TEST_RUN", "1 " } }, plain, false },
        { "QA store empty", { { "LUMORA_QA_STORE", "" } }, plain, true },
        { "QA store path", { { "LUMORA_QA_STORE", "/tmp/qa" } }, plain, true },
        { "XCTest configuration", { { "XCTestConfigurationFilePath", "" } }, plain, true },
        { "other variable", { { "LUMORA_TEST", "1" } }, plain, false },
        { "qa evidence last", {}, { "/usr/bin/lumora", "--x", "--qa-evidence" }, true },
        { "qa evidence as program path", {}, { "--qa-evidence" }, true },
        { "qa evidence with value", {}, { "/usr/bin/lumora", "--qa-evidence=1" }, false },
        { "app session", {}, { "/usr/bin/lumora", "--use-app-session" }, true },
        { "app session prefix", {}, { "/usr/bin/lumora", "--use-app-session-now" }, false },
        { "no arguments at all", {}, {}, false },
    };
    // The streamed label names the failing row, because the loop goes on past a mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(isTestOrQARun(c.environment, c.arguments), c.expected) << c.what;
}

TEST(TestOrQARun, ReadsThisProcess)
{
    // The test runner sets LUMORA_TEST_RUN=1; the process's own view must agree with the table.
    auto environment = processEnvironment();
    auto arguments = processArguments();
    // This ensures the comparison below runs over arguments that were actually read, not only the
    // empty-list row.
    ASSERT_FALSE(arguments.empty());
    // The no-argument overload must agree with being handed this process's environment and
    // arguments explicitly.
    EXPECT_EQ(isTestOrQARun(), isTestOrQARun(environment, arguments));
    const char* run = std::getenv("LUMORA_TEST_RUN");
    // Only an exact "1" forces the answer; otherwise nothing more is asserted, since other
    // variables or flags may still decide it.
    if (run && std::string_view(run) == "1") {
        EXPECT_TRUE(isTestOrQARun());
    }
}
