/*
 * Checks that the font library offers only its bundled families and that Text measures and draws
 * as expected. The raster helpers paint onto surfaces and read back the ink box or the count of
 * inked pixels. resolvedFamily lays the text out with Pango over the library's own font map and
 * reads the face of the first run. A check therefore sees the family Pango actually picked, not
 * the one requested. The Text tests cover linear scaling, drawing inside idealSize, cutting and
 * aligning to a frame, and quiet handling of bad input.
 */
#include "chrome/kit/FontLibrary.h"
#include "chrome/kit/Text.h"
#include "tests/chrome/Raster.h"

#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <string>
#include <vector>

using namespace lumora;
using lumora::test::inkBox;
using lumora::test::inkedPixels;
using lumora::test::makeSurface;
using lumora::test::paint;

namespace {

// The family Pango actually chose for the first glyph of `text` in `font`.
std::string resolvedFamily(const std::string& text, const Font& font)
{
    // The context is built over the library's font map, so only its fonts can be chosen.
    PangoContext* context = pango_font_map_create_context(FontLibrary::shared().fontMap());
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, std::string(FontLibrary::familyName(font.family)).c_str());
    // The absolute size is given in Pango units, hence the multiplication by PANGO_SCALE.
    pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_text(layout, text.c_str(), -1);
    // A line with no runs, as for empty text, leaves the family empty.
    PangoLayoutRun* run = pango_layout_get_line_readonly(layout, 0)->runs
        ? static_cast<PangoLayoutRun*>(pango_layout_get_line_readonly(layout, 0)->runs->data)
        : nullptr;
    std::string family;
    if (run) {
        // The run's font is described and then freed, because the returned description is a new
        // object.
        PangoFontDescription* used = pango_font_describe(run->item->analysis.font);
        family = pango_font_description_get_family(used);
        pango_font_description_free(used);
    }
    // Both Pango objects and the description are released before returning, on every path.
    pango_font_description_free(description);
    g_object_unref(layout);
    g_object_unref(context);
    return family;
}

}

TEST(FontLibrary, OffersOnlyTheBundledFamilies)
{
    auto& fonts = FontLibrary::shared();
    // An empty problem means the bundled fonts loaded.
    EXPECT_EQ(fonts.problem(), "");
    EXPECT_EQ(fonts.families(), (std::vector<std::string> { "DejaVu Sans", "Inter", "Roboto" }));
    // The system font resolves to Inter and the Android font to Roboto, not to some other face the
    // host might have.
    EXPECT_EQ(resolvedFamily("9:41", Font::system(17)), "Inter");
    EXPECT_EQ(resolvedFamily("9:30", Font::android(14)), "Roboto");
}

TEST(Text, MeasuresLinearlyInItsSize)
{
    for (const char* text : { "9:41", "Network Provider", "example.com" }) {
        Size small = Text(text, Font::system(12)).idealSize();
        Size large = Text(text, Font::system(36)).idealSize();
        EXPECT_GT(small.width, 0) << text;
        // From 12 to 36 is exactly 3×, so both width and height must triple within 0.01.
        EXPECT_NEAR(large.width, 3 * small.width, 0.01) << text;
        EXPECT_NEAR(large.height, 3 * small.height, 0.01) << text;
    }
    // The line height of the system face is about 1.2 em.
    EXPECT_NEAR(Text("9:41", Font::system(17)).idealSize().height / 17, 1.21, 0.05);
    // Weights and families are real faces, not one face for all.
    double regular = Text("Safari", Font::system(17)).idealSize().width;
    EXPECT_GT(Text("Safari", Font::system(17, FontWeight::Bold)).idealSize().width, regular);
    EXPECT_GT(Text("Safari", Font::system(17, FontWeight::Semibold)).idealSize().width, regular);
    EXPECT_NE(Text("Safari", Font::android(17)).idealSize().width, regular);
    // Two lines must measure more than 1.9 times the height of one.
    EXPECT_GT(Text("one\ntwo", Font::system(10)).idealSize().height, 1.9 * Text("one", Font::system(10)).idealSize().height);
}

TEST(Text, DrawsInsideItsIdealBox)
{
    Text text("9:41", Font::system(17, FontWeight::Semibold));
    Size size = text.idealSize();
    auto surface = makeSurface(80, 40);
    paint(surface.get(), [&](cairo_t* cr) { text.draw(cr, Point { 10, 5 }); });
    auto box = inkBox(surface.get());
    EXPECT_GT(box.width, 0);
    EXPECT_GE(box.x, 10);
    EXPECT_GE(box.y, 5);
    // The ink must stay within the origin plus idealSize, with one pixel of slack.
    EXPECT_LE(box.x + box.width, 10 + size.width + 1);
    EXPECT_LE(box.y + box.height, 5 + size.height + 1);
    // At 3× the same text covers about nine times the pixels.
    auto large = makeSurface(240, 120);
    paint(large.get(), [&](cairo_t* cr) {
        cairo_scale(cr, 3, 3);
        text.draw(cr, Point { 10, 5 });
    });
    auto largeBox = inkBox(large.get());
    // (Each box may hold a partly covered pixel at either end.)
    EXPECT_NEAR(largeBox.width, 3 * box.width, 6);
    EXPECT_NEAR(largeBox.x, 3 * box.x, 3);
}

TEST(Text, OneLineTextIsCutToItsFrame)
{
    Text host("a-very-long-host-name.example.com\nsecond line", Font::system(16));
    Rect frame { 10, 0, 120, 30 };
    auto surface = makeSurface(200, 30);
    paint(surface.get(), [&](cairo_t* cr) { host.draw(cr, frame, TextAlignment::Leading, true); });
    auto box = inkBox(surface.get());
    // Cut to one line, the ink stays between the frame's x of 10 and its right edge at 130 while
    // still filling most of it.
    EXPECT_GE(box.x, 10);
    EXPECT_LE(box.x + box.width, 130);
    EXPECT_GT(box.width, 100);

    // Centred and trailing alignment of a short text.
    for (bool oneLine : { false, true }) {
        auto centre = [&](TextAlignment alignment) {
            auto s = makeSurface(200, 30);
            paint(s.get(), [&](cairo_t* cr) { Text("9:41", Font::system(14)).draw(cr, Rect { 0, 0, 200, 30 }, alignment, oneLine); });
            auto b = inkBox(s.get());
            // In both modes the text is centred vertically on the frame's middle at y 15, within
            // 3.
            EXPECT_NEAR(b.y + b.height / 2.0, 15, 3) << oneLine;
            return b.x + b.width / 2.0;
        };
        EXPECT_NEAR(centre(TextAlignment::Centre), 100, 2) << oneLine;
        EXPECT_GT(centre(TextAlignment::Trailing), 180) << oneLine;
        EXPECT_LT(centre(TextAlignment::Leading), 20) << oneLine;
    }
}

TEST(Text, OddInputIsHandledQuietly)
{
    // Invalid UTF-8 is still measured, not dropped.
    EXPECT_GT(Text("bad \xFF\xFE utf-8", Font::system(12)).idealSize().width, 0);
    EXPECT_EQ(Text("", Font::system(12)).idealSize().width, 0);
    // A zero or negative font size measures as an empty Size, and such text draws no ink at all.
    EXPECT_EQ(Text("9:41", Font::system(0)).idealSize(), (Size {}));
    EXPECT_EQ(Text("9:41", Font::system(-3)).idealSize(), (Size {}));
    auto surface = makeSurface(40, 40);
    paint(surface.get(), [](cairo_t* cr) { Text("9:41", Font::system(0)).draw(cr, Point { 1, 1 }); });
    EXPECT_EQ(inkedPixels(surface.get()), 0);
}
