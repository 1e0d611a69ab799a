/*
 * Checks screenOrientation against a table of panes, each resolved from a device name and raw JSON
 * settings, expecting an orientation type and angle for each row.
 */
#include "core/resolver/ScreenOrientation.h"

#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::parseJSON;

TEST(ScreenOrientation, FollowsDeviceKindAndPosture)
{
    // Per the rows, landscape gives 90 degrees on the iPhone but 0 on the ipados tablet and the
    // desktop browser, an open iphone-duo posture gives landscape-secondary at 270, and non-string
    // orientation and browser values give landscape-primary at 90.
    struct Case {
        const char* deviceName;
        const char* raw;
        ScreenOrientation expected;
    } cases[] = {
        { "iPhone 17", R"({"selection":{"orientation":"portrait","browser":"safari-ios"}})", { "portrait-primary", 0 } },
        { "iPhone 17", R"({"selection":{"orientation":"landscape","browser":"safari-ios"}})", { "landscape-primary", 90 } },
        { "iPad Pro", R"({"selection":{"orientation":"portrait"}})", { "portrait-primary", 90 } },
        { "Tablet", R"({"selection":{"orientation":"landscape"},"behaviour":{"platform":"ipados"}})", { "landscape-primary", 0 } },
        { "iPad Air", R"({"selection":{}})", { "landscape-primary", 0 } },
        { "Duo", R"({"selection":{"orientation":"landscape","device":"iphone-duo","posture":"open"}})", { "landscape-secondary", 270 } },
        { "Duo", R"({"selection":{"orientation":"landscape","device":"iphone-duo","posture":"closed"}})", { "landscape-primary", 90 } },
        { "Laptop", R"({"selection":{"orientation":"landscape","browser":"chrome-desktop"}})", { "landscape-primary", 0 } },
        { "Odd", R"({"selection":{"orientation":7,"browser":3}})", { "landscape-primary", 90 } },
    };
    for (const auto& c : cases) {
        // The last two arguments are the same for every row, so only the device name and raw JSON
        // vary.
        ResolvedPane resolved(parseJSON(c.raw), c.deviceName, "Browser", JSON());
        // The streamed name and JSON tell which row failed, since EXPECT_EQ lets the loop go on
        // past a mismatch.
        EXPECT_EQ(screenOrientation(resolved), c.expected) << c.deviceName << " " << c.raw;
    }
}
