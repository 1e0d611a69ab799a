// Recorded desktop glyphs: the rectangle path syntax, how a recording is stretched and coloured
// (backdrops, ink overrides, progress), and which glyph each control shows.

#include "chrome/desktop/NativeDesktopGlyph.h"
#include "tests/chrome/DesktopNativeFixture.h"

#include <gtest/gtest.h>

#include <charconv>
#include <random>
#include <regex>
#include <string>
#include <vector>

using namespace lumora;
using test::nativeWindow;
using test::NativeSetup;
using test::parse;

namespace {

// Builds the JSON form of a recording: its width and height and a "paths" array of { d, fill }
// entries, kept in the given order so each entry is one run.
JSON recording(double width, double height, const std::vector<std::pair<std::string, std::string>>& paths)
{
    JSON::Array list;
    for (const auto& [d, fill] : paths)
        list.push_back(JSON { { "d", d }, { "fill", fill } });
    return JSON { { "width", width }, { "height", height }, { "paths", JSON(std::move(list)) } };
}

// Paints the glyph over the whole side × side ARGB32 surface. A failed paint is reported as a test
// failure, but the surface is still returned so the caller's checks run.
test::Surface drawn(const NativeDesktopGlyph& glyph, int side)
{
    auto surface = test::makeSurface(side, side, CAIRO_FORMAT_ARGB32);
    EXPECT_TRUE(test::paint(surface.get(), [&](cairo_t* cr) { glyph.draw(cr, { 0, 0, double(side), double(side) }); }));
    return surface;
}

// The rectangles std::regex finds with the recorder's pattern: the reference for short strings.
std::vector<Rect> regexRectangles(const std::string& d)
{
    // An unsigned move pair separated by exactly one space, then h width and v height, then a
    // relative h- or an absolute H return whose digits are matched but not captured, then Z or z.
    // Numbers may start with a dot (".25") but need a digit after any dot, so "2." does not match.
    // The pattern is static, so it is compiled only once.
    static const std::regex pattern(R"(M([0-9]*\.?[0-9]+) ([0-9]*\.?[0-9]+)h([0-9]*\.?[0-9]+)v([0-9]*\.?[0-9]+)(?:h-[0-9.]+|H[0-9.]+)[Zz])");
    std::vector<Rect> found;
    // The iterator returns non-overlapping matches from left to right and skips anything between
    // them. In "xx MM2 3h10v4h-10Z yy" the match starts at the second M.
    for (auto it = std::sregex_iterator(d.begin(), d.end(), pattern); it != std::sregex_iterator(); ++it) {
        auto number = [&](int i) {
            std::string text = (*it)[i].str();
            double value = 0;
            // The captured text always has the pattern's number form. If from_chars still rejected
            // it, value would stay 0.
            std::from_chars(text.data(), text.data() + text.size(), value);
            return value;
        };
        // Groups 1 to 4 are x, y, width and height, in that order.
        found.push_back({ number(1), number(2), number(3), number(4) });
    }
    return found;
}

}

TEST(NativeDesktopGlyph, RectanglePathSyntax)
{
    struct Case {
        std::string d;
        std::vector<Rect> rectangles;
    } cases[] = {
        { "M2 3h10v4h-10Z", { { 2, 3, 10, 4 } } },
        { "M2 3h10v4H2z", { { 2, 3, 10, 4 } } },
        { "M1.5 .25h3v4h-3.0.z", { { 1.5, 0.25, 3, 4 } } }, // the line back's length is never read
        { "M0 0h1v1h-1ZM2 2h1v1H2Z", { { 0, 0, 1, 1 }, { 2, 2, 1, 1 } } },
        { "xx MM2 3h10v4h-10Z yy", { { 2, 3, 10, 4 } } },
        { "M2 3h10v4h-10", {} },    // not closed
        { "M-2 3h10v4h-10Z", {} },  // negative
        { "M2 3C1 1 2 2 3 3Z", {} }, // a curve
        { "M2  3h10v4h-10Z", {} },
        { "M2,3h10v4h-10Z", {} },
        { "M1e2 3h1v1h-1Z", {} },
        { "M2. 3h1v1h-1Z", {} },
        { "M1.2.3 3h1v1h-1Z", {} },
        { "M2 3h10v4h+10Z", {} },
        { "M2 3h10v4hZ", {} },
        { "", {} },
    };
    // Each failing case prints its path string.
    for (const Case& c : cases)
        EXPECT_EQ(desktopGlyphRectangles(c.d), c.rectangles) << c.d;

    // The scanner finds what the pattern finds, on many short strings of the syntax's characters.
    std::mt19937 random(26);
    const std::string alphabet = "M0123456789. hvHZz-";
    const std::vector<std::string> pieces = { "M1 2h3v4h-3Z", "M.5 1.25h2v3H0z", "h-", "H1", "v2", "M", " ", "." };
    for (int i = 0; i < 4000; ++i) {
        std::string d;
        // Each string has 0 to 11 tokens, so it may be empty. A token is a whole piece about one
        // time in three, otherwise a single character, which keeps near-valid rectangles common.
        int length = int(random() % 12);
        for (int j = 0; j < length; ++j) {
            if (random() % 3 == 0)
                d += pieces[random() % pieces.size()];
            else
                d += alphabet[random() % alphabet.size()];
        }
        // ASSERT stops at the first disagreement, which keeps the output to one offending string.
        ASSERT_EQ(desktopGlyphRectangles(d), regexRectangles(d)) << "'" << d << "'";
    }

    // A very long recorded path is read without recursion.
    std::string repeated;
    // 100000 copies make a path of 1.2 million characters, and every copy must still come back as
    // a rectangle.
    for (int i = 0; i < 100000; ++i)
        repeated += "M1 2h3v4h-3Z";
    EXPECT_EQ(desktopGlyphRectangles(repeated).size(), 100000u);
    // An x coordinate of 2^20 sevens followed by a path that never closes must give no rectangle.
    EXPECT_TRUE(desktopGlyphRectangles("M" + std::string(1 << 20, '7') + " 1h1v1h-1").empty());
}

TEST(NativeDesktopGlyph, ARecordingIsStretchedToItsFrame)
{
    struct Case {
        std::string d;
        test::PixelBox box;
    } cases[] = {
        { "M2 3h10v4h-10Z", { 4, 6, 20, 8 } },
        { "M2 3h10v4H2z", { 4, 6, 20, 8 } },
        { "M2 3h10v4h-10", {} },
        { "M-2 3h10v4h-10Z", {} },
        { "M2 3C4 4 6 6 8 8Z", {} },
    };
    for (const Case& c : cases) {
        // A 20 × 20 recording drawn into 40 pixels is scaled by 2, so "M2 3h10v4" inks the box x
        // 4, y 6, width 20, height 8. Rejected paths expect the empty box.
        auto surface = drawn(NativeDesktopGlyph { .glyph = recording(20, 20, { { c.d, "000000" } }) }, 40);
        auto box = test::inkBox(surface.get());
        EXPECT_EQ(std::tie(box.x, box.y, box.width, box.height), std::tie(c.box.x, c.box.y, c.box.width, c.box.height)) << c.d;
    }
    // Two rectangles of one run are one shape in one colour; a size below 1 counts as 1.
    auto fills = NativeDesktopGlyph { .glyph = recording(0.5, -3, { { "M0 0h1v1h-1ZM0 0h1v1h-1Z", "#FF0000" } }) }.fills({ 10, 10 });
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].color, Color::hex("FF0000"));
    Path twice;
    twice.addRect({ 0, 0, 10, 10 });
    twice.addRect({ 0, 0, 10, 10 });
    // The shape holds both rectangles, so a repeated rectangle is kept rather than merged.
    EXPECT_EQ(fills[0].shape, twice);
}

TEST(NativeDesktopGlyph, ColoursBackdropsAndOverrides)
{
    const std::string square = "M0 0h1v1h-1Z";
    // Labels each fill as its hex digits "@" its alpha in percent, rounded. An alpha of 0.5 gives
    // "@50".
    auto colours = [](const std::vector<NativeDesktopGlyph::Fill>& fills) {
        std::vector<std::string> out;
        for (const auto& f : fills)
            out.push_back(hexDigits(f.color) + "@" + std::to_string(int(std::lround(f.color.alpha * 100))));
        return out;
    };
    using Strings = std::vector<std::string>;
    // Three runs on the same square: a white backdrop, a black glyph and a mid grey.
    JSON backdropGlyphGrey = recording(1, 1, { { square, "#FFFFFF" }, { square, "#000000" }, { square, "#808080" } });

    // A white backdrop is dropped; the glyph is a mask in the darkest run's colour.
    EXPECT_EQ(colours(NativeDesktopGlyph { backdropGlyphGrey, false, false, std::nullopt, true }.fills({ 1, 1 })),
        (Strings { "000000@100", "000000@50" }));
    // The ink override inks each run by how much darker it is than the lightest.
    EXPECT_EQ(colours(NativeDesktopGlyph { backdropGlyphGrey, true, false, Color::hex("E8EAED"), false }.fills({ 1, 1 })),
        (Strings { "E8EAED@0", "E8EAED@100", "E8EAED@50" }));
    // Recorded colours: unchanged in light appearance (an rgba opacity kept), adapted in dark.
    JSON plain = recording(1, 1, { { square, "rgba(255, 0, 0, 0.5)" }, { square, "FFFFFF" }, { square, "#000000" } });
    // "FFFFFF" without a hash is read like "#FFFFFF".
    EXPECT_EQ(colours(NativeDesktopGlyph { .glyph = plain }.fills({ 1, 1 })), (Strings { "FF0000@50", "FFFFFF@100", "000000@100" }));
    // In dark appearance white becomes 242424 and black becomes white. The half-transparent red
    // keeps both its colour and its 50 percent.
    EXPECT_EQ(colours(NativeDesktopGlyph { .glyph = plain, .darkAppearance = true }.fills({ 1, 1 })), (Strings { "FF0000@50", "242424@100", "FFFFFF@100" }));

    // A run of one lightness only is inked fully, never taken for a backdrop.
    JSON single = recording(1, 1, { { square, "#5F6368" } });
    EXPECT_EQ(colours(NativeDesktopGlyph { single, true, false, Color::hex("E8EAED"), false }.fills({ 1, 1 })), (Strings { "E8EAED@100" }));
    EXPECT_EQ(colours(NativeDesktopGlyph { single, false, false, std::nullopt, true }.fills({ 1, 1 })), (Strings { "5F6368@100" }));

    // Lightness comes from the colour as drawn: a white rgb() backdrop is the lightest run.
    JSON rgbBackdrop = recording(1, 1, { { square, "rgb(255, 255, 255)" }, { square, "#000000" } });
    // rgb(255, 255, 255) is recognised as the lightest run and dropped, which leaves only black at
    // full strength.
    EXPECT_EQ(colours(NativeDesktopGlyph { rgbBackdrop, false, false, std::nullopt, true }.fills({ 1, 1 })), (Strings { "000000@100" }));

    // Recorded progress is left out on request.
    JSON progress = recording(1, 1, { { square, "rgb(10, 132, 255)" }, { square, "#8E8E93" } });
    // The rgb(10, 132, 255) run is removed and the grey run stays. Without the flag both runs are
    // kept.
    EXPECT_EQ(colours(NativeDesktopGlyph { .glyph = progress, .hidesRecordedProgress = true }.fills({ 1, 1 })), (Strings { "8E8E93@100" }));
    EXPECT_EQ(colours(NativeDesktopGlyph { .glyph = progress }.fills({ 1, 1 })).size(), 2u);
}

TEST(NativeDesktopGlyph, EachControlsGlyph)
{
    // The palette ink [95, 99, 104] is 5F6368 in hex.
    JSON descriptor = parse(R"({"palette": {"ink": [95, 99, 104], "toolbar": [255, 255, 255]}})");
    JSON ink = recording(20, 20, { { "M2 2h16v16h-16Z", "#000000" } });
    Rect rect { 0, 0, 32, 24 };
    using Kind = DesktopGlyphChoice::Kind;
    struct Case {
        std::string id, browser, theme, version;
        bool recorded;
        Kind kind;
        std::string name;
        double size;
    } cases[] = {
        { "tab-search", "desktop-chrome", "light", "160", true, Kind::TabSearch, "down", 18 },
        { "reload", "desktop-chrome", "light", "160", true, Kind::Recorded, "", 0 },
        { "copilot", "edge-desktop", "light", "160", true, Kind::Recorded, "", 0 },
        { "copilot", "edge-desktop", "light", "160", false, Kind::Copilot, "", 0 },
        { "profile", "desktop-chrome", "light", "160", false, Kind::Symbol, "person.crop.circle", 20 },
        { "profile-glyph", "edge-desktop", "light", "160", false, Kind::Symbol, "person.crop.circle", 20 },
        { "extension", "desktop-chrome", "light", "160", false, Kind::Symbol, "puzzlepiece.extension", 20 },
        { "tab-list", "desktop-chrome", "light", "160", false, Kind::Symbol, "chevron.down", 13 },
        { "site-info", "edge-desktop", "light", "160", false, Kind::Vocabulary, "tune", 22 },
        { "more", "edge-desktop", "light", "160", false, Kind::Vocabulary, "more", 22 },
        { "more", "desktop-chrome", "light", "160", false, Kind::Vocabulary, "menu", 22 },
        { "back", "edge-desktop", "light", "160", false, Kind::Vocabulary, "arrow-back", 22 },
        { "forward", "safari-desktop", "light", "160", false, Kind::Vocabulary, "forward", 22 },
        { "tab-close", "desktop-chrome", "light", "160", false, Kind::Vocabulary, "close-tab", 22 },
        { "sidebar", "safari-desktop", "light", "160", false, Kind::Vocabulary, "sidebar", 22 },
    };
    // Recorded cases pass the ink recording; the others pass an empty JSON. A copilot control with
    // a recording gets Recorded, and without one it gets the Copilot kind.
    for (const Case& c : cases) {
        auto choice = nativeWindow(descriptor, { .browser = c.browser, .theme = c.theme, .version = c.version })
                          .glyphChoice(c.id, c.recorded ? ink : JSON(), rect);
        EXPECT_EQ(choice.kind, c.kind) << c.id << " " << c.browser;
        EXPECT_EQ(choice.name, c.name) << c.id << " " << c.browser;
        EXPECT_EQ(choice.size, c.size) << c.id << " " << c.browser;
        // A recorded glyph is attached exactly when the kind is Recorded.
        EXPECT_EQ(choice.recorded.has_value(), c.kind == Kind::Recorded) << c.id;
    }
    // The default window asks for new-tab with a 12 × 10 rectangle and expects size 12.
    EXPECT_EQ(nativeWindow(descriptor).glyphChoice("new-tab", JSON(), { 0, 0, 12, 10 }).size, 12);

    // Recorded ink: inked by the palette in dark Chrome, Edge and Firefox and in Firefox 144;
    // Safari adapts its recorded colours instead.
    struct Override {
        std::string browser, theme, version, id;
        bool overridden, transparent;
    } overrides[] = {
        { "desktop-chrome", "dark", "160", "reload", true, true },
        { "desktop-chrome", "light", "160", "reload", false, true },
        { "desktop-chrome", "light", "160", "back", false, false },
        { "firefox-desktop", "light", "144", "tab-close", true, true },
        { "firefox-desktop", "light", "157", "reload", false, false },
        { "edge-desktop", "dark", "160", "reload", true, false },
        { "safari-desktop", "dark", "26", "reload", false, false },
    };
    // Each row fixes browser, theme, version and control. The ink override and the transparent
    // backdrop vary independently: dark Edge is overridden without a transparent backdrop, and
    // light Chrome reload has a transparent backdrop without an override.
    for (const Override& c : overrides) {
        auto native = nativeWindow(descriptor, { .browser = c.browser, .theme = c.theme, .version = c.version });
        auto choice = native.glyphChoice(c.id, ink, rect);
        ASSERT_TRUE(choice.recorded) << c.browser;
        EXPECT_EQ(choice.recorded->inkOverride.has_value(), c.overridden) << c.browser << " " << c.theme << " " << c.version;
        if (choice.recorded->inkOverride) {
            // Any override must be exactly the window's palette "ink" colour.
            EXPECT_EQ(*choice.recorded->inkOverride, native.paletteColor("ink"));
        }
        EXPECT_EQ(choice.recorded->transparentBackdrop, c.transparent) << c.browser << " " << c.id;
        // Dark appearance follows the theme alone, whatever the browser or version.
        EXPECT_EQ(choice.recorded->darkAppearance, c.theme == "dark");
    }

    // Back and forward are dimmed while they cannot be used, recorded or not.
    auto cannot = nativeWindow(descriptor);
    auto can = nativeWindow(descriptor, { .canGoBack = true, .canGoForward = true });
    for (std::string id : { "back", "forward" }) {
        // Without history, back and forward draw at 0.35 whether recorded or not. With history a
        // recorded back or forward draws at 1.
        EXPECT_EQ(cannot.glyphChoice(id, ink, rect).opacity, 0.35) << id;
        EXPECT_EQ(cannot.glyphChoice(id, JSON(), rect).opacity, 0.35) << id;
        EXPECT_EQ(can.glyphChoice(id, ink, rect).opacity, 1) << id;
    }
    // Reload is never dimmed by missing history.
    EXPECT_EQ(cannot.glyphChoice("reload", JSON(), rect).opacity, 1);
}

TEST(NativeDesktopGlyph, AOnePathGlyphInDarkChromeHasInk)
{
    JSON descriptor = parse(R"({"palette": {"ink": [95, 99, 104]}})");
    // A 20 × 20 recording drawn at 20 pixels keeps scale 1, so the single run inks the 12 × 12
    // square from (4, 4).
    auto choice = nativeWindow(descriptor, { .theme = "dark" }).glyphChoice("reload", recording(20, 20, { { "M4 4h12v12h-12Z", "#5F6368" } }), { 0, 0, 20, 20 });
    ASSERT_TRUE(choice.recorded);
    auto surface = drawn(*choice.recorded, 20);
    // The centre shows E8EAED rather than the recorded 5F6368, and all 144 pixels of the 12 × 12
    // square are inked. The lone run is therefore inked, not dropped as a backdrop.
    EXPECT_EQ(test::pixelAt(surface.get(), 10, 10), "E8EAED");
    EXPECT_EQ(test::inkedPixels(surface.get()), 144);
}
