// The inspector over a real pane runtime: lumora-view-shot loads a loopback page and shows what
// the page measured.
#include "core/JSON.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace lumora::test {

TEST(LiveInspector, ReadoutsShowWhatTheDeviceWidthPageMeasured)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    std::string png = privateFolder("live-inspector") + "/inspector.png";
    auto result = runProcess(binaryPath("lumora-view-shot"),
        { "inspector", "--device", "iphone-17", "--browser", "safari-ios", "--url", server.baseURL() + "/device-width.html",
            "--lens", "--tree", "--png", png });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(std::filesystem::file_size(png) > 0);
    // The real runtime has no quirk lens yet, and says so.
    EXPECT_NE(result.err.find("no quirk lens yet"), std::string::npos) << result.err;

    std::vector<std::string> tree;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);)
        tree.push_back(line);
    // The lines that follow a readout's label, up to the next readout.
    auto block = [&](const std::string& label) {
        std::vector<std::string> following;
        auto at = std::find(tree.begin(), tree.end(), "  label \"" + label + "\"");
        EXPECT_NE(at, tree.end()) << label << "\n" << result.out;
        for (auto it = at == tree.end() ? at : at + 1; it != tree.end() && following.size() < 4; ++it)
            following.push_back(*it);
        return following;
    };
    auto inner = block("innerWidth × innerHeight");
    EXPECT_EQ(inner[0], R"(  label "402 × 716")");
    EXPECT_EQ(inner[1], R"(  label "Expected 402 × 716" .dim-label)");
    EXPECT_EQ(inner[2], R"(  label "layout viewport")");

    auto ratio = block("devicePixelRatio");
    EXPECT_EQ(ratio, (std::vector<std::string> { R"(  label "1")", R"(  label "Expected 3" .dim-label)",
                         R"(  label "differs" .error)", R"(  label "host display" .dim-label)" }));

    auto resolved = runLumoraCore({ "resolve", "--device", "iphone-17", "--browser", "safari-ios" });
    ASSERT_EQ(resolved.exitCode, 0);
    auto ua = JSON::decode(resolved.out);
    ASSERT_TRUE(ua);
    std::string line = "  label " + JSON("UA: " + (*ua)["ua"].string()).encode({ .escapeSlashes = false }) + " #readout-user-agent";
    EXPECT_NE(std::find_if(tree.begin(), tree.end(), [&](const std::string& candidate) { return candidate.starts_with(line); }), tree.end())
        << line;
}

}
