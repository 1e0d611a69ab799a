// The board scenarios' pure rules: the sweep's fractions, the waits' tests, the fixture target
// and its page address, and the stress readout.
#include "app/evidence/ScenarioRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumora;

TEST(ScenarioRules, SweepFractionsAreTheShortestRoundTripForms)
{
    // Each fraction is step / 100 + 0.2 in shortest round-trip form. Step 1 gives
    // 0.21000000000000002 because 0.01 + 0.2 is not exactly 0.21, and step 10 gives
    // 0.30000000000000004.
    const std::pair<int, std::string> cases[] = {
        { 0, "0.2" }, { 1, "0.21000000000000002" }, { 2, "0.22" }, { 10, "0.30000000000000004" }, { 49, "0.69" },
    };
    for (const auto& [step, text] : cases)
        EXPECT_EQ(ScenarioRules::stepFraction(step), text) << step;
    // The step script claims the leader, then scrolls to that fraction of the scrollable height.
    EXPECT_EQ(ScenarioRules::stepScript(1),
        "window.__lmNative.claim();scrollTo(0,(document.scrollingElement.scrollHeight-innerHeight)*0.21000000000000002);true");
    // Every fraction reads back as the double the sweep means, and none reaches 0.7.
    for (int step = 0; step < ScenarioRules::videoSteps; ++step) {
        std::string text = ScenarioRules::stepFraction(step);
        EXPECT_EQ(std::stod(text), static_cast<double>(step) / 100 + 0.2) << text;
        EXPECT_LT(std::stod(text), 0.7) << text;
    }
}

TEST(ScenarioRules, ScrolledIntoPlaceOnlyStrictlyWithinTheBand)
{
    // Progress passes only strictly inside 0.4 ± 0.005: 0.396 and 0.404 pass, while 0.395 and
    // 0.405 fail. Missing metrics and a null value fail too.
    const std::pair<JSON, bool> cases[] = {
        { JSON { { "progress", 0.4 } }, true },
        { JSON { { "progress", 0.396 } }, true },
        { JSON { { "progress", 0.404 } }, true },
        { JSON { { "progress", 0.405 } }, false },
        { JSON { { "progress", 0.395 } }, false },
        { JSON { { "progress", "0.4" } }, false }, // not a number: read as 0
        { JSON::emptyObject(), false },
        { JSON(), false },
    };
    for (const auto& [metrics, passes] : cases)
        EXPECT_EQ(ScenarioRules::scrolledIntoPlace(metrics), passes) << metrics.encode();
}

TEST(ScenarioRules, CollapseHoldsOnlyForExactlyTheLargeHeight)
{
    // The heights must be exactly equal: even the next double above 748 fails. Both absent counts
    // as holding, but one absent against one present fails.
    EXPECT_TRUE(ScenarioRules::collapseHolds(748.0, 748.0));
    EXPECT_FALSE(ScenarioRules::collapseHolds(748.0, std::nextafter(748.0, 749.0)));
    EXPECT_FALSE(ScenarioRules::collapseHolds(716.0, 748.0));
    EXPECT_FALSE(ScenarioRules::collapseHolds(std::nullopt, 748.0)) << "a page that never sent a probe";
    EXPECT_FALSE(ScenarioRules::collapseHolds(748.0, std::nullopt)) << "a pane the resolver refuses";
    EXPECT_TRUE(ScenarioRules::collapseHolds(std::nullopt, std::nullopt));

    // Only a numeric "height" gives a measurement; a string or a missing key gives none.
    EXPECT_EQ(ScenarioRules::measuredHeight(JSON { { "height", 748 } }), 748.0);
    EXPECT_EQ(ScenarioRules::measuredHeight(JSON { { "height", "748" } }), std::nullopt);
    EXPECT_EQ(ScenarioRules::measuredHeight(JSON::emptyObject()), std::nullopt);
}

TEST(ScenarioRules, PlantedFaultsTargetIsTheFirstWithItsID)
{
    // The first target whose id is the string "r8-faults-standalone" is chosen, so the numeric id
    // 7 and the later duplicate are passed over. Its resolve list is read positionally as eight
    // entries, and a ninth is ignored.
    auto root = JSON::decode(R"({"targets": [
        {"id": 7, "resolve": ["x", "x", "x", "x", "x", "x", "x", "x"]},
        {"id": "other", "resolve": ["x", "x", "x", "x", "x", "x", "x", "x"]},
        {"id": "r8-faults-standalone", "resolve": ["iphone-17", "default", "landscape", 27, "safari-ios", null, "compact", "expanded", "ignored"], "page": "faults.html"},
        {"id": "r8-faults-standalone", "resolve": ["pixel-9", "", "", "", "", "", "", ""], "page": "second.html"}
    ]})");
    ASSERT_TRUE(root.has_value());
    auto target = ScenarioRules::plantedFaultsTarget(*root);
    ASSERT_TRUE(target.has_value()) << target.error().describe();
    EXPECT_EQ(target->page, "faults.html");
    Pane pane = target->pane();
    EXPECT_EQ(pane.deviceId, "iphone-17");
    EXPECT_EQ(pane.postureId, "default");
    EXPECT_EQ(pane.orientation, "landscape");
    EXPECT_EQ(pane.osVersion, "") << "a number reads as the empty string";
    EXPECT_EQ(pane.browserId, "safari-ios");
    EXPECT_EQ(pane.browserVersion, "") << "null reads as the empty string";
    EXPECT_EQ(pane.layoutId, "compact");
    EXPECT_EQ(pane.toolbar, "expanded");
    // Each call to pane() builds a new pane with its own id.
    EXPECT_NE(pane.id, target->pane().id) << "every pane is fresh";
}

TEST(ScenarioRules, PlantedFaultsTargetErrors)
{
    // No matching target, a "targets" that is not an array, or a root that is an array give code
    // 14 with no text. A matching target whose resolve list is missing or shorter than eight gives
    // code 14 with the set-up text.
    const std::pair<const char*, std::string> cases[] = {
        { R"({"targets": []})", "Lumora.QA error 14" },
        { R"({"targets": {"id": "r8-faults-standalone"}})", "Lumora.QA error 14" },
        { R"([1, 2])", "Lumora.QA error 14" },
        { R"({"targets": [{"id": "r8-faults-standalone", "resolve": ["a", "b", "c", "d", "e", "f", "g"]}]})", "QA board set-up is not as expected" },
        { R"({"targets": [{"id": "r8-faults-standalone"}]})", "QA board set-up is not as expected" },
    };
    for (const auto& [text, description] : cases) {
        auto target = ScenarioRules::plantedFaultsTarget(*JSON::decode(text));
        ASSERT_FALSE(target.has_value()) << text;
        EXPECT_EQ(target.error().code, 14) << text;
        EXPECT_EQ(target.error().describe(), description) << text;
    }
}

TEST(ScenarioRules, SiblingPageReplacesTheFixturePagesFileName)
{
    // The part after the fixture address's last slash is replaced by the page, which may itself
    // hold folders. An empty page leaves the folder with its slash, and doubled slashes are kept.
    // Addresses without a scheme and host fail.
    const std::pair<std::pair<const char*, const char*>, std::optional<std::string>> cases[] = {
        { { "http://127.0.0.1:4321/qa/ruler.html", "faults.html" }, "http://127.0.0.1:4321/qa/faults.html" },
        { { "http://127.0.0.1:4321/qa/ruler.html", "" }, "http://127.0.0.1:4321/qa/" },
        { { "http://127.0.0.1:4321/qa//ruler.html", "faults.html" }, "http://127.0.0.1:4321/qa//faults.html" },
        { { "http://127.0.0.1:4321/ruler.html", "deep/faults.html" }, "http://127.0.0.1:4321/deep/faults.html" },
        { { "/ruler.html", "faults.html" }, std::nullopt },
        { { "not a url/ruler.html", "faults.html" }, std::nullopt },
        { { "http:///ruler.html", "faults.html" }, std::nullopt },
    };
    for (const auto& [input, expected] : cases) {
        auto url = ScenarioRules::siblingPageURL(input.first, input.second);
        EXPECT_EQ(url.has_value(), expected.has_value()) << input.first;
        if (url && expected) {
            EXPECT_EQ(*url, *expected);
        }
        if (!url) {
            EXPECT_EQ(url.error().describe(), "QA board set-up is not as expected");
        }
    }
}

TEST(ScenarioRules, StressPanesAreReadyOnlyOnTheExactAddress)
{
    // Readiness needs the url string to equal the address exactly: a fragment, a different case or
    // a non-string url all fail.
    const std::string url = "http://127.0.0.1:4321/qa/ruler.html";
    const std::pair<JSON, bool> cases[] = {
        { JSON { { "url", url } }, true },
        { JSON { { "url", url + "#top" } }, false },
        { JSON { { "url", "HTTP://127.0.0.1:4321/qa/ruler.html" } }, false },
        { JSON { { "url", 1 } }, false },
        { JSON::emptyObject(), false },
    };
    for (const auto& [metrics, ready] : cases)
        EXPECT_EQ(ScenarioRules::stressPaneReady(metrics, url), ready) << metrics.encode();
}

TEST(ScenarioRules, StressReadoutCountsAndPanes)
{
    // Ids are written in upper case. A page that is not an object is written as {}. The counts map
    // to paneCount, runtimeCount, hiddenRenderingCount and visibleCount, alongside alive: true.
    UUID first = *UUID::parse("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    UUID second = UUID::random();
    JSON readout = ScenarioRules::stressReadout({ .panes = 2, .runtimes = 2, .hidden = 1, .visible = 1 },
        { { first, JSON { { "url", "u" } } }, { second, JSON("not an object") } });
    EXPECT_EQ(readout.encode(), std::string(R"({"alive":true,"hiddenRenderingCount":1,"paneCount":2,"panes":[{"id":"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9","page":{"url":"u"}},{"id":")")
            + second.string() + R"(","page":{}}],"runtimeCount":2,"visibleCount":1})");
}
