// Selection, validation, error order and warnings of the resolver.
#include "core/resolver/Resolver.h"

#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumora {
// Tests how the resolver validates a pane and selects device, posture, orientation, browser,
// version and layout. Each failing pane must return the error code and suggestion list of the
// first check it fails; each passing pane must return the expected selection and warnings. Cases
// run Resolver::resolve against the shared fixture catalogue or against postureCatalogue, a small
// catalogue built for aliases, posture cycles and availability limits; the lower-level helpers for
// posture chains, browser availability and suggestion ranking are called directly. PrintTo lets
// GoogleTest print a ResolverError as its encoded JSON when an equality check on errors fails.
void PrintTo(const ResolverError& error, std::ostream* out)
{
    *out << error.toJSON().encode();
}
}

using namespace lumora;
using lumora::test::catalogueFrom;
using lumora::test::fixtureCatalogue;
using lumora::test::parseJSON;

namespace {

using Strings = std::vector<std::string>;

// The arguments come in device, browser, version, layout, OS order while the Pane constructor
// takes device, posture, OS, browser, version, layout; posture defaults to "default" and
// orientation to "portrait".
Pane pane(const char* device, const char* browser, const char* version, const char* layout, const char* os,
    const char* posture = "default", const char* orientation = "portrait")
{
    Pane p(device, posture, os, browser, version, layout);
    p.orientation = orientation;
    return p;
}

// Devices with awkward postures, on one always-available browser.
const Catalogue& postureCatalogue()
{
    // Built once on first use and shared by every test. The alias "old" pins posture "second",
    // "plain" names only a device, and "broken" holds a number where a device id belongs. On
    // "loop", a and b name each other, self names itself and orphan points at a posture that is
    // not there. mob accepts any OS version through "*", and desk's layout l excludes the laptop.
    static const Catalogue catalogue = catalogueFrom(parseJSON(R"({"schemaVersion":1,
      "deviceAliases":{"old":{"device":"phone","posture":"second"},"plain":{"device":"phone"},"broken":{"device":7}},
      "devices":[
        {"id":"phone","os":"ios","family":"phone","postures":[
          {"id":"first","screen":{"w":400,"h":800}},
          {"id":"second","orientations":["landscape"],"screen":{"w":400,"h":800}},
          {"id":"default","orientations":[],"screen":{"w":400,"h":800}}]},
        {"id":"loop","os":"ios","family":"phone","postures":[{"id":"a","basedOn":"b"},{"id":"b","basedOn":"a"},{"id":"self","basedOn":"self"},{"id":"orphan","basedOn":"flatt"},{"id":"flat"}]},
        {"id":"laptop","os":"macos","family":"laptop","postures":[{"id":"lid","screen":{"w":1400,"h":900}},{"id":"stand","orientations":["portrait"],"screen":{"w":1400,"h":900}}]},
        {"id":"empty","os":"ios","family":"phone","postures":[]}
      ],
      "browsers":[
        {"id":"mob","platform":"ios","versions":[{"id":"1","osVersions":["*"],"layouts":[{"id":"l","portrait":{"expanded":{},"collapsed":{}}}]}]},
        {"id":"desk","platform":"desktop","versions":[{"id":"1","layouts":[{"id":"l","availability":{"excludedDevices":["laptop"]}},{"id":"m"}]}]}
      ]})"));
    return catalogue;
}

}

TEST(ResolverErrors, TheFirstFailingTestDecidesTheCode)
{
    // The expected error compares code and suggestion list together.
    struct Case {
        const char* what;
        Pane input;
        ResolverError expected;
    } cases[] = {
        { "unknown device before unknown browser", pane("iphone15", "nope", "1", "x", "1"),
            { "unknown_device", { "iphone-17", "iphone-se-3", "fold-x" } } },
        { "orientation before posture and browser", pane("iphone-17", "nope", "1", "x", "1", "nope", ""),
            { "invalid_combination", { "portrait", "landscape" } } },
        { "orientation is case-sensitive", pane("iphone-17", "safari-ios", "27", "bottom", "27", "default", "Portrait"),
            { "invalid_combination", { "portrait", "landscape" } } },
        { "unknown posture before unknown browser", pane("fold-x", "nope", "1", "x", "1", "fold"),
            { "unknown_posture", { "folded", "flat", "tent" } } },
        { "unknown browser", pane("iphone-17", "safary-ios", "27", "bottom", "27"),
            { "unknown_browser", { "safari-ios", "safari-macos", "chrome-ios" } } },
        { "browser not on this device: compatible ones in catalogue order",
            pane("iphone-17", "chrome-android", "140", "top", "27"), { "invalid_combination", { "safari-ios", "chrome-ios" } } },
        { "desktop browser not on windows", pane("win-laptop", "safari-macos", "26", "default", "11"),
            { "invalid_combination", { "chrome-desktop" } } },
        { "deviceOS limit of chrome-ios on an iPad", pane("ipad-pro-11", "chrome-ios", "140", "top", "27"),
            { "invalid_combination", { "safari-ios" } } },
        { "unknown version", pane("iphone-17", "safari-ios", "28", "bottom", "27"), { "unknown_version", { "26", "27" } } },
        { "unknown layout", pane("iphone-17", "safari-ios", "27", "botom", "27"),
            { "unknown_layout", { "bottom", "top", "compact" } } },
        { "layout missing from this posture: the available layouts", pane("ipad-pro-11", "safari-ios", "27", "bottom", "27"),
            { "invalid_combination", { "compact", "top" } } },
        { "version needs a newer OS: no layout is available", pane("iphone-se-3", "safari-ios", "27", "compact", "18.10"),
            { "invalid_combination", {} } },
        { "a layout marked unavailable", pane("pixel-9", "firefox-android", "141", "top", "16"),
            { "invalid_combination", { "bottom" } } },
    };
    // Cases follow the order of the checks: device, orientation, posture, browser name, browser on
    // this device, version, layout name, layout on this posture. Several panes break two fields,
    // and the earlier check must decide the code; the third argument to resolve is the scroll
    // offset.
    for (auto& c : cases) {
        auto resolved = Resolver::resolve(c.input, fixtureCatalogue(), 0);
        ASSERT_FALSE(resolved) << c.what;
        EXPECT_EQ(resolved.error(), c.expected) << c.what << ": " << resolved.error().toJSON().encode();
    }
}

TEST(ResolverErrors, AliasesPosturesAndCycles)
{
    auto& catalogue = postureCatalogue();
    // A cycle, whether a and b naming each other or self naming itself, ends as
    // invalid_combination instead of looping. orphan points at "flatt", so suggestions are ranked
    // against that name, with "flat" at distance 1 first. The empty device has no postures to
    // suggest; broken's numeric device fails as unknown_device; laptop with desk's layout l hits
    // excludedDevices, leaving only m.
    struct Case {
        Pane input;
        ResolverError expected;
    } cases[] = {
        { pane("loop", "mob", "1", "l", "1", "a"), { "invalid_combination" } },
        { pane("loop", "mob", "1", "l", "1", "self"), { "invalid_combination" } },
        // The missing posture of the chain is the one ranked, not the selected one.
        { pane("loop", "mob", "1", "l", "1", "orphan"), { "unknown_posture", { "flat", "a", "b" } } },
        { pane("empty", "mob", "1", "l", "1", "default"), { "unknown_posture" } },
        { pane("broken", "mob", "1", "l", "1"), { "unknown_device", { "phone", "loop", "empty" } } },
        { pane("laptop", "desk", "1", "l", "1", "lid"), { "invalid_combination", { "m" } } },
    };
    for (auto& c : cases) {
        auto resolved = Resolver::resolve(c.input, catalogue, 0);
        ASSERT_FALSE(resolved) << c.input.deviceId << "/" << c.input.postureId;
        EXPECT_EQ(resolved.error(), c.expected) << resolved.error().toJSON().encode();
    }
}

TEST(ResolverSelection, AliasesDefaultPostureAndOrientation)
{
    auto& fixture = fixtureCatalogue();
    // The alias resolves to its device id, and the device name comes from that device's record.
    auto alias = Resolver::resolve(pane("iphone-17-preview", "safari-ios", "27", "bottom", "27"), fixture, 0);
    ASSERT_TRUE(alias) << alias.error().code;
    EXPECT_EQ(alias->selection()["device"].string(), "iphone-17");
    EXPECT_EQ(alias->deviceName, "iPhone 17");

    // The alias's own posture replaces the requested "flat".
    auto folded = Resolver::resolve(pane("fold-x-closed", "chrome-android", "140", "top", "16", "flat"), fixture, 0);
    ASSERT_TRUE(folded) << folded.error().code;
    EXPECT_EQ(folded->selection()["posture"].string(), "folded");

    struct Case {
        const char* what;
        Pane input;
        const char* posture;
        const char* orientation;
        Strings firstWarnings;
    } cases[] = {
        { "the posture allows landscape only", pane("fold-x", "chrome-android", "140", "top", "16", "tent"), "tent", "landscape",
            { "orientation_coerced" } },
        { "default names the first posture", pane("fold-x", "chrome-android", "140", "top", "16", "default"), "flat", "portrait", {} },
        { "a laptop is always landscape, silently", pane("mb-air-13", "chrome-desktop", "140", "default", "26.0"), "default",
            "landscape", {} },
        { "an unverified OS version warns", pane("pixel-9", "firefox-android", "141", "bottom", "15"), "default", "portrait",
            { "OS/browser version combination is not verified." } },
    };
    // Only a prefix of the warnings is compared, cut to the expected length; where none is
    // expected, the first warning must at least not be orientation_coerced.
    for (auto& c : cases) {
        auto resolved = Resolver::resolve(c.input, fixture, 0);
        ASSERT_TRUE(resolved) << c.what << ": " << resolved.error().code;
        EXPECT_EQ(resolved->selection()["posture"].string(), c.posture) << c.what;
        EXPECT_EQ(resolved->selection()["orientation"].string(), c.orientation) << c.what;
        Strings warnings = resolved->warnings();
        warnings.resize(std::min(warnings.size(), c.firstWarnings.size()));
        EXPECT_EQ(warnings, c.firstWarnings) << c.what;
        if (c.firstWarnings.empty()) {
            EXPECT_TRUE(resolved->warnings().empty() || resolved->warnings().front() != "orientation_coerced") << c.what;
        }
    }
}

TEST(ResolverSelection, AliasPosturesAndTheDefaultPosture)
{
    auto& catalogue = postureCatalogue();
    // The alias "old" pins posture "second", overriding the requested "first"; "second" allows
    // landscape only, so the portrait request is coerced and that warning comes first.
    auto old = Resolver::resolve(pane("old", "mob", "1", "l", "1", "first"), catalogue, 0);
    ASSERT_TRUE(old) << old.error().code;
    EXPECT_EQ(old->selection()["device"].string(), "phone");
    EXPECT_EQ(old->selection()["posture"].string(), "second");
    EXPECT_EQ(old->selection()["orientation"].string(), "landscape");
    EXPECT_EQ(old->warnings().front(), "orientation_coerced");

    // "plain" maps only the device, so the requested posture stays.
    auto plain = Resolver::resolve(pane("plain", "mob", "1", "l", "1", "first"), catalogue, 0);
    ASSERT_TRUE(plain) << plain.error().code;
    EXPECT_EQ(plain->selection()["posture"].string(), "first");

    // A posture named "default" is taken wherever it stands; its empty orientation list
    // changes nothing.
    auto byDefault = Resolver::resolve(pane("phone", "mob", "1", "l", "1", "default", "landscape"), catalogue, 0);
    ASSERT_TRUE(byDefault) << byDefault.error().code;
    EXPECT_EQ(byDefault->selection()["posture"].string(), "default");
    EXPECT_EQ(byDefault->selection()["orientation"].string(), "landscape");
    EXPECT_TRUE(byDefault->warnings().empty() || byDefault->warnings().front() != "orientation_coerced");
}

TEST(ResolverSelection, PostureRecordsWithTheirChains)
{
    // The records cover a three-step chain, a chain that reaches a later record, an empty basedOn
    // and a record that is not an object.
    JSON::Array postures = parseJSON(R"([
        {"id":"a","screen":{"w":1},"keep":"a","deep":{"x":1,"y":2}},
        {"id":"b","basedOn":"a","keep":"b","deep":{"x":3}},
        {"id":"c","basedOn":"b","only":"c"},
        {"id":"fold","basedOn":"flat","screen":{"w":2}},
        {"id":"flat","screen":{"w":9},"hinge":true},
        {"id":"x","basedOn":""},
        "not an object"
    ])").array();
    auto c = Resolver::resolvePosture("c", {}, postures);
    ASSERT_TRUE(c);
    // Along c, b, a, each record adds only the members it lacks, and nearer records win whole
    // members: deep is b's {"x":3} without a's y.
    EXPECT_EQ(*c, parseJSON(R"({"id":"c","basedOn":"b","only":"c","keep":"b","screen":{"w":1},"deep":{"x":3}})"));
    auto fold = Resolver::resolvePosture("fold", {}, postures);
    ASSERT_TRUE(fold);
    // fold takes hinge from flat but keeps its own screen.
    EXPECT_EQ(*fold, parseJSON(R"({"id":"fold","basedOn":"flat","screen":{"w":2},"hinge":true})"));
    // An empty basedOn ends the chain, so x comes back as stored.
    EXPECT_EQ(Resolver::resolvePosture("x", {}, postures).value(), postures[5]);
    // The not-an-object record has the empty id, and comes back unchanged.
    EXPECT_EQ(Resolver::resolvePosture("", {}, postures).value(), postures[6]);
    // An id already present in the second argument counts as a cycle, so looking up "a" with "a"
    // given fails.
    EXPECT_EQ(Resolver::resolvePosture("a", { "a" }, postures).error(), ResolverError("invalid_combination"));
    EXPECT_EQ(Resolver::resolvePosture("zz", {}, JSON::Array {}).error(), ResolverError("unknown_posture"));

    // A very long chain is walked without recursion.
    JSON::Array chain;
    // Record i sets v(i mod 3) to i and is based on record i-1; record 0 is based on nothing.
    for (int i = 0; i < 20000; ++i)
        chain.push_back(JSON { { "id", "p" + std::to_string(i) }, { "basedOn", i ? "p" + std::to_string(i - 1) : "" },
            { "v" + std::to_string(i % 3), i } });
    auto last = Resolver::resolvePosture("p19999", {}, chain);
    ASSERT_TRUE(last);
    // The nearest record setting each key wins: 19999 mod 3 is 1, so v1 is 19999 from p19999
    // itself, and the nearest i with i mod 3 = 2 is 19997.
    EXPECT_EQ((*last)["v1"].number(), 19999);
    EXPECT_EQ((*last)["v2"].number(), 19997);
}

TEST(ResolverSelection, BrowserCompatibility)
{
    JSON ios = parseJSON(R"({"platform":"ios"})");
    JSON desktopSome = parseJSON(R"({"platform":"desktop","supportedOs":["macos","windows"]})");
    JSON desktopAny = parseJSON(R"({"platform":"desktop","supportedOs":null})");
    JSON androidOnly = parseJSON(R"({"platform":"android","availability":{"deviceOS":["android"]}})");
    JSON deviceOSNull = parseJSON(R"({"platform":"android","availability":{"deviceOS":null}})");
    JSON deviceOSText = parseJSON(R"({"platform":"android","availability":{"deviceOS":"android"}})");
    JSON nullOS = parseJSON(R"({"platform":"ios","availability":{"deviceOS":[null]}})");
    struct Case {
        const JSON& browser;
        const char* device;
        bool available;
    } cases[] = {
        { desktopSome, R"({"os":"linux","family":"laptop"})", false },
        { desktopAny, R"({"os":"linux","family":"laptop"})", true },
        { desktopSome, R"({"os":"macos","family":"desktop"})", true },
        { desktopAny, R"({"os":"macos","family":"phone"})", false },
        { ios, R"({"os":"ipados"})", true },
        { ios, R"({"os":"ios","family":"laptop"})", false },
        { ios, R"({"os":"android","family":"phone"})", false },
        { androidOnly, R"({"family":"phone"})", false },
        { androidOnly, R"({"os":"android","family":"foldable"})", true },
        { deviceOSNull, R"({"os":"android"})", true },
        { deviceOSText, R"({"os":"android"})", false },
        { nullOS, R"({"family":"phone"})", false }, // passes the OS list, then needs an Apple OS
        { parseJSON(R"({"platform":""})"), R"({"os":"ios"})", false },
        { parseJSON(R"({})"), R"({"os":"ios"})", false },
    };
    // supportedOs limits desktop browsers to the listed OSes and null allows any, yet a phone
    // never qualifies; an ios platform accepts ipados but not a laptop or Android. A deviceOS list
    // must contain the device's OS, null lifts the limit and plain text rejects. [null] accepts a
    // device with no OS, but the ios platform then fails. An empty or missing platform is never
    // available.
    for (auto& c : cases)
        EXPECT_EQ(Resolver::isBrowserAvailable(c.browser, parseJSON(c.device)), c.available)
            << c.browser.encode() << " on " << c.device;

    // For pixel-9 the fixture yields two browsers in catalogue order, firefox-android second.
    auto compatible = Resolver::compatibleBrowsers(fixtureCatalogue().browsers(), fixtureCatalogue().device("pixel-9"));
    ASSERT_EQ(compatible.size(), 2u);
    EXPECT_EQ(compatible[1]["id"].string(), "firefox-android");
}

TEST(ResolverSuggestions, RankedByEditDistanceOverCharacters)
{
    // Four candidates give three suggestions, nearest first: pixel-8, at distance 7 below, is
    // dropped.
    EXPECT_EQ(Resolver::rankedSuggestions("iphone15", { "pixel-8", "iphone-14", "ipad", "iphone-15" }),
        (Strings { "iphone-15", "iphone-14", "ipad" }));
    // "a" and "b" both lie at distance 1 from "ab" and come out as a, b, not in their input order;
    // "c" is at 2.
    EXPECT_EQ(Resolver::rankedSuggestions("ab", { "b", "a", "c" }), (Strings { "a", "b" , "c" }));
    EXPECT_EQ(Resolver::rankedSuggestions("x", {}), Strings {});
    // Duplicate candidates are both kept.
    EXPECT_EQ(Resolver::rankedSuggestions("x", { "x", "x" }), (Strings { "x", "x" }));

    struct Case {
        const char* a;
        const char* b;
        std::size_t distance;
    } cases[] = {
        { "iphone15", "iphone-15", 1 },
        { "iphone15", "iphone-14", 2 },
        { "iphone15", "ipad", 6 },
        { "iphone15", "pixel-8", 7 },
        { "", "abc", 3 },
        { "caf\u00e9", "cafe\u0301", 0 },               // canonically equivalent
        { "a\U0001F44D\U0001F3FD", "a", 1 },             // thumbs up with skin tone: one character
        { "\U0001F1EB\U0001F1F7", "\U0001F1E9\U0001F1EA", 1 }, // two flags, one character each
        { "a\r\nb", "ab", 1 },
    };
    // CRLF counts as one character, so "a\r\nb" to "ab" is one deletion; each pair is checked both
    // ways, so the distance must be symmetric.
    for (auto& c : cases) {
        EXPECT_EQ(Resolver::editDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(Resolver::editDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

TEST(ResolverSelection, ScrollOffsetOnlyChoosesTheScrollKey)
{
    Pane input = pane("iphone-17", "safari-ios", "27", "bottom", "27");
    auto top = Resolver::resolve(input, fixtureCatalogue(), 0);
    // A negative or NaN scroll offset yields the same raw result as 0 for this pane.
    for (double scroll : { -5.0, std::nan("") }) {
        auto same = Resolver::resolve(input, fixtureCatalogue(), scroll);
        ASSERT_TRUE(top && same);
        EXPECT_EQ(same->raw, top->raw) << scroll;
    }
}
