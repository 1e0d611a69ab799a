// The measured-coverage page: sections, their order, the three lines and the summary of a row.
#include "core/catalogue/MeasuredCoverage.h"

#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumora::test {

namespace {

// Section titles in display order.
std::vector<std::string> titles(const MeasuredCoverage& coverage)
{
    std::vector<std::string> result;
    for (const auto& section : coverage.sections())
        result.push_back(section.title);
    return result;
}

// First lines of a section's rows, in row order.
std::vector<std::string> firstLines(const CoverageSection& section)
{
    std::vector<std::string> result;
    for (const auto& row : section.rows)
        result.push_back(row.firstLine);
    return result;
}

// The fixture's measured iPhone SE profile (Safari 26, measured on 26.0) with changes.
JSON seProfile(const JSON::Object& changes = {})
{
    // Takes the first fixture profile for iphone-se-3, then applies each change: a null value
    // removes the key, and any other value sets it.
    JSON profile;
    JSON document = fixtureDocument();
    for (const auto& candidate : document["viewportProfiles"].array()) {
        if (candidate["device"].string() == "iphone-se-3") {
            profile = candidate;
            break;
        }
    }
    for (const auto& [key, value] : changes)
        profile = value.isNull() ? profile.without(key) : profile.with(key, value);
    return profile;
}

JSON measuredOn(std::string_view version, std::string_view runtime = {})
{
    // A measured source whose measuredOn names the browser version and, when one is given, the
    // runtime.
    JSON on { { "browserVersion", std::string(version) } };
    if (!runtime.empty())
        on = on.with("runtime", std::string(runtime));
    return JSON { { "kind", "measured" }, { "measuredOn", on } };
}

// The fixture document with its profiles replaced.
Catalogue catalogueWith(JSON::Array profiles)
{
    return catalogueFrom(fixtureDocument().with("viewportProfiles", JSON(std::move(profiles))));
}

}

TEST(MeasuredCoverage, FixtureCatalogueIsGroupedByBrowserAndMeasuredVersionInNumericOrder)
{
    // Sections are keyed by browser name plus measured version and ordered numerically (26.0,
    // 26.1, 27.0, 27.0.1). The summary line counts scoped profiles and names the catalogue.
    MeasuredCoverage coverage(fixtureCatalogue(), "en_US");
    EXPECT_EQ(coverage.summaryLine(), "7 scoped browser profiles · catalogue fixture-3");
    EXPECT_EQ(titles(coverage),
        (std::vector<std::string> { "Chrome 140.0.7339", "Safari 26.0", "Safari 26.1", "Safari 27.0", "Safari 27.0.1" }));

    // The Android and the desktop Chrome share a name, so they share a section, ordered by summary.
    const auto& chrome = coverage.sections()[0];
    EXPECT_EQ(firstLines(chrome), (std::vector<std::string> { "MacBook Air 13-inch · Chrome 140.0.7339", "Pixel 9 · Chrome 140.0.7339" }));
    // A laptop row shows Window in place of an orientation, and Single browser window in place of
    // bar states.
    EXPECT_TRUE(chrome.rows[0].secondLine.starts_with("Default · Window · "));
    EXPECT_TRUE(chrome.rows[0].thirdLine.starts_with("Single browser window · "));
    EXPECT_TRUE(chrome.rows[1].secondLine.starts_with("Top · Portrait · "));
    EXPECT_TRUE(chrome.rows[1].secondLine.ends_with(" · 3-button"));

    const auto& latest = coverage.sections()[4];
    ASSERT_EQ(latest.rows.size(), 2u);
    // Measured keyboard geometry adds keyboard to the states. Rows within a section sort by
    // summary.
    EXPECT_TRUE(latest.rows[0].thirdLine.starts_with("Expanded + collapsed + keyboard · Measured on Safari 27.0.1"));
    EXPECT_TRUE(latest.rows[1].thirdLine.starts_with("Expanded + collapsed · "));
    EXPECT_TRUE(coverage.sections()[3].rows[0].secondLine.starts_with("Compact · "));
}

TEST(MeasuredCoverage, SummaryJoinsTheShownPartsWithoutRuntimeOrNavigationMode)
{
    MeasuredCoverage coverage(fixtureCatalogue(), "en_US");
    const CoverageRow& pixel = coverage.sections()[0].rows[1];
    // The summary joins device, browser, layout, orientation, states and provenance with commas.
    // Runtime and navigation mode appear only in the second line.
    EXPECT_EQ(pixel.summary,
        "Pixel 9, Chrome 140.0.7339, Top, Portrait, Expanded + collapsed, "
            + MeasuredCoverage::provenanceText(fixtureCatalogue(), pixel.profile));
    EXPECT_EQ(pixel.thirdLine, "Expanded + collapsed · " + MeasuredCoverage::provenanceText(fixtureCatalogue(), pixel.profile));
}

TEST(MeasuredCoverage, CatalogueWithoutMeasuredProfilesHasNoSections)
{
    // A profile whose source is seed is not counted, so no section is built.
    MeasuredCoverage coverage(catalogueWith({ seProfile({ { "source", JSON { { "kind", "seed" } } } }) }));
    EXPECT_EQ(coverage.summaryLine(), "0 scoped browser profiles · catalogue fixture-3");
    EXPECT_TRUE(coverage.sections().empty());
}

TEST(MeasuredCoverage, VersionsSortAsNumbersAndEqualSummariesKeepCatalogueOrder)
{
    // 9 must sort before 10 as numbers, not as text. The two 10 profiles differ only in tabCount,
    // which the summary omits, so their equal summaries keep catalogue order: tabCount 1, then 2.
    Catalogue catalogue = catalogueWith({
        seProfile({ { "source", measuredOn("10") }, { "tabCount", 1 } }),
        seProfile({ { "source", measuredOn("9") } }),
        seProfile({ { "source", measuredOn("10") }, { "tabCount", 2 } }),
    });
    MeasuredCoverage coverage(catalogue, "en_US");
    EXPECT_EQ(titles(coverage), (std::vector<std::string> { "Safari 9", "Safari 10" }));
    const auto& ten = coverage.sections()[1].rows;
    ASSERT_EQ(ten.size(), 2u);
    ASSERT_EQ(ten[0].summary, ten[1].summary);
    EXPECT_EQ(ten[0].profile["tabCount"].number(), 1);
    EXPECT_EQ(ten[1].profile["tabCount"].number(), 2);
}

TEST(MeasuredCoverage, RowsThatDoNotResolveAreListedInTheirSortedPlace)
{
    // Both rows fall in section Safari 26.0 and sort by summary. A row whose pane the resolver
    // refuses is still listed, marked Not yet verified in its third line and in its summary.
    Catalogue catalogue = catalogueWith({
        seProfile({ { "source", measuredOn("26.0") }, { "osVersions", JSON::array({ "18.9" }) } }),
        // An OS version the catalogue has no version for: the resolver refuses the pane.
        seProfile({ { "source", measuredOn("26.0") }, { "version", "99" }, { "layout", "floating bar" } }),
    });
    MeasuredCoverage coverage(catalogue, "en_US");
    ASSERT_EQ(coverage.sections().size(), 1u);
    const auto& rows = coverage.sections()[0].rows;
    ASSERT_EQ(rows.size(), 2u);
    // "Compact, …" sorts before "Floating Bar, …".
    EXPECT_TRUE(rows[0].secondLine.starts_with("Compact · "));
    EXPECT_TRUE(rows[1].secondLine.starts_with("Floating Bar · "));
    EXPECT_TRUE(rows[1].thirdLine.ends_with(" · Not yet verified"));
    EXPECT_TRUE(rows[1].summary.ends_with(", Not yet verified"));
    EXPECT_FALSE(rows[0].thirdLine.ends_with("Not yet verified"));
}

TEST(MeasuredCoverage, LabelsOfOneRow)
{
    // The catalogue supplies labels where it has them: the layout label for its browser version,
    // and the device family for Window and the laptop states.
    JSON document = fixtureDocument();
    // Give Safari 27's "bottom" layout a label, and a device of its own family.
    JSON::Array browsers = document["browsers"].array();
    for (auto& browser : browsers) {
        if (browser["id"].string() != "safari-ios")
            continue;
        JSON::Array versions = browser["versions"].array();
        for (auto& version : versions) {
            JSON::Array layouts = version["layouts"].array();
            for (auto& layout : layouts) {
                if (version["id"].string() == "27" && layout["id"].string() == "bottom")
                    layout = layout.with("label", "Bottom bar");
            }
            version = version.with("layouts", JSON(layouts));
        }
        browser = browser.with("versions", JSON(versions));
    }
    Catalogue catalogue = catalogueFrom(document.with("browsers", JSON(browsers)));
    // The runtime iOS26.1Simulator is shown with spaces between its parts, as iOS 26.1 Simulator.
    JSON phone = parseJSON(R"({"device":"iphone-17","browser":"safari-ios","version":"27","layout":"bottom","orientation":"landscape",
        "source":{"measuredOn":{"runtime":"iOS26.1Simulator"}}})");

    // A layout label applies only under its own version; otherwise the id is capitalised. Keyboard
    // joins the states only for measured keyboard geometry. A navigation mode is appended when it
    // is a string, and leaves an empty part otherwise. Unknown devices and browsers fall back to
    // capitalised ids and Landscape.
    struct Case {
        const char* what;
        JSON profile;
        std::string layout, orientation, states, second;
    } cases[] = {
        { "labelled layout", phone, "Bottom bar", "Landscape", "Expanded + collapsed", "Bottom bar · Landscape · iOS 26.1 Simulator" },
        { "layout not under its version", phone.with("version", "26"), "Bottom", "Landscape", "Expanded + collapsed",
            "Bottom · Landscape · iOS 26.1 Simulator" },
        { "measured keyboard, navigation mode", phone.with("keyboardGeometrySource", JSON { { "kind", "measured" } }).with("navigationMode", "gesture"),
            "Bottom bar", "Landscape", "Expanded + collapsed + keyboard", "Bottom bar · Landscape · iOS 26.1 Simulator · gesture" },
        { "inferred keyboard, navigation mode not a string", phone.with("keyboardGeometrySource", JSON { { "kind", "inferred" } }).with("navigationMode", 3),
            "Bottom bar", "Landscape", "Expanded + collapsed", "Bottom bar · Landscape · iOS 26.1 Simulator · " },
        { "laptop", phone.with("device", "mb-air-13").with("browser", "chrome-desktop").with("version", "140").with("layout", "default"),
            "Default", "Window", "Single browser window", "Default · Window · iOS 26.1 Simulator" },
        { "unknown device and browser", phone.with("device", "nope").with("browser", "nope").with("layout", "side panel"),
            "Side Panel", "Landscape", "Expanded + collapsed", "Side Panel · Landscape · iOS 26.1 Simulator" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MeasuredCoverage::layoutLabel(catalogue, c.profile), c.layout);
        EXPECT_EQ(MeasuredCoverage::orientationLabel(catalogue, c.profile), c.orientation);
        EXPECT_EQ(MeasuredCoverage::statesLabel(catalogue, c.profile), c.states);
        EXPECT_EQ(MeasuredCoverage::row(catalogue, c.profile).secondLine, c.second);
    }
    // With unknown device and browser, both names are empty and only the separators remain.
    EXPECT_EQ(MeasuredCoverage::row(catalogue, cases[5].profile).firstLine, " ·  ");
}

TEST(MeasuredCoverage, ProfilePaneTakesTheLastOSVersionAndATruncatedTabCount)
{
    JSON base = parseJSON(R"({"device":"iphone-17","posture":"default","osVersions":["26.0","27"],"browser":"safari-ios",
        "version":"27","layout":"bottom","orientation":"landscape","navigationMode":"3-button"})");
    // profilePane takes the last listed OS version and keeps the orientation, but leaves
    // navigation mode at gesture.
    Pane pane = MeasuredCoverage::profilePane(base);
    EXPECT_EQ(pane.osVersion, "27");
    EXPECT_EQ(pane.orientation, "landscape");
    EXPECT_EQ(pane.navigationMode, "gesture"); // the profile's mode is not applied
    EXPECT_EQ(pane.tabCount, std::nullopt);

    // tabCount is truncated toward zero (2.9 gives 2, -1.5 gives -1). A string or boolean reads as
    // 0. Null, values beyond the integer range and infinity give no tab count.
    struct Case {
        JSON tabCount;
        std::optional<std::int64_t> expected;
    } cases[] = {
        { JSON(), std::nullopt },
        { JSON(2.9), 2 },
        { JSON(-1.5), -1 },
        { JSON("3"), 0 },
        { JSON(true), 0 },
        { JSON(1e300), std::nullopt },
        { JSON(std::numeric_limits<double>::infinity()), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tabCount.encode());
        EXPECT_EQ(MeasuredCoverage::profilePane(base.with("tabCount", c.tabCount)).tabCount, c.expected);
    }
    // An empty list, or a last entry that is not a string, gives an empty OS version.
    EXPECT_EQ(MeasuredCoverage::profilePane(base.with("osVersions", JSON::array({}))).osVersion, "");
    EXPECT_EQ(MeasuredCoverage::profilePane(base.with("osVersions", JSON::array({ "26", 27 }))).osVersion, "");
}

TEST(MeasuredCoverage, Capitalised)
{
    // Each whitespace-separated word gets an upper-case first letter and lower-case rest, and
    // separators are kept. A word starting with a digit is unchanged, and non-ASCII letters such
    // as é are handled.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        { "top", "Top" },
        { "TOP bar", "Top Bar" },
        { "3-button", "3-button" },
        { "two  words\there", "Two  Words\tHere" },
        { "élan", "Élan" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeasuredCoverage::capitalised(c.in), c.out) << c.in;
}

}
