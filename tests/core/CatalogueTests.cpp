/*
 * Tests how a catalogue is loaded and queried. The loading tests cover the schemaVersion and
 * device/browser list checks, and how default browsers and the bundled catalogue are found through
 * the application and library resource bundles. They also cover the parse counter behind the
 * cached shared catalogue. The query tests cover entry lookup, measured coverage, tab counts,
 * version labels, the availability of device/browser/version/layout combinations, OS major
 * parsing, profile matching, and the orderings used on measured profiles. Each test either parses
 * an inline document through catalogueFrom or uses the fixture catalogue, and ScopedResources pins
 * the bundles so no result depends on installed files.
 */
#include "core/catalogue/Catalogue.h"

#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::catalogueFrom;
using lumora::test::fixtureCatalogue;
using lumora::test::fixtureResources;
using lumora::test::parseJSON;
using lumora::test::ScopedResources;
using lumora::test::TemporaryFolder;

// schemaVersion must be the number 1 (1.0 counts, the string "1" does not), and devices and
// browsers must be non-empty arrays. Ids must be unique within each list but may repeat across
// lists. A missing or non-text id reads as the empty id: one such entry is accepted, but two of
// them clash as duplicates.
TEST(CatalogueLoading, ValidationRules)
{
    struct Case {
        const char* document;
        bool accepted;
    } cases[] = {
        { R"({"schemaVersion":1,"devices":[{"id":"a"}],"browsers":[{"id":"b"}]})", true },
        { R"({"schemaVersion":1.0,"devices":[{"id":"a"}],"browsers":[{"id":"a"}]})", true }, // lists validated apart
        { R"({"schemaVersion":1,"devices":[{"name":"no id"}],"browsers":[{"id":"b"}]})", true },
        { R"({"schemaVersion":2,"devices":[{"id":"a"}],"browsers":[{"id":"b"}]})", false },
        { R"({"schemaVersion":"1","devices":[{"id":"a"}],"browsers":[{"id":"b"}]})", false },
        { R"({"devices":[{"id":"a"}],"browsers":[{"id":"b"}]})", false },
        { R"([{"schemaVersion":1}])", false },
        { R"({"schemaVersion":1,"devices":[],"browsers":[{"id":"b"}]})", false },
        { R"({"schemaVersion":1,"devices":[{"id":"a"}],"browsers":[]})", false },
        { R"({"schemaVersion":1,"devices":{"id":"a"},"browsers":[{"id":"b"}]})", false },
        { R"({"schemaVersion":1,"devices":[{"id":"a"},{"id":"a"}],"browsers":[{"id":"b"}]})", false },
        { R"({"schemaVersion":1,"devices":[{"x":1},{"id":7}],"browsers":[{"id":"b"}]})", false }, // two empty ids
        { R"({"schemaVersion":1,"devices":[{"id":"a"}],"browsers":[{"id":"b"},{"id":"b"}]})", false },
    };
    // Pinned to the fixture bundles because fromData also reads the default browsers from the
    // resource bundles, as the next test shows.
    ScopedResources resources(fixtureResources());
    for (auto& c : cases) {
        auto catalogue = Catalogue::fromData(c.document);
        EXPECT_EQ(catalogue.has_value(), c.accepted) << c.document;
        // A document that parses but breaks a rule fails in the File domain with corruptFile,
        // never in the JSON domain.
        if (!catalogue) {
            EXPECT_EQ(catalogue.error().domain, FileError::Domain::File) << c.document;
            EXPECT_EQ(catalogue.error().code, FileError::corruptFile) << c.document;
        }
    }

    // Truncated text fails earlier, in the JSON domain, and carries the decoder's offset. The
    // input is 19 bytes long, so offset 19 is its end, where another member or a closing brace was
    // expected.
    auto notJSON = Catalogue::fromData("{\"schemaVersion\":1,");
    ASSERT_FALSE(notJSON);
    EXPECT_EQ(notJSON.error().domain, FileError::Domain::JSON);
    ASSERT_TRUE(notJSON.error().decodeError);
    EXPECT_EQ(notJSON.error().decodeError->offset, 19u);
}

// The application bundle's default-browsers file is read first, and the library's is used only
// when the application has no file at all. A present but malformed file, or one with a non-text
// value, gives an empty map rather than falling back to the library.
TEST(CatalogueLoading, DefaultBrowsersComeFromTheFirstReadableBundle)
{
    const char* document = R"({"schemaVersion":1,"devices":[{"id":"a"}],"browsers":[{"id":"b"}]})";
    TemporaryFolder empty, good, malformed, nonText;
    good.write("catalogue/default-browsers.json", R"({"ios":"safari-ios","android":"chrome-android"})");
    malformed.write("catalogue/default-browsers.json", R"({"ios":)");
    nonText.write("catalogue/default-browsers.json", R"({"ios":"safari-ios","android":3})");

    // Each call pins both bundles only for its own scope. The tiny document is always accepted, so
    // only defaultBrowsers varies between calls.
    auto load = [&](const TemporaryFolder& app, const TemporaryFolder& lib) {
        ScopedResources resources(app.path(), lib.path());
        auto catalogue = Catalogue::fromData(document);
        EXPECT_TRUE(catalogue);
        return catalogue ? catalogue->defaultBrowsers() : std::map<std::string, std::string> {};
    };
    EXPECT_TRUE(load(empty, empty).empty());
    EXPECT_EQ(load(empty, good), (std::map<std::string, std::string> { { "android", "chrome-android" }, { "ios", "safari-ios" } }));
    // The application's good file wins, and the library's malformed file is never consulted.
    EXPECT_EQ(load(good, malformed).size(), 2u);
    // A broken application file is not masked by the library's good one.
    EXPECT_TRUE(load(malformed, good).empty());
    // One non-text value (android is 3) makes the whole file unusable, not just that entry, so
    // even the valid ios entry is lost.
    EXPECT_TRUE(load(nonText, good).empty());
}

// Every bundled() call parses and increments the counter, including calls that fail.
// sharedBundled() parses until it first succeeds and then keeps that catalogue.
TEST(CatalogueLoading, BundledAndSharedCountEveryParse)
{
    TemporaryFolder empty;
    TemporaryFolder broken;
    broken.write("catalogue/lumora-catalogue.json", R"({"schemaVersion":3})");
    // The counter is process-wide and other tests may already have parsed, so only the growth from
    // start is checked.
    std::uint64_t start = Catalogue::bundledParseCount();
    {
        ScopedResources resources(empty.path());
        auto missing = Catalogue::bundled();
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().code, FileError::noSuchFile);
        EXPECT_FALSE(Catalogue::sharedBundled());
        EXPECT_FALSE(Catalogue::sharedBundled());
        // One bundled() call plus two sharedBundled() calls gives three parses. Because a failed
        // shared load is not cached, each sharedBundled() call tried again.
        EXPECT_EQ(Catalogue::bundledParseCount(), start + 3);
    }
    {
        // The library bundle is asked when the application bundle has no catalogue.
        ScopedResources resources(empty.path(), broken.path());
        auto corrupt = Catalogue::bundled();
        ASSERT_FALSE(corrupt);
        // The library bundle's document, with schemaVersion 3, gives corruptFile instead of
        // noSuchFile, which shows the library bundle was read.
        EXPECT_EQ(corrupt.error().code, FileError::corruptFile);
    }
    {
        ScopedResources resources(fixtureResources());
        EXPECT_TRUE(Catalogue::bundled());
        EXPECT_TRUE(Catalogue::bundled());
        // Two more bundled() calls after the earlier four give start + 6, since each call parses
        // afresh.
        EXPECT_EQ(Catalogue::bundledParseCount(), start + 6);
        auto first = Catalogue::sharedBundled();
        auto second = Catalogue::sharedBundled();
        ASSERT_TRUE(first && second);
        // Only the first successful sharedBundled() parses (start + 7). The second returns the
        // kept catalogue, so both report the same raw document.
        EXPECT_EQ(Catalogue::bundledParseCount(), start + 7);
        EXPECT_EQ(first->version(), "fixture-3");
        EXPECT_EQ(first->raw(), second->raw());
    }
    {
        // Once cached, the shared catalogue no longer looks at the bundles.
        ScopedResources resources(empty.path());
        // The bundles now hold no catalogue, yet the cached one is still returned and the count
        // does not move.
        EXPECT_TRUE(Catalogue::sharedBundled());
        EXPECT_EQ(Catalogue::bundledParseCount(), start + 7);
    }
}

// version() gives text only, so the numeric catalogueVersion 7 reads as "". A viewportProfiles
// that is an object lists as empty. entry() compares id text, so "" finds the device that has no
// id, while browsers has no id-less entry. device() and browser() each search only their own list.
TEST(CatalogueLoading, TopLevelAccessorsAndEntryLookup)
{
    auto catalogue = catalogueFrom(parseJSON(R"({"schemaVersion":1,"catalogueVersion":7,
        "devices":[{"id":"a"},{"name":"no id"},{"id":"c"}],"browsers":[{"id":"b"}],"viewportProfiles":{"x":1}})"));
    EXPECT_EQ(catalogue.version(), "");
    EXPECT_EQ(catalogue.devices().size(), 3u);
    EXPECT_TRUE(catalogue.list("viewportProfiles").empty());
    EXPECT_EQ(catalogue.entry("devices", "c")["id"].string(), "c");
    EXPECT_EQ(catalogue.entry("devices", "")["name"].string(), "no id");
    EXPECT_FALSE(catalogue.entry("devices", "zz").exists());
    EXPECT_FALSE(catalogue.entry("browsers", "").exists());
    EXPECT_FALSE(catalogue.device("b").exists());
    EXPECT_TRUE(catalogue.browser("b").exists());
    EXPECT_EQ(fixtureCatalogue().version(), "fixture-3");
}

// Each measured profile becomes device/layout/orientation, with a "/tabs" suffix when it has a
// tabCount, so profiles differing only in tabs stay apart. The expected vector fixes both which
// profiles are counted and their order, and the two identical iphone-se-3 entries stay two
// entries.
TEST(CatalogueQueries, MeasuredCoverageOfTheFixture)
{
    std::vector<std::string> covered;
    for (auto& profile : fixtureCatalogue().measuredCoverage())
        covered.push_back(profile["device"].string() + "/" + profile["layout"].string() + "/" + profile["orientation"].string()
            + (profile["tabCount"].exists() ? "/tabs" : ""));
    // Left out: the landscape profile (geometry seed), the "top" seed profile and the Pixel
    // profile whose keyboard is only inferred.
    EXPECT_EQ(covered, (std::vector<std::string> { "iphone-17/bottom/portrait", "iphone-17/bottom/portrait/tabs",
                           "iphone-17/compact/portrait/tabs", "iphone-se-3/compact/portrait", "iphone-se-3/compact/portrait",
                           "pixel-9/top/portrait", "mb-air-13/default/landscape" }));
}

// For version 1 and layout l, the measured counts 3, 1, 3 and 2.9 give {1, 2, 3}. Duplicates
// merge, 2.9 truncates to 2, and a seed geometrySource does not exclude a profile. The null and
// ±1e300 counts and the seed-sourced 9 add nothing.
TEST(CatalogueQueries, TabCountsAndVersionLabels)
{
    auto catalogue = catalogueFrom(parseJSON(R"({"schemaVersion":1,"devices":[{"id":"d"}],"browsers":[{"id":"b"}],
      "viewportProfiles":[
        {"device":"d","browser":"b","version":"1","layout":"l","tabCount":3,"source":{"kind":"measured"}},
        {"device":"d","browser":"b","version":"1","layout":"l","tabCount":1,"source":{"kind":"measured"},"geometrySource":{"kind":"seed"}},
        {"device":"d","browser":"b","version":"1","layout":"l","tabCount":3,"source":{"kind":"measured"}},
        {"device":"d","browser":"b","version":"1","layout":"l","tabCount":2.9,"source":{"kind":"measured"}},
        {"device":"d","browser":"b","version":"1","layout":"l","tabCount":null,"source":{"kind":"measured"}},
        {"device":"d","browser":"b","version":"1","layout":"l","tabCount":1e300,"source":{"kind":"measured"}},
        {"device":"d","browser":"b","version":"1","layout":"l","tabCount":-1e300,"source":{"kind":"measured"}},
        {"device":"d","browser":"b","version":"1","layout":"l","tabCount":9,"source":{"kind":"seed"}},
        {"device":"d","browser":"b","version":"2","layout":"l","tabCount":"4","source":{"kind":"measured"}},
        {"device":"d","browser":"b","version":"3","layout":"l","source":{"kind":"measured","measuredOn":{"browserVersion":""}},"geometrySource":{"kind":"measured"}},
        {"device":"e","browser":"b","version":"4","layout":"l","source":{"kind":"measured","measuredOn":{"browserVersion":"4.0.1"}},"geometrySource":{"kind":"measured"}},
        {"device":"d","browser":"b","version":"4","layout":"l","source":{"kind":"measured","measuredOn":{"browserVersion":"4.0.2"}},"geometrySource":{"kind":"measured"}}
      ]})"));
    using Counts = std::vector<std::int64_t>;
    EXPECT_EQ(catalogue.measuredTabCounts("d", "b", "1", "l"), (Counts { 1, 2, 3 }));
    // Version 2's only profile has the text "4" as its tabCount, and the result is {0}. A layout
    // with no matching profile, checked next, gives an empty list instead.
    EXPECT_EQ(catalogue.measuredTabCounts("d", "b", "2", "l"), (Counts { 0 }));
    EXPECT_EQ(catalogue.measuredTabCounts("d", "b", "1", "x"), (Counts {}));

    Pane pane("d", "default", "1", "b", "1", "l");
    // tabContextCounts starts from the measured counts for the pane's combination and adds the
    // pane's own tabCount when it is missing, keeping the list sorted. So 5 is appended, while 2
    // is already there and changes nothing.
    EXPECT_EQ(catalogue.tabContextCounts(pane), (Counts { 1, 2, 3 }));
    pane.tabCount = 5;
    EXPECT_EQ(catalogue.tabContextCounts(pane), (Counts { 1, 2, 3, 5 }));
    pane.tabCount = 2;
    EXPECT_EQ(catalogue.tabContextCounts(pane), (Counts { 1, 2, 3 }));

    // With no browserVersion found, the label is the version id itself, and an empty
    // browserVersion (version 3) also falls back to the id. Without a device, version 4 takes
    // 4.0.1 from device e's profile, which is listed first. Naming device d picks d's own 4.0.2.
    EXPECT_EQ(catalogue.versionLabel("b", "9"), "9");
    EXPECT_EQ(catalogue.versionLabel("b", "3"), "3");
    EXPECT_EQ(catalogue.versionLabel("b", "4"), "4.0.1");
    EXPECT_EQ(catalogue.versionLabel("b", "4", "d"), "4.0.2");
    EXPECT_EQ(fixtureCatalogue().versionLabel("safari-ios", "27", "iphone-17"), "27.0.1");
}

// isAvailableCombination rejects unknown ids, matches the browser's platform against the device's
// os and family, and honours supportedOs. When a version is given, it also applies the version's
// and layout's availability rules against an OS version and a posture. The OS version defaults
// from the device's osVersions list when none is passed.
TEST(CatalogueAvailability, Combinations)
{
    auto catalogue = catalogueFrom(parseJSON(R"({"schemaVersion":1,
      "devices":[
        {"id":"phone","os":"ios","family":"phone","osVersions":["16.0","17.2"],"postures":[{"id":"p","browserLayouts":{"mob":["l1"]}},{"id":"q"}]},
        {"id":"nofamily","os":"ios","osVersions":["18"]},
        {"id":"droid","os":"android","family":"phone"},
        {"id":"mac","os":"macos","family":"laptop"},
        {"id":"lin","os":"linux","family":"laptop"},
        {"id":"off","os":"ios","family":"phone","availability":{"available":false}}
      ],
      "browsers":[
        {"id":"mob","platform":"ios","versions":[
          {"id":"v1","layouts":[{"id":"l1"},{"id":"l2","availability":{"osMajors":[16,17]}}],"availability":{"minimumOSMajor":17}},
          {"id":"v2","layouts":[{"id":"l1","availability":{"postures":["q"]}},{"id":"l3","availability":{"excludedDevices":["nofamily"]}}]},
          {"id":"v3","layouts":[{"id":"l1"}],"availability":"anything"},
          {"id":"v4","layouts":[{"id":"l1"}],"availability":{"deviceOS":"ios"}},
          {"id":"v5","layouts":[{"id":"l1"}],"availability":{"available":true,"deviceOS":[1,"ios"]}}]},
        {"id":"desk","platform":"desktop","supportedOs":["windows"]},
        {"id":"anydesk","platform":"desktop"},
        {"id":"nul","platform":"desktop","supportedOs":null},
        {"id":"noplatform"},
        {"id":"and","platform":"android"}
      ]})"));
    using O = std::optional<std::string_view>;
    // An empty optional leaves that part of the combination unconstrained, so a case lacking a
    // version never checks layouts.
    struct Case {
        const char* device;
        const char* browser;
        O version, layout, os, posture;
        bool expected;
    } cases[] = {
        { "ghost", "mob", {}, {}, {}, {}, false },
        { "phone", "ghost", {}, {}, {}, {}, false },
        { "phone", "mob", {}, {}, {}, {}, true },
        { "phone", "desk", {}, {}, {}, {}, false },           // desktop browser, phone
        { "mac", "anydesk", {}, {}, {}, {}, true },
        { "mac", "desk", {}, {}, {}, {}, false },             // supportedOs lists only windows
        { "lin", "nul", {}, {}, {}, {}, true },                // supportedOs null: no limit
        { "nofamily", "mob", {}, {}, {}, {}, true },           // empty family is mobile
        { "droid", "mob", {}, {}, {}, {}, false },
        { "droid", "and", {}, {}, {}, {}, true },
        { "mac", "noplatform", {}, {}, {}, {}, false },
        { "phone", "mob", "zz", {}, {}, {}, false },
        { "phone", "mob", {}, "l1", {}, {}, false },          // a layout needs a version
        { "phone", "mob", "v1", "zz", {}, {}, false },
        { "phone", "mob", "v1", "l1", {}, {}, true },         // default OS 17.2: major 17
        { "phone", "mob", "v1", "l1", "16.4", {}, false },    // minimumOSMajor 17
        { "phone", "mob", "v1", "l2", "18", {}, false },      // osMajors 16, 17
        { "phone", "mob", "v1", "l2", "17.0", {}, true },
        { "phone", "mob", "v1", "l1", "beta", {}, false },    // major 0
        { "phone", "mob", "v2", "l3", {}, "p", false },       // posture p offers only l1
        { "phone", "mob", "v2", "l1", {}, "p", false },       // layout wants posture q
        { "phone", "mob", "v2", "l1", {}, "q", true },
        { "phone", "mob", "v2", "l1", {}, "unlisted", false }, // unlisted posture: only the postures rule bites
        { "phone", "mob", "v2", "l3", {}, "unlisted", true },
        { "nofamily", "mob", "v2", "l3", {}, {}, false },     // excluded device
        { "phone", "mob", "v3", "l1", {}, {}, true },         // availability of another kind
        { "phone", "mob", "v4", "l1", {}, {}, false },        // deviceOS as a text
        { "phone", "mob", "v5", "l1", {}, {}, true },
        { "off", "mob", {}, {}, {}, {}, false },
    };
    // Every argument is streamed, with "-" for unset ones, so a failure names its whole case.
    for (auto& c : cases)
        EXPECT_EQ(catalogue.isAvailableCombination(c.device, c.browser, c.version, c.layout, c.os, c.posture), c.expected)
            << c.device << " " << c.browser << " " << c.version.value_or("-") << " " << c.layout.value_or("-") << " "
            << c.os.value_or("-") << " " << c.posture.value_or("-");

    // The fixture's own restrictions.
    auto& fixture = fixtureCatalogue();
    EXPECT_TRUE(fixture.isAvailableCombination("iphone-17", "safari-ios", "27", "top", "27", "default"));
    // This case differs from the one above only in the OS version, so the OS version alone decides
    // it.
    EXPECT_FALSE(fixture.isAvailableCombination("iphone-17", "safari-ios", "27", "top", "26.0", "default"));
    EXPECT_TRUE(fixture.isAvailableCombination("iphone-se-3", "safari-ios", "26", "compact", {}, "default"));
    // With no OS passed, compact on the iPhone SE is accepted for version 26 and rejected for
    // version 27.
    EXPECT_FALSE(fixture.isAvailableCombination("iphone-se-3", "safari-ios", "27", "compact", {}, "default"));
    EXPECT_FALSE(fixture.isAvailableCombination("ipad-pro-11", "safari-ios", "27", "bottom", "27", "default"));
    EXPECT_FALSE(fixture.isAvailableCombination("ipad-pro-11", "chrome-ios"));
    EXPECT_FALSE(fixture.isAvailableCombination("pixel-9", "firefox-android", "141", "top"));
    EXPECT_FALSE(fixture.isAvailableCombination("win-laptop", "safari-macos"));
}

// The expectations show that leading dots are skipped ("..26.1" gives 26) and a leading plus sign
// is accepted ("+5" gives 5). Digits followed by letters before the dot ("17a.1") give 0, as do
// empty and non-numeric text. The result is compared as a double.
TEST(CatalogueAvailability, OSMajor)
{
    struct Case {
        const char* text;
        double major;
    } cases[] = { { "17.4", 17 }, { "18", 18 }, { "", 0 }, { "beta", 0 }, { "..26.1", 26 }, { "17a.1", 0 }, { "+5", 5 } };
    for (auto& c : cases)
        EXPECT_EQ(Catalogue::osMajor(c.text), c.major) << c.text;
}

// profileMatches takes a profile, a device, and optional posture, orientation, browser, version
// and layout filters. The profile must also name a combination that isAvailableCombination
// accepts.
TEST(CatalogueAvailability, ProfileMatchingAndOrder)
{
    auto catalogue = catalogueFrom(parseJSON(R"({"schemaVersion":1,
      "devices":[{"id":"phone","os":"ios","family":"phone","postures":[{"id":"p"}]},{"id":"mac","os":"macos","family":"laptop"}],
      "browsers":[{"id":"mob","platform":"ios","versions":[{"id":"v","layouts":[{"id":"l"}]}]},
                  {"id":"desk","platform":"desktop","versions":[{"id":"v","layouts":[{"id":"l"}]}]}]})"));
    JSON portrait = parseJSON(R"({"device":"phone","posture":"p","orientation":"portrait","browser":"mob","version":"v","layout":"l","osVersions":["17"]})");
    JSON landscape = portrait.with("orientation", "landscape");
    JSON desk = parseJSON(R"({"device":"mac","posture":"p","orientation":"landscape","browser":"desk","version":"v","layout":"l"})");
    using O = std::optional<std::string_view>;
    // With no posture or orientation given, the phone matches only its portrait profile and the
    // laptop only its landscape one. Naming the posture lifts that default, while an explicit
    // orientation must still agree.
    EXPECT_TRUE(catalogue.profileMatches(portrait, "phone", {}, {}, {}, {}, {}));
    EXPECT_FALSE(catalogue.profileMatches(landscape, "phone", {}, {}, {}, {}, {}));
    EXPECT_TRUE(catalogue.profileMatches(landscape, "phone", O("p"), {}, {}, {}, {}));
    EXPECT_FALSE(catalogue.profileMatches(landscape, "phone", O("p"), O("portrait"), {}, {}, {}));
    EXPECT_TRUE(catalogue.profileMatches(landscape, "phone", {}, O("landscape"), O("mob"), O("v"), O("l")));
    // The phone profile paired with the desktop browser is rejected even though nothing else
    // differs, because that device and browser pairing is not available.
    EXPECT_FALSE(catalogue.profileMatches(portrait, "phone", {}, {}, O("desk"), {}, {}));
    EXPECT_FALSE(catalogue.profileMatches(portrait, "mac", {}, {}, {}, {}, {}));
    EXPECT_TRUE(catalogue.profileMatches(desk, "mac", {}, {}, {}, {}, {}));
    EXPECT_FALSE(catalogue.profileMatches(desk.with("orientation", "portrait"), "mac", {}, {}, {}, {}, {}));
    // Without a version the profile's combination names the empty version id, which no
    // version has.
    EXPECT_FALSE(catalogue.profileMatches(portrait.without("version"), "phone", {}, {}, {}, {}, {}));

    JSON a = parseJSON(R"({"osVersions":["17.10"]})");
    JSON b = parseJSON(R"({"osVersions":["16","17.9"]})");
    JSON tabs = parseJSON(R"({"osVersions":["17.10"],"tabCount":3})");
    // a, with OS 17.10, sorts before b, whose versions are 16 and 17.9, because the comparison is
    // numeric per component and not textual. A profile without a tabCount sorts before one with
    // it, and an empty osVersions list sorts last. The relation is strict, so a does not precede
    // itself.
    EXPECT_TRUE(Catalogue::measuredProfileOrder(a, b));
    EXPECT_FALSE(Catalogue::measuredProfileOrder(b, a));
    EXPECT_TRUE(Catalogue::measuredProfileOrder(a, tabs));
    EXPECT_FALSE(Catalogue::measuredProfileOrder(tabs, a));
    EXPECT_FALSE(Catalogue::measuredProfileOrder(a, a));
    EXPECT_TRUE(Catalogue::measuredProfileOrder(b, parseJSON(R"({"osVersions":[]})")));

    // Digit runs compare as numbers, so 18.10 is above 18.9 and leading zeros vanish (17.01 equals
    // 17.1). Other bytes compare by value, so "B" sorts before "a". A shorter text that is a
    // prefix sorts first, and digit runs too long for 64 bits still order by magnitude.
    struct Case {
        const char* a;
        const char* b;
        int order;
    } texts[] = { { "18.10", "18.9", 1 }, { "9", "10", -1 }, { "17.01", "17.1", 0 }, { "a2", "a10", -1 },
        { "B", "a", -1 }, { "17", "17.0", -1 }, { "99999999999999999999999", "100000000000000000000000", -1 } };
    for (auto& t : texts)
        EXPECT_EQ(Catalogue::compareNumerically(t.a, t.b), t.order) << t.a << " vs " << t.b;
}
