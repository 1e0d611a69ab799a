#include "core/catalogue/Catalogue.h"

#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::catalogueFrom;
using lumora::test::fixtureCatalogue;
using lumora::test::parseJSON;

namespace {

std::string describe(const Pane& pane)
{
    std::string text = pane.deviceId + " " + pane.postureId + " " + pane.orientation + " " + pane.osVersion + " "
        + pane.browserId + " " + pane.browserVersion + " " + pane.layoutId + " " + pane.navigationMode;
    if (pane.tabCount)
        text += " tabs=" + std::to_string(*pane.tabCount);
    return text;
}

}

TEST(MeasuredPane, PicksTheBestMatchingProfile)
{
    auto& catalogue = fixtureCatalogue();
    using O = std::optional<std::string_view>;
    struct Case {
        const char* device;
        O browser, version, layout, posture, orientation;
        const char* expected; // empty: none
    } cases[] = {
        // Equal OS versions: the profile without a tab count first.
        { "iphone-17", {}, {}, {}, {}, {}, "iphone-17 default portrait 27 safari-ios 27 bottom gesture" },
        { "iphone-17", "safari-ios", "27", "compact", {}, {}, "iphone-17 default portrait 27 safari-ios 27 compact gesture tabs=1" },
        // Only a seed profile for "top", and the landscape profile's geometry is seed.
        { "iphone-17", "safari-ios", "27", "top", {}, {}, "" },
        { "iphone-17", {}, {}, {}, {}, "landscape", "" },
        // 18.10 ranks above 18.9.
        { "iphone-se-3", {}, {}, {}, {}, {}, "iphone-se-3 default portrait 18.10 safari-ios 26 compact gesture" },
        // Laptops match landscape profiles; a posture without orientation matches any.
        { "mb-air-13", {}, {}, {}, {}, {}, "mb-air-13 default landscape 26.0 chrome-desktop 140 default gesture" },
        { "mb-air-13", {}, {}, {}, "default", {}, "mb-air-13 default landscape 26.0 chrome-desktop 140 default gesture" },
        { "mb-air-13", {}, {}, {}, {}, "portrait", "" },
        // The inferred-keyboard Pixel profile is not measured; the 3-button one is.
        { "pixel-9", {}, {}, {}, {}, {}, "pixel-9 default portrait 16 chrome-android 140 top 3-button" },
        { "fold-x", {}, {}, {}, {}, {}, "" },
    };
    for (auto& c : cases) {
        auto pane = catalogue.measuredPane(c.device, c.browser, c.version, c.layout, c.posture, c.orientation);
        EXPECT_EQ(pane ? describe(*pane) : "", c.expected) << c.device;
        if (pane) {
            EXPECT_EQ(pane->url, "lumora:welcome");
            EXPECT_EQ(pane->theme, "light");
            EXPECT_FALSE(pane->keyboardHeightOverride || pane->viewportFit);
        }
    }
}

TEST(MeasuredPane, TabCountConversion)
{
    auto document = parseJSON(R"({"schemaVersion":1,"devices":[{"id":"d","os":"ios","family":"phone"}],
      "browsers":[{"id":"b","platform":"ios","versions":[{"id":"v","layouts":[{"id":"l"}]}]}],
      "viewportProfiles":[{"device":"d","orientation":"portrait","browser":"b","version":"v","layout":"l","osVersions":["1"],
        "source":{"kind":"measured"},"geometrySource":{"kind":"measured"},"navigationMode":7}]})");
    auto withTabs = [&](JSON count) {
        JSON profile = document["viewportProfiles"][0].with("tabCount", count);
        return catalogueFrom(document.with("viewportProfiles", JSON::array({ profile }))).measuredPane("d");
    };
    EXPECT_EQ(withTabs(2.7)->tabCount, 2);
    EXPECT_EQ(withTabs("3")->tabCount, 0);
    EXPECT_EQ(withTabs(nullptr)->tabCount, std::nullopt);
    // Beyond the integer range: no tab count rather than undefined behaviour.
    EXPECT_EQ(withTabs(1e300)->tabCount, std::nullopt);
    EXPECT_EQ(withTabs(-1e300)->tabCount, std::nullopt);
    EXPECT_EQ(withTabs(nullptr)->navigationMode, ""); // a navigationMode that is not text
    EXPECT_EQ(withTabs(nullptr)->postureId, "");
}

TEST(DefaultPane, FixtureChoices)
{
    auto& catalogue = fixtureCatalogue();
    using O = std::optional<std::string_view>;
    struct Case {
        O device, browser;
        const char* expected;
    } cases[] = {
        { {}, {}, "iphone-17 default portrait 27 safari-ios 27 bottom gesture" },
        { {}, "chrome-android", "pixel-9 default portrait 16 chrome-android 140 top 3-button" },
        { {}, "safari-macos", "mb-air-13 default landscape 26.0 safari-macos 26 default gesture" },
        // Hand-built: ipad has no measured profile; its posture offers compact and top, the
        // version's default layout is bottom.
        { "ipad-pro-11", {}, "ipad-pro-11 default portrait 27 safari-ios 27 compact gesture" },
        { "fold-x", {}, "fold-x flat portrait 16 chrome-android 140 top gesture" },
        { "fold-x", "firefox-android", "fold-x flat portrait 16 firefox-android 141 bottom gesture" },
        // The hand-built pane takes the posture's orientation; the resolver forces landscape.
        { "win-laptop", {}, "win-laptop default portrait 11 chrome-desktop 140 default gesture" },
        // Unknown device: the catalogue's first device; unknown browser: the platform's first.
        { "ghost", {}, "iphone-17 default portrait 27 safari-ios 27 bottom gesture" },
        { "pixel-9", "ghost", "pixel-9 default portrait 16 chrome-android 140 top gesture" },
    };
    for (auto& c : cases)
        EXPECT_EQ(describe(catalogue.defaultPane(c.device, c.browser)), c.expected)
            << c.device.value_or("-") << " " << c.browser.value_or("-");
}

TEST(DefaultPane, HandBuiltSteps)
{
    // No default browsers for these OSes (the fixture map lacks "linux"), no measured profiles.
    auto catalogue = catalogueFrom(parseJSON(R"({"schemaVersion":1,
      "devices":[
        {"id":"lin","os":"linux","family":"desktop","osVersions":["22","24"],"postures":[{"id":"desk","orientations":[]}],"defaultNavigationMode":null},
        {"id":"tab","os":"ipados","family":"tablet","osVersions":["17","18"],"postures":[{"id":"p","orientations":["landscape","portrait"]}],"defaultNavigationMode":3}
      ],
      "browsers":[
        {"id":"first","platform":"ios","versions":[{"id":"1","layouts":[{"id":"x"}]}]},
        {"id":"lindesk","platform":"desktop","versions":[
          {"id":"a","osVersions":["22"],"layouts":[{"id":"one"}]},
          {"id":"b","osVersions":["22"],"layouts":[]}]},
        {"id":"tabby","platform":"ipados","versions":[
          {"id":"s1","osVersions":["*"],"defaultLayout":"top","layouts":[{"id":"compact"},{"id":"top","availability":{"available":false}},{"id":"bottom"}]}]}
      ]})"));
    // Linux: first browser of the desktop platform; its newest version with layouts that runs
    // on the device's newest OS, else the newest with layouts; the OS version is the newest
    // the version lists.
    EXPECT_EQ(describe(catalogue.defaultPane("lin")), "lin desk portrait 22 lindesk a one gesture");
    // "*": the device's newest OS; the default layout is unavailable, so the first available.
    EXPECT_EQ(describe(catalogue.defaultPane("tab")), "tab p landscape 18 tabby s1 compact ");
    EXPECT_EQ(describe(catalogue.defaultPane("tab", "first")), "tab p landscape 18 first 1 x ");
    // No device given and no platform match: "iphone-17", absent here, so the first device.
    EXPECT_EQ(catalogue.defaultPane().deviceId, "lin");
}
