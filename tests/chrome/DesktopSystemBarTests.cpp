// The macOS menu bar and the Windows taskbar, and the three Windows marks: caption buttons, the
// start mark and the Edge taskbar icon.

#include "chrome/desktop/DesktopFont.h"
#include "chrome/desktop/DesktopSystemBar.h"
#include "chrome/desktop/EdgeTaskbarMark.h"
#include "chrome/desktop/WindowsCaptionButtons.h"
#include "chrome/desktop/WindowsStartMark.h"
#include "tests/chrome/ChromeFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumora;
using test::parse;

namespace {

// Every test pane is the mb-air-13 device in the light theme unless the arguments say otherwise.
Pane pane(std::string browser = "desktop-chrome", std::string theme = "light")
{
    Pane p("mb-air-13", "default", "27", std::move(browser), "160", "standard");
    p.theme = std::move(theme);
    return p;
}

ResolvedPane resolved(const std::string& bodyStyle = "laptop")
{
    // Only body.style is set. The taskbar test varies it between laptop, desktop and an empty
    // string.
    return ResolvedPane(parse(R"({"body":{"style":")" + bodyStyle + R"("}})"), "Device", "Browser", JSON());
}

// Every test bar is top-0 on the top edge. Only the kind and the height vary.
ChromeBar bar(std::string kind, double height)
{
    ChromeBar b;
    b.id = "top-0";
    b.kind = std::move(kind);
    b.edge = "top";
    b.height = height;
    return b;
}

// Wraps a recording. first returns the earliest item with the given name, or nullptr, and that
// pointer lives only as long as this Drawn.
struct Drawn {
    test::Recording recording;

    const DrawnItem* first(const std::string& name) const
    {
        for (const auto& item : recording.items) {
            if (item.name == name)
                return &item;
        }
        return nullptr;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> found;
        for (const auto& item : recording.items) {
            if (item.kind == ItemKind::Text)
                found.push_back(item.name);
        }
        return found;
    }
    std::uint32_t pixel(int x, int y) const
    {
        const unsigned char* data = cairo_image_surface_get_data(recording.surface.get());
        int stride = cairo_image_surface_get_stride(recording.surface.get());
        // Reads the 32-bit word at column x of row y, with no bounds check. hex drops its alpha
        // byte.
        return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
    }
};

Drawn draw(const DesktopSystemBar& systemBar, double width = 1400)
{
    // The canvas is width by 60. The bar fills the width at its own height, and the heights used
    // here (37 to 48) fit inside 60.
    Drawn drawn { test::record(int(width), 60, [&](const DrawContext& ctx) { systemBar.draw(ctx, { 0, 0, width, systemBar.bar.height }); }) };
    EXPECT_TRUE(drawn.recording.healthy);
    return drawn;
}

std::string hex(std::uint32_t pixel)
{
    char text[8];
    // Only the low 24 bits are kept, as six uppercase hex digits. text holds those six and the
    // terminating null.
    std::snprintf(text, sizeof text, "%06X", unsigned(pixel & 0xFFFFFF));
    return text;
}

}

TEST(DesktopSystemBar, KindChoosesTheBarAndTheBrowserNamesTheMenuBar)
{
    struct Case {
        std::string kind;
        bool taskbar;
    } cases[] = {
        { "taskbar", true }, { "windows-taskbar-bottom", true }, { "menubar", false }, { "menu-bar", false }, { "toolbar", false },
        { "Taskbar", false },
    };
    // The cases show that the kind is matched case-sensitively: Taskbar draws the menu bar, while
    // windows-taskbar-bottom draws a taskbar.
    for (const Case& c : cases) {
        // Taskbars get height 48 and menu bars 37.
        auto drawn = draw({ pane(), resolved(), bar(c.kind, c.taskbar ? 48 : 37) });
        // The start mark appears exactly when a taskbar is drawn, and the File menu exactly when
        // it is not.
        EXPECT_EQ(drawn.first("start") != nullptr, c.taskbar) << c.kind;
        EXPECT_EQ(drawn.first("File") != nullptr, !c.taskbar) << c.kind;
    }

    struct Name {
        std::string browser, name;
    } names[] = {
        { "desktop-chrome", "Chrome" }, { "firefox-desktop", "Firefox" }, { "edge-desktop", "Microsoft Edge" },
        { "safari-desktop", "Safari" }, { "chrome-android", "Safari" }, { "", "Safari" },
    };
    // chrome-android and the empty browser both put Safari in the menu bar.
    for (const Name& n : names) {
        auto drawn = draw({ pane(n.browser), resolved(), bar("menu-bar", 37) });
        std::vector<std::string> expected = { n.name, "File", "Edit", "View", "History", "Bookmarks", "Window", "Help",
            "Fri 20 Nov  9:41" };
        EXPECT_EQ(drawn.texts(), expected) << n.browser;
        // The application name is set in Inter 13, whichever browser supplies it.
        EXPECT_EQ(drawn.first(n.name)->font, (TextFont { "Inter", 13 }));
    }
}

TEST(DesktopSystemBar, ThemeColours)
{
    // system is expected to look like light, because these panes carry no scheme. Only dark
    // changes the colours.
    for (std::string theme : { "light", "system", "dark" }) {
        bool dark = theme == "dark";
        for (std::string kind : { "menu-bar", "taskbar" }) {
            auto drawn = draw({ pane("desktop-chrome", theme), resolved(), bar(kind, 40) });
            // Point (700, 1) lies on the bar's background.
            EXPECT_EQ(hex(drawn.pixel(700, 1)), dark ? "202124" : "ECEDEF") << theme << " " << kind;
            const DrawnItem* battery = drawn.first("battery");
            ASSERT_TRUE(battery) << kind;
            // The battery's ink is black on the light bar and white on the dark one.
            EXPECT_EQ(hexDigits(battery->ink), dark ? "FFFFFF" : "000000") << theme << " " << kind;
        }
    }
}

TEST(DesktopSystemBar, MenuBarRow)
{
    auto drawn = draw({ pane(), resolved(), bar("menu-bar", 37) });
    const DrawnItem* apple = drawn.first("apple.logo");
    ASSERT_TRUE(apple);
    // The logo starts 16 in and is centred vertically: 37 / 2 = 18.5.
    EXPECT_EQ(apple->rect.x, 16);
    EXPECT_NEAR(apple->rect.midY(), 18.5, 1e-9);
    // The browser name starts 18 after the logo ends. The battery is 24 by 12.
    EXPECT_EQ(drawn.first("Chrome")->rect.x, apple->rect.maxX() + 18);
    EXPECT_EQ(drawn.first("battery")->rect.size(), (Size { 24, 12 }));
    const DrawnItem* clock = drawn.first("Fri 20 Nov  9:41");
    // The clock ends 16 short of the 1400 edge, and the magnifying glass ends 18 before the clock
    // starts.
    EXPECT_NEAR(clock->rect.maxX(), 1400 - 16, 1e-9);
    EXPECT_EQ(drawn.first("magnifyingglass")->rect.maxX() + 18, clock->rect.x);
}

TEST(DesktopSystemBar, TaskbarIconsStayCentredAndTheTrayHugsTheEnd)
{
    for (std::string style : { "laptop", "desktop", "" }) {
        auto drawn = draw({ pane(), resolved(style), bar("taskbar", 48) });
        const DrawnItem* start = drawn.first("start");
        const DrawnItem* edge = drawn.first("edge");
        ASSERT_TRUE(start && edge);
        // The icons centre on 700, half of 1400: start at 596, edge at 780, both 24 square at y
        // 12, which is (48 - 24) / 2.
        EXPECT_EQ(start->rect, (Rect { 700 - 104, 12, 24, 24 })) << style;
        EXPECT_EQ(edge->rect, (Rect { 700 + 80, 12, 24, 24 })) << style;
        // Only the laptop body style draws a battery.
        EXPECT_EQ(drawn.first("battery") != nullptr, style == "laptop") << style;

        const DrawnItem* time = drawn.first("9:41");
        const DrawnItem* date = drawn.first("20/11/2026");
        ASSERT_TRUE(time && date);
        EXPECT_EQ(time->font, (TextFont { desktopFontName(), 12 }));
        // The date ends 20 short of the edge, the time shares its right edge, and the date starts
        // one point below the time.
        EXPECT_NEAR(date->rect.maxX(), 1400 - 20, 1e-9) << style;
        EXPECT_NEAR(time->rect.maxX(), date->rect.maxX(), 1e-9) << style; // trailing aligned
        EXPECT_NEAR(date->rect.y, time->rect.maxY() + 1, 1e-9);
    }
}

TEST(WindowsMarks, CaptionButtonsAndStartMarkGeometry)
{
    // At height 40 the three buttons take 138 across, 46 each.
    EXPECT_EQ((WindowsCaptionButtons { 40 }).size(), (Size { 138, 40 }));
    auto drawn = test::record(200, 60, [](const DrawContext& ctx) { WindowsCaptionButtons { 40 }.draw(ctx, { 10, 5 }, Color::black()); });
    auto rect = [&](const std::string& name) { return drawn.first(name)->rect; };
    // Drawn from (10, 5), the glyphs centre at x 33, 79 and 125 (10 + 23, 69 and 115, the middles
    // of the 46-wide slots) and at y 25. The minimise line spans y 24.5 to 25.5.
    EXPECT_EQ(rect("window-minimise"), (Rect { 28, 24.5, 10, 1 }));
    EXPECT_EQ(rect("window-maximise"), (Rect { 74, 20, 10, 10 }));
    EXPECT_EQ(rect("close-tab"), (Rect { 117.5, 17.5, 15, 15 }));

    // Squares from the local origin, whatever the rectangle's corner.
    for (Rect frame : { Rect { 0, 0, 24, 24 }, Rect { 50, 70, 24, 24 } }) {
        Path expected;
        // Four 10-point squares at offsets 0 and 12, so a 2-point gap.
        for (Point at : { Point { 0, 0 }, Point { 0, 12 }, Point { 12, 0 }, Point { 12, 12 } })
            expected.addRect({ at.x, at.y, 10, 10 });
        EXPECT_EQ(WindowsStartMark {}.path(frame), expected);
    }
    // The squares span 22 of a 24 frame, and each axis scales on its own: 12 / 24 gives 11 across,
    // 48 / 24 gives 44 down.
    EXPECT_EQ(WindowsStartMark {}.path({ 0, 0, 12, 48 }).controlBounds(), (Rect { 0, 0, 11, 44 }));
}

TEST(WindowsMarks, EdgeMarkSweepsClockwiseFromTheTrailingSide)
{
    struct Stop {
        double turns;
        std::string color;
    } stops[] = { { 0, "0AA5A0" }, { 1.0 / 3, "0878D0" }, { 2.0 / 3, "55D8AA" }, { 1, "0AA5A0" }, { -1, "0AA5A0" } };
    for (const Stop& s : stops)
        EXPECT_EQ(hexDigits(EdgeTaskbarMark::sweepColor(s.turns)), s.color) << s.turns;
    // A sixth of a turn lies halfway between the first two stops, so each channel is their mean:
    // (a + b) / 510 = ((a + b) / 2) / 255.
    EXPECT_EQ(hexDigits(EdgeTaskbarMark::sweepColor(1.0 / 6)), hexDigits(Color::rgb((0x0A + 0x08) / 510.0, (0xA5 + 0x78) / 510.0,
                                                                       (0xA0 + 0xD0) / 510.0)));

    // Drawn 240 across: sample the rim a third and two thirds of a turn round (below-left and
    // above-left on screen), clear of the pale wave.
    auto drawn = test::record(240, 240, [](const DrawContext& ctx) { EdgeTaskbarMark {}.draw(ctx, { 0, 0, 240, 240 }); });
    ASSERT_TRUE(drawn.healthy);
    // Samples the point 105 from the centre (120, 120) at the given angle. y grows downwards, so
    // 120 degrees lies below and to the left.
    auto at = [&](double degrees) {
        double radians = degrees * 3.14159265358979 / 180;
        int x = int(120 + 105 * std::cos(radians)), y = int(120 + 105 * std::sin(radians));
        const unsigned char* data = cairo_image_surface_get_data(drawn.surface.get());
        return reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(drawn.surface.get()))[x];
    };
    // Each channel may differ by up to 8 from the expected colour.
    auto near = [](std::uint32_t pixel, const std::string& expected) {
        Color want = Color::hex(expected);
        int r = int((pixel >> 16) & 255), g = int((pixel >> 8) & 255), b = int(pixel & 255);
        return std::abs(r - int(want.red * 255)) <= 8 && std::abs(g - int(want.green * 255)) <= 8 && std::abs(b - int(want.blue * 255)) <= 8;
    };
    EXPECT_TRUE(near(at(120), "0878D0")) << hex(at(120));
    EXPECT_TRUE(near(at(240), "55D8AA")) << hex(at(240));
    // The rim is opaque at zero degrees.
    EXPECT_EQ(at(0) >> 24, 255u);
    // The first recorded item spans the whole frame.
    EXPECT_EQ(drawn.items.front().rect, (Rect { 0, 0, 240, 240 }));
}
