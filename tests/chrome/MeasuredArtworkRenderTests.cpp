// The measured artwork through lumora-chrome-render and the hand-made documents of
// tests/fixtures/chrome: the drawn lists per bar, the probe's control frames, and the fills of
// opaque shapes in the picture. Shipped panes carry no measured shapes and draw none.

#include "tests/chrome/PaneRender.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using lumora::JSON;
using lumora::test::binaryPath;
using lumora::test::describe;
using lumora::test::renderPane;
using lumora::test::runProcess;

namespace {

std::string fixture(const std::string& name)
{
    return std::string(LUMORA_SOURCE_DIR) + "/tests/fixtures/chrome/" + name;
}

// The lines the tool printed, one per displayed bar with --artwork-shapes.
std::vector<std::string> printed(std::vector<std::string> args, const std::string& input = {})
{
    auto result = runProcess(binaryPath("lumora-chrome-render"), args, input);
    EXPECT_EQ(result.exitCode, 0) << describe(args) << result.err;
    std::vector<std::string> lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> artworkShapes(const std::string& file, std::vector<std::string> more = {})
{
    std::vector<std::string> args { "--resolved", fixture(file), "--artwork-shapes" };
    args.insert(args.end(), more.begin(), more.end());
    return printed(args);
}

std::vector<std::string> keys(const JSON& object)
{
    std::vector<std::string> out;
    for (const auto& [key, value] : object.object())
        out.push_back(key);
    return out;
}

}

TEST(MeasuredArtworkRender, ShapesOfEachBar)
{
    // The tablet toolbar that does not fit, not in a window and 419 wide: address and actions only.
    auto narrow = artworkShapes("ipad-toolbar-419.json");
    ASSERT_EQ(narrow.size(), 3u);
    EXPECT_EQ(narrow[0], "[]");
    EXPECT_EQ(narrow[1], R"([{"fillRGB":[240,240,240],"glyphs":["host"],"id":"address","radius":12,"rect":[121.51,30,175.98,38],"role":"opaque"},)"
                         R"({"glyphs":["tabs"],"id":"actions","rect":[365,30,44,38],"role":"glyph-region"}])");
    EXPECT_EQ(narrow[2], "[]");

    // In a window 500 wide: back, the address and two trailing glyphs; the sidebar is dropped.
    auto window = artworkShapes("ipad-window-500.json");
    ASSERT_EQ(window.size(), 3u);
    auto relaid = JSON::decode(window[1]);
    ASSERT_TRUE(relaid);
    std::string summary;
    for (const JSON& shape : relaid->array())
        summary += shape["id"].string() + " " + shape["rect"].encode() + " " + shape["glyphs"].encode() + "; ";
    EXPECT_EQ(summary, R"(back [58,30,44,38] ["back"]; address [145,30,210,38] ["page-menu","host","reload"]; actions [402,30,88,38] ["new-tab","tabs"]; )");

    // A toolbar that fits is printed as measured, in measured order.
    std::ifstream in(fixture("ipad-toolbar-fits.json"));
    std::stringstream text;
    text << in.rdbuf();
    auto document = JSON::decode(text.str());
    ASSERT_TRUE(document);
    auto fits = artworkShapes("ipad-toolbar-fits.json");
    ASSERT_EQ(fits.size(), 3u);
    EXPECT_EQ(fits[1], (*document)["bars"][1]["artwork"]["shapes"].encode());
}

TEST(MeasuredArtworkRender, ChromeForAndroidSecurityIconAndSystemNavigation)
{
    auto find = [](const std::vector<std::string>& lines, const std::string& part) {
        for (const std::string& line : lines) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    };
    auto v124 = artworkShapes("chrome-android-124.json");
    ASSERT_EQ(v124.size(), 4u);
    EXPECT_TRUE(find(v124, R"("securityIcon":{"centreX":63.5,"urlStartX":80})"));
    // The system navigation is drawn by its own view: its measured shapes go, unless replayed.
    EXPECT_FALSE(find(v124, "system-back"));
    EXPECT_FALSE(find(v124, "system-navigation-paint"));
    EXPECT_EQ(v124[3], "[]");

    auto v125 = artworkShapes("chrome-android-124.json", { "--version", "125" });
    EXPECT_FALSE(find(v125, "securityIcon"));
    auto replay = artworkShapes("chrome-android-124.json", { "--replay" });
    EXPECT_FALSE(find(replay, "securityIcon"));
    EXPECT_TRUE(find(replay, R"("id":"system-back")"));
    EXPECT_TRUE(find(replay, R"("id":"system-navigation-paint")"));
}

TEST(MeasuredArtworkRender, ProbeRecordsGlyphFramesAndHidesTheOmittedOne)
{
    std::vector<std::string> base { "--resolved", fixture("safari-address.json"), "--no-bezel", "--probe" };
    auto shown = renderPane(base);
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const JSON& controls = shown.regions["controls"];
    EXPECT_EQ(keys(controls), (std::vector<std::string> { "actions/share/0", "actions/tabs/1", "address/host/1", "address/lock/0",
                                  "address/reload/2", "back/back/0" }));
    // The address row 150 wide at x 126: padding 8, lock and reload 18 wide.
    EXPECT_EQ(controls["address/lock/0"]["x"].number(), 134);
    EXPECT_EQ(controls["address/lock/0"]["w"].number(), 18);
    EXPECT_EQ(controls["address/reload/2"]["w"].number(), 18);
    EXPECT_EQ(controls["address/reload/2"]["x"].number(), 126 + 150 - 8 - 18);

    auto omitted = base;
    omitted.insert(omitted.end(), { "--omit", "address/host/1" });
    auto hidden = renderPane(omitted);
    ASSERT_EQ(hidden.exitCode, 0) << hidden.err;
    EXPECT_EQ(hidden.regions["controls"].encode(), controls.encode());

    // Inside the host's frame the omitted picture shows only the field's fill; the other shows text.
    const JSON& host = controls["address/host/1"];
    int textPixels = 0, otherPixels = 0;
    for (int y = int(host["y"].number()); y < int(host["y"].number() + host["h"].number()); ++y) {
        for (int x = int(host["x"].number()); x < int(host["x"].number() + host["w"].number()); ++x) {
            textPixels += shown.pixel(x, y) != "F0F0F0";
            otherPixels += hidden.pixel(x, y) != "F0F0F0";
        }
    }
    EXPECT_GT(textPixels, 50);
    EXPECT_EQ(otherPixels, 0);
    // Away from the host the two pictures agree.
    for (auto [x, y] : { std::pair { 140, 782 }, std::pair { 258, 782 }, std::pair { 40, 782 } })
        EXPECT_EQ(hidden.pixel(x, y), shown.pixel(x, y)) << x << "," << y;

    // Omitting needs a probe.
    EXPECT_EQ(runProcess(binaryPath("lumora-chrome-render"), { "--resolved", fixture("safari-address.json"), "--omit", "address/host/1", "--regions" })
                  .exitCode,
        64);
}

TEST(MeasuredArtworkRender, FillsOfOpaqueShapes)
{
    struct Case {
        std::string file;
        std::vector<std::string> args;
        int x, y;
        std::string pixel;
    } cases[] = {
        { "safari-address.json", {}, 130, 782, "F0F0F0" },
        { "safari-address.json", { "--theme", "system", "--scheme", "dark" }, 130, 782, "2C2C2E" },
        { "safari-address.json", { "--theme", "system", "--scheme", "light" }, 200, 762, "F0F0F0" },
        { "safari-address.json", { "--replay" }, 130, 782, "C87828" },
        { "chrome-android-124.json", { "--theme-tint", "000000" }, 200, 80, "333333" },
        { "chrome-android-124.json", { "--theme-tint", "000000" }, 5, 120, "000000" },
        { "chrome-android-124.json", {}, 5, 120, "FFFFFF" },
        // The tab strip, and its selected tab 236 × 34 at (16, 6) from the strip's corner.
        { "chrome-android-124.json", {}, 300, 28, "E7E7F3" },
        { "chrome-android-124.json", {}, 100, 30, "FAF8FF" },
        { "chrome-android-124.json", {}, 100, 29, "E7E7F3" },
        { "chrome-android-124.json", {}, 251, 63, "FAF8FF" },
        { "chrome-android-124.json", {}, 252, 63, "E7E7F3" },
        { "chrome-android-124.json", {}, 100, 64, "E7E7F3" },
        { "chrome-android-124.json", { "--replay" }, 100, 40, "E8E8F0" },
    };
    for (const auto& c : cases) {
        std::vector<std::string> args { "--resolved", fixture(c.file), "--no-bezel" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = renderPane(args);
        ASSERT_EQ(r.exitCode, 0) << describe(args) << r.err;
        EXPECT_EQ(r.pixel(c.x, c.y), c.pixel) << describe(args) << " at " << c.x << "," << c.y;
    }

    // The theme colour reaches the shapes only where the pane declares theme colours supported.
    std::ifstream in(fixture("chrome-android-124.json"));
    std::stringstream text;
    text << in.rdbuf();
    auto document = JSON::decode(text.str());
    ASSERT_TRUE(document);
    JSON unsupported = document->merged(JSON { { "behaviour", JSON { { "themeColor", JSON { { "supported", false } } } } } });
    auto r = renderPane({ "--resolved", "-", "--no-bezel", "--theme-tint", "000000" }, unsupported.encode());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.pixel(5, 120), "FFFFFF");
}

TEST(MeasuredArtworkRender, ShippedPanesHaveNoMeasuredShapes)
{
    for (auto [device, browser] : { std::pair { "iphone-17", "safari-ios" }, std::pair { "pixel-9", "chrome-android" },
             std::pair { "ipad-pro-11", "safari-ipados" } }) {
        auto lines = printed({ "--device", device, "--browser", browser, "--artwork-shapes", "--probe", "--regions" });
        ASSERT_GE(lines.size(), 2u) << device;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_EQ(lines[i], "[]") << device << " bar " << i;
        auto regions = JSON::decode(lines.back());
        ASSERT_TRUE(regions) << device;
        EXPECT_EQ((*regions)["controls"].encode(), "{}") << device;
    }
}
