// Safari's phone bars before version 26, the legacy reload arrow, and the glass bar of Safari 26
// and later: layout read from the bar's record, and what each draws.

#include "chrome/mobile/GlassBar.h"
#include "chrome/mobile/SafariBars.h"
#include "chrome/mobile/SafariLegacyReload.h"
#include "tests/chrome/BarCanvas.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumora;
using lumora::test::BarCanvas;

namespace {

// Checks the Safari phone bars before version 26, the legacy reload arrow and the glass bar. Each
// is built from a Pane, an empty ResolvedPane and a one-off ChromeBar, then either its derived
// geometry is read or it is drawn into a BarCanvas whose named items, inks and sampled pixels are
// compared. phonePane, noResolved and bar are the shared builders: each test passes only the
// version, layout, theme, kind, height, y or record it cares about and leaves the rest at phone
// defaults. The SafariBars cases cover the address field, content per kind, theme colours,
// dimming, the hairline and long hosts. The GlassBar cases cover version parsing, the layout read
// from the bar record, and where the pill is drawn and what it dims.
Pane phonePane(std::string version = "18", std::string layout = "bottom", std::string theme = "light")
{
    // The same version string fills two of the constructor's arguments, so both versions the pane
    // carries move together.
    Pane pane("iphone-17", "default", version, "safari-ios", version, std::move(layout));
    pane.theme = std::move(theme);
    return pane;
}

ResolvedPane noResolved()
{
    // Built from an empty object and an empty JSON, so every bar geometry these tests depend on
    // comes from the ChromeBar they build.
    return ResolvedPane(JSON::emptyObject(), "iPhone 17", "Safari", JSON());
}

ChromeBar bar(std::string kind, double height, double y = 0, JSON spec = JSON::emptyObject(), std::string edge = "bottom")
{
    // Positional aggregate: the id stays "bottom-0" and the unnamed boolean stays false for every
    // bar built here; only kind, edge, height, y and the record vary.
    return ChromeBar { "bottom-0", std::move(kind), std::move(edge), height, y, false, std::move(spec) };
}

}

TEST(SafariLegacyReload, ScalesTheDesignBoxUniformlyAndCentresIt)
{
    // The bounds are dereferenced unchecked, so the lambda is only used on the two non-empty rects
    // below.
    auto bounds = [](const Rect& rect) { return *SafariLegacyReload {}.path(rect).controlBounds(); };
    // 40 × 24: scale 1, 10 free on each side; the arc reaches x 2 … 18 of the design box.
    Rect wide = bounds({ 0, 0, 40, 24 });
    // The design box is 20 wide (40 minus 10 free on each side), so the arc's 2 … 18 is shifted by
    // 10 to 12 … 28.
    EXPECT_NEAR(wide.minX(), 12, 0.01);
    EXPECT_NEAR(wide.maxX(), 28, 0.01);
    EXPECT_NEAR(wide.minY(), 1, 0.01);
    // 17 × 20.4: 0.85 on both axes.
    Rect field = bounds({ 0, 0, 17, 20.4 });
    // 17 / 20 and 20.4 / 24 both give 0.85, so nothing is left free and each design coordinate is
    // only multiplied: top 1 becomes 0.85, bottom 22 becomes 18.7 and left 2 becomes 1.7.
    EXPECT_NEAR(field.minY(), 0.85, 0.01);
    EXPECT_NEAR(field.maxY(), 22 * 0.85, 0.05);
    EXPECT_NEAR(field.minX(), 2 * 0.85, 0.01);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero width, zero height, negative width and a NaN origin each have to give an empty path
    // rather than a scaled or NaN one.
    for (Rect empty : { Rect { 5, 5, 0, 24 }, Rect { 5, 5, 20, 0 }, Rect { 0, 0, -20, 24 }, Rect { nan, 0, 20, 24 } })
        EXPECT_TRUE(SafariLegacyReload {}.path(empty).isEmpty()) << empty.width << " " << empty.height;
}

TEST(SafariBars, AddressFieldSitsFiveBelowTheTopOrCentredInTheSingleTabLayout)
{
    struct Case {
        const char* layout;
        double barHeight;
        Rect field; // in a frame at (0, 100), 402 wide
    } cases[] = {
        { "bottom", 56, { 16, 105, 370, 45 } },
        { "bottom", 50, { 16, 105, 370, 39 } },
        { "bottom", 10, { 16, 105, 370, 0 } },
        { "single-tab-top", 52, { 16, 108, 370, 36 } },
        { "single-tab-top", 30, { 16, 97, 370, 36 } }, // 3 above the bar's top
    };
    // Traced: the field is inset 16 from each side (402 − 32 = 370). In "bottom" it starts 5 below
    // the frame's top (105) and is the bar height minus 11 (56 → 45, 50 → 39), floored at 0 (10 →
    // 0). In "single-tab-top" it is always 36 high and centred: (52 − 36) / 2 = 8 gives 108, and
    // (30 − 36) / 2 = −3 gives 97.
    for (const auto& c : cases) {
        // Arguments are pane, resolved record, bar and the host shown in the field.
        SafariBars bars { phonePane("18", c.layout), noResolved(), bar("address", c.barHeight), "example.com" };
        EXPECT_EQ(bars.addressField({ 0, 100, 402, c.barHeight }), c.field) << c.layout << " " << c.barHeight;
    }
}

TEST(SafariBars, ContentFollowsTheKindAndColoursFollowTheTheme)
{
    struct Case {
        const char* kind;
        const char* theme;
        std::vector<std::string> glyphs;
        std::vector<std::string> texts;
        const char* background;
        const char* ink;
    } cases[] = {
        { "toolbar", "light", { "back", "forward", "share", "bookmarks", "tabs" }, {}, "F7F7F7", "007AFF" },
        { "toolbar", "dark", { "back", "forward", "share", "bookmarks", "tabs" }, {}, "1C1C1E", "0A84FF" },
        { "address", "light", { "page-format-display", "reload" }, { "example.com" }, "F7F7F7", "000000" },
        { "address", "dark", { "page-format-display", "reload" }, { "example.com" }, "1C1C1E", "FFFFFF" },
        // An unexpected kind is drawn as the address bar; themes other than exactly "dark" are light.
        { "unexpected", "Dark", { "page-format-display", "reload" }, { "example.com" }, "F7F7F7", "000000" },
        { "tabs", "system", { "close-tab" }, { "New tab" }, "F7F7F7", "000000" },
        { "address-mini", "dark", {}, { "example.com" }, "1C1C1E", "FFFFFF" },
    };
    for (const auto& c : cases) {
        BarCanvas canvas(402, 60);
        // The last two arguments are the back and forward flags used by the dimming test; with
        // back false the toolbar's back glyph is still expected as 007AFF, so the ink compared
        // here carries no dimming.
        SafariBars { phonePane("18", "bottom", c.theme), noResolved(), bar(c.kind, 56), "example.com", false, true }.draw(
            canvas.context(), { 0, 0, 402, 56 });
        std::string label = std::string(c.kind) + " " + c.theme;
        EXPECT_EQ(canvas.names(ItemKind::Glyph), c.glyphs) << label;
        EXPECT_EQ(canvas.names(ItemKind::Text), c.texts) << label;
        // This pixel near the top-left corner is expected to show the bar's plain background, not
        // a glyph.
        EXPECT_EQ(canvas.pixel(4, 2), c.background) << label;
        // Every glyph and text item in a case must share one ink: the accent colour for the
        // toolbar, black or white by theme for the other kinds.
        for (const DrawnItem& item : canvas.items()) {
            if (item.kind == ItemKind::Glyph || item.kind == ItemKind::Text) {
                EXPECT_EQ(hexDigits(item.ink), c.ink) << label << " " << item.name;
            }
        }
    }
}

TEST(SafariBars, ToolbarDimsOnlyTheWaysThePageCannotGo)
{
    // All four combinations of back and forward availability.
    for (bool back : { false, true }) {
        for (bool forward : { false, true }) {
            BarCanvas canvas(402, 44);
            SafariBars { phonePane(), noResolved(), bar("toolbar", 44), "example.com", back, forward }.draw(canvas.context(), { 0, 0, 402, 44 });
            // Five glyphs and one other item; each item except an unavailable back or forward
            // glyph keeps alpha 1.
            ASSERT_EQ(canvas.items().size(), 6u);
            for (const DrawnItem& item : canvas.items()) {
                double expected = 1;
                if ((item.name == "back" && !back) || (item.name == "forward" && !forward))
                    expected = 0.3;
                EXPECT_EQ(item.ink.alpha, expected) << item.name << back << forward;
            }
            // Five equal slots, each glyph centred in its own.
            auto tabs = canvas.named("tabs");
            ASSERT_EQ(tabs.size(), 1u);
            // Five slots of 402 / 5 = 80.4; tabs is the fifth, so its middle is 4.5 × 80.4 =
            // 361.8, which is 402 × 9 / 10.
            EXPECT_DOUBLE_EQ(tabs[0].rect.midX(), 402 * 9 / 10.0);
        }
    }
}

TEST(SafariBars, HairlineRunsAlongTheBottomEdgeOfEveryBar)
{
    // The same hairline check runs for each of the four kinds.
    for (const char* kind : { "toolbar", "address", "tabs", "address-mini" }) {
        // Scale 2 makes the 20-point bar 40 device rows high, so pixel rows 39 and 37 are device
        // rows: the last one and one clear of the hairline.
        BarCanvas canvas(40, 20, 2);
        SafariBars { phonePane(), noResolved(), bar(kind, 20), "" }.draw(canvas.context(), { 0, 0, 40, 20 });
        // The last device row of the bar is the half-point hairline: 12 % black over F7F7F7.
        EXPECT_EQ(canvas.pixel(1, 39), "DADADA") << kind;
        EXPECT_EQ(canvas.pixel(1, 37), "F7F7F7") << kind;
    }
    // A bar lower than the hairline draws it from its top (device rows 0 and 1 at 4×), not from
    // a quarter point above it.
    BarCanvas canvas(40, 20, 4);
    // 0.25 points is a single device row at 4×, less than the two rows a half-point hairline
    // covers.
    SafariBars { phonePane(), noResolved(), bar("address-mini", 0.25), "" }.draw(canvas.context(), { 0, 0, 40, 0.25 });
    // Row 1 lies below the bar's only device row, so this pixel proves the hairline reaches past
    // the bar instead of shrinking to fit inside it.
    EXPECT_EQ(canvas.pixel(1, 1), "E1E1E1");
}

TEST(SafariBars, HostRowKeepsClearOfTheFieldEndsWhateverTheHostsLength)
{
    BarCanvas canvas(402, 56);
    // 200 letters make the host far wider than the 370-point field.
    std::string host(200, 'w');
    SafariBars { phonePane(), noResolved(), bar("address", 56), host + ".example.com" }.draw(canvas.context(), { 0, 0, 402, 56 });
    auto lock = canvas.named("lock.fill");
    ASSERT_EQ(lock.size(), 1u);
    auto text = canvas.named(host + ".example.com");
    ASSERT_EQ(text.size(), 1u);
    // The field runs from 16 to 386; lock and text each keep 48 clear of their end, with 1e-9
    // allowed for rounding.
    EXPECT_GE(lock[0].rect.minX(), 16 + 48 - 1e-9);
    EXPECT_LE(text[0].rect.maxX(), 386 - 48 + 1e-9);
    EXPECT_LT(text[0].rect.height, 25) << "one line";
    auto reload = canvas.named("reload");
    ASSERT_EQ(reload.size(), 1u);
    // The arrow gets the 17 × 20.4 box from the reload test; its right edge, 374, is 12 inside the
    // field's end at 386, and its middle, 17.3 + 10.2 = 27.5, is the field's middle, 5 + 45 / 2.
    EXPECT_EQ(reload[0].rect, (Rect { 357, 17.3, 17, 20.4 }));
}

TEST(GlassBar, WholeVersionNumbers)
{
    struct Case {
        const char* text;
        std::optional<long long> number;
    } cases[] = {
        { "27", 27 }, { "+27", 27 }, { "-3", -3 }, { "026", 26 }, { "27.0", std::nullopt }, { " 27", std::nullopt },
        { "", std::nullopt }, { "+", std::nullopt }, { "beta", std::nullopt }, { "99999999999999999999", std::nullopt },
    };
    // A leading sign and leading zeros are accepted; a decimal point, leading space, empty text, a
    // lone sign, letters and a value too large for long long all give nullopt.
    for (const auto& c : cases)
        EXPECT_EQ(wholeVersionNumber(c.text), c.number) << c.text;
}

TEST(GlassBar, ReadsItsLayoutFromTheBarRecord)
{
    using Layout = GlassBar::Layout;
    struct Case {
        const char* label;
        const char* kind;
        const char* layout;
        const char* version;
        JSON spec;
        Layout expected;
        double insetSide, radius, pillHeight;
        std::string leading, trailing;
        double gap;
    } cases[] = {
        { "compact row from floating", "floating-address", "compact", "27",
            JSON { { "visualHeight", 48 }, { "floating", JSON { { "insetSide", 14 }, { "radius", 24 }, { "trailing", "dots" } } } },
            Layout::CompactRow, 14, 24, 48, "back", "tabs", 8 },
        { "26 keeps the record's trailing button", "floating-address", "compact", "26",
            JSON { { "floating", JSON { { "trailing", "dots" } } } }, Layout::CompactRow, 0, 31, 62, "back", "dots", 8 },
        { "27.0 is not a whole number", "floating-address", "compact", "27.0", JSON::emptyObject(), Layout::CompactRow, 0, 31, 62,
            "back", "more", 8 },
        { "wrong kinds read as 0 and empty", "floating-address", "compact", "26",
            JSON { { "floating", JSON { { "radius", "round" }, { "gap", "wide" }, { "leading", 5 }, { "insetSide", "x" } } } },
            Layout::CompactRow, 0, 0, 62, "", "more", 0 },
        { "no floating: capsule, side from inset", "address", "bottom", "26", JSON { { "inset", JSON { { "side", 10 } } }, { "visualHeight", 40 } },
            Layout::AddressPill, 10, 20, 40, "back", "more", 8 },
        { "a non-object floating is all absent", "address", "bottom", "26", JSON { { "floating", 7 } }, Layout::AddressPill, 0, 31, 62,
            "back", "more", 8 },
        { "floating-mini wins over compact", "floating-mini", "compact", "27", JSON::emptyObject(), Layout::MinimisedPill, 0, 31, 62,
            "back", "tabs", 8 },
        { "address-mini is minimised too", "address-mini", "bottom", "26", JSON::emptyObject(), Layout::MinimisedPill, 0, 31, 62, "back",
            "more", 8 },
        { "role toolbar outside compact", "floating-address", "bottom", "26", JSON { { "role", "toolbar" } }, Layout::Toolbar, 0, 31, 62,
            "back", "more", 8 },
        { "role toolbar ignored in compact", "floating-address", "compact", "26", JSON { { "role", "toolbar" } }, Layout::CompactRow, 0,
            31, 62, "back", "more", 8 },
        { "toolbar kind", "toolbar", "bottom", "26", JSON::emptyObject(), Layout::Toolbar, 0, 31, 62, "back", "more", 8 },
    };
    // Where the record is silent: insetSide 0, pillHeight the bar's 62, radius half the pill
    // height (62 → 31, visualHeight 40 → 20), gap 8, leading back and trailing more. In these
    // cases a whole version 27 forces trailing tabs over the record's dots, while 26 keeps it. A
    // value of the wrong JSON type reads as 0 or empty, so radius becomes 0 rather than half the
    // height.
    for (const auto& c : cases) {
        // Every case uses a 62-high bar at y 778, so only version, layout, kind and record change
        // the result.
        GlassBar glass { phonePane(c.version, c.layout), noResolved(), bar(c.kind, 62, 778, c.spec), "example.com", Color::white() };
        auto d = glass.derived();
        EXPECT_EQ(d.layout, c.expected) << c.label;
        EXPECT_EQ(d.insetSide, c.insetSide) << c.label;
        EXPECT_EQ(d.radius, c.radius) << c.label;
        EXPECT_EQ(d.pillHeight, c.pillHeight) << c.label;
        EXPECT_EQ(d.leading, c.leading) << c.label;
        EXPECT_EQ(d.trailing, c.trailing) << c.label;
        EXPECT_EQ(d.gap, c.gap) << c.label;
    }
}

TEST(GlassBar, SitsAtTheBarsVisiblePositionAndDimsOnlyTheBackButton)
{
    // A bottom bar 80 high at y 700, 50 visible, 20 above the bottom: the glass starts at 710.
    JSON spec { { "visualHeight", 50 }, { "floating", JSON { { "insetBottom", 20 }, { "insetSide", 10 } } } };
    BarCanvas canvas(400, 800);
    GlassBar { phonePane("26", "bottom"), noResolved(), bar("floating-address", 80, 700, spec), "example.com", Color::white(), true }.draw(
        canvas.context(), { 0, 700, 400, 80 });
    auto pill = canvas.named("pill");
    ASSERT_EQ(pill.size(), 1u);
    // Traced: the bar's bottom is 700 + 80 = 780, the glass ends 20 above at 760 and is 50 high,
    // so it starts at 710; insetSide 10 on each side of the 400 width leaves 380.
    EXPECT_EQ(pill[0].rect, (Rect { 10, 710, 380, 50 }));

    struct Case {
        JSON floating;
        bool canGoBack;
        const char* glyph;
        double opacity;
    } cases[] = {
        { JSON::emptyObject(), false, "back", 0.3 },
        { JSON::emptyObject(), true, "back", 1 },
        { JSON { { "leading", "share" } }, false, "share", 1 }, // a custom leading glyph is never dimmed
    };
    // Each case draws a version 27 compact bar; only the back glyph follows canGoBack, falling to
    // 0.3 when the page cannot go back.
    for (const auto& c : cases) {
        BarCanvas row(402, 874);
        GlassBar { phonePane("27", "compact"), noResolved(), bar("floating-address", 62, 778, JSON { { "floating", c.floating } }),
            "example.com", Color::white(), true, c.canGoBack }
            .draw(row.context(), { 0, 778, 402, 62 });
        auto glyph = row.named(c.glyph);
        ASSERT_EQ(glyph.size(), 1u) << c.glyph;
        EXPECT_EQ(glyph[0].ink.alpha, c.opacity) << c.glyph;
        // With version 27 the trailing button is tabs, and it stays at full opacity in each case.
        auto trailing = row.named("tabs");
        ASSERT_EQ(trailing.size(), 1u);
        EXPECT_EQ(trailing[0].ink.alpha, 1);
    }
}
