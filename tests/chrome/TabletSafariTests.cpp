// Safari on an iPad-sized screen: the tablet bar, the tab strip and the window controls.

#include "chrome/kit/SystemSymbol.h"
#include "chrome/mobile/IPadWindowControls.h"
#include "chrome/mobile/TabletSafariBar.h"
#include "chrome/mobile/TabletTabStrip.h"
#include "tests/chrome/BarCanvas.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::BarCanvas;

namespace {

// Tests the tablet Safari bar, the tab strip, the iPad window controls and the sidebar symbol by
// drawing each into a BarCanvas and reading back the named items it records and single pixels.
// tablet() builds a ResolvedPane from a viewport JSON that sets only the current width and the
// body style. tabletBar() wraps that pane in a Pane and a 50-high top address bar, so a case
// varies only width, version, bar height and style. Every check builds its own bar and canvas, so
// no state passes between cases.
ResolvedPane tablet(double currentWidth, std::string style = "modern")
{
    // The height is fixed at 1000, so only the width can change which items the bar shows.
    JSON raw { { "viewport", JSON { { "current", JSON { { "w", currentWidth }, { "h", 1000 } } } } },
        { "body", JSON { { "style", std::move(style) } } } };
    return ResolvedPane(std::move(raw), "iPad Pro 11", "Safari", JSON());
}

TabletSafariBar tabletBar(double width, std::string version = "27", double height = 50, std::string style = "modern")
{
    // The one version argument fills two Pane fields, so a case such as "18" sets both of them at
    // once.
    Pane pane("ipad-pro-11", "default", version, "safari-ipados", version, "compact");
    return TabletSafariBar { pane, tablet(width, std::move(style)), ChromeBar { "top-1", "address", "top", height, 24, false, JSON() },
        "example.com", Color::white(), true };
}

}

TEST(TabletSafariBar, ItemsFollowTheViewportWidthTheVersionAndTheBody)
{
    using Items = std::vector<std::string>;
    struct Case {
        double width;
        const char* version;
        const char* style;
        Items items;
        double spacing;
    } cases[] = {
        { 499, "27", "modern", { "back", "address-field", "tabs" }, 10 },
        { 500, "27", "modern", { "sidebar.left", "back", "address-field", "share", "tabs" }, 18 },
        { 650, "27", "modern", { "sidebar.left", "back", "address-field", "share", "tabs" }, 18 },
        { 651, "27", "modern", { "sidebar.left", "back", "address-field", "share", "plus", "tabs" }, 18 },
        { 834, "18", "modern", { "sidebar.left", "back", "forward", "address-field", "share", "plus", "tabs" }, 18 },
        { 834, "18.0", "modern", { "sidebar.left", "back", "address-field", "share", "plus", "tabs" }, 18 },
        { 834, "27", "window", { "window-spacer", "sidebar.left", "back", "address-field", "share", "plus", "tabs" }, 18 },
    };
    // At 499 the bar keeps three items with spacing 10. From 500 it adds the sidebar and share and
    // widens the spacing to 18, and from 651 it adds plus. Only the exact string "18" adds
    // forward, so "18.0" does not. A "window" body puts window-spacer first.
    for (const auto& c : cases) {
        auto bar = tabletBar(c.width, c.version, 50, c.style);
        EXPECT_EQ(bar.items(), c.items) << c.width << " " << c.version << " " << c.style;
        EXPECT_EQ(bar.derived().spacing, c.spacing) << c.width;
    }
    // The field height is ten less than the bar height but never below 24: 50 gives 36 and 40
    // gives 26, while 30 and 0 both give 24.
    for (auto [barHeight, field] : { std::pair { 50.0, 36.0 }, { 40.0, 26.0 }, { 30.0, 24.0 }, { 0.0, 24.0 } })
        EXPECT_EQ(tabletBar(834, "27", barHeight).derived().fieldHeight, field) << barHeight;
}

TEST(TabletSafariBar, FieldIsSolidInSafari18AndRecessedGlassLater)
{
    struct Case {
        const char* version;
        const char* theme;
        const char* field; // 6 in from the field's left end, at its middle
    } cases[] = {
        { "27", "light", "EBEBEB" }, // glass tinted by the white bar, 6 % darker
        { "26", "dark", "EBEBEB" },  // the theme does not matter to the glass, the scheme does
        { "18", "light", "FFFFFF" },
        { "18", "dark", "2C2C2E" },
    };
    for (const auto& c : cases) {
        BarCanvas canvas(834, 80);
        auto bar = tabletBar(834, c.version);
        // The theme is set after construction, so the bar reads it when it draws and not when it
        // is built.
        bar.pane.theme = c.theme;
        bar.draw(canvas.context(), { 0, 24, 834, 50 });
        auto field = canvas.named("address-field");
        ASSERT_EQ(field.size(), 1u) << c.version;
        EXPECT_EQ(field[0].rect.height, 36);
        // A 36-high field centred in the band from y 24 to 74 starts at 24 + (50 − 36) / 2 = 31.
        EXPECT_EQ(field[0].rect.y, 31);
        // y 49 is 31 + 18, the field's vertical middle.
        EXPECT_EQ(canvas.pixel(int(field[0].rect.x) + 6, 49), c.field) << c.version << " " << c.theme;
        // The row is padded 16: the first item starts there and the last ends there.
        const auto& items = canvas.items();
        EXPECT_EQ(items[1].rect.x, 16) << items[1].name;
        EXPECT_DOUBLE_EQ(items.back().rect.maxX(), 834 - 16) << items.back().name;
    }
}

TEST(TabletSafariBar, AWindowBodyKeepsRoomForTheControls)
{
    BarCanvas plain(834, 80), window(834, 80);
    tabletBar(834).draw(plain.context(), { 0, 24, 834, 50 });
    tabletBar(834, "27", 50, "window").draw(window.context(), { 0, 24, 834, 50 });
    EXPECT_EQ(plain.named("sidebar.left")[0].rect.x, 16);
    // The window controls push the row right by their width of 32 plus one spacing of 18, so the
    // sidebar starts at 66.
    EXPECT_EQ(window.named("sidebar.left")[0].rect.x, 16 + 32 + 18);
    // The field absorbs the same 50, so the other items keep their widths.
    EXPECT_EQ(window.named("address-field")[0].rect.width, plain.named("address-field")[0].rect.width - 32 - 18);
}

TEST(TabletTabStrip, EqualTabsTheFirstSelectedDividersFromTheThird)
{
    struct Case {
        std::int64_t count;
        int tabs;
    } cases[] = { { 0, 1 }, { 1, 1 }, { -3, 1 }, { 2, 2 }, { 3, 3 }, { 12, 12 } };
    for (const auto& c : cases) {
        BarCanvas canvas(834, 40);
        TabletTabStrip strip { c.count, "Docs", Color::white(), 8 };
        EXPECT_EQ(strip.tabs(), c.tabs);
        strip.draw(canvas.context(), { 8, 0, 818, 36 }, Color::black());
        std::vector<DrawnItem> tabs;
        for (const DrawnItem& item : canvas.items()) {
            if (item.kind == ItemKind::Tab)
                tabs.push_back(item);
        }
        ASSERT_EQ(int(tabs.size()), c.tabs) << c.count;
        for (int i = 0; i < c.tabs; ++i) {
            EXPECT_EQ(tabs[std::size_t(i)].id, "tab-strip-tab-" + std::to_string(i));
            EXPECT_EQ(tabs[std::size_t(i)].name, "Docs");
            // Tabs split the rect evenly from its x. With two tabs in 818 they start at 8 and 417.
            EXPECT_NEAR(tabs[std::size_t(i)].rect.x, 8 + 818.0 * i / c.tabs, 1e-9);
            EXPECT_NEAR(tabs[std::size_t(i)].rect.width, 818.0 / c.tabs, 1e-9);
        }
        // The title count is only checked up to three tabs.
        if (c.tabs <= 3) {
            EXPECT_EQ(canvas.named("Docs").size(), std::size_t(2 * c.tabs)) << "a tab and its title each";
        }
        EXPECT_EQ(canvas.named("selected-tab").size(), 1u);
        EXPECT_EQ(canvas.named("close-tab").size(), 1u);
        // Dividers start at the third tab, so three tabs give one divider and one or two tabs give
        // none.
        EXPECT_EQ(int(canvas.named("divider").size()), std::max(c.tabs - 2, 0)) << c.count;
        auto strips = canvas.named("tab-strip");
        ASSERT_EQ(strips.size(), 1u);
        EXPECT_EQ(strips[0].id, "tablet-tab-strip");
    }

    // Three tabs on a white page: the selected tab is the fill, the others a 6 % wash of the ink,
    // and the third has its divider at its left edge.
    // Tabs of 272 from x 8: the second starts at 280, the third at 552.
    BarCanvas canvas(834, 40, 2);
    TabletTabStrip { 3, "New tab", Color::hex("FF0000"), 8 }.draw(canvas.context(), { 8, 0, 816, 36 }, Color::black());
    EXPECT_EQ(canvas.pixel(2 * 100, 2 * 6), "FF0000");
    // The wash is 6 % black over white: 255 × 0.94 ≈ 240, which is F0.
    EXPECT_EQ(canvas.pixel(2 * 400, 2 * 6), "F0F0F0");
    EXPECT_EQ(canvas.pixel(2 * 552, 2 * 18), "D4D4D4"); // 12 % black over the wash
    // Four device pixels past 280 is two points inside the second tab.
    EXPECT_EQ(canvas.pixel(2 * 280 + 4, 2 * 18), "F0F0F0"); // past the selected tab's shadow
}

TEST(IPadWindowControls, SizeDotsAndTheirPlaces)
{
    auto dots = [](const BarCanvas& canvas) {
        std::vector<std::pair<Point, std::string>> found;
        for (const DrawnItem& item : canvas.named("dot"))
            found.push_back({ item.rect.centre(), hexDigits(item.ink) });
        return found;
    };
    {
        // No spec: a 32 × 16 capsule with red, yellow and green centred.
        BarCanvas canvas(100, 100);
        // With an empty spec the 32 × 16 capsule is centred on the point: 30 − 16 = 14 and 49 − 8
        // = 41.
        IPadWindowControls { JSON::emptyObject() }.draw(canvas.context(), { 30, 49 });
        EXPECT_EQ(canvas.named("window-controls")[0].rect, (Rect { 14, 41, 32, 16 }));
        auto found = dots(canvas);
        ASSERT_EQ(found.size(), 3u);
        // The dots lie 9 apart, at 21, 30 and 39.
        EXPECT_EQ(found[0], (std::pair { Point { 21, 49 }, std::string("FF5F57") }));
        EXPECT_EQ(found[1], (std::pair { Point { 30, 49 }, std::string("FEBC2E") }));
        EXPECT_EQ(found[2], (std::pair { Point { 39, 49 }, std::string("28C840") }));
        EXPECT_EQ(canvas.pixel(30, 49), "FEBC2E");
    }
    {
        // Dots placed relative to the rect's origin; "#" or not, the same colour; no fill is black.
        JSON spec { { "rect", JSON::array({ 10, 20, 60, 14 }) },
            { "dots", JSON::array({ JSON { { "cx", 20 }, { "cy", 27 }, { "d", 6 }, { "fill", "#00FF00" } },
                          JSON { { "cx", 30 }, { "cy", 27 }, { "d", 6 }, { "fill", "00FF00" } },
                          JSON { { "cx", 40 }, { "cy", "x" }, { "d", 6 } } }) } };
        BarCanvas canvas(100, 100);
        // The point 40, 27 is the centre of the spec rect (10 + 30, 20 + 7), so the capsule lands
        // exactly on that rect.
        IPadWindowControls { spec }.draw(canvas.context(), { 40, 27 });
        EXPECT_EQ(canvas.named("window-controls")[0].rect, (Rect { 10, 20, 60, 14 }));
        auto found = dots(canvas);
        ASSERT_EQ(found.size(), 3u);
        // A dot's place is its cx and cy minus the spec rect's origin, added to the drawn origin:
        // 10 + (20 − 10) = 20.
        EXPECT_EQ(found[0], (std::pair { Point { 20, 27 }, std::string("00FF00") }));
        EXPECT_EQ(found[1], (std::pair { Point { 30, 27 }, std::string("00FF00") }));
        EXPECT_EQ(found[2], (std::pair { Point { 40, 0 }, std::string("000000") })); // "cy" 0 less rect y 20
    }
    {
        // A rect of other than four elements: 32 × 16, and the missing origin counts as 0.
        JSON spec { { "rect", JSON::array({ 5 }) }, { "dots", JSON::array({ JSON { { "cx", 9 }, { "cy", 4 }, { "d", 4 }, { "fill", "FF0000" } } }) } };
        BarCanvas canvas(100, 100);
        // With a rect of one element the size falls back to 32 × 16, centred at 50, 50, which
        // gives 34, 42.
        IPadWindowControls { spec }.draw(canvas.context(), { 50, 50 });
        EXPECT_EQ(canvas.named("window-controls")[0].rect, (Rect { 34, 42, 32, 16 }));
        auto found = dots(canvas);
        ASSERT_EQ(found.size(), 1u);
        // The lone element 5 still counts as the x origin and the missing y as 0, so the dot sits
        // at 34 + 9 − 5 and 42 + 4.
        EXPECT_EQ(found[0].first, (Point { 34 + 9 - 5, 42 + 4 }));
        EXPECT_TRUE(canvas.healthy());
    }
}

TEST(SystemSymbol, SidebarLeftIsWiderThanHighAndInked)
{
    SystemSymbol sidebar { "sidebar.left" };
    ASSERT_TRUE(sidebar.known());
    Size size = sidebar.size(22);
    EXPECT_GT(size.width, size.height);
    // The height is 0.78 em: 22 × 0.78 = 17.16.
    EXPECT_NEAR(size.height, 22 * 0.78, 1e-9);
    BarCanvas canvas(30, 30);
    Color::black().setSource(canvas.cr());
    sidebar.draw(canvas.cr(), { 2, 5, size.width, size.height });
    // The symbol box starts at x 2 and spans y 5 to about 22, so x 3 on row 14 falls on its left
    // outline.
    EXPECT_NE(canvas.pixel(3, 14), "FFFFFF") << "the outline's left edge";
    EXPECT_EQ(canvas.pixel(18, 14), "FFFFFF") << "the wide pane is empty";
}
