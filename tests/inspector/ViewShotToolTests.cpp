// lumora-view-shot run as a child process: the trees of the measured-coverage page and of the
// inspector for panes given on the command line.
#include "tests/core/CatalogueFixture.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace lumora::test {

namespace {

// Splits the tool's output into lines without their newlines. A last line with no newline is still
// kept.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

ProcessResult viewShot(const std::vector<std::string>& args)
{
    return runProcess(binaryPath("lumora-view-shot"), args);
}

// Matches whole lines only; tests that need a prefix use starts_with instead.
bool contains(const std::vector<std::string>& all, const std::string& line)
{
    return std::find(all.begin(), all.end(), line) != all.end();
}

// Width and height of a PNG file, from its header.
std::pair<int, int> pngSize(const std::string& path)
{
    // Reads the first 24 bytes: the 8-byte PNG signature, then the IHDR chunk's length and type.
    // This puts the big-endian width at byte 16 and the height at byte 20. A short or missing file
    // leaves the zero-filled bytes, giving 0 × 0.
    std::ifstream file(path, std::ios::binary);
    unsigned char header[24] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    // Assembles four bytes with the most significant first, as PNG stores them.
    auto word = [&](int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
    return { word(16), word(20) };
}

}

TEST(ViewShotTool, CoverageTreeListsEverySectionAndRowInOrder)
{
    std::string folder = privateFolder("view-shot");
    std::string png = folder + "/coverage.png";
    // --resources points the tool at the fixture catalogue instead of the shipped one. --png
    // writes a picture of the page, whose size is checked against 560 × 600.
    auto fixture = viewShot({ "coverage", "--resources", fixtureResources().string(), "--tree", "--png", png });
    ASSERT_EQ(fixture.exitCode, 0) << fixture.err;
    auto tree = lines(fixture.out);
    EXPECT_EQ(pngSize(png), (std::pair { 560, 600 }));

    // Browser section headers are the top-level labels starting with Chrome or Safari. Collected
    // in output order, they show the order of the sections.
    std::vector<std::string> titles;
    for (const auto& line : tree) {
        if (line.starts_with("label \"Chrome ") || line.starts_with("label \"Safari "))
            titles.push_back(line);
    }
    EXPECT_EQ(titles, (std::vector<std::string> { R"(label "Chrome 140.0.7339")", R"(label "Safari 26.0")", R"(label "Safari 26.1")",
                          R"(label "Safari 27.0")", R"(label "Safari 27.0.1")" }));
    EXPECT_TRUE(contains(tree, R"(label "7 scoped browser profiles · catalogue fixture-3" .dim-label)"));

    // Each row block speaks as its summary, and shows its three lines.
    auto first = std::find_if(tree.begin(), tree.end(), [](const std::string& line) { return line.starts_with("element "); });
    ASSERT_NE(first, tree.end());
    ASSERT_GE(std::distance(first, tree.end()), 4);
    EXPECT_TRUE(first->starts_with(R"(element accessible "MacBook Air 13-inch, Chrome 140.0.7339, Default, Window, Single browser window, )"));
    EXPECT_EQ(*(first + 1), R"(  label "MacBook Air 13-inch · Chrome 140.0.7339")");
    EXPECT_TRUE((first + 2)->starts_with(R"(  label "Default · Window · )"));
    EXPECT_TRUE((first + 3)->starts_with(R"(  label "Single browser window · )"));
    // Seven element lines, matching the seven scoped browser profiles named in the summary label.
    EXPECT_EQ(std::count_if(tree.begin(), tree.end(), [](const std::string& line) { return line.starts_with("element "); }), 7);
    EXPECT_NE(std::find_if(tree.begin(), tree.end(), [](const std::string& line) { return line.ends_with(R"( · 3-button" .dim-label)"); }), tree.end());
    EXPECT_NE(std::find_if(tree.begin(), tree.end(), [](const std::string& line) { return line.starts_with(R"(  label "Expanded + collapsed + keyboard · )"); }), tree.end());

    // Without --resources the shipped catalogue has no scoped profiles, and the whole tree is
    // three lines.
    auto shipped = viewShot({ "coverage", "--tree" });
    ASSERT_EQ(shipped.exitCode, 0) << shipped.err;
    auto shippedTree = lines(shipped.out);
    EXPECT_TRUE(contains(shippedTree, R"(label "0 scoped browser profiles · catalogue 1.0.0" .dim-label)"));
    EXPECT_EQ(shippedTree.size(), 3u);
}

TEST(ViewShotTool, InspectorTreeOfPanesGivenByFlags)
{
    // Each case gives the flags that follow "inspector --tree", lines that must appear verbatim,
    // and prefixes that no line may start with.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> present;
        std::vector<std::string> absentPrefixes;
    } cases[] = {
        { { "--device", "iphone-17", "--browser", "safari-ios" },
            { R"(group "Device")", R"(group "Browser")", R"(group "State")", R"(group "Readout")", R"(group "Zariz Ozod")",
                R"(  combo "Device" = "iPhone 17" #inspector-device)", R"(    toggle "Portrait" = "active")",
                R"(    toggle "Landscape" = "inactive")", R"(  combo "Tab context" = "Default" #inspector-tab-context)",
                R"(  combo "Layout" = "compact" #inspector-layout)",
                R"(  label "Real engine · WebKit" tooltip "Browser bars and device layout are not yet verified for this selection. The page is rendered by WebKit.")",
                R"(  label "Not yet verified" tooltip "Not yet verified")", R"(  button "Run")",
                R"(  label "No findings in the checks that ran." .dim-label)",
                R"(  label "screen.orientation: portrait-primary · 0° · emulated per pane" #readout-orientation)" },
            {} },
        { { "--device", "mb-air-13", "--browser", "safari-desktop" }, { R"(  switch "Standalone" = "off")" },
            { R"(  row "Orientation")", R"(  combo "Tab context")", R"(  switch "Keyboard")", R"(  combo "Navigation mode")" } },
        { { "--device", "galaxy-z-flip7", "--posture", "folded" }, { R"(    toggle "Landscape" = "inactive" insensitive)" }, {} },
        { { "--device", "pixel-9" }, { R"(  label "Layout match · drawn by WebKit" tooltip "Browser bars and device layout are not yet verified for this selection. The page is rendered by WebKit.")" },
            {} },
        // The stand-in runtime's findings, as rows under the section.
        { { "--device", "iphone-17", "--findings", R"([{"title":"Hero","detail":"Too tall","label":".hero"}])" },
            { R"(    label "Hero")", R"(    label "Too tall" .dim-label tooltip "Too tall")", R"(    label ".hero")" },
            { R"(  label "No findings)" } },
    };
    for (const auto& c : cases) {
        // c.args[1] is the value of each case's first flag, which names the case in failure
        // output.
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> args { "inspector", "--tree" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto result = viewShot(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        auto tree = lines(result.out);
        for (const auto& line : c.present)
            EXPECT_TRUE(contains(tree, line)) << line << "\n" << result.out;
        for (const auto& prefix : c.absentPrefixes) {
            // A prefix check also catches lines that carry extra attributes after the title.
            EXPECT_EQ(std::find_if(tree.begin(), tree.end(), [&](const std::string& line) { return line.starts_with(prefix); }), tree.end())
                << prefix;
        }
    }

    // Every call here must end with exit code 64: inspector with no device, findings that are an
    // object rather than an array, findings given together with a URL, an unknown flag, and an
    // unknown command.
    EXPECT_EQ(viewShot({ "inspector", "--tree" }).exitCode, 64);
    EXPECT_EQ(viewShot({ "inspector", "--device", "iphone-17", "--findings", "{}" }).exitCode, 64);
    EXPECT_EQ(viewShot({ "inspector", "--device", "iphone-17", "--findings", "[]", "--url", "http://127.0.0.1:9/" }).exitCode, 64);
    EXPECT_EQ(viewShot({ "inspector", "--device", "iphone-17", "--frobnicate" }).exitCode, 64);
    EXPECT_EQ(viewShot({ "sideways" }).exitCode, 64);
}

}
