// Wrapping resolved documents into ResolvedPane values: names, desktop chrome and its provenance.
#include "core/resolver/Resolver.h"

#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::fixtureCatalogue;
using lumora::test::fixtureJSON;
using lumora::test::parseJSON;

namespace {

// Its defaults, a light theme and no tabCount, match the recorded desktop document, so against
// that document its artwork keeps the recorded chrome's own source.
Pane desktopPane()
{
    return Pane("mb-air-13", "default", "26.0", "chrome-desktop", "140", "default");
}

const JSON& recordedChrome()
{
    // The chrome record of the first version of the catalogue's chrome-desktop browser, built once
    // and shared by every test here.
    static const JSON chrome = fixtureCatalogue().browser("chrome-desktop")["versions"][0]["desktopChrome"];
    return chrome;
}

JSON seedArtwork()
{
    // The provenance that every adapted case expects in place of the recorded source.
    return parseJSON(R"({"kind":"seed","confidence":"seed","note":"Recorded Light single-tab desktop artwork is adapted to this unobserved selection."})");
}

}

TEST(Presentation, PhonesHaveNoDesktopChrome)
{
    // A phone selection gets its names from the catalogue but neither desktop chrome nor an
    // artwork source, and the raw document passes through unchanged.
    auto pane = Resolver::presentation(fixtureJSON("resolved/foldable-portrait.json"),
        Pane("fold-x", "flat", "16", "chrome-android", "140", "top"), fixtureCatalogue());
    EXPECT_EQ(pane.deviceName, "Fold X");
    EXPECT_EQ(pane.browserName, "Chrome");
    EXPECT_TRUE(pane.desktopChrome.isNull());
    EXPECT_FALSE(pane.artworkChromeSource);
    EXPECT_EQ(pane.raw, fixtureJSON("resolved/foldable-portrait.json"));
}

TEST(Presentation, RecordedDesktopArtworkAndItsProvenance)
{
    JSON raw = fixtureJSON("resolved/desktop.json");
    auto& catalogue = fixtureCatalogue();

    // The unchanged selection reuses the version's chrome and reports its recorded source.
    auto measured = Resolver::presentation(raw, desktopPane(), catalogue);
    EXPECT_EQ(measured.deviceName, "MacBook Air 13-inch");
    EXPECT_EQ(measured.desktopChrome, recordedChrome());
    EXPECT_EQ(measured.artworkChromeSource, recordedChrome()["source"]);

    Pane dark = desktopPane();
    dark.theme = "dark";
    JSON wider = raw.with("screen", raw["screen"].with("w", 1600));
    JSON windows = raw.with("selection", raw["selection"].with("device", "win-laptop"));
    JSON seedGeometry = raw.with("source", raw["source"].with("chromeGeometry", parseJSON(R"({"kind":"seed"})")));
    struct Case {
        const char* what;
        JSON raw;
        Pane pane;
    } adapted[] = {
        { "dark theme", raw, dark },
        { "another width", wider, desktopPane() },
        { "a Windows laptop", windows, desktopPane() },
        { "chrome geometry not measured", seedGeometry, desktopPane() },
    };
    // Each variation away from the recorded selection still draws the recorded chrome but reports
    // seed provenance instead of the measured source.
    for (auto& c : adapted) {
        auto pane = Resolver::presentation(c.raw, c.pane, catalogue);
        EXPECT_EQ(pane.desktopChrome, recordedChrome()) << c.what;
        EXPECT_EQ(pane.artworkChromeSource, seedArtwork()) << c.what;
    }

    Pane tabs = desktopPane();
    tabs.tabCount = 3;
    // With more than one tab no recorded chrome is used at all, yet the source is still seed; a
    // count of one behaves like an unset count.
    auto many = Resolver::presentation(raw, tabs, catalogue);
    EXPECT_TRUE(many.desktopChrome.isNull());
    EXPECT_EQ(many.artworkChromeSource, seedArtwork());
    tabs.tabCount = 1;
    EXPECT_EQ(Resolver::presentation(raw, tabs, catalogue).artworkChromeSource, recordedChrome()["source"]);

    // A device missing from the catalogue leaves the name empty and gives neither chrome nor
    // source.
    auto unknown = Resolver::presentation(raw.with("selection", raw["selection"].with("device", "gone")), desktopPane(), catalogue);
    EXPECT_EQ(unknown.deviceName, "");
    EXPECT_TRUE(unknown.desktopChrome.isNull());
    EXPECT_FALSE(unknown.artworkChromeSource);
}

TEST(Presentation, AdaptedChromeReportsWhatIsDrawn)
{
    JSON raw = fixtureJSON("resolved/desktop.json");
    // An adapted record carries the window width as its reference size and the capture size
    // beside it.
    JSON same = recordedChrome()
                    .with("controlsResolved", true)
                    .with("referenceCaptureSize", recordedChrome()["referenceSize"])
                    .with("surfacePolicy", "native");
    // A desktopChrome record inside the document replaces the version's record, and under a native
    // surface policy the recorded source stands.
    auto pane = Resolver::presentation(raw.with("desktopChrome", same), desktopPane(), fixtureCatalogue());
    EXPECT_EQ(pane.desktopChrome, same); // the document's record wins over the version's
    EXPECT_EQ(pane.artworkChromeSource, recordedChrome()["source"]);

    // Widened to a 1640 window: the reference width now equals the screen, but the artwork is
    // redrawn and must not claim the measured capture.
    JSON widened = same.with("referenceSize", parseJSON(R"({"w":1640,"h":87})")).with("surfacePolicy", "redraw");
    JSON wideRaw = raw.with("screen", raw["screen"].with("w", 1640)).with("desktopChrome", widened);
    // A redraw surface policy turns the source to seed whatever the reference width, here equal to
    // the 1640 screen width.
    auto redrawn = Resolver::presentation(wideRaw, desktopPane(), fixtureCatalogue());
    EXPECT_EQ(redrawn.desktopChrome, widened);
    EXPECT_EQ(redrawn.artworkChromeSource, seedArtwork());

    // Controls moved at the capture width (an address field refitted) are redrawn too.
    auto refitted = Resolver::presentation(raw.with("desktopChrome", same.with("surfacePolicy", "redraw")), desktopPane(),
        fixtureCatalogue());
    EXPECT_EQ(refitted.artworkChromeSource, seedArtwork());
}
