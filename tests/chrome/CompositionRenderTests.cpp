// lumora-chrome-render drawing shipped panes through the chrome composition: the layers, bars and
// click regions it prints, the pixels of whole compositions, and the flags that feed the
// composition's page colours, notes and overrides.

#include "tests/chrome/ChromeFixture.h"
#include "tests/chrome/PaneRender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace lumora;
using test::describe;
using test::renderPane;

namespace {

using Args = std::vector<std::string>;

// `args` is taken by value, so appending `--no-bezel --scale 1` does not change the caller's list.
// Every printed coordinate is therefore at scale 1. A non-zero exit fails the test, showing the
// arguments and stderr, but stdout is still returned.
std::string print(Args args)
{
    args.insert(args.end(), { "--no-bezel", "--scale", "1" });
    auto result = test::runProcess(test::binaryPath("lumora-chrome-render"), args);
    EXPECT_EQ(result.exitCode, 0) << describe(args) << result.err;
    return result.out;
}

// The lines of `text` that start with `prefix`.
std::vector<std::string> lines(const std::string& text, const std::string& prefix = {})
{
    // An empty `prefix` matches every line.
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < text.size()) {
        // For the last line with no newline, `end` is npos, and `substr` then takes the rest of
        // the text.
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        if (line.starts_with(prefix))
            found.push_back(line);
        // A trailing newline makes `start` reach the end, so no empty final line is added. For
        // example, "a\nb\n" gives ["a", "b"].
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return found;
}

// Alpha of a pixel as "RRGGBB@alpha" reads it; 255 for an opaque one, 0 for a clear one.
int alphaOf(const std::string& pixel)
{
    // "transparent" means a fully clear pixel. Text without '@' is opaque (255), and "000000@219"
    // gives 219.
    if (pixel == "transparent")
        return 0;
    auto at = pixel.find('@');
    return at == std::string::npos ? 255 : std::stoi(pixel.substr(at + 1));
}

}

// The full layer list is checked only for the first call. Later calls check one line by its number
// prefix.
TEST(CompositionRender, PrintsTheLayers)
{
    EXPECT_EQ(print({ "--device", "iphone-17", "--browser", "safari-ios", "--keyboard", "--layers" }),
        "1 bar-views on top-0 bottom-0\n"
        "2 software-keyboard on\n"
        "3 side-cluster-cutouts off\n"
        "4 measured-artwork on\n"
        "5 android-system-navigation off\n"
        "6 duo-status-clusters off\n"
        "7 other-cutouts on\n"
        "8 status-bars off\n"
        "9 fold-band off\n"
        "10 window-controls off\n"
        "11 safe-area-shading off\n"
        "12 disclosure-label off\n"
        "13 status-seam off\n");
    EXPECT_EQ(lines(print({ "--device", "pixel-9", "--browser", "chrome-android", "--navigation", "3-button", "--layers" }), "5 "),
        (std::vector<std::string> { "5 android-system-navigation on" }));
    // The prefix "1 " includes the space, so it does not also match "10 window-controls".
    EXPECT_EQ(lines(print({ "--device", "pixel-9", "--browser", "chrome-android", "--layers" }), "1 "),
        (std::vector<std::string> { "1 bar-views on top-0 top-1 bottom-0" }));
    EXPECT_EQ(lines(print({ "--device", "iphone-duo", "--posture", "closed", "--layers" }), "3 "),
        (std::vector<std::string> { "3 side-cluster-cutouts on" }));
}

TEST(CompositionRender, PrintsEachBarsViewAndFill)
{
    // Each line reads: bar id, bar kind, view, then fill as hex.
    EXPECT_EQ(print({ "--device", "iphone-17", "--browser", "safari-ios", "--bars", "--tint", "336699" }),
        "top-0 status StatusBar 336699\n"
        "bottom-0 floating-address GlassBar 336699\n" // a "page-sample" bar takes the page's colour
        "bottom-1 home-indicator HomeIndicator 336699\n");
    // On pixel-9 the top bars stay FFFFFF while the bottom nav bar takes `--tint`. `--theme-tint`
    // then replaces the status bar's fill.
    EXPECT_EQ(print({ "--device", "pixel-9", "--browser", "chrome-android", "--bars", "--tint", "336699" }),
        "top-0 status StatusBar FFFFFF\n"
        "top-1 address AndroidBars FFFFFF\n"
        "bottom-0 nav AndroidBars 336699\n");
    EXPECT_EQ(lines(print({ "--device", "pixel-9", "--browser", "chrome-android", "--bars", "--tint", "336699", "--theme-tint", "0A7E3C" }),
                  "top-0"),
        (std::vector<std::string> { "top-0 status StatusBar 0A7E3C" }));
    // With the toolbar collapsed, the status bar becomes a Scrim filled with `--top-tint`.
    EXPECT_EQ(lines(print({ "--device", "iphone-17", "--browser", "safari-ios", "--bars", "--top-tint", "AA0000", "--toolbar", "collapsed" }),
                  "top-0"),
        (std::vector<std::string> { "top-0 status Scrim AA0000" }));
    EXPECT_EQ(lines(print({ "--device", "pixel-9", "--browser", "chrome-android", "--navigation", "3-button", "--bars" }), "bottom-0"),
        (std::vector<std::string> { "bottom-0 nav Clear FFFFFF" }));
    // With the keyboard up a phone shows its system bars, and an Android browser its top bars as
    // well; the bottom toolbar goes.
    EXPECT_EQ(print({ "--device", "pixel-9", "--browser", "chrome-android", "--keyboard", "--bars", "--fill", "123456" }),
        "top-0 status StatusBar 123456\n"
        "top-1 address AndroidBars 123456\n"
        "bottom-0 nav AndroidBars 123456\n");
    EXPECT_EQ(print({ "--device", "iphone-17", "--browser", "safari-ios", "--keyboard", "--bars", "--fill", "123456" }),
        "top-0 status StatusBar 123456\n"
        "bottom-0 home-indicator HomeIndicator 123456\n");
}

TEST(CompositionRender, PrintsTheClickRegions)
{
    // Each line reads: region kind, x, y, width, height.
    EXPECT_EQ(print({ "--device", "pixel-9", "--browser", "chrome-android", "--click-regions" }), "address 60 24 240 56\n");
    EXPECT_EQ(print({ "--device", "iphone-17", "--browser", "safari-ios", "--toolbar", "collapsed", "--click-regions" }),
        "mini 0 810 402 30\n");
    // An expanded Safari toolbar gives no click regions, so nothing is printed.
    EXPECT_EQ(print({ "--device", "iphone-17", "--browser", "safari-ios", "--click-regions" }), "");
}

TEST(CompositionRender, WholeCompositionsOnAClearPage)
{
    // `--page none` leaves the content area transparent, so only the composition's own drawing
    // shows in the pixels.
    auto phone = renderPane({ "--device", "iphone-17", "--browser", "safari-ios", "--page", "none", "--tint", "336699", "--no-bezel" });
    ASSERT_EQ(phone.exitCode, 0) << phone.err;
    EXPECT_EQ(phone.width(), 402);
    EXPECT_EQ(phone.height(), 874);
    EXPECT_EQ(phone.pixel(100, 5), "336699");
    EXPECT_EQ(phone.pixel(201, 30), "000000") << "the island over the status bar";
    EXPECT_EQ(phone.pixel(201, 863), "FFFFFF") << "the home indicator's capsule";
    EXPECT_EQ(phone.pixel(100, 400), "transparent");

    // The folder name carries the process id so parallel test processes do not share a file.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("lumora-shade-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Pane pane = test::shippedPane("iphone-17", [](Pane& p) {
        p.orientation = "landscape";
        p.shadeSafeAreas = true;
    });
    // The pane is written as JSON and handed over as "@path", so the renderer reads it from that
    // file.
    std::ofstream(folder / "pane.json") << pane.encode().value().encode();
    auto landscape = renderPane({ "--pane", "@" + (folder / "pane.json").string(), "--page", "none", "--no-bezel" });
    // The folder is removed before the `ASSERT`, so a failing assertion does not leave it behind.
    std::filesystem::remove_all(folder);
    ASSERT_EQ(landscape.exitCode, 0) << landscape.err;
    // Shaded safe areas in landscape draw at an alpha near 64, within 2 either way.
    EXPECT_NEAR(alphaOf(landscape.pixel(30, 100)), 64, 2) << landscape.pixel(30, 100);

    // A two-line disclosure is drawn as translucent black (alpha near 219) at y 70 and y 100, and
    // leaves y 112 clear.
    auto noted = renderPane({ "--device", "iphone-17", "--browser", "safari-ios", "--page", "none", "--no-bezel", "--disclosure", "one\ntwo" });
    ASSERT_EQ(noted.exitCode, 0) << noted.err;
    for (int y : { 70, 100 }) {
        EXPECT_EQ(noted.pixel(12, y).substr(0, 6), "000000") << y;
        EXPECT_NEAR(alphaOf(noted.pixel(12, y)), 219, 2) << y;
    }
    EXPECT_EQ(noted.pixel(12, 112), "transparent");
}

TEST(CompositionRender, PiecesAndSingleBars)
{
    // --bar draws one bar view alone; an id the pane does not show is refused.
    auto glass = renderPane({ "--device", "iphone-17", "--bar", "bottom-0", "--page", "none", "--no-bezel" });
    ASSERT_EQ(glass.exitCode, 0) << glass.err;
    ASSERT_EQ(glass.regions["pieces"].array().size(), 1u);
    EXPECT_EQ(glass.regions["pieces"][0]["view"].string(), "GlassBar");
    EXPECT_EQ(glass.pixel(100, 5), "transparent");
    // Exit code 64 is expected for an id the pane does not show, and for `--bar` combined with
    // `--only bars`.
    EXPECT_EQ(renderPane({ "--device", "iphone-17", "--bar", "top-7" }).exitCode, 64);
    EXPECT_EQ(renderPane({ "--device", "iphone-17", "--bar", "top-0", "--only", "bars" }).exitCode, 64);

    // The home indicator is a piece of its own; without the bezel nothing is behind the screen.
    auto home = renderPane({ "--device", "iphone-17", "--only", "home-indicator", "--page", "none" });
    ASSERT_EQ(home.exitCode, 0) << home.err;
    EXPECT_EQ(home.width(), 402);
    // The piece's JSON is compared as exact text, so key order and number formatting are part of
    // the check.
    EXPECT_EQ(home.regions["pieces"].encode(),
        R"([{"bar":"bottom-1","kind":"home-indicator","piece":"home-indicator","rect":{"h":34,"w":402,"x":0,"y":840},"view":"HomeIndicator"}])");
    EXPECT_EQ(home.pixel(201, 863), "000000") << "black ink on the white page colour";

    // --host and --title reach the bars; the host text comes from the pane's address otherwise.
    auto android = renderPane({ "--device", "pixel-9", "--only", "bars", "--host", "shop.test" });
    // A null item would mean no drawn text matched `--host`.
    EXPECT_FALSE(android.item("text", "shop.test").isNull());
    Pane pane = test::shippedPane("pixel-9");
    pane.url = "https://www.lumora.test/page";
    // Here the pane is passed as inline JSON text, rather than as an "@" file path as in the
    // landscape case.
    auto fromAddress = renderPane({ "--pane", pane.encode().value().encode(), "--only", "bars" });
    EXPECT_FALSE(fromAddress.item("text", "lumora.test").isNull());
}
