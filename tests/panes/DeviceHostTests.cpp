// The device host: its layout arithmetic, and real panes in lumora-pane-host clicked with
// xdotool — where the page sits under the chrome, which clicks reach it, and what the chrome's
// click regions do instead.

#include "app/panes/DeviceHost.h"
#include "tests/panes/PaneHost.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

using namespace lumora;
using namespace lumora::test;

namespace {

constexpr const char* kAddressNote = "Browser address-focus surface unsupported · use the board address bar.";

long countRequests(const FixtureServer& server, const std::string& path)
{
    long count = 0;
    for (const JSON& request : server.requests())
        count += request["path"].string() == path;
    return count;
}

// Clicks the first button at (x, y) pixels of the window.
void click(const std::string& xdotool, const std::string& window, int x, int y)
{
    auto result = runProcess(xdotool, { "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1" });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

JSON clicksStep(int pane)
{
    return JSON { { "after", 0 }, { "pane", pane }, { "do", "eval" }, { "label", "clicks-" + std::to_string(pane) },
        { "script", "return await firstClick(20000)" } };
}

}

TEST(DeviceHostLayout, LayoutHeightRestoreScriptAndSize)
{
    struct Case {
        Viewport current;
        double layoutWidth;
        std::optional<double> height;
    } cases[] = {
        { { 0, 59, 390, 664.5 }, 390, 664.5 },     // nothing scaled: no rounding
        { { 0, 59, 390, 664 }, 980, 1669 },        // 1668.5128… rounded
        { { 0, 62, 402, 716 }, 980, 1745 },        // 1745.47…
        { { 0, 0, 0, 716 }, 980, std::nullopt },   // no width: the page is hidden
        { { 0, 0, 402, std::nan("") }, 980, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceHost::layoutHeight(c.current, c.layoutWidth), c.height) << c.current.w << " " << c.current.h;

    EXPECT_EQ(DeviceHost::restoreScrollScript(0, 12.5), "scrollTo({left:0.0,top:12.5,behavior:'instant'});window.__lmNative?.probe()");
    EXPECT_EQ(DeviceHost::restoreScrollScript(100, 3), "scrollTo({left:100.0,top:3.0,behavior:'instant'});window.__lmNative?.probe()");

    ResolvedPane phone(JSON { { "screen", JSON { { "w", 393 }, { "h", 852 } } } }, "iPhone", "Safari", JSON());
    EXPECT_EQ(DeviceSurface::sizeThatFits(phone, 0.5), (Size { 196.5, 426 }));
}

TEST(DeviceHost, PlacesThePageAndTakesClicksOnlyInTheChromeRegions)
{
    std::string xdotool = findOnPath("xdotool");
    ASSERT_FALSE(xdotool.empty()) << "xdotool is not installed";
    FixtureServer server;
    ASSERT_TRUE(server.running());
    std::string url = server.baseURL() + "/host-clicks.html";
    // Side by side at half size: iPhone 17 (201 wide), the same with its toolbar collapsed, and
    // a Pixel 9 with Chrome (180 wide).
    std::vector<JSON> panes = {
        devicePane("iphone-17", url),
        devicePane("iphone-17", url, JSON { { "toolbar", "collapsed" } }),
        devicePane("pixel-9", url, JSON { { "browserId", "chrome-android" } }),
    };
    PaneHostOptions options;
    options.steps = JSON::array({ clicksStep(0), clicksStep(1), clicksStep(2) });
    options.arguments = { "--scale", "0.5", "--run", "0" };
    auto running = std::async(std::launch::async, [&] { return runPaneHost(panes, options); });

    // Three pages loading beside the rest of the test run: the bound only ends a hang.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (countRequests(server, "/beacon/ready") < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GE(countRequests(server, "/beacon/ready"), 3);
    // The collapsed toolbar settles a quarter of a second after the first layout.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    auto search = runProcess(xdotool, { "search", "--sync", "--name", "^lumora-pane-host$" });
    ASSERT_EQ(search.exitCode, 0) << search.err;
    std::string window = search.out.substr(0, search.out.find('\n'));

    click(xdotool, window, 201 + 100, 412); // pane 1's mini bar: CSS (200, 824)
    click(xdotool, window, 402 + 90, 26);   // pane 2's address field: CSS (180, 52)
    click(xdotool, window, 100, 200);       // the pages: CSS (200, 400) of each
    click(xdotool, window, 201 + 100, 200);
    click(xdotool, window, 402 + 90, 200);
    PaneHostRun run = running.get();
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    // The host is the screen at half size; the page lays out at 980 CSS pixels, shown scaled
    // into the 402-wide viewport below the 62-high status bar.
    JSON phone = run.final(0);
    EXPECT_EQ(phone["host"]["w"].number(), 201) << run.describe();
    EXPECT_EQ(phone["host"]["h"].number(), 437);
    EXPECT_EQ(phone["host"]["name"].string(), "pane-preview-" + panes[0]["id"].string());
    EXPECT_EQ(phone["host"]["label"].string(), "Preview for iPhone 17");
    EXPECT_EQ(phone["webView"].encode(), R"({"h":1745,"w":980})");
    EXPECT_EQ(phone["layoutWidth"].number(), 980);

    // Each page got exactly the click aimed at it: the chrome's regions kept theirs.
    for (int pane : { 0, 1 }) {
        JSON clicks = run.result("clicks-" + std::to_string(pane));
        ASSERT_EQ(clicks.array().size(), 1u) << run.describe();
        EXPECT_NEAR(clicks[0][0].number(), 200 * 980 / 402.0, 1) << pane;
        EXPECT_NEAR(clicks[0][1].number(), (400 - 62) * 980 / 402.0, 1) << pane;
    }
    ASSERT_EQ(run.result("clicks-2").array().size(), 1u) << run.describe();
    EXPECT_LT(run.result("clicks-2")[0][1].number(), 1000) << "the page's own click, not the address field's";

    auto taps = run.events("tap");
    ASSERT_EQ(taps.size(), 2u) << run.describe();
    EXPECT_EQ(taps[0]["pane"].number(), 1);
    EXPECT_EQ(taps[0]["region"].string(), "mini");
    EXPECT_EQ(taps[1]["pane"].number(), 2);
    EXPECT_EQ(taps[1]["region"].string(), "address");

    // The mini bar asked for the toolbar to expand, and the chrome followed.
    bool expanded = false;
    for (const JSON& call : run.events("session", 1))
        expanded = expanded || (call["call"].string() == "requestToolbar" && call["args"] == JSON::array({ "expanded" }));
    EXPECT_TRUE(expanded) << run.describe();
    EXPECT_EQ(run.final(1)["chrome"]["toolbarState"].string(), "expanded");
    // The address field leaves a note, and Chrome's field is the fallback region.
    EXPECT_NE(run.final(2)["chrome"]["disclosure"].string().find(kAddressNote), std::string::npos) << run.final(2).encode();
    EXPECT_EQ(run.final(2)["chrome"]["regions"].encode(), R"([["address",60,24,240,56]])");
}
