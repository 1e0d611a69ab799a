// Golden replays: every tests/fixtures/{linkbus,toolbar}/NAME.jsonl is run through
// `lumora-core <group> replay` and its output compared with NAME.expected beside it.
// After a deliberate change of behaviour, LUMORA_UPDATE_GOLDEN=1 rewrites the expected files;
// review the difference before committing it.

#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using lumora::test::binaryPath;
using lumora::test::runProcess;

namespace {

struct Replay {
    std::string group; // the command group, also the fixture folder
    fs::path file;
};

void PrintTo(const Replay& replay, std::ostream* out)
{
    *out << replay.group << " " << replay.file.filename().string();
}

std::vector<Replay> allReplays()
{
    std::vector<Replay> replays;
    for (std::string group : { "linkbus", "toolbar" }) {
        fs::path folder = fs::path(LUMORA_FIXTURES_DIR) / group;
        std::error_code error;
        for (auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.path().extension() == ".jsonl")
                replays.push_back({ group, entry.path() });
        }
    }
    std::sort(replays.begin(), replays.end(), [](const Replay& a, const Replay& b) { return a.file < b.file; });
    return replays;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first line where two texts differ, for a readable failure.
std::string firstDifference(const std::string& expected, const std::string& actual)
{
    std::istringstream a(expected), b(actual);
    std::string left, right;
    for (int line = 1;; ++line) {
        bool moreLeft = static_cast<bool>(std::getline(a, left));
        bool moreRight = static_cast<bool>(std::getline(b, right));
        if (!moreLeft && !moreRight)
            return "no difference";
        if (!moreLeft || !moreRight || left != right) {
            return "output line " + std::to_string(line) + ":\n  expected: " + (moreLeft ? left : "<end>")
                + "\n  actual:   " + (moreRight ? right : "<end>");
        }
    }
}

class GoldenReplay : public testing::TestWithParam<Replay> { };

}

TEST_P(GoldenReplay, MatchesExpectedOutput)
{
    const Replay& replay = GetParam();
    auto result = runProcess(binaryPath("lumora-core"), { replay.group, "replay", replay.file.string() });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");

    fs::path expectedPath = fs::path(replay.file).replace_extension(".expected");
    if (const char* update = std::getenv("LUMORA_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream(expectedPath, std::ios::binary) << result.out;
        return;
    }
    ASSERT_TRUE(fs::exists(expectedPath)) << expectedPath << " is missing";
    std::string expected = readText(expectedPath);
    EXPECT_TRUE(expected == result.out) << replay.file.filename() << ", " << firstDifference(expected, result.out);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenReplay, testing::ValuesIn(allReplays()),
    [](const testing::TestParamInfo<Replay>& info) {
        std::string name = info.param.group + "_" + info.param.file.stem().string();
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(ReplayCommand, EveryGroupHasFixtures)
{
    auto replays = allReplays();
    for (std::string group : { "linkbus", "toolbar" }) {
        EXPECT_TRUE(std::any_of(replays.begin(), replays.end(), [&](const Replay& r) { return r.group == group; })) << group;
    }
}

TEST(ReplayCommand, StopsAtTheFirstBadLineNamingIt)
{
    struct Case {
        std::string group;
        std::string input;
        std::size_t answered; // result lines printed before the bad line
        std::string message;  // the start of standard error
    };
    const std::string registerA = "{\"call\":\"register\",\"pane\":\"A\",\"url\":\"https://example.test/\"}\n";
    const std::string newMachine = "{\"call\":\"new\",\"config\":{\"smallHeight\":600,\"largeHeight\":680}}\n";
    const Case cases[] = {
        { "linkbus", registerA + "# a note\n\n{\"call\":\"input\"", 1, "-:4: invalid JSON" },
        { "linkbus", registerA + "[1]\n", 1, "-:2: a call is an object" },
        { "linkbus", registerA + "{\"call\":\"jump\"}\n", 1, "-:2: jump: unknown call" },
        { "linkbus", registerA + "{\"call\":\"input\",\"pane\":\"A\"}\n", 1, "-:2: input: \"at\" must be a number" },
        { "linkbus", registerA + "{\"call\":\"input\",\"pane\":\"A\",\"at\":\"soon\"}\n", 1, "-:2: input: \"at\" must be a number" },
        { "linkbus", registerA + "{\"call\":\"unregister\",\"pane\":\"A\",\"generation\":\"G9\"}\n", 1, "-:2: unregister: unknown generation" },
        { "linkbus", registerA + "{\"call\":\"receive\",\"message\":\"last\",\"in\":\"A\",\"at\":1}\n", 1, "-:2: receive: no message" },
        { "linkbus", registerA + "{\"call\":\"receive\",\"message\":{\"type\":\"scroll\",\"from\":\"A\"},\"in\":\"B\",\"at\":1}\n", 1, "-:2: receive: message: missing key \"seq\"" },
        { "toolbar", "{\"call\":\"tick\",\"at\":0}\n", 0, "-:1: tick: no machine yet" },
        { "toolbar", "{\"call\":\"new\",\"config\":{\"smallHeight\":600}}\n", 0, "-:1: new: config: \"largeHeight\" must be a number" },
        { "toolbar", newMachine + "{\"call\":\"request\",\"state\":\"Collapsed\",\"at\":0}\n", 1, "-:2: request: \"state\" must be" },
        { "toolbar", newMachine + "{\"call\":\"repositioned\",\"offset\":{\"x\":0}}\n", 1, "-:2: repositioned: offset: \"y\" must be a number" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        auto result = runProcess(binaryPath("lumora-core"), { c.group, "replay", "-" }, c.input);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err;
        EXPECT_EQ(static_cast<std::size_t>(std::count(result.out.begin(), result.out.end(), '\n')), c.answered) << result.out;
    }
}

TEST(ReplayCommand, UsageAndFileErrors)
{
    EXPECT_EQ(runProcess(binaryPath("lumora-core"), { "linkbus" }).exitCode, 64);
    EXPECT_EQ(runProcess(binaryPath("lumora-core"), { "toolbar", "play", "x" }).exitCode, 64);
    EXPECT_EQ(runProcess(binaryPath("lumora-core"), { "linkbus", "replay", "a", "b" }).exitCode, 64);
    auto missing = runProcess(binaryPath("lumora-core"), { "toolbar", "replay", "/nonexistent/replay.jsonl" });
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("/nonexistent/replay.jsonl"), std::string::npos) << missing.err;
}
