// Which viewport profile and native safe-area profile apply to a pane.
#include "core/resolver/Resolver.h"

#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::catalogueFrom;
using lumora::test::fixtureCatalogue;
using lumora::test::parseJSON;

namespace {

// Tests how the resolver decides whether a viewport profile or a native safe-area profile fits a
// pane, and which one it picks when several fit. phonePane and profile build a pane and a profile
// that agree on device, posture, OS version, browser, version and layout, so each case changes one
// member and watches the result flip. chosen wraps a list of profiles in a catalogue with one
// device and one browser and reports the name chooseViewportProfile returns. Single matches come
// first, then the refinement among several matches, then native safe-area matching with its
// first-match rule.
Pane phonePane()
{
    return Pane("d", "p", "17", "b", "1", "l");
}

JSON profile(std::string_view extra)
{
    // Because profile("") matches phonePane below, the pane's default orientation agrees with
    // "portrait"; the OS versions and version are text, as the pane holds them.
    std::string text = R"({"device":"d","posture":"p","orientation":"portrait","osVersions":["17"],"browser":"b","version":"1","layout":"l")";
    // The comma is added only when extra members are given, so profile("") stays valid JSON and
    // profile(R"("tabCount":2)") ends in ,"tabCount":2}.
    if (!extra.empty())
        text += std::string(",") + std::string(extra);
    return parseJSON(text + "}");
}

// The `name` member of the chosen profile, or "none".
std::string chosen(std::initializer_list<JSON> profiles, const Pane& pane)
{
    auto catalogue = catalogueFrom(JSON { { "schemaVersion", 1 }, { "devices", JSON::array({ JSON { { "id", "d" } } }) },
        { "browsers", JSON::array({ JSON { { "id", "b" } } }) }, { "viewportProfiles", JSON(JSON::Array(profiles)) } });
    // Device and posture are passed as "d" and "p", the ids of the catalogue's only device and of
    // the test profiles.
    JSON result = Resolver::chooseViewportProfile(catalogue, "d", "p", pane);
    // When nothing matches, the result does not exist and is reported as "none", so every check
    // compares plain strings.
    return result.exists() ? result["name"].string() : "none";
}

}

TEST(ViewportProfileMatch, Conditions)
{
    Pane pane = phonePane();
    Pane withTabs = pane;
    withTabs.tabCount = 3;
    Pane keyboard = pane;
    keyboard.keyboardOpen = true;
    Pane keyboardCollapsed = keyboard;
    keyboardCollapsed.setCollapsed(true);
    Pane threeButton = pane;
    threeButton.navigationMode = "3-button";
    // Each case appends extra to the base profile and holds its pane by reference, so the panes
    // built above must outlive the loop.
    struct Case {
        const char* extra;
        const Pane& pane;
        bool matches;
    } cases[] = {
        { "", pane, true },
        { R"("tabCount":1)", pane, true },       // no tab count counts as one tab
        { R"("tabCount":2)", pane, false },
        { R"("tabCount":3)", withTabs, true },
        { R"("tabCount":"3")", withTabs, false }, // a text reads 0
        { R"("navigationMode":"gesture")", pane, true },
        { R"("navigationMode":"gesture")", threeButton, false },
        { R"("navigationMode":null)", threeButton, true },
        { R"("keyboardOnly":true)", pane, false },
        { R"("keyboardOnly":true)", keyboard, true },
        { R"("keyboardOnly":true)", keyboardCollapsed, false },
        { R"("keyboardOnly":true,"observed":{"keyboardToolbar":"collapsed"})", keyboardCollapsed, true },
        { R"("keyboardOnly":true,"observed":{"keyboardToolbar":"collapsed"})", keyboard, false },
        { R"("keyboardOnly":"yes")", pane, true },
        { R"("keyboardOnly":true)", withTabs, false }, // keyboard-only without tabCount: no tab count on the pane
    };
    // Without observed, a keyboard-only profile rejects a pane whose toolbar is collapsed; with
    // observed.keyboardToolbar "collapsed" it needs that collapsed toolbar and rejects the
    // expanded one.
    for (auto& c : cases)
        EXPECT_EQ(Resolver::matchesViewportProfile(profile(c.extra), "d", "p", c.pane), c.matches) << c.extra;

    // Each pair swaps one selection member for a value that must fail, including the number 17 in
    // osVersions and the number 1 as version, so a number never stands in for the matching text.
    for (auto [key, value] : { std::pair { "device", JSON("x") }, std::pair { "posture", JSON("x") },
             std::pair { "orientation", JSON("landscape") }, std::pair { "osVersions", JSON::array({ 17 }) },
             std::pair { "browser", JSON("x") }, std::pair { "version", JSON(1) }, std::pair { "layout", JSON() } })
        EXPECT_FALSE(Resolver::matchesViewportProfile(profile("").with(key, value), "d", "p", pane)) << key;
    // A profile that is not an object, here an empty array, matches nothing.
    EXPECT_FALSE(Resolver::matchesViewportProfile(JSON::array({}), "d", "p", pane));
}

TEST(ViewportProfileChoice, RefinementSteps)
{
    Pane pane = phonePane();
    Pane withTabs = pane;
    withTabs.tabCount = 3;
    Pane keyboard = pane;
    keyboard.keyboardOpen = true;

    // With no profiles the catalogue yields nothing.
    EXPECT_EQ(chosen({}, pane), "none");
    // Two profiles that fit equally well: the earlier one wins.
    EXPECT_EQ(chosen({ profile(R"("name":"a")"), profile(R"("name":"b")") }, pane), "a");
    // Tab counts: the refinement keeps the counted one; without any, the first stays.
    EXPECT_EQ(chosen({ profile(R"("name":"plain")"), profile(R"("name":"three","tabCount":3)") }, withTabs), "three");
    EXPECT_EQ(chosen({ profile(R"("name":"a")"), profile(R"("name":"b")") }, withTabs), "a");
    // Without a pane tab count, the final pick prefers a profile without one.
    EXPECT_EQ(chosen({ profile(R"("name":"one","tabCount":1)"), profile(R"("name":"plain")") }, pane), "plain");
    // A null tabCount counts as having none, so "null" wins the way "plain" does above.
    EXPECT_EQ(chosen({ profile(R"("name":"one","tabCount":1)"), profile(R"("name":"null","tabCount":null)") }, pane), "null");
    // Priorities.
    EXPECT_EQ(chosen({ profile(R"("name":"zero")"), profile(R"("name":"two","priority":2)"), profile(R"("name":"two-b","priority":2)") }, pane),
        "two");
    // An explicit priority of 0 loses to -1 here, while 2 beat an absent priority above, so
    // priority is not ranked simply highest first.
    EXPECT_EQ(chosen({ profile(R"("name":"minus","priority":-1)"), profile(R"("name":"zero","priority":0)") }, pane), "minus");
    // Keyboard: normalOnly drops out, keyboard geometry beats keyboard-only.
    EXPECT_EQ(chosen({ profile(R"("name":"normal","normalOnly":true)"), profile(R"("name":"any")") }, keyboard), "any");
    // With the keyboard closed nothing drops out, and the first profile, the normalOnly one,
    // stays.
    EXPECT_EQ(chosen({ profile(R"("name":"normal","normalOnly":true)"), profile(R"("name":"any")") }, pane), "normal");
    EXPECT_EQ(chosen({ profile(R"("name":"only","keyboardOnly":true)"), profile(R"("name":"geometry","keyboardGeometry":{})") }, keyboard),
        "geometry");
    // With the keyboard open, a keyboard-only profile beats a plain one even when listed second.
    EXPECT_EQ(chosen({ profile(R"("name":"plain")"), profile(R"("name":"only","keyboardOnly":true)") }, keyboard), "only");
    // With the keyboard closed, keyboard geometry gives no edge and the first profile stays.
    EXPECT_EQ(chosen({ profile(R"("name":"plain")"), profile(R"("name":"geometry","keyboardGeometry":{})") }, pane), "plain");
}

TEST(NativeSafeAreaProfile, FirstMatchWins)
{
    // Native profiles list postures and layouts as arrays, where viewport profiles hold one
    // posture and one layout.
    JSON base = parseJSON(R"({"device":"d","postures":["p","q"],"orientation":"portrait","osVersions":["17"],
        "browser":"b","version":"1","layouts":["l","m"]})");
    Pane pane = phonePane();
    EXPECT_TRUE(Resolver::matchesNativeSafeAreaProfile(base, "d", "p", pane));
    EXPECT_FALSE(Resolver::matchesNativeSafeAreaProfile(base, "d", "z", pane));
    // A single string "l" in place of the layouts array does not match, though it equals the
    // pane's layout.
    EXPECT_FALSE(Resolver::matchesNativeSafeAreaProfile(base.with("layouts", "l"), "d", "p", pane));
    // The pane's navigation mode is not "3-button" (a "gesture" profile matched it above), so this
    // fails; a null navigationMode, next, lifts the condition.
    EXPECT_FALSE(Resolver::matchesNativeSafeAreaProfile(base.with("navigationMode", "3-button"), "d", "p", pane));
    EXPECT_TRUE(Resolver::matchesNativeSafeAreaProfile(base.with("navigationMode", nullptr), "d", "p", pane));

    // The first profile differs only in version "2" and fails; the other two both match and differ
    // only in the marker n.
    auto catalogue = catalogueFrom(JSON { { "schemaVersion", 1 }, { "devices", JSON::array({ JSON { { "id", "d" } } }) },
        { "browsers", JSON::array({ JSON { { "id", "b" } } }) },
        { "nativeSafeAreaProfiles", JSON::array({ base.with("version", "2"), base.with("n", 1), base.with("n", 2) }) } });
    // Of the two matching profiles, the first in catalogue order wins, so n is 1.
    EXPECT_EQ(Resolver::nativeSafeAreaProfile(catalogue, "d", "p", pane)["n"].number(), 1);
    // The shared fixture catalogue has no native profile that fits this pane, so the result does
    // not exist.
    EXPECT_FALSE(Resolver::nativeSafeAreaProfile(fixtureCatalogue(), "d", "p", pane).exists());
}
