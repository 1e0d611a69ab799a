// The texts and steps of the board header, the status line and the sidebar entries.

#include "app/workspace/BoardControls.h"
#include "tests/workspace/WorkspaceFixture.h"

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::BoardControls;

namespace {

// Every pane uses the same device, so only the count, the linking flag and the name change between
// assertions.
Board boardWith(std::size_t panes, bool linking, std::string name = "Board")
{
    std::vector<Pane> list;
    for (std::size_t i = 0; i < panes; ++i)
        list.push_back(test::paneOf("iphone-17"));
    Board board(std::move(name), std::move(list));
    board.linking = linking;
    return board;
}

// Builds a JSON object holding only the given string fields, which is all the single-key lookups
// below read.
JSON entry(std::initializer_list<std::pair<const char*, const char*>> fields)
{
    JSON::Object object;
    for (auto [key, value] : fields)
        object.emplace_back(key, JSON(value));
    return JSON(std::move(object));
}

}

// The singular "pane" is used only for a count of one; zero takes the plural like four.
TEST(BoardControls, SubtitleCountsPanesAndNamesTheLinking)
{
    EXPECT_EQ(subtitle(boardWith(0, true)), "0 panes · Linked by scroll progress");
    EXPECT_EQ(subtitle(boardWith(1, false)), "1 pane · Independent navigation");
    EXPECT_EQ(subtitle(boardWith(4, true)), "4 panes · Linked by scroll progress");
}

// From fitZoom, zoomedOut takes four labelled steps down to 25% and then holds at the smallest
// zoom. The labels cut the percentage off rather than rounding it.
TEST(BoardControls, HeaderZoomStepsTruncateAndStopAtTheirLimits)
{
    // Four steps out from a new session, a fifth stays.
    double zoom = fitZoom;
    std::vector<std::string> out;
    for (int i = 0; i < 5; ++i)
        out.push_back(zoomLabel(zoom = zoomedOut(zoom)));
    EXPECT_EQ(out, (std::vector<std::string> { "55% zoom", "45% zoom", "35% zoom", "25% zoom", "25% zoom" }));

    // Up from 0.25 the sum is not snapped: 0.35 + 0.1 lies just below 0.45 and reads 44.
    zoom = smallestZoom;
    std::vector<std::string> in;
    for (int i = 0; i < 3; ++i)
        in.push_back(zoomLabel(zoom = headerZoomedIn(zoom)));
    EXPECT_EQ(in, (std::vector<std::string> { "35% zoom", "44% zoom", "54% zoom" }));
    // Twenty more steps are more than enough to reach the header's ceiling, which then holds at
    // exactly 1.5.
    for (int i = 0; i < 20; ++i)
        zoom = headerZoomedIn(zoom);
    EXPECT_EQ(zoom, 1.5);
    EXPECT_EQ(zoomLabel(zoom), "150% zoom");
    // Above the header's limit (a menu zoom), its button comes down to it.
    EXPECT_EQ(headerZoomedIn(1.9), 1.5);
}

// The menu's zoom-in stops at 2.0, above the header's 1.5, and zoomedOut stops at 0.25 whether it
// starts just above it or on it.
TEST(BoardControls, MenuZoomStopsAtTwo)
{
    EXPECT_EQ(menuZoomedIn(1.95), 2.0);
    EXPECT_EQ(menuZoomedIn(2.0), 2.0);
    EXPECT_EQ(zoomedOut(0.3), 0.25);
    EXPECT_EQ(zoomedOut(0.25), 0.25);
}

// A saved capture outranks a notice; with neither, the status line falls back to its fixed text.
TEST(BoardControls, StatusTextPrefersTheCaptureThenTheNotice)
{
    EXPECT_EQ(linkingText(true), "Scroll, navigation and reload are linked");
    EXPECT_EQ(linkingText(false), "Panes move independently");
    EXPECT_EQ(statusText(std::nullopt, std::nullopt), "WebKit · native on Linux");
    EXPECT_EQ(statusText(std::nullopt, "Loading stopped"), "Loading stopped");
    EXPECT_EQ(statusText(std::filesystem::path("/tmp/a.png"), "Saved a.png to /tmp"), "Capture saved");
}

// Unknown or missing families fall back to the phone symbol. The dual-theme symbol needs the exact
// board name, so a change of case or a trailing space gives the grid symbol. Platforms without a
// label come back unchanged, including the empty string.
TEST(BoardControls, SymbolsAndPlatformLabels)
{
    EXPECT_EQ(deviceSymbol(entry({ { "family", "foldable" } })), "rectangle-split-2x1");
    EXPECT_EQ(deviceSymbol(entry({ { "family", "tablet" } })), "ipad");
    EXPECT_EQ(deviceSymbol(entry({ { "family", "phone" } })), "iphone");
    EXPECT_EQ(deviceSymbol(JSON::emptyObject()), "iphone");

    EXPECT_EQ(boardSymbol(boardWith(0, true, "Light + Dark")), "circle-lefthalf-filled");
    EXPECT_EQ(boardSymbol(boardWith(0, true, "light + dark")), "square-grid-2x2");
    EXPECT_EQ(boardSymbol(boardWith(0, true, "Light + Dark ")), "square-grid-2x2");

    EXPECT_EQ(platformLabel("ipados"), "iPadOS");
    EXPECT_EQ(platformLabel("android"), "Android");
    EXPECT_EQ(platformLabel("chromeos"), "chromeos");
    EXPECT_EQ(platformLabel(""), "");
}

// Only the android and ios platforms map to a device id; ipados, macos and an entry without a
// platform give nothing.
TEST(BoardControls, BrowserEntriesPickADeviceOnlyForPhonesPlatforms)
{
    EXPECT_EQ(browserDevice(entry({ { "platform", "android" } })), "pixel-10");
    EXPECT_EQ(browserDevice(entry({ { "platform", "ios" } })), "iphone-17");
    EXPECT_EQ(browserDevice(entry({ { "platform", "ipados" } })), std::nullopt);
    EXPECT_EQ(browserDevice(entry({ { "platform", "macos" } })), std::nullopt);
    EXPECT_EQ(browserDevice(JSON::emptyObject()), std::nullopt);
}

TEST(BoardControls, DeviceFilterFoldsCase)
{
    // The third entry has no name and reads as an empty string, so it matches only the empty
    // search.
    JSON::Array devices { entry({ { "name", "Pixel 10" } }), entry({ { "name", "iPhone 17" } }), JSON::emptyObject(),
        entry({ { "name", "STRASSE" } }) };
    auto names = [&](std::string_view search) {
        std::vector<std::string> result;
        for (const JSON& device : filteredDevices(devices, search))
            result.push_back(device["name"].string());
        return result;
    };
    // An empty search keeps every entry in its original order.
    EXPECT_EQ(names(""), (std::vector<std::string> { "Pixel 10", "iPhone 17", "", "STRASSE" }));
    EXPECT_EQ(names("PIX"), (std::vector<std::string> { "Pixel 10" }));
    EXPECT_EQ(names("iphone"), (std::vector<std::string> { "iPhone 17" }));
    // Full case folding: ß folds to ss.
    EXPECT_EQ(names("straße"), (std::vector<std::string> { "STRASSE" }));
    EXPECT_TRUE(names("zzz").empty());
}
