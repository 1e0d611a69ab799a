// The inspector over a real pane runtime: lumora-view-shot loads a loopback page and shows what
// the page measured, and the quirk lens's findings, which highlight their element when clicked.
#include "core/base/JSON.h"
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
    // The shipped lens ran over the page and answered in time.
    EXPECT_EQ(result.err.find("did not answer"), std::string::npos) << result.err;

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

TEST(LiveInspector, FindingsOfTheLensHighlightTheirElementInThePage)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    // Resources as shipped, with the fixtures' lens, which answers with the rule results the page
    // carries.
    std::string folder = privateFolder("live-inspector-lens");
    std::filesystem::path shipped = std::filesystem::path(binaryPath("lumora-view-shot")).parent_path() / ".." / "share" / "lumora";
    for (const auto& entry : std::filesystem::directory_iterator(shipped)) {
        if (entry.path().filename() != "qc")
            std::filesystem::create_directory_symlink(std::filesystem::absolute(entry.path()), std::filesystem::path(folder) / entry.path().filename());
    }
    std::filesystem::create_directory_symlink(std::filesystem::path(LUMORA_SOURCE_DIR) / "tests/fixtures/lens/qc", std::filesystem::path(folder) / "qc");

    auto result = runProcess(binaryPath("lumora-view-shot"),
        { "inspector", "--device", "iphone-17", "--browser", "safari-ios", "--url", server.baseURL() + "/lens-findings.html",
            "--resources", folder, "--lens", "--click-finding", "0", "--click-finding", "1", "--click-finding", "2",
            "--click-finding", "3", "--tree" });
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::vector<std::string> tree;
    std::vector<JSON> pages;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("page ")) {
            auto page = JSON::decode(line.substr(5));
            ASSERT_TRUE(page.has_value()) << line;
            pages.push_back(*page);
        } else {
            tree.push_back(line);
        }
    }
    // The findings in the lens's order, each row its title and detail as plain text.
    std::vector<std::string> titles;
    for (std::size_t i = 0; i + 1 < tree.size(); ++i) {
        if (tree[i] == R"(  button "")")
            titles.push_back(tree[i + 1]);
    }
    EXPECT_EQ(titles, (std::vector<std::string> { R"(    label "Bad Quote")", R"(    label "Bad Parse")", R"(    label "No Element")",
                          R"(    label "Target Rule")" }))
        << result.out;
    EXPECT_NE(std::find(tree.begin(), tree.end(), R"(    label "<b>x</b>" .dim-label tooltip "<b>x</b>")"), tree.end()) << result.out;

    // A selector that would end the string, one the page cannot parse and none at all show
    // nothing and change nothing; the target's finding frames it, captioned with its title.
    ASSERT_EQ(pages.size(), 4u) << result.out;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pages[i], (JSON { { "click", i }, { "title", "lens findings" }, { "highlight", JSON() } })) << pages[i].encode();
    EXPECT_EQ(pages[3], (JSON { { "click", 3 }, { "title", "lens findings" }, { "highlight", "Zariz Ozod: Target Rule" } }));
}

}
