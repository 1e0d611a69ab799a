// Where the chrome over a live page takes clicks: collapsed bars and drawn address fields.

#include "chrome/composition/ClickRegions.h"
#include "tests/chrome/ChromeFixture.h"

#include <gtest/gtest.h>

using namespace lumora;
using test::parse;

namespace {

// Builds a pixel-9 pane for the given browser and a resolved pane whose JSON has a 412×915 screen
// and the given bars, then computes the click regions against the viewport `current`. Every other
// pane argument is fixed, so a case varies only the bars, the browser and the viewport.
ClickRegions regions(const std::string& bars, const std::string& browser, Viewport current = { 0, 0, 412, 700 })
{
    Pane pane("pixel-9", "default", "16", browser, "160", "toolbar-top");
    // The bars text is spliced into the JSON unchanged, so each case's `bars` must itself be a
    // valid JSON array.
    ResolvedPane resolved(parse(R"({"screen":{"w":412,"h":915},"bars":)" + bars + "}"), "Pixel 9", "Chrome", JSON());
    return ClickRegions::compute(resolved, current, pane);
}

}

TEST(ClickRegions, MiniBarsAndAddressFields)
{
    // `mini` and `address` list the exact rectangles expected, in order, and an empty list means
    // the bar gives no region of that kind.
    struct Case {
        const char* name;
        std::string bars, browser;
        Viewport current;
        std::vector<Rect> mini, address;
    } cases[] = {
        // A mini bar spans the viewport where the composition draws it, from the viewport's x.
        { "mini", R"([{"edge":"bottom","kind":"floating-mini","height":30,"y":810},{"edge":"bottom","kind":"home-indicator","height":34,"y":840}])",
            "safari-ios", { 20, 0, 362, 700 }, { { 20, 810, 362, 30 } }, {} },
        { "address shape", R"([{"edge":"top","kind":"address","height":56,"y":24,"artwork":{"shapes":[{"id":"address","rect":[10,30,"w",40]},
            {"id":"address","rect":[1,2,3]},{"id":["address"],"rect":[1,2,3,4]}]}}])", "chrome-android", { 0, 0, 412, 700 }, {},
            { { 10, 30, 0, 40 } } },
        { "Android fallback", R"([{"edge":"top","kind":"address","height":56,"y":40},{"edge":"bottom","kind":"toolbar","height":48,"y":850},
            {"edge":"bottom","kind":"nav","height":24,"y":891}])", "chrome-android", { 0, 0, 412, 700 }, {},
            { { 60, 40, 292, 56 }, { 60, 850, 292, 48 } } },
        { "narrow fallback", R"([{"edge":"top","kind":"address","height":56,"y":40}])", "samsung-android", { 4, 0, 100, 700 }, {},
            { { 64, 40, 0, 56 } } },
        { "no fallback off Android", R"([{"edge":"top","kind":"address","height":56,"y":40}])", "samsung-internet", { 0, 0, 412, 700 }, {},
            {} },
    };
    // In "narrow fallback" the address region starts at 4 + 60 = 64 and has width 100 − 120 = −20,
    // which becomes 0. The "Android fallback" regions insert 60 on each side of a 412 viewport,
    // giving width 292. In "address shape", only the first shape counts, and its non-numeric "w"
    // gives width 0.
    for (const auto& c : cases) {
        ClickRegions found = regions(c.bars, c.browser, c.current);
        EXPECT_EQ(found.mini, c.mini) << c.name;
        EXPECT_EQ(found.address, c.address) << c.name;
    }
}

TEST(ClickRegions, HitTesting)
{
    // The first address rectangle overlaps the mini bar for y 800 to 810. The second has zero
    // width and can never be hit.
    ClickRegions regions { .mini = { { 0, 800, 400, 30 } }, .address = { { 50, 790, 100, 20 }, { 60, 40, 0, 56 } } };
    struct Case {
        Point point;
        ClickTarget target;
    } cases[] = {
        { { 100, 805 }, ClickTarget::Mini },    // in both: the mini bar wins
        { { 100, 795 }, ClickTarget::Address },
        { { 0, 800 }, ClickTarget::Mini },      // minimum edges belong to the rectangle
        { { 400, 810 }, ClickTarget::None },    // maximum edges do not
        { { 100, 830 }, ClickTarget::None },
        { { 60, 50 }, ClickTarget::None },      // an empty rectangle holds nothing
        { { std::nan(""), 805 }, ClickTarget::None },
    };
    // A rectangle holds x in [x, x + w) and y in [y, y + h). So (400, 810) misses because 0 + 400
    // is excluded. A NaN coordinate fails every comparison and hits nothing.
    for (const auto& c : cases)
        EXPECT_EQ(regions.hit(c.point), c.target) << c.point.x << "," << c.point.y;
}
