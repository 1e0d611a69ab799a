/*
 * Tests path glyphs and the views that draw them, checked in two ways: geometry through path
 * elements and control bounds, and rendering by stroking or drawing onto Cairo surfaces and
 * counting or sampling pixels. Glyph, SafariToolbarMark and AndroidStatusMark each turn a name and
 * a box into a Path. ChromeGlyph and SafariGlyph wrap names in views with a frame size, a line
 * width and a draw call. The raster helpers makeSurface, paint, inkedPixels and alphaAt do the
 * rendering in each test.
 */
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/ChromeGlyph.h"
#include "chrome/kit/Glyph.h"
#include "chrome/kit/SystemSymbol.h"
#include "chrome/mobile/AndroidStatusMark.h"
#include "chrome/mobile/SafariGlyph.h"
#include "chrome/mobile/SafariToolbarMark.h"
#include "tests/chrome/Raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>

using namespace lumora;
using lumora::test::inkedPixels;
using lumora::test::makeSurface;
using lumora::test::paint;

namespace {

// ASSERT_TRUE returns only from this helper, so a missing rectangle adds a failure and the calling
// test keeps running without comparing the four fields.
void expectRect(const std::optional<Rect>& actual, Rect expected, double tolerance = 1e-9)
{
    ASSERT_TRUE(actual.has_value());
    EXPECT_NEAR(actual->x, expected.x, tolerance);
    EXPECT_NEAR(actual->y, expected.y, tolerance);
    EXPECT_NEAR(actual->width, expected.width, tolerance);
    EXPECT_NEAR(actual->height, expected.height, tolerance);
}

// The default side of 48 matches the 48 box the vocabulary test builds its paths in, so the
// stroked glyph fills the surface.
long strokedInk(const Path& path, int side = 48)
{
    auto surface = makeSurface(side, side);
    paint(surface.get(), [&](cairo_t* cr) { stroke(cr, path, StrokeStyle::round(2)); });
    return inkedPixels(surface.get());
}

}

// A glyph whose path exists but strokes to a dot or a short line stays at 20 pixels or fewer and
// fails, as well as an empty one.
TEST(Glyph, VocabularyHasFortyFourNamesThatAllDraw)
{
    const auto& names = Glyph::names();
    EXPECT_EQ(names.size(), 44u);
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
    for (auto name : names) {
        Path path = Glyph { std::string(name) }.path({ 0, 0, 48, 48 });
        EXPECT_FALSE(path.isEmpty()) << name;
        EXPECT_GT(strokedInk(path), 20) << name;
    }
}

TEST(Glyph, UnknownOrDifferentlyCasedNamesDrawNothing)
{
    // Names that differ from a real one only by case, surrounding spaces or a suffix must miss in
    // all three path builders, not fall back to a near match.
    for (std::string name : { "Back", "BACK", "back ", " back", "", "reload2", "lock.fill" }) {
        EXPECT_TRUE(Glyph { name }.path({ 0, 0, 24, 24 }).isEmpty()) << name;
        EXPECT_TRUE(SafariToolbarMark { name }.path({ 0, 0, 24, 24 }).isEmpty()) << name;
        EXPECT_TRUE(AndroidStatusMark { name }.path({ 0, 0, 24, 24 }).isEmpty()) << name;

        // The views keep their frames but put no ink in them.
        ChromeGlyph chrome { name, 20, 1.6 };
        EXPECT_EQ(chrome.frameSize(), (Size { 20, 20 })) << name;
        SafariGlyph safari { name, 12 };
        EXPECT_EQ(safari.frameSize(), (Size { 12, 12 })) << name;
        // Both views draw at the origin of one 32 × 32 surface, so the single zero count covers
        // the two of them.
        auto surface = makeSurface(32, 32);
        paint(surface.get(), [&](cairo_t* cr) {
            chrome.draw(cr, { 0, 0 });
            safari.draw(cr, { 0, 0 });
        });
        EXPECT_EQ(inkedPixels(surface.get()), 0) << name;
    }
}

TEST(Glyph, AliasesAreOneDrawing)
{
    auto design = [](const char* name) { return Glyph::design(name); };
    EXPECT_EQ(design("plus"), design("new-tab"));
    EXPECT_EQ(design("tune"), design("page-menu"));
    for (auto name : { "more", "more-ellipsis", "dots-horizontal" })
        EXPECT_EQ(design("dots"), design(name)) << name;
    for (auto name : { "more", "more-ellipsis", "dots-horizontal", "new-tab" })
        EXPECT_EQ(SafariToolbarMark::design(name), SafariToolbarMark::design(name == std::string("new-tab") ? "plus" : "dots"));

    // The home with a door is the outline plus one closed rectangle.
    Path outline = design("home-outline");
    Path door = design("home");
    // The outline's elements must be an exact prefix of the door version, which adds five elements
    // for the closed rectangle.
    ASSERT_EQ(door.elements().size(), outline.elements().size() + 5);
    EXPECT_TRUE(std::equal(outline.elements().begin(), outline.elements().end(), door.elements().begin()));
    // "tracking-shield-off" is the shield path with two more elements.
    EXPECT_EQ(design("tracking-shield-off").elements().size(), design("shield").elements().size() + 2);
}

TEST(Glyph, StretchesIndependentlyIntoItsRectangle)
{
    // Circle is the ellipse (3, 3, 18, 18) of the 24 box.
    expectRect(Glyph { "circle" }.path({ 0, 0, 48, 24 }).controlBounds(), { 6, 3, 36, 18 });
    // Each axis scales on its own: in a 48 × 24 box x doubles, so (3, 3, 18, 18) becomes (6, 3,
    // 36, 18); a 24 box at (100, 50) only shifts it.
    expectRect(Glyph { "circle" }.path({ 100, 50, 24, 24 }).controlBounds(), { 103, 53, 18, 18 });
    // "signal" reaches the box's top-left corner at (0, 0) and ends 21 across and 16 down.
    expectRect(Glyph { "signal" }.path({ 0, 0, 24, 24 }).controlBounds(), { 0, 0, 21, 16 });
    // The "menu" column of dots is centred on x = 11.
    expectRect(Glyph { "menu" }.path({ 0, 0, 24, 24 }).controlBounds(), { 10, 4, 2, 16 });
}

TEST(Glyph, ArcsRunThroughIncreasingAngles)
{
    // Each "wifi" arc passes over the top of its centre (12, 20).
    auto wifi = Glyph::design("wifi").controlBounds();
    ASSERT_TRUE(wifi);
    // No control point lies below 20 − 3·√0.5 ≈ 17.88 and some rise above y = 12, so an arc swept
    // the wrong way round, bulging under its centre, fails.
    EXPECT_LE(wifi->maxY(), 20 - 3 * std::sqrt(0.5) + 1e-9);
    EXPECT_LT(wifi->minY(), 12);
    // "reload" is a circle open at the right: the gap around 0° has no ink.
    auto surface = makeSurface(48, 48);
    // The 48 surface doubles the 24 box, so a box point (x, y) lands at pixel (2x, 2y).
    paint(surface.get(), [](cairo_t* cr) { stroke(cr, Glyph { "reload" }.path({ 0, 0, 48, 48 }), StrokeStyle::round(1)); });
    EXPECT_EQ(lumora::test::alphaAt(surface.get(), 40, 24), 0); // (20, 12) of the box, inside the gap
    EXPECT_GT(lumora::test::alphaAt(surface.get(), 8, 24), 0);  // (4, 12), on the left of the circle
    // "voice-search": the cradle hangs below the microphone, a stroke of its own: no line runs
    // from the capsule to where the cradle starts.
    auto cradle = Glyph::design("voice-search").controlBounds();
    ASSERT_TRUE(cradle);
    EXPECT_NEAR(cradle->maxY(), 22, 1e-9);
    for (const auto& element : Glyph::design("voice-search").elements()) {
        if (element.verb == Path::Verb::Line) {
            Point p = element.points[0];
            // A Line may end only on the stem at x = 12 from y = 18 down, on the base at y = 22,
            // on a capsule side within x 9–15 above y = 15, or at (19, 11); any other endpoint
            // means a connecting line was drawn.
            bool stemOrBase = (std::abs(p.x - 12) < 1e-9 && p.y >= 18 - 1e-9) || std::abs(p.y - 22) < 1e-9;
            bool capsuleSide = p.y <= 15 + 1e-9 && p.x >= 9 - 1e-9 && p.x <= 15 + 1e-9;
            EXPECT_TRUE(stemOrBase || capsuleSide || (std::abs(p.x - 19) < 1e-9 && std::abs(p.y - 11) < 1e-9))
                << "a line to " << p.x << ", " << p.y;
        }
    }
    surface = makeSurface(48, 48);
    paint(surface.get(), [](cairo_t* cr) { stroke(cr, Glyph { "voice-search" }.path({ 0, 0, 48, 48 }), StrokeStyle::round(1)); });
    EXPECT_EQ(lumora::test::alphaAt(surface.get(), 34, 12), 0); // (17, 6): between the capsule and the cradle's tip
}

TEST(Glyph, BookmarkStarStartsAtTheTop)
{
    const auto& elements = Glyph::design("bookmark").elements();
    // The star starts at its top point (12, 2).
    ASSERT_EQ(elements.size(), 11u); // ten points and the close
    EXPECT_NEAR(elements[0].points[0].x, 12, 1e-9);
    EXPECT_NEAR(elements[0].points[0].y, 2, 1e-9);
    // The second point lies 4.5 from x = 12 at −54°: 12 + 4.5 · cos(−54°) ≈ 14.645.
    EXPECT_NEAR(elements[1].points[0].x, 12 + 4.5 * std::cos(-54 * std::numbers::pi / 180), 1e-9);
}

TEST(SafariToolbarMark, KeepsItsProportionsAndCentres)
{
    // "back" (11 × 19) into 48 × 24: scale 24 / 19, centred horizontally.
    double s = 24.0 / 19;
    // s ≈ 1.263, so the 11 wide mark is ≈ 13.89 wide, starting at 24 − 5.5s ≈ 17.05; its ink
    // starts 1s inside that and spans 9s × 17s.
    expectRect(SafariToolbarMark { "back" }.path({ 0, 0, 48, 24 }).controlBounds(),
        { 24 - 5.5 * s + 1 * s, 1 * s, 9 * s, 17 * s });
    // At a 40 width, "dots" is 8 high, centred in the 40 box: 10 + 20 − 4 = 26.
    expectRect(SafariToolbarMark { "dots" }.path({ 10, 10, 40, 40 }).controlBounds(), { 10, 26, 40, 8 });
    // Names without a mark of their own are the glyph in a 24 box.
    EXPECT_EQ(safariToolbarMarkSize("reload"), (Size { 24, 24 }));
    EXPECT_EQ(SafariToolbarMark::design("reload"), Glyph { "reload" }.path({ 0, 0, 24, 24 }));
    // "tabs" falls back to the glyph in a 22 box, not 24.
    EXPECT_EQ(SafariToolbarMark::design("tabs"), Glyph { "tabs" }.path({ 0, 0, 22, 22 }));
}

TEST(SafariGlyph, ShrinksToItsMaximumButNeverGrows)
{
    struct Case {
        const char* name;
        double maximum;
        Size frame;
        double line;
    } cases[] = {
        { "back", 30, { 11, 19 }, 2 },
        { "back", 9.5, { 5.5, 9.5 }, 1 },
        { "forward", INFINITY, { 11, 19 }, 2 },
        { "share", 12, { 10.25, 12 }, 0.85 },
        { "tabs", 22, { 22, 22 }, 1.7 },
        { "tabs", 100, { 22, 22 }, 1.7 },
        { "plus", 8.85, { 8.85, 8.85 }, 1 },
        { "dots", 10, { 10, 2 }, 0 },
        { "bookmarks", 12, { 12, 10 }, 0.85 },
        { "favicon", 12, { 12, 12 }, 0.85 },
        { "back", 0, { 0, 0 }, 0 },
        { "back", -5, { 0, 0 }, 0 },
    };
    // "tabs" with 100 stays 22 × 22, showing the frame never grows; a zero or negative maximum
    // gives a zero frame and a zero line.
    for (const auto& c : cases) {
        SafariGlyph glyph { c.name, c.maximum };
        EXPECT_NEAR(glyph.frameSize().width, c.frame.width, 1e-9) << c.name << " " << c.maximum;
        EXPECT_NEAR(glyph.frameSize().height, c.frame.height, 1e-9) << c.name << " " << c.maximum;
        EXPECT_NEAR(glyph.lineWidth(), c.line, 1e-9) << c.name << " " << c.maximum;
    }
}

TEST(SafariGlyph, ReloadAndLockAreSymbolsAtTheirPointSizes)
{
    SystemSymbol reload { "arrow.clockwise" };
    // The reload frame is the symbol at the maximum capped at 18 points; omitting the maximum
    // gives 18 as well.
    EXPECT_EQ(SafariGlyph({ "reload", 30 }).frameSize(), reload.size(18));
    EXPECT_EQ(SafariGlyph({ "reload", 14 }).frameSize(), reload.size(14));
    EXPECT_EQ(SafariGlyph({ "reload" }).frameSize(), reload.size(18));
    SystemSymbol lock { "lock.fill" };
    // The lock stays at 10 points for every maximum, from 4 to infinity.
    for (double maximum : { 4.0, 10.0, 40.0, double(INFINITY) })
        EXPECT_EQ(SafariGlyph({ "lock", maximum }).frameSize(), lock.size(10));

    // The lock is grey whatever the ink: draw it on white ink and find grey pixels.
    auto surface = makeSurface(20, 20, CAIRO_FORMAT_ARGB32);
    paint(surface.get(), [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        SafariGlyph { "lock", 20 }.draw(cr, { 2, 2 });
    });
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface.get()));
    int stride = cairo_image_surface_get_stride(surface.get()) / 4;
    // The sample point is the lock's horizontal middle and three quarters of its height, offset by
    // the draw origin (2, 2); the stride is divided by 4 to index 32-bit pixels.
    std::uint32_t centre = pixels[(2 + int(lock.size(10).height * 0.75)) * stride + 2 + int(lock.size(10).width / 2)];
    EXPECT_EQ(centre, 0xFF8E8E93u);
}

TEST(ChromeGlyph, WarningTriangleIsTheFilledSymbol)
{
    auto ink = [](const ChromeGlyph& glyph) {
        auto surface = makeSurface(40, 40);
        paint(surface.get(), [&](cairo_t* cr) { glyph.draw(cr, { 4, 4 }); });
        return inkedPixels(surface.get());
    };
    // The filled symbol must put down more than twice the ink of the stroked "triangle" glyph at
    // the same size.
    long symbol = ink({ "http-warning-triangle", 32, 1 });
    long stroked = ink({ "triangle", 32, 1 });
    EXPECT_GT(symbol, 2 * stroked);
    // Other names are stroked with the given width: a thicker stroke puts down more ink.
    EXPECT_GT(ink({ "back", 32, 4 }), ink({ "back", 32, 1 }));
}

TEST(PageMenuGlyphName, FollowsTheSafariMajorVersion)
{
    struct Case {
        const char* version;
        const char* glyph;
    } cases[] = {
        { "27", "page-menu-lines" },
        { "27.0.1", "page-menu-lines" },
        { "+27", "page-menu-lines" },
        { "..27", "page-menu-lines" },
        { "100", "page-menu-lines" },
        { "26", "page-format-display" },
        { "26.4", "page-format-display" },
        { "026", "page-format-display" },
        { "", "page-format-display" },
        { "beta", "page-format-display" },
        { " 27", "page-format-display" },
        { "27 ", "page-format-display" },
        { "-27", "page-format-display" },
        { "+-27", "page-format-display" },
        { "27a", "page-format-display" },
        { "99999999999999999999", "page-format-display" },
    };
    // Versions whose leading number is 27 or higher give "page-menu-lines"; the table fixes which
    // prefixes, spacing, signs, suffixes and overflowing numbers fall back to
    // "page-format-display".
    for (const auto& c : cases)
        EXPECT_EQ(pageMenuGlyphName(c.version), c.glyph) << "'" << c.version << "'";
}

TEST(AndroidStatusMark, FanReachesBeyondItsBox)
{
    auto bounds = AndroidStatusMark { "wifi" }.path({ 0, 0, 24, 24 }).controlBounds();
    ASSERT_TRUE(bounds);
    // The fan has radius 20 about x = 12 at ±45°, so it spans 12 ± 14.14, past both sides of the
    // 24 box.
    EXPECT_NEAR(bounds->minX(), 12 - 20 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(bounds->maxX(), 12 + 20 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(bounds->maxY(), 21, 1e-9);
    // The battery keeps a 9 wide body centred in the 12 box, 1.5 from each side, and uses the full
    // 24 height.
    expectRect(AndroidStatusMark { "battery" }.path({ 0, 0, 12, 24 }).controlBounds(), { 1.5, 0, 9, 24 });
    expectRect(AndroidStatusMark { "signal" }.path({ 0, 0, 24, 24 }).controlBounds(), { 1, 1, 21, 21 });
}
