// The keyboard piece of lumora-chrome-render and its --keyboard-geometry line, on shipped panes
// and on resolved documents read with the keyboard fixture catalogue.

#include "tests/chrome/PaneRender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>
#include <unistd.h>

using lumora::JSON;
using lumora::test::describe;
using lumora::test::renderPane;
using lumora::test::runProcess;

namespace {

// Absolute path of the keyboard fixture catalogue, built from the source directory so the tests
// run from any working directory; passed with --catalogue both to the geometry runs and to the
// hardware-bar render below.
const std::string kFixtureCatalogue = std::string(LUMORA_SOURCE_DIR) + "/tests/fixtures/keyboard/lumora-catalogue.json";

// Exit code starts at -1 so a Geometry that was never filled in cannot pass the exit-code-0
// assertions.
struct Geometry {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Takes the arguments by value so that appending the flag leaves the caller's vector untouched;
// `input` goes to runProcess with the arguments.
Geometry geometry(std::vector<std::string> args, const std::string& input = {})
{
    // The geometry flag always comes after the caller's arguments.
    args.push_back("--keyboard-geometry");
    auto result = runProcess(lumora::test::binaryPath("lumora-chrome-render"), args, input);
    return { result.exitCode, result.out, result.err };
}

// A resolved landscape iphone-17 without a measured keyboard: its rect comes from the tables.
const char* kLandscapeDocument = R"({"screen":{"w":874,"h":402,"cornerRadius":62},
  "selection":{"device":"iphone-17","orientation":"landscape","os":"26.1","browser":"safari-ios","version":"26"},
  "keyboard":{"open":true,"height":209,"accessoryBar":44},
  "bars":[{"edge":"bottom","kind":"home-indicator","height":21,"y":381}]})";

// An Android pane with a hardware keyboard attached.
const char* kHardwareDocument = R"({"platform":"android","screen":{"w":412,"h":915,"cornerRadius":40},
  "selection":{"device":"pixel-9","orientation":"portrait","os":"16","browser":"chrome-android","version":"160"},
  "keyboard":{"open":true,"height":60,"presentation":"hardware-keyboard-attached"},
  "bars":[{"edge":"bottom","kind":"nav","height":24,"y":891}]})";

}

// Each shipped pane's geometry line is compared byte for byte, so the member order and the number
// formatting (33.42, 185.22) must match exactly. The frames end at the screen's bottom: 538 + 336
// = 874 in portrait and 193 + 209 = 402 in landscape, and the landscape key area is 874 − 62 − 62
// = 750.
TEST(KeyboardRender, GeometryOfShippedPanes)
{
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        { { "--device", "iphone-17", "--browser", "safari-ios", "--keyboard" },
            R"({"accessoryBarHeight":44,"bottomAreaHeight":34,"columnInsets":[0,0,0,0],"content":"ios","drawFrame":[0,538,402,336],)"
            R"("frame":[0,538,402,336],"keyAreaWidth":402,"keyHeight":43,"keyInsets":[0,0,0,0],"keyWidth":33.42,"predictionBarHeight":0,)"
            R"("shiftKeyWidth":46.5,"spaceKeyWidth":185.22,"systemAreaInsets":[0,0,0,0],"wideKeyWidth":96.39})" },
        { { "--device", "pixel-9", "--browser", "chrome-android", "--keyboard" },
            R"({"columnInsets":[0,0,0,0],"content":"android","drawFrame":[0,528,360,280],"frame":[0,528,360,280],)"
            R"("gboardKeyHeight":43.75,"keyAreaWidth":360,"keyInsets":[0,0,0,0],"systemAreaInsets":[0,0,24,0]})" },
        // In landscape the keys keep to the safe area (62 each side): clear of the island and the
        // rounded corners, at the height the keyboard gives them.
        { { "--device", "iphone-17", "--browser", "safari-ios", "--keyboard", "--orientation", "landscape" },
            R"({"accessoryBarHeight":44,"bottomAreaHeight":21,"columnInsets":[0,0,0,0],"content":"ios","drawFrame":[0,193,874,209],)"
            R"("frame":[0,193,874,209],"keyAreaWidth":750,"keyHeight":24,"keyInsets":[0,62,0,62],"keyWidth":68.22,"predictionBarHeight":0,)"
            R"("shiftKeyWidth":46.5,"spaceKeyWidth":355.74,"systemAreaInsets":[0,0,0,0],"wideKeyWidth":185.13})" },
    };
    // ASSERT stops the test at the first case whose process fails and prints its stderr; EXPECT
    // lets the remaining cases run after a line mismatch.
    for (const auto& c : cases) {
        auto result = geometry(c.args);
        ASSERT_EQ(result.exitCode, 0) << describe(c.args) << result.err;
        // The tool ends its single line with a newline.
        EXPECT_EQ(result.out, c.line + "\n") << describe(c.args);
    }
}

// The two resolved documents are written to a directory named after the process id, so concurrent
// runs of the suite do not share files.
TEST(KeyboardRender, GeometryFromTheFixtureCatalogue)
{
    std::string dir = std::filesystem::temp_directory_path() / ("lumora-keyboard-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string landscape = dir + "/landscape.json", hardware = dir + "/hardware.json";
    // Each ofstream is a temporary, closed and flushed at the end of its statement, so both files
    // are complete before any process reads them.
    std::ofstream(landscape) << kLandscapeDocument;
    std::ofstream(hardware) << kHardwareDocument;

    // `frame` and `drawFrame` can differ: in the first case the frame is inset 40 on each side (40
    // + 794 + 40 = 874) while the drawn frame spans the full width. Every frame ends at the
    // screen's bottom: 178 + 224 = 402, 170 + 232 = 402, 855 + 60 = 915.
    struct Case {
        std::vector<std::string> args;
        std::string frame, drawFrame, content;
        double keyHeight;
    } cases[] = {
        // 26.1 has no rect of its own: the newest (26.0), on the bottom edge, 224 high: full width.
        { { "--resolved", landscape }, "[40,178,794,224]", "[0,178,874,224]", "ios", 32 },
        { { "--resolved", landscape, "--os", "18.4" }, "[0,170,874,232]", "[0,170,874,232]", "ios", 33.5 },
        { { "--resolved", hardware }, "[0,855,412,60]", "[0,855,412,60]", "hardware", 0 },
    };
    // Copies the case's arguments, then appends the catalogue and --keyboard after them.
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), { "--catalogue", kFixtureCatalogue, "--keyboard" });
        auto result = geometry(args);
        ASSERT_EQ(result.exitCode, 0) << describe(args) << result.err;
        // The output is decoded rather than compared as text, so only the four members read below
        // are checked.
        auto json = JSON::decode(result.out);
        ASSERT_TRUE(json) << result.out;
        EXPECT_EQ((*json)["frame"].encode(), c.frame) << describe(args);
        EXPECT_EQ((*json)["drawFrame"].encode(), c.drawFrame) << describe(args);
        EXPECT_EQ((*json)["content"].string(), c.content) << describe(args);
        // The key height is compared as an exact double; the hardware keyboard reports 0.
        EXPECT_EQ((*json)["keyHeight"].number(), c.keyHeight) << describe(args);
    }

    // The hardware bar's capsule lies 10 inside the keyboard frame on every side.
    auto drawn = renderPane({ "--catalogue", kFixtureCatalogue, "--resolved", hardware, "--keyboard", "--no-bezel" });
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    // With the frame [0,855,412,60]: x = 0 + 10, y = 855 + 10 = 865, w = 412 − 20 = 392, h = 60 −
    // 20 = 40.
    EXPECT_EQ(drawn.item("name", "hardware-keyboard-bar")["rect"].encode(), R"({"h":40,"w":392,"x":10,"y":865})");
    // Removes the temporary directory and both documents once the checks above have run.
    std::filesystem::remove_all(dir);
}

// Samples pixels of the drawn keyboard in light and dark themes, and checks that the regions
// output lists a "keyboard" piece drawn by KeyboardView.
TEST(KeyboardRender, ColoursOfTheDrawnKeyboards)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::tuple<int, int, std::string>> pixels;
    } cases[] = {
        // The gap between Q and W, the Q key, the keyboard over the home indicator.
        { { "--device", "iphone-17", "--browser", "safari-ios" }, { { 42, 605, "E2E3E8" }, { 9, 605, "FFFFFF" }, { 201, 863, "E2E3E8" } } },
        { { "--device", "iphone-17", "--browser", "safari-ios", "--theme", "dark" },
            { { 42, 605, "2B2B2D" }, { 9, 605, "6B6B6B" }, { 201, 863, "2B2B2D" } } },
        // The ↵ pill, the space key, the panel between rows.
        { { "--device", "pixel-9", "--browser", "chrome-android" }, { { 320, 758, "D3E3FD" }, { 140, 745, "FFFFFF" }, { 100, 620, "F2F3F5" } } },
        { { "--device", "pixel-9", "--browser", "chrome-android", "--theme", "dark" },
            { { 320, 758, "004A77" }, { 140, 745, "3C4043" }, { 100, 620, "1F1F1F" } } },
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Every case draws the keyboard open, without the bezel, so the sampled coordinates are
        // screen coordinates.
        args.insert(args.end(), { "--keyboard", "--no-bezel" });
        auto drawn = renderPane(args);
        ASSERT_EQ(drawn.exitCode, 0) << describe(args) << drawn.err;
        // Colours are six uppercase hex digits without a prefix, as pixel() returns them.
        for (const auto& [x, y, colour] : c.pixels)
            EXPECT_EQ(drawn.pixel(x, y), colour) << describe(args) << " at " << x << "," << y;
        bool listed = false;
        // Any one matching piece is enough; once `listed` is true the remaining pieces are not
        // examined.
        for (const JSON& piece : drawn.regions["pieces"].array())
            listed = listed || (piece["piece"].string() == "keyboard" && piece["view"].string() == "KeyboardView");
        EXPECT_TRUE(listed) << describe(args);
    }

    // Closed, or left out with --only, the keyboard draws nothing.
    for (const auto& args : { std::vector<std::string> { "--device", "iphone-17", "--no-bezel" },
             std::vector<std::string> { "--device", "iphone-17", "--keyboard", "--no-bezel", "--only", "status" } }) {
        // The first argument set never opens the keyboard; the second opens it but restricts
        // drawing to the status piece.
        auto drawn = renderPane(args);
        ASSERT_EQ(drawn.exitCode, 0) << describe(args) << drawn.err;
        // (42, 605) is the Q–W gap sampled above; with no keyboard it shows the white page.
        EXPECT_EQ(drawn.pixel(42, 605), "FFFFFF") << describe(args);
        EXPECT_TRUE(drawn.items("name", "keyboard-panel").empty()) << describe(args);
    }
}
