// Where the keyboard sits, what covers it and how wide its keys may be, from resolved panes
// written out here and the keyboard fixture catalogue (never the shipped one).

#include "chrome/keyboards/KeyboardTables.h"
#include "chrome/keyboards/KeyboardView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace lumora;

namespace {

// Reads the whole fixture file through its stream buffer into one string and parses it. A parse
// failure is recorded against the running test before the result is dereferenced.
Catalogue fixtureCatalogue()
{
    std::ifstream file(std::filesystem::path(LUMORA_SOURCE_DIR) / "tests/fixtures/keyboard/lumora-catalogue.json");
    std::stringstream text;
    text << file.rdbuf();
    auto catalogue = Catalogue::fromData(text.str());
    EXPECT_TRUE(catalogue) << "the keyboard fixture catalogue does not load";
    return *catalogue;
}

const KeyboardTables& fixtureTables()
{
    // Function-local static, so the tables are built once from the fixture catalogue and shared by
    // every test in the process. A test that needs other values copies them first, as the portrait
    // cap test does.
    static const KeyboardTables tables = KeyboardTables::build(fixtureCatalogue());
    return tables;
}

JSON decode(const std::string& text)
{
    // When decoding fails, the bad text goes into the failure message and a default JSON is
    // returned, so the pane is still built.
    auto json = JSON::decode(text);
    EXPECT_TRUE(json) << text;
    return json ? *json : JSON();
}

// A resolved pane: a screen, a selection and whatever members `extra` adds.
ResolvedPane resolvedPane(double w, double h, const std::string& device, const std::string& orientation, const std::string& extra = {})
{
    // Builds the JSON by hand, and `extra` is spliced in after a comma inside the top-level
    // object. std::to_string prints six decimals, so resolvedPane(402, 874, "iphone-17",
    // "portrait") yields
    // {"screen":{"w":402.000000,"h":874.000000},"selection":{"device":"iphone-17","orientation":"portrait"}}.
    // Device and orientation go in unescaped, so they must not hold quotes or backslashes.
    std::string text = R"({"screen":{"w":)" + std::to_string(w) + R"(,"h":)" + std::to_string(h) + R"(},"selection":{"device":")" + device
        + R"(","orientation":")" + orientation + "\"}" + (extra.empty() ? "" : "," + extra) + "}";
    return ResolvedPane(decode(text), "", "", JSON());
}

Pane paneFor(const std::string& device, const std::string& browser, const std::string& os = "26.1")
{
    // Only the device, OS and browser vary across these tests; the other constructor arguments
    // stay fixed.
    Pane pane(device, "default", os, browser, "26", "compact");
    // Opening the keyboard is what lets isShown pass its first check; the IsShown test clears it
    // on a copy.
    pane.keyboardOpen = true;
    return pane;
}

KeyboardView view(const Pane& pane, const ResolvedPane& resolved)
{
    return KeyboardView(pane, resolved, std::nullopt, fixtureTables());
}

// One bar whose artwork holds the given shapes.
std::string barsWithShapes(const std::string& shapes, const std::string& moreBars = {})
{
    // Yields a "bars" member for `extra`: one top status bar 20 high at y 0 whose artwork holds
    // `shapes`, followed by any further bar objects in `moreBars`.
    return R"("bars":[{"edge":"top","kind":"status","height":20,"y":0,"artwork":{"shapes":[)" + shapes + "]}}"
        + (moreBars.empty() ? "" : "," + moreBars) + "]";
}

void expectRect(const Rect& actual, const Rect& expected, const std::string& what)
{
    // Each field is compared within 1e-9 rather than exactly, so fractional heights such as 223.5
    // and 222.9 compare reliably. `what` labels any failure.
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
    EXPECT_NEAR(actual.width, expected.width, 1e-9) << what;
    EXPECT_NEAR(actual.height, expected.height, 1e-9) << what;
}

}

TEST(KeyboardTables, BuiltFromTheCatalogueHandedIn)
{
    const KeyboardTables& tables = fixtureTables();
    // Only the catalogue's phone-family devices are listed, so an iPad never shows up here.
    EXPECT_EQ(tables.phoneDeviceIDs, (std::set<std::string, std::less<>> { "iphone-17", "iphone-se-3", "pixel-9" }));
    // 375 of the bottom bars: not the 300 of a top bar, the 200 of a tablet, the 0 of an empty
    // rect or the 100 of an inferred keyboard.
    EXPECT_EQ(tables.narrowestPortraitKeyboardWidth, 375);

    using Profile = KeyboardTables::LandscapeProfile;
    // Only two devices keep landscape profiles; the others are dropped for being unmeasured, empty
    // or without a version.
    EXPECT_EQ(tables.landscapeKeyboardProfiles.size(), 2u);
    // In catalogue order; the top bars' keyboard before the bottom bars'; unmeasured, empty and
    // version-less profiles skipped.
    EXPECT_EQ(tables.landscapeKeyboardProfiles.at("iphone-17"),
        (std::vector<Profile> { { "18.4", { 0, 170, 874, 232 } }, { "26.0", { 40, 0, 794, 224 } } }));
    // A non-string version reads as the empty text, a non-number rect element as 0.
    EXPECT_EQ(tables.landscapeKeyboardProfiles.at("pixel-9"),
        (std::vector<Profile> { { "15", { 0, 0, 808, 240 } }, { "", { 0, 0, 808, 240 } } }));

    // A catalogue without profiles gives the phones and nothing else.
    KeyboardTables bare = KeyboardTables::build(*Catalogue::fromData(
        R"({"schemaVersion":1,"devices":[{"id":"p","family":"phone"},{"family":"phone"}],"browsers":[{"id":"b"}]})"));
    // A phone device with no id is still collected, under the empty string.
    EXPECT_EQ(bare.phoneDeviceIDs, (std::set<std::string, std::less<>> { "", "p" }));
    // With no keyboard measurements, the narrowest width is 0, which the cap test shows disables
    // the portrait cap.
    EXPECT_EQ(bare.narrowestPortraitKeyboardWidth, 0);
    EXPECT_TRUE(bare.landscapeKeyboardProfiles.empty());
}

TEST(KeyboardTables, LandscapeRectByOSVersion)
{
    KeyboardTables tables;
    // Each rect is tagged by its x value, so element [0] of the result shows which profile was
    // picked.
    auto rect = [](double n) { return KeyboardRect { n, 0, 1, 1 }; };
    // These cases show the lookup takes an exact version match when there is one, and otherwise
    // the greatest version. Versions compare as numeric components, so "26.00" equals "26.0" and
    // the earlier entry (tag 3) wins over tag 5.
    tables.landscapeKeyboardProfiles["phone"] = {
        { "9", rect(1) }, { "18.4", rect(2) }, { "26.0", rect(3) }, { "10", rect(4) }, { "26.00", rect(5) }, { "26.0", rect(6) },
    };
    // For "2" there is no exact match, so the greatest wins: 1 followed by 40 zeros is one more
    // than 40 nines, and "0009" is just 9. That gives tag 7.
    tables.landscapeKeyboardProfiles["long"] = {
        { "1" + std::string(40, '0'), rect(7) }, { "9" + std::string(39, '9'), rect(8) }, { "0009", rect(9) },
    };
    tables.landscapeKeyboardProfiles["empty"] = {};
    struct Case {
        std::string device, os;
        std::optional<double> found;
    } cases[] = {
        { "phone", "18.4", 2 },  // exactly
        { "phone", "9", 1 },
        { "phone", "26.1", 3 },  // the greatest: 26.0 beats 18.4 and 10 beats 9; the first of equals wins
        { "phone", "", 3 },
        { "long", "2", 7 },      // digit runs longer than any integer type still compare by value
        { "empty", "26", std::nullopt },
        { "unknown", "26", std::nullopt },
    };
    for (const auto& c : cases) {
        auto found = tables.landscapeKeyboardRect(c.device, c.os);
        ASSERT_EQ(found.has_value(), c.found.has_value()) << c.device << " " << c.os;
        if (found) {
            // Only the tag is checked. The rest of each rect is {0, 1, 1} in every profile.
            EXPECT_EQ((*found)[0], *c.found) << c.device << " " << c.os;
        }
    }
}

TEST(KeyboardView, FrameFromShapeTableOrHeight)
{
    // A 336-high rect starting at y 500. In the 800-high screens below it runs past the bottom, to
    // 836, and is still taken as it is.
    const std::string keyboardShape = R"({"id":"kb","glyphs":["system-keyboard"],"rect":[0,500,390,336]})";
    struct Case {
        std::string what;
        Pane pane;
        ResolvedPane resolved;
        Rect frame;
        Rect drawFrame;
        bool landscapePhone;
    } cases[] = {
        { "no shape, no numeric height", paneFor("iphone-17", "safari-ios"),
            resolvedPane(402, 874, "iphone-17", "portrait", R"("keyboard":{"height":"336"})"), { 0, 874, 402, 0 }, { 0, 874, 402, 0 }, false },
        { "the height strip", paneFor("iphone-17", "safari-ios"),
            resolvedPane(402, 874, "iphone-17", "portrait", R"("keyboard":{"height":336})"), { 0, 538, 402, 336 }, { 0, 538, 402, 336 }, false },
        { "a measured shape, even past the screen", paneFor("iphone-17", "safari-ios"),
            resolvedPane(390, 800, "iphone-17", "portrait", barsWithShapes(keyboardShape) + R"(,"keyboard":{"height":100})"),
            { 0, 500, 390, 336 }, { 0, 500, 390, 336 }, false },
        { "only the first keyboard shape counts, even with a short rect", paneFor("iphone-17", "safari-ios"),
            resolvedPane(390, 800, "iphone-17", "portrait",
                barsWithShapes(R"({"glyphs":["system-keyboard"],"rect":[0,1,2]},)" + keyboardShape) + R"(,"keyboard":{"height":100})"),
            { 0, 700, 390, 100 }, { 0, 700, 390, 100 }, false },
        { "landscape 26.1 takes the 26.0 rect on the bottom edge, 224 high: the whole width", paneFor("iphone-17", "safari-ios", "26.1"),
            resolvedPane(874, 402, "iphone-17", "landscape", R"("keyboard":{"height":209})"), { 40, 178, 794, 224 }, { 0, 178, 874, 224 }, true },
        { "landscape 18.4 takes its own", paneFor("iphone-17", "safari-ios", "18.4"),
            resolvedPane(874, 402, "iphone-17", "landscape", R"("keyboard":{"height":209})"), { 0, 170, 874, 232 }, { 0, 170, 874, 232 }, true },
        { "an Android browser infers nothing", paneFor("iphone-17", "chrome-android", "26.1"),
            resolvedPane(874, 402, "iphone-17", "landscape", R"("keyboard":{"height":209})"), { 0, 193, 874, 209 }, { 0, 193, 874, 209 }, false },
        { "a device without table entries", paneFor("iphone-se-3", "safari-ios"),
            resolvedPane(667, 375, "iphone-se-3", "landscape", R"("keyboard":{"height":200})"), { 0, 175, 667, 200 }, { 0, 175, 667, 200 }, false },
        { "a measured landscape Android keyboard is a landscape phone keyboard too", paneFor("pixel-9", "chrome-android"),
            resolvedPane(808, 360, "pixel-9", "landscape",
                barsWithShapes(R"({"glyphs":["system-keyboard"],"rect":[10,136,700,223.5]})")),
            { 10, 136, 700, 223.5 }, { 0, 136, 808, 223.5 }, true },
        { "222.9 high keeps its own width", paneFor("pixel-9", "chrome-android"),
            resolvedPane(808, 360, "pixel-9", "landscape",
                barsWithShapes(R"({"glyphs":["system-keyboard"],"rect":[10,136,700,222.9]})")),
            { 10, 136, 700, 222.9 }, { 10, 136, 700, 222.9 }, true },
    };
    // Each case checks three things: the logical frame, the frame the keyboard is drawn in, and
    // whether it counts as a landscape phone keyboard. The two frames differ only when the drawing
    // is widened to the screen.
    for (const auto& c : cases) {
        KeyboardView v = view(c.pane, c.resolved);
        expectRect(v.keyboardFrame(), c.frame, c.what);
        expectRect(v.keyboardDrawFrame(), c.drawFrame, c.what);
        EXPECT_EQ(v.isLandscapePhoneKeyboard(), c.landscapePhone) << c.what;
    }
}

TEST(KeyboardView, ColumnInsetsAndKeyAreaWidth)
{
    // Builds the side-cluster cutout member together with a keyboard member; by default the
    // keyboard is a 300-high strip.
    auto column = [](double width, const std::string& edge, const std::string& keyboard = R"({"height":300})") {
        return R"("cutout":{"type":"side-cluster","column":{"width":)" + std::to_string(width) + R"(,"edge":")" + edge
            + R"("}},"keyboard":)" + keyboard;
    };
    struct Case {
        std::string what;
        ResolvedPane resolved;
        KeyboardInsets insets;
        double keyArea;
    } cases[] = {
        { "a left column over the whole keyboard height", resolvedPane(844, 390, "iphone-17", "portrait", column(59, "left")),
            { 0, 59, 0, 0 }, 455 },
        { "a right column", resolvedPane(844, 390, "iphone-17", "portrait", column(59, "right")), { 0, 0, 0, 59 }, 455 },
        { "an edge that is no side", resolvedPane(844, 390, "iphone-17", "portrait", column(59, "top")), { 0, 0, 0, 0 }, 455 },
        { "a column wider than the screen is the screen", resolvedPane(300, 600, "iphone-17", "portrait", column(400, "left")),
            { 0, 300, 0, 0 }, 0 },
        { "no column", resolvedPane(390, 844, "iphone-17", "portrait", R"("keyboard":{"height":300})"), { 0, 0, 0, 0 }, 390 },
        { "a column beside a measured keyboard that does not reach it", resolvedPane(844, 390, "iphone-17", "portrait",
            column(59, "left") + "," + barsWithShapes(R"({"glyphs":["system-keyboard"],"rect":[100,90,600,300]})")), { 0, 0, 0, 0 }, 455 },
    };
    for (const auto& c : cases) {
        KeyboardView v = view(paneFor("iphone-17", "safari-ios"), c.resolved);
        EXPECT_EQ(v.columnInsets(), c.insets) << c.what;
        EXPECT_NEAR(v.keyAreaWidth(), c.keyArea, 1e-9) << c.what;
    }
}

TEST(KeyboardView, PortraitKeyAreaIsCappedByTheNarrowestMeasuredKeyboard)
{
    ResolvedPane wide = resolvedPane(700, 1000, "iphone-17", "portrait", R"("keyboard":{"height":300})");
    auto keyArea = [&](const std::string& device, double narrowest, const ResolvedPane& resolved) {
        // A copy of the shared tables, so changing the narrowest width here leaves every other
        // test's tables alone.
        KeyboardTables tables = fixtureTables();
        tables.narrowestPortraitKeyboardWidth = narrowest;
        return KeyboardView(paneFor(device, "safari-ios"), resolved, std::nullopt, tables).keyAreaWidth();
    };
    // With a narrowest width of 375, a 700-wide phone screen is capped to 455, the same cap the
    // column test shows on 844.
    EXPECT_EQ(keyArea("iphone-17", 375, wide), 455);
    EXPECT_EQ(keyArea("ipad-pro-11", 375, wide), 700);     // an iPad keeps its full width
    EXPECT_EQ(keyArea("iphone-17", 50, wide), 700);        // 55 or less disables the cap
    EXPECT_EQ(keyArea("iphone-17", 0, wide), 700);         // so does no measurement
    // Landscape phones, measured or inferred, are not capped.
    EXPECT_EQ(keyArea("iphone-17", 375, resolvedPane(874, 402, "iphone-17", "landscape", R"("keyboard":{"height":209})")), 794);
    EXPECT_EQ(keyArea("iphone-se-3", 375, resolvedPane(667, 375, "iphone-se-3", "landscape", R"("keyboard":{"height":200})")), 667);
}

TEST(KeyboardView, SystemAreaInsets)
{
    // The keyboard spans y 500 to 844 across 390.
    const std::string keyboard = R"({"glyphs":["system-keyboard"],"rect":[0,500,390,344]})";
    // A bottom nav bar from y 800, which overlaps the keyboard by 844 − 800 = 44.
    const std::string navBar = R"({"edge":"bottom","kind":"nav","height":48,"y":800})";
    struct Case {
        std::string what;
        std::string members;
        KeyboardInsets insets;
    } cases[] = {
        { "a letterbox taller than wide on the right half", barsWithShapes(keyboard + R"(,{"id":"cutout-letterbox","rect":[350,0,40,844]})"),
            { 0, 0, 0, 40 } },
        { "a letterbox on the left half", barsWithShapes(keyboard + R"(,{"id":"cutout-letterbox","rect":[-10,0,40,844]})"), { 0, 30, 0, 0 } },
        { "a navigation paint strip wider than tall",
            barsWithShapes(keyboard + R"(,{"id":"system-navigation-paint","rect":[0,820,390,24]})", navBar), { 0, 0, 24, 0 } },
        { "the largest of several", barsWithShapes(keyboard + R"(,{"id":"system-navigation-paint","rect":[0,820,390,24]},)"
                                                      R"({"id":"system-navigation-paint","rect":[0,810,390,34]})"), { 0, 0, 34, 0 } },
        { "a system shape with three numbers is ignored, without the bar rule",
            barsWithShapes(keyboard + R"(,{"id":"system-navigation-paint","rect":[0,820,390]})", navBar), { 0, 0, 0, 0 } },
        { "a strip that only touches the keyboard's top covers none of it",
            barsWithShapes(keyboard + R"(,{"id":"system-navigation-paint","rect":[0,480,390,20]})"), { 0, 0, 0, 0 } },
        { "without system shapes, a bottom nav bar", barsWithShapes(keyboard, navBar), { 0, 0, 44, 0 } },
        { "a top nav bar does not count", barsWithShapes(keyboard, R"({"edge":"top","kind":"nav","height":48,"y":800})"), { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        // The pane is an Android browser on pixel-9, portrait, so the insets come only from the
        // shapes and bars in each case.
        KeyboardView v = view(paneFor("pixel-9", "chrome-android"), resolvedPane(390, 844, "pixel-9", "portrait", c.members));
        EXPECT_EQ(v.systemAreaInsets(), c.insets) << c.what;
    }
}

TEST(KeyboardView, ChoosesItsContent)
{
    struct Case {
        std::string browser;
        std::string members;
        KeyboardContent content;
    } cases[] = {
        { "safari-ios", "", KeyboardContent::IOS },
        { "safari-ios", R"("platform":"android")", KeyboardContent::Android },
        { "chrome-android", "", KeyboardContent::Android },
        { "samsung-internet", "", KeyboardContent::Android }, // without a "platform"
        { "chrome-android", R"("keyboard":{"presentation":"hardware-keyboard-attached"})", KeyboardContent::Hardware },
        { "safari-ios", R"("keyboard":{"presentation":"hardware-keyboard-attached"})", KeyboardContent::Hardware },
        { "safari-ios", R"("keyboard":{"presentation":"Hardware-keyboard-attached"})", KeyboardContent::IOS },
    };
    for (const auto& c : cases) {
        KeyboardView v = view(paneFor("pixel-9", c.browser), resolvedPane(390, 844, "pixel-9", "portrait", c.members));
        EXPECT_EQ(v.content(), c.content) << c.browser << " " << c.members;
    }
}

TEST(KeyboardView, IsShownOnlyWithAPositiveNumericHeight)
{
    Pane open = paneFor("iphone-17", "safari-ios");
    Pane closed = open;
    closed.keyboardOpen = false;
    auto with = [](const std::string& keyboard) { return resolvedPane(402, 874, "iphone-17", "portrait", R"("keyboard":)" + keyboard); };
    // All three must hold: the pane's keyboard is open, the height is a number, and that number is
    // above zero. A string "336", a 0 or a null keyboard each fails.
    EXPECT_TRUE(KeyboardView::isShown(open, with(R"({"height":336})")));
    EXPECT_FALSE(KeyboardView::isShown(closed, with(R"({"height":336})")));
    EXPECT_FALSE(KeyboardView::isShown(open, with(R"({"height":0})")));
    EXPECT_FALSE(KeyboardView::isShown(open, with(R"({"height":"336"})")));
    EXPECT_FALSE(KeyboardView::isShown(open, with("null")));
}
