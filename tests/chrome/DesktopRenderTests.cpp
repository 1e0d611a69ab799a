// Desktop panes drawn whole by lumora-chrome-render: the menu bar or taskbar and the generic
// browser window at their places on the screen, the texts and the faces they are set in, and the
// desktop interface font the tool reports.

#include "chrome/desktop/DesktopFont.h"
#include "tests/chrome/ChromeFixture.h"
#include "tests/chrome/PaneRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace lumora;
using test::renderPane;

namespace {

// The catalogue's pane for a desktop device and browser, showing https://example.com.
std::string paneJSON(const std::string& device, const std::string& browser, const std::function<void(Pane&)>& edit = {})
{
    // The url is set before edit runs, so an edit can replace it, as the insecure case does with
    // http.
    Pane pane = test::shippedCatalogue().defaultPane(device, browser);
    pane.url = "https://example.com";
    if (edit)
        edit(pane);
    // value() unwraps the encoded pane before it becomes the JSON text that render passes after
    // --pane.
    return pane.encode().value().encode();
}

test::RenderedPane render(const std::string& pane, std::vector<std::string> more = {})
{
    // Every render here drops the bezel, so the probed coordinates are taken on the image without
    // one.
    std::vector<std::string> args = { "--pane", pane, "--no-bezel" };
    // Extra arguments go after the fixed ones, for example { "--scale", "2" } for the doubled
    // render.
    args.insert(args.end(), more.begin(), more.end());
    auto rendered = renderPane(args);
    // EXPECT rather than ASSERT: a failed run still returns its result, so the later checks also
    // report, and the tool's stderr is shown.
    EXPECT_EQ(rendered.exitCode, 0) << rendered.err;
    return rendered;
}

// (font, size, text) of every text item of one bar, in drawing order.
std::vector<std::string> texts(const test::RenderedPane& rendered, const std::string& bar = {})
{
    std::vector<std::string> found;
    // An empty bar keeps text from every bar. Each entry reads like "Inter 13 File", with the size
    // written through encode().
    for (const JSON& item : rendered.regions["items"].array()) {
        if (item["type"].string() != "text" || (!bar.empty() && item["bar"].string() != bar))
            continue;
        found.push_back(item["font"].string() + " " + item["size"].encode() + " " + item["text"].string());
    }
    return found;
}

}

TEST(DesktopRender, MacGenericWindowLightAndDark)
{
    // The dark pane below also sets tabCount to 2, so both renders share one layout and each probe
    // compares only colours.
    auto twoTabs = [](Pane& p) { p.tabCount = 2; };
    auto light = render(paneJSON("mb-air-13", "desktop-chrome", twoTabs));
    // One screen point and the hex colour expected there in each theme. The window button is
    // FF5F57 in both.
    struct Probe {
        int x, y;
        std::string light, dark;
    } probes[] = {
        { 1000, 3, "ECEDEF", "202124" },  // menu bar
        { 1000, 40, "DEE1E6", "292A2D" }, // tab strip
        { 27, 60, "FF5F57", "FF5F57" },   // first window button
        { 250, 75, "FFFFFF", "35363A" },  // active tab
        { 700, 102, "EDF0F5", "202124" }, // address field
    };
    auto dark = render(paneJSON("mb-air-13", "desktop-chrome", [](Pane& p) {
        p.tabCount = 2;
        p.theme = "dark";
    }));
    // Each probe is checked in both themes, and a failure prints the point.
    for (const Probe& p : probes) {
        EXPECT_EQ(light.pixel(p.x, p.y), p.light) << p.x << "," << p.y;
        EXPECT_EQ(dark.pixel(p.x, p.y), p.dark) << p.x << "," << p.y;
    }

    // Drawing order: the application name, the menus and the clock in the menu bar, then the tab
    // title at 12 and the address at 14.
    std::vector<std::string> expected = { "Inter 13 Chrome", "Inter 13 File", "Inter 13 Edit", "Inter 13 View", "Inter 13 History",
        "Inter 13 Bookmarks", "Inter 13 Window", "Inter 13 Help", "Inter 13 Fri 20 Nov  9:41", "Inter 12 New tab",
        "Inter 14 example.com" };
    EXPECT_EQ(texts(light), expected);

    // Only the scheme changes to http. In bar top-2 the host is then preceded by "Not Secure" at
    // size 11.
    auto insecure = render(paneJSON("mb-air-13", "desktop-chrome", [](Pane& p) {
        p.tabCount = 2;
        p.url = "http://example.com";
    }));
    EXPECT_EQ(texts(insecure, "top-2"), (std::vector<std::string> { "Inter 11 Not Secure", "Inter 14 example.com" }));
}

TEST(DesktopRender, WindowsGenericWindowAndTaskbar)
{
    std::string pane = paneJSON("windows-laptop-fhd", "desktop-chrome", [](Pane& p) { p.tabCount = 2; });
    auto rendered = render(pane);
    // The red window button colour from the macOS test must not appear anywhere in the top 42
    // rows. ASSERT stops at the first hit.
    for (int y = 0; y < 42; ++y) {
        for (int x = 0; x < rendered.width(); ++x)
            ASSERT_NE(rendered.pixel(x, y), "FF5F57") << "a window button at " << x << "," << y;
    }
    // A blue pixel of the start mark, and 6 to the right a pixel of the bar's own colour between
    // two of its squares.
    EXPECT_EQ(rendered.pixel(669, 833), "0078D4"); // start mark
    EXPECT_EQ(rendered.pixel(675, 833), "ECEDEF"); // the gap between its squares
    // The face comes from desktopFontName, so the expected texts follow whatever face the build
    // reports.
    std::string face = desktopFontName();
    EXPECT_EQ(texts(rendered), (std::vector<std::string> { face + " 12 New tab", face + " 14 example.com", face + " 12 9:41",
                                   face + " 12 20/11/2026" }));

    // The maximise square's left edge at twice the scale.
    auto twice = render(pane, { "--scale", "2" });
    // At scale 2 the coordinates double: black at x 2924, and 10 pixels to the right the tab strip
    // colour DEE1E6.
    EXPECT_EQ(twice.pixel(2924, 42), "000000");
    EXPECT_EQ(twice.pixel(2934, 42), "DEE1E6");
}

TEST(DesktopRender, MenuBarNamesTheBrowser)
{
    struct Case {
        std::string browser, name;
    } cases[] = { { "safari-desktop", "Safari" }, { "edge-desktop", "Microsoft Edge" }, { "firefox-desktop", "Firefox" } };
    for (const Case& c : cases) {
        auto rendered = render(paneJSON("mb-air-13", c.browser));
        // The first text of bar top-0 must be the browser's name in Inter 13.
        auto found = texts(rendered, "top-0");
        ASSERT_FALSE(found.empty()) << c.browser;
        EXPECT_EQ(found.front(), "Inter 13 " + c.name) << c.browser;
    }
}

TEST(DesktopRender, TheToolReportsTheDesktopFontAndItsFileShipsWithItsCopyright)
{
    // --desktop-font prints only the face name and a newline.
    auto result = test::runProcess(test::binaryPath("lumora-chrome-render"), { "--desktop-font" });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, desktopFontName() + "\n");

    // The fonts directory is found from the binary directory through ../share/lumora/fonts.
    std::filesystem::path fonts = std::filesystem::path(LUMORA_BIN_DIR) / ".." / "share" / "lumora" / "fonts";
    EXPECT_TRUE(std::filesystem::is_regular_file(fonts / "OpenSans-Regular.ttf"));
    EXPECT_TRUE(std::filesystem::is_regular_file(fonts / "OpenSans-COPYRIGHT"));
}

TEST(DesktopRender, EachBrowserDrawsItsOwnControlsOnEveryDesktop)
{
    // Firefox's recorded chrome is its own on every desktop: the tracking-protection shield, the
    // extensions button and the application menu's three lines, never Chrome's page-info sliders,
    // profile avatar and vertical dots.
    struct Case {
        std::string browser;
        std::vector<std::string> shows, never;
    } cases[] = {
        { "firefox-desktop", { "shield", "puzzlepiece.extension", "hamburger" }, { "tune", "person.crop.circle", "menu" } },
        { "desktop-chrome", { "tune", "person.crop.circle", "menu" }, { "shield", "hamburger" } },
    };
    // Each browser is rendered on a Linux, a Windows and a macOS desktop.
    for (const std::string device : { "linux-desktop-fhd", "windows-desktop-fhd", "mb-air-13" }) {
        for (const Case& c : cases) {
            auto rendered = render(paneJSON(device, c.browser));
            std::vector<std::string> drawn;
            for (const JSON& item : rendered.regions["items"].array()) {
                // Glyph and symbol items are both collected by name, so a control passes whichever
                // kind draws it.
                if (item["type"].string() == "glyph" || item["type"].string() == "symbol")
                    drawn.push_back(item["name"].string());
            }
            // Linear search over the collected names.
            auto has = [&](const std::string& name) { return std::find(drawn.begin(), drawn.end(), name) != drawn.end(); };
            for (const std::string& name : c.shows)
                EXPECT_TRUE(has(name)) << device << " " << c.browser << " lacks " << name;
            for (const std::string& name : c.never)
                EXPECT_FALSE(has(name)) << device << " " << c.browser << " draws " << name;
        }
    }
}
