// Where recorded desktop chrome puts its controls and surfaces for the pane's width, which
// controls are hidden, and the fills of the toolbar and the tab strip.

#include "tests/chrome/DesktopNativeFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumora;
using test::nativeWindow;
using test::NativeSetup;
using test::parse;

namespace {

// Walks the descriptor's "controls" array in order and returns the first control whose "id"
// matches. If none matches, it records a non-fatal failure and returns JSON::null(), so the
// calling test goes on and reports its other placements. The result refers into `descriptor`, so
// the descriptor must outlive it.
const JSON& controlNamed(const JSON& descriptor, const std::string& id)
{
    for (const JSON& control : descriptor["controls"].array()) {
        if (control["id"].string() == id)
            return control;
    }
    ADD_FAILURE() << "no control " << id;
    return JSON::null();
}

// One expectation: the id of a control in the window's own descriptor and the rect that placedRect
// should give it.
struct Placement {
    std::string id;
    Rect expected;
};

// Looks up each control in `native.descriptor`, the descriptor the window was built from, not in a
// separate copy. x and width are compared within 1e-9 because they can come out fractional; the
// Safari reload, for example, sits at 212 + 546 × 673 / 700. y and height are compared exactly.
// `what` names the scenario in any failure message.
void expectPlacements(const DesktopNative& native, const std::vector<Placement>& placements, const std::string& what)
{
    for (const Placement& p : placements) {
        Rect placed = native.placedRect(controlNamed(native.descriptor, p.id));
        EXPECT_NEAR(placed.x, p.expected.x, 1e-9) << what << ": " << p.id;
        EXPECT_EQ(placed.y, p.expected.y) << what << ": " << p.id;
        EXPECT_NEAR(placed.width, p.expected.width, 1e-9) << what << ": " << p.id;
        EXPECT_EQ(placed.height, p.expected.height) << what << ": " << p.id;
    }
}

// Recorded at 1470 points; not placed by the resolver.
const char* kChromeDescriptor = R"({
    "referenceSize": {"w": 1470, "h": 88}, "tabStripHeight": 42, "barHeight": 88,
    "platformAdaptation": {"windows": {"tabLeadingOffset": 10}},
    "controls": [
        {"id": "left", "rect": [10, 49, 32, 32]},
        {"id": "right", "anchor": "right", "rect": [1428, 49, 32, 32]},
        {"id": "centre", "anchor": "center", "rect": [700, 10, 20, 20]},
        {"id": "stretch", "anchor": "stretch", "rect": [100, 50, 150, 30]},
        {"id": "wide", "anchor": "stretch", "rect": [100, 50, 1000, 30]},
        {"id": "three", "rect": [1, 2, 3]},
        {"id": "mixed", "rect": [5, "x", 7, 8]},
        {"id": "address", "anchor": "center", "rect": [400, 47, 600, 36]},
        {"id": "star", "role": "glyph", "rect": [950, 53, 24, 24]},
        {"id": "overhang", "role": "glyph", "rect": [990, 53, 24, 24]}
    ]
})";

}

// The recorded width is 1470. Going by the expectations, a pane that is d points narrower keeps
// left-anchored controls in place and moves right-anchored ones by d and centred ones by d / 2.
// Stretched ones lose d of their width. A rect that is not four elements becomes all zeros, and a
// non-number element becomes 0.
TEST(DesktopNativeLayout, AnchorsFollowTheChangeOfWidth)
{
    JSON descriptor = parse(kChromeDescriptor);
    // At the recorded width, every rect checked is exactly as recorded.
    expectPlacements(nativeWindow(descriptor),
        { { "left", { 10, 49, 32, 32 } }, { "right", { 1428, 49, 32, 32 } }, { "stretch", { 100, 50, 150, 30 } },
            { "star", { 950, 53, 24, 24 } } },
        "same width");
    // Worked numbers for d = 200. "right" moves from 1428 to 1228 and "centre" from 700 to 600.
    // "wide" goes from 1000 to 800 wide. "stretch" would be 150 − 200, below zero, so it is held
    // at 80. The centred address (400 to 1000) moves to 300. "star" spans 950 to 974, inside the
    // field, so it moves by the same 100. "overhang" ends at 1014, past 1000, so it stays.
    expectPlacements(nativeWindow(descriptor, { .screenWidth = 1270 }),
        {
            { "left", { 10, 49, 32, 32 } },
            { "right", { 1228, 49, 32, 32 } },
            { "centre", { 600, 10, 20, 20 } },
            { "stretch", { 100, 50, 80, 30 } }, // as the resolver stretches: never below 80
            { "wide", { 100, 50, 800, 30 } },
            { "three", { 0, 0, 0, 0 } },
            { "mixed", { 5, 0, 7, 8 } },
            { "address", { 300, 47, 600, 36 } },
            { "star", { 850, 53, 24, 24 } },     // inside the centred field: moves with it
            { "overhang", { 990, 53, 24, 24 } }, // reaches past the field's end: stays
        },
        "200 narrower");
    // Widening by 200 works the same way in reverse: +200 for "right", +100 for "centre", and +200
    // of width for "stretch" (150 to 350).
    expectPlacements(nativeWindow(descriptor, { .screenWidth = 1670 }),
        { { "right", { 1628, 49, 32, 32 } }, { "centre", { 800, 10, 20, 20 } }, { "stretch", { 100, 50, 350, 30 } } }, "200 wider");

    // Placed by the resolver: used as they stand, also on Windows.
    JSON resolved = descriptor.with("controlsResolved", true);
    // With "controlsResolved" set to true, the width change and the Windows tab offset are both
    // ignored, so "right" stays at 1428. A malformed rect still reads as all zeros.
    expectPlacements(nativeWindow(resolved, { .screenWidth = 1270, .platform = "windows" }),
        { { "right", { 1428, 49, 32, 32 } }, { "stretch", { 100, 50, 150, 30 } }, { "star", { 950, 53, 24, 24 } },
            { "three", { 0, 0, 0, 0 } } },
        "resolved");
    // Only the bool true counts.
    expectPlacements(nativeWindow(descriptor.with("controlsResolved", "true"), { .screenWidth = 1270 }),
        { { "right", { 1228, 49, 32, 32 } } }, "\"true\"");
}

// Safari's centred address field keeps its centre, which starts at 385 + 350 = 735, moving by half
// the width change. Its width becomes twice the clear room on the left, capped at the recorded 700
// and never below 80. Glyphs inside the field keep their fraction of its width.
TEST(DesktopNativeLayout, SafariRefitsItsAddressFieldBetweenItsNeighbours)
{
    JSON descriptor = parse(R"({
        "referenceSize": {"w": 1470}, "controls": [
            {"id": "window-close", "rect": [20, 20, 12, 12]},
            {"id": "back", "role": "glyph", "rect": [138, 14, 24, 24]},
            {"id": "history-capsule", "rect": [132, 12, 72, 28]},
            {"id": "address", "anchor": "center", "rect": [385, 11, 700, 30]},
            {"id": "reload", "role": "glyph", "rect": [1058, 14, 24, 24]},
            {"id": "share", "role": "glyph", "anchor": "right", "rect": [1340, 12, 28, 28]}
        ]})");
    // Builds a Safari window from the same descriptor at the given pane width; the other setup
    // values are left at their defaults.
    auto safari = [&](double width) { return nativeWindow(descriptor, { .browser = "safari-desktop", .screenWidth = width }); };
    // Room to the left ends at the capsule (204), to the right at the share button.
    expectPlacements(safari(1470), { { "address", { 385, 11, 700, 30 } }, { "reload", { 1058, 14, 24, 24 } } }, "same width");
    // Going 1000 wider moves the centre from 735 to 1235. The field stays 700 wide, so x = 885,
    // and reload keeps its 673 offset: 1558.
    expectPlacements(safari(2470), { { "address", { 885, 11, 700, 30 } }, { "reload", { 1558, 14, 24, 24 } } }, "never wider");
    // 500 narrower: centre 485, 273 clear on the left, so 546 wide; reload keeps its fraction.
    expectPlacements(safari(970), { { "address", { 212, 11, 546, 30 } }, { "reload", { 212 + 546.0 * 673 / 700, 14, 24, 24 } } },
        "squeezed");
    // 1000 narrower puts the centre at 235. That leaves 235 − 212 = 23 clear, which would give a
    // width of 46. The width is held at 80 around the centre instead: 235 − 40 = 195.
    expectPlacements(safari(470), { { "address", { 195, 11, 80, 30 } } }, "never below 80");
    // Chrome keeps the anchored field.
    expectPlacements(nativeWindow(descriptor, { .screenWidth = 970 }), { { "address", { 135, 11, 700, 30 } } }, "chrome");

    // A field without width (it counts as its own left neighbour, so it stays without width): a
    // glyph in it has no fraction of the field and keeps its anchored place; the numbers stay
    // finite.
    JSON zero = parse(R"({"referenceSize": {"w": 1470}, "controls": [
        {"id": "address", "anchor": "center", "rect": [700, 10, 0, 30]},
        {"id": "reload", "role": "glyph", "rect": [700, 14, 0, 24]}]})");
    // With the pane 200 narrower, the field's centre moves by 100, from 700 to 600. Both controls
    // keep zero width and end at x 600, with no division by the zero width leaking into the
    // result.
    expectPlacements(nativeWindow(zero, { .browser = "safari-desktop", .screenWidth = 1270 }),
        { { "address", { 600, 10, 0, 30 } }, { "reload", { 600, 14, 0, 24 } } }, "zero-width field");
}

// On Windows, controls whose top lies in the 42-point tab strip move right by tabLeadingOffset
// (10). The tab list moves to S − 168, which is 1470 − 168 = 1302 here. Controls below the strip,
// the right-anchored pinned glyph and window-close keep their recorded places.
TEST(DesktopNativeLayout, WindowsMovesTheTabRowAsTheResolverDoes)
{
    JSON descriptor = parse(R"({
        "referenceSize": {"w": 1470}, "tabStripHeight": 42,
        "platformAdaptation": {"windows": {"tabLeadingOffset": 10}},
        "controls": [
            {"id": "active-tab", "role": "tab", "rect": [78, 6, 240, 36]},
            {"id": "tab-list", "role": "glyph", "rect": [1434, 9, 24, 24]},
            {"id": "tab-search", "role": "glyph", "rect": [1400, 9, 24, 24]},
            {"id": "profile-glyph", "role": "glyph", "rect": [1390, 9, 24, 24]},
            {"id": "window-close", "rect": [1400, 0, 46, 42]},
            {"id": "pinned", "anchor": "right", "rect": [1300, 9, 24, 24]},
            {"id": "toolbar-button", "rect": [10, 49, 32, 32]},
            {"id": "low-tab-list", "rect": [1434, 50, 24, 24]},
            {"id": "straddling", "rect": [500, 30, 24, 24]}
        ]})");
    // Same setup, but its only control is a tab list recorded at y 50, below the tab strip. It
    // checks that the tab list's move does not depend on which row it sits in.
    JSON lowTabList = descriptor.with("controls", JSON(JSON::Array { parse(R"({"id": "tab-list", "rect": [1434, 50, 24, 24]})") }));

    // Chrome puts tab-search at the leading edge (8). profile-glyph gets the +10 offset (1390 to
    // 1400). "straddling" has its top at 30, which is under 42, so it moves even though its bottom
    // reaches y 54.
    expectPlacements(nativeWindow(descriptor, { .platform = "windows" }),
        {
            { "active-tab", { 88, 6, 240, 36 } },
            { "tab-list", { 1302, 9, 24, 24 } },   // S − 168
            { "tab-search", { 8, 9, 24, 24 } },    // Chrome puts it first
            { "profile-glyph", { 1400, 9, 24, 24 } },
            { "window-close", { 1400, 0, 46, 42 } },
            { "pinned", { 1300, 9, 24, 24 } },
            { "toolbar-button", { 10, 49, 32, 32 } },
            { "straddling", { 510, 30, 24, 24 } }, // its top is in the row
        },
        "chrome");
    // Edge swaps the two glyphs: tab-search goes to the trailing side (1294) and profile-glyph to
    // the leading side (12).
    expectPlacements(nativeWindow(descriptor, { .browser = "edge-desktop", .platform = "windows" }),
        { { "tab-search", { 1294, 9, 24, 24 } }, { "profile-glyph", { 12, 9, 24, 24 } }, { "tab-list", { 1302, 9, 24, 24 } } }, "edge");
    // No platform is given here; the surface-pro device alone makes the window count as Windows.
    expectPlacements(nativeWindow(lowTabList, { .device = "surface-pro" }), { { "tab-list", { 1302, 50, 24, 24 } } }, "any row");
    // With the default platform, nothing moves: the tab keeps x 78 and the tab list keeps x 1434.
    expectPlacements(nativeWindow(descriptor), { { "active-tab", { 78, 6, 240, 36 } }, { "tab-list", { 1434, 9, 24, 24 } } }, "macOS");
}

// For firefox-desktop, only the JSON boolean true in "hidden" hides a control; the string "true"
// does not. "share" is hidden from version 157 and shown at 156.
TEST(DesktopNativeLayout, HiddenControls)
{
    struct Case {
        std::string control, version;
        bool hidden;
    } cases[] = {
        { R"({"id": "a", "hidden": true})", "160", true },
        { R"({"id": "a", "hidden": "true"})", "160", false },
        { R"({"id": "share"})", "157", true },
        { R"({"id": "share"})", "156", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(nativeWindow(JSON(), { .browser = "firefox-desktop", .version = c.version }).isHidden(parse(c.control)), c.hidden)
            << c.control << " " << c.version;
    // Without the firefox-desktop browser, "share" stays visible even at version 157.
    EXPECT_FALSE(nativeWindow(JSON(), { .version = "157" }).isHidden(parse(R"({"id": "share"})")));
}

// Each toolbar sample becomes a stop at point.x / referenceSize.w, so 0 gives 0 and 1000 gives 1.
// The third sample has no point, so it gets position 0, and its rgb is missing blue, so blue
// counts as 0, giving (0, 255, 0). A bar with no samples gets its palette colour and no stops.
TEST(DesktopNativeLayout, BarFillsFromRecordedSamples)
{
    JSON descriptor = parse(R"({"referenceSize": {"w": 1000}, "palette": {"toolbar": [1, 2, 3], "tabs": [4, 5, 6],
        "toolbarSamples": [{"rgb": [255, 0, 0], "point": [0, 4]}, {"rgb": [0, 0, 255], "point": [1000, 4]},
                           {"rgb": [0, 255], "point": []}]}})");
    DesktopBarFill toolbar = nativeWindow(descriptor).barFill("toolbar");
    EXPECT_EQ(toolbar.stops,
        (std::vector<DesktopBarFill::Stop> { { 0, Color::bytes(255, 0, 0) }, { 1, Color::bytes(0, 0, 255) }, { 0, Color::bytes(0, 255, 0) } }));
    EXPECT_EQ(nativeWindow(descriptor).barFill("tabs"), (DesktopBarFill { Color::bytes(4, 5, 6), {} }));
    EXPECT_EQ(nativeWindow(descriptor, { .browser = "safari-desktop", .theme = "dark" }).barFill("toolbar").stops.size(), 0u);
    // Without a reference width the samples have no place: the palette colour.
    EXPECT_EQ(nativeWindow(descriptor.with("referenceSize", JSON::emptyObject())).barFill("toolbar"),
        (DesktopBarFill { Color::bytes(1, 2, 3), {} }));

    // The gradient runs across the whole drawing, left to right.
    JSON twoStops = parse(R"({"referenceSize": {"w": 1000}, "barHeight": 20, "palette": {
        "toolbarSamples": [{"rgb": [255, 0, 0], "point": [0, 4]}, {"rgb": [0, 0, 255], "point": [1000, 4]}]}})");
    // Drawn 200 pixels wide. Pixel 0 is sampled at x 0.5, which is 0.0025 of the way along. Red is
    // 255 × 0.9975 ≈ 254.4, giving FE, and blue is 255 × 0.0025 ≈ 0.64, giving 01. Pixel 199 is
    // the mirror image.
    auto drawn = test::drawNative(nativeWindow(twoStops, { .screenWidth = 200 }), 200, 20);
    // Sampled at the pixels' centres, half a pixel in from either end.
    EXPECT_EQ(test::pixelAt(drawn.surface.get(), 0, 10), "FE0001");
    EXPECT_EQ(test::pixelAt(drawn.surface.get(), 199, 10), "0100FE");
}
