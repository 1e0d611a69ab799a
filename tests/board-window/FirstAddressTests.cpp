// The first thing a new user does: type an address as soon as the window shows. Whatever each
// pane of the starter board is doing at that moment (waiting for its content rules, for its web
// process, or loading its welcome page), every pane ends on the address, loaded and probed.
// Each delay is a run of lumora-workspace-host of its own, from a fresh data folder; as a test
// run (whose panes first wait for their content rules) and as the application itself (whose
// welcome pages load at once, so that the address meets them on their way).
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

struct Launch {
    int delay = 0;
    bool testRun = true;
};

class FirstAddressTest : public ::testing::TestWithParam<Launch> {
protected:
    void SetUp() override
    {
        m_home = privateFolder("lumora-first-address-home");
        ASSERT_FALSE(m_home.empty());
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_home, ignored);
    }
    std::string m_home;
};

}

TEST_P(FirstAddressTest, EveryPaneLoadsAnAddressTypedJustAfterLaunch)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    // The steps begin when the first board window shows.
    fs::path steps = fs::path(m_home) / "steps.json";
    std::ofstream(steps) << R"([
        {"after":)" << GetParam().delay << R"(,"do":"session","op":"address","args":{"address":")" << server.baseURL() << R"(/long.html"}},
        {"do":"wait","loaded":true,"panes":3,"timeout":60000},
        {"do":"quit"}])";
    // Outside a test run the panes may load any address: this one, and the local welcome page.
    std::vector<std::string> words { "-u", "LUMORA_TEST_RUN", "HOME=" + m_home, "XDG_CONFIG_HOME=" + m_home + "/config",
        "XDG_DATA_HOME=" + m_home + "/data", "XDG_CACHE_HOME=" + m_home + "/cache" };
    if (GetParam().testRun)
        words.push_back("LUMORA_TEST_RUN=1");
    words.insert(words.end(), { binaryPath("lumora-workspace-host"), "--steps", steps.string() });
    auto result = runProcess("/usr/bin/env", words);
    auto lines = jsonLines(result.out);
    std::string diagnostics = result.out + "\n" + result.err.substr(0, 4000);
    ASSERT_EQ(result.exitCode, 0) << diagnostics;
    EXPECT_TRUE(eventLines(lines, "step").empty()) << diagnostics;
    auto sessions = eventLines(lines, "session");
    ASSERT_FALSE(sessions.empty()) << diagnostics;
    EXPECT_EQ(sessions.front()["boardName"], JSON("iPhones")) << diagnostics;
}

INSTANTIATE_TEST_SUITE_P(Delays, FirstAddressTest,
    ::testing::Values(Launch { 0 }, Launch { 300 }, Launch { 600 }, Launch { 1000 }, Launch { 1500 }, Launch { 2500 },
        Launch { 0, false }, Launch { 1000, false }, Launch { 2500, false }),
    [](const ::testing::TestParamInfo<Launch>& info) {
        return std::string(info.param.testRun ? "TestRun" : "Application") + "After" + std::to_string(info.param.delay) + "ms";
    });
