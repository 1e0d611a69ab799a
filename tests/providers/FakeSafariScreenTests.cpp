// The fake Safari painter paints what the screenshot checks look for, where they look: the
// compact controls in their regions, the anchored controls along the pill row at their native
// sizes, and nothing of the sort on screens that are not Safari.

#include "tests/providers/ScreenFixtures.h"
#include "tests/support/Process.h"

#include <gmock/gmock.h>

#include <fstream>

namespace lumora::test {
namespace {

// Each compact region is turned into pixels for this image's size, and its ink mask is tested
// against that region's glyph. Results are keyed by region name, so a whole screen compares in one
// assertion.
std::map<std::string, bool> compactMatches(const NCV::Image& image)
{
    std::map<std::string, bool> result;
    for (const NCV::ControlRegion& region : NCV::compactControlRegions())
        result[std::string(region.name)] = NCV::matches(NCV::inkMask(image, region.pixelRect(image.width(), image.height())), *region.glyph);
    return result;
}

TEST(FakeSafariScreen, CompactControlsSitInTheirRegions)
{
    // Safari screens (page, error, start, either theme, other phone sizes) expect all three
    // controls; home, black and white screens expect none.
    const std::map<std::string, bool> all { { "arrow", true }, { "bars", true }, { "squares", true } };
    const std::map<std::string, bool> none { { "arrow", false }, { "bars", false }, { "squares", false } };
    struct Case {
        const char* name;
        JSON description;
        std::map<std::string, bool> expected;
    } cases[] = {
        { "page", rulerPage(), all },
        { "page, dark", rulerPage("dark"), all },
        { "error page", rulerPage().with("screen", "error"), all },
        { "start page, dark", rulerPage("dark").with("screen", "start"), all },
        { "a narrower phone", rulerPage().with("width", 1179).with("height", 2556), all },
        { "a wider phone", rulerPage("dark").with("width", 1320).with("height", 2868), all },
        { "home screen", rulerPage().with("screen", "home"), none },
        { "home screen, dark", rulerPage("dark").with("screen", "home"), none },
        { "black", rulerPage().with("screen", "black"), none },
        { "white", rulerPage().with("screen", "white"), none },
    };
    for (const Case& c : cases) {
        // cairo_surface_reference adds a reference for the adopted image, so painted.surface keeps
        // its own.
        fake::PaintedScreen painted = paint(c.description);
        EXPECT_EQ(compactMatches(NCV::Image::adopt(cairo_surface_reference(painted.surface.get()))), c.expected) << c.name;
    }
}

TEST(FakeSafariScreen, CompactPillTextAndClockStayInsideWhatIsChecked)
{
    for (const char* theme : { "light", "dark" }) {
        fake::PaintedScreen painted = paint(rulerPage(theme));
        // These are the pixel size of the default ruler page, the same 1206 by 2622 the tool test
        // decodes.
        double w = 1206, h = 2622;
        ASSERT_TRUE(painted.pillText && painted.clock);
        // The compact pill rectangle, in pixels from the top: x 0.32 W to 0.69 W, from 0.18 W
        // to 0.105 W above the bottom.
        EXPECT_GT(painted.pillText->minX(), 0.32 * w);
        EXPECT_LT(painted.pillText->maxX(), 0.69 * w);
        // With w 1206 and h 2622, the pill text must lie between y 2404.92 (2622 − 217.08) and y
        // 2495.37 (2622 − 126.63).
        EXPECT_GT(painted.pillText->minY(), h - 0.18 * w);
        EXPECT_LT(painted.pillText->maxY(), h - 0.105 * w);
        // The clock must end above y 183.54 and left of x 361.8.
        EXPECT_LT(painted.clock->maxY(), 0.07 * h);
        EXPECT_LT(painted.clock->maxX(), 0.3 * w);
        // All eight page lines must stay between 9 % and 86 % of the height, roughly y 236 to
        // 2255.
        ASSERT_EQ(painted.pageLines.size(), 8u);
        for (const Rect& line : painted.pageLines) {
            EXPECT_GT(line.minY(), 0.09 * h);
            EXPECT_LT(line.maxY(), 0.86 * h);
        }
    }
}

// The search for a control along the pill row: boxes of the control's native size (and 0.85
// and 1.15 of it) centred on the row and up to 8 points above or below it, stepped two points
// at a time from the left edge; the first box whose mask matches is the control.
std::optional<NCV::Rect> searchRow(const NCV::Image& image, double rowY, double s, double boxWidth, double boxHeight,
    const NCV::GlyphTemplate& glyph, const std::vector<NCV::Rect>& found)
{
    // Native size is tried first, then smaller, then larger. Within a size the offsets run from 8
    // points above downward, and within an offset x runs left to right, so the first hit in that
    // order is returned.
    for (double f : { 1.0, 0.85, 1.15 }) {
        double w = boxWidth * s * f, h = boxHeight * s * f;
        for (int dy = -8; dy <= 8; dy += 2) {
            // The step is two points in pixels, 4 px at scale 2. x stops where the box would cross
            // the right edge.
            for (double x = 0; x <= image.width() - w; x += 2 * s) {
                NCV::Rect candidate { x, rowY - h / 2 + dy * s, w, h };
                // Boxes overlapping a control already found are skipped, so one control's ink
                // cannot be claimed twice.
                if (std::any_of(found.begin(), found.end(), [&](const NCV::Rect& r) { return r.overlaps(candidate); }))
                    continue;
                if (NCV::matches(NCV::inkMask(image, candidate), glyph))
                    return candidate;
            }
        }
    }
    // The control was not found at any size or offset.
    return std::nullopt;
}

TEST(FakeSafariScreen, AnchoredControlsLieAlongThePillRowAtTheirNativeSizes)
{
    // The full search runs on one screen; it draws thousands of masks.
    struct Case {
        const char* name;
        JSON description;
        // The scale is pixels per point: 2 on the tablets and 3 on the phone. It multiplies every
        // native size below.
        double scale;
        bool search;
    } cases[] = {
        { "tablet, landscape", rulerPage().with("width", 2420).with("height", 1668).with("layout", "anchored"), 2, true },
        { "tablet, portrait, dark", rulerPage("dark").with("width", 1668).with("height", 2420).with("layout", "anchored"), 2, false },
        { "phone, landscape", rulerPage().with("width", 2622).with("height", 1206).with("layout", "anchored"), 3, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::PaintedScreen painted = paint(c.description);
        NCV::Image image = NCV::Image::adopt(cairo_surface_reference(painted.surface.get()));
        double s = c.scale;
        ASSERT_TRUE(painted.bars && painted.arrow && painted.squares && painted.pillText);
        auto rect = [](const Rect& r) { return NCV::Rect { r.x, r.y, r.width, r.height }; };
        // On the tablet, bars are 41.33 by 42 px; on the phone, 62 by 63 px.
        EXPECT_DOUBLE_EQ(painted.bars->width, 62.0 / 3 * s);
        EXPECT_DOUBLE_EQ(painted.bars->height, 21 * s);
        EXPECT_DOUBLE_EQ(painted.arrow->width, 21 * s);
        EXPECT_DOUBLE_EQ(painted.arrow->height, 24 * s);
        EXPECT_DOUBLE_EQ(painted.squares->width, 28 * s);
        // Left to right the order is bars, pill text, arrow, squares, with the arrow more than 20
        // points past the bars.
        EXPECT_LT(painted.bars->maxX(), painted.pillText->minX());
        EXPECT_GT(painted.arrow->minX(), painted.bars->maxX() + 20 * s);
        EXPECT_GT(painted.arrow->minX(), painted.pillText->maxX());
        EXPECT_GT(painted.squares->minX(), painted.arrow->maxX());
        // The pill text lies in the top pill band.
        NCV::Rect text = image.normalizedRect(rect(*painted.pillText));
        // The normalized band spans x 0.1 to 0.9 and y 0.78 to 0.99 of the screen.
        EXPECT_TRUE((NCV::Rect { 0.1, 0.78, 0.8, 0.21 }).contains(text));

        struct Control {
            const char* name;
            double width, height;
            const NCV::GlyphTemplate& glyph;
            const Rect& painted;
        } controls[] = {
            { "bars", 62.0 / 3, 21, NCV::barsGlyph(), *painted.bars },
            { "squares", 28, 28, NCV::squaresGlyph(), *painted.squares },
            { "arrow", 21, 24, NCV::arrowGlyph(), *painted.arrow },
        };
        // Each control's painted box must match its glyph directly, whether or not the search
        // runs.
        for (const Control& control : controls)
            EXPECT_TRUE(NCV::matches(NCV::inkMask(image, rect(control.painted)), control.glyph)) << control.name;
        if (!c.search)
            continue;

        // Searched along the row through the pill text's middle, each control is found where it
        // was painted, in the order bars, squares, arrow.
        double rowY = painted.pillText->midY();
        // Hits gathered so far are passed to each later search so that it skips them.
        std::vector<NCV::Rect> found;
        for (const Control& control : controls) {
            auto hit = searchRow(image, rowY, s, control.width, control.height, control.glyph, found);
            ASSERT_TRUE(hit) << control.name;
            // Long bars match a few cells off to the left as well; the search may stop there.
            EXPECT_TRUE(hit->overlaps(rect(control.painted))) << control.name;
            // Any hit must be centred within two points of the painted control's middle,
            // vertically.
            EXPECT_NEAR(hit->midY(), control.painted.midY(), 2 * s) << control.name;
            found.push_back(*hit);
        }
    }
}

TEST(FakeSafariScreen, AnchoredPillIsReadInTheTopBand)
{
    // The screen is the same tablet landscape page whose row search runs above.
    NCV::Image image = decodedScreen(rulerPage().with("width", 2420).with("height", 1668).with("layout", "anchored"));
    auto texts = NCV::recognizeText(image);
    ASSERT_TRUE(texts) << texts.error().message;
    NCV::Rect band { 0.1, 0.78, 0.8, 0.21 };
    int hosts = 0;
    for (const NCV::Text& text : *texts)
        hosts += text.confidence >= 0.5 && band.contains(text.bounds) && NCV::hostFromAddressText(text.value) == "127.0.0.1";
    EXPECT_EQ(hosts, 1);
}

TEST(FakeSafariScreen, DescriptionsAreCheckedMemberByMember)
{
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        { "[]", "the screen description must be a JSON object" },
        { R"({"width":0})", "width must be a whole number from 1 to 16384" },
        { R"({"height":2622.5})", "height must be a whole number from 1 to 16384" },
        { R"({"theme":"sepia"})", "theme must be one of \"light\" \"dark\"" },
        { R"({"screen":"lock"})", "screen must be one of \"page\" \"error\" \"start\" \"tutorial\" \"home\" \"black\" \"white\"" },
        { R"({"lines":[1]})", "lines must be a list of strings or a count" },
        { R"({"tutorialClose":"yes"})", "tutorialClose must be true or false" },
        { R"({"scale":0})", "scale must be a number of pixels a point from 0.5 to 8" },
    };
    // Each bad member is rejected with a message naming that member and its allowed values.
    for (const Case& c : cases) {
        auto screen = fake::SafariScreen::fromJSON(*JSON::decode(c.json));
        ASSERT_FALSE(screen) << c.json;
        EXPECT_EQ(screen.error(), c.message);
    }
    // Members that are given are kept as written. With no scale given, pointScale is 3.
    auto screen = fake::SafariScreen::fromJSON(*JSON::decode(R"({"lines":["a","b"],"pillText":"x.y","clock":"10:08"})"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->lines, (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(screen->pillText, "x.y");
    EXPECT_EQ(screen->clock, "10:08");
    EXPECT_EQ(screen->pointScale(), 3);
}

TEST(FakeSafariScreenTool, WritesTheScreenAsPNG)
{
    TemporaryFolder folder;
    std::string out = (folder.path() / "screen.png").string();
    std::string tool = binaryPath("lumora-fake-safari-screen");

    // --describe prints the painted layout as JSON on standard output, where the default page puts
    // the bars at x 314. With orientation tag 6, the decoded PNG still measures 1206 by 2622.
    ProcessResult result = runProcess(tool, { "--out", out, "--exif-orientation", "6", "--describe" }, rulerPage().encode());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto description = JSON::decode(result.out);
    ASSERT_TRUE(description);
    EXPECT_EQ((*description)["bars"]["x"].number(), 314);
    std::ifstream file(out, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto image = NCV::decodeScreen(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 1206);
    EXPECT_EQ(image->height(), 2622);

    // A bad description or broken JSON exits 1. A missing --out or an orientation of 9 exits 64.
    result = runProcess(tool, { "--out", out }, R"({"theme":"sepia"})");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, testing::HasSubstr("theme must be one of"));
    result = runProcess(tool, { "--out", out }, "{");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(runProcess(tool, {}, "{}").exitCode, 64);
    EXPECT_EQ(runProcess(tool, { "--out", out, "--exif-orientation", "9" }, "{}").exitCode, 64);
}

}
}
