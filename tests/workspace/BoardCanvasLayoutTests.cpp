// The canvas arithmetic: columns, card widths and device heights from the offered size, the row
// model with landscape phones and desktop browsers, the eager rows, the wrapping layout and the
// device scale of a card.

#include "app/workspace/BoardCanvasLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumora;
using namespace lumora::BoardCanvasLayout;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

PaneShape portraitPhone(Size frame = { 402, 874 })
{
    return { .resolves = true, .phoneLike = true, .landscape = false, .desktop = false, .frame = frame };
}
PaneShape landscapePhone(Size frame = { 960, 470 })
{
    return { .resolves = true, .phoneLike = true, .landscape = true, .desktop = false, .frame = frame };
}
PaneShape desktop(Size frame = { 1512, 982 })
{
    return { .resolves = true, .phoneLike = false, .landscape = false, .desktop = true, .frame = frame };
}

}

TEST(BoardCanvasLayout, MetricsFromTheOfferedSize)
{
    struct Case {
        double width, height;
        std::size_t panes;
        Metrics expected;
    };
    const Case cases[] = {
        { 1000, 800, 5, { 3, 296, 650, 944 } },
        // trunc(272 / 288) = 0 columns: one, and the card keeps the minimum width.
        { 300, 800, 4, { 1, 260, 650, 244 } },
        // Few panes widen the cards.
        { 1200, 800, 2, { 2, 558, 650, 1144 } },
        { 1000, 300, 5, { 3, 296, 200, 944 } },
        { 1000, 800, 1, { 1, 944, 650, 944 } },
        { 1000, 800, 0, { 1, 944, 650, 944 } },
        // Not a size at all: one column, never a division by nothing.
        { notANumber, 800, 5, { 1, 260, 650, notANumber } },
        { 1000, notANumber, 5, { 3, 296, 200, 944 } },
    };
    for (const Case& c : cases) {
        Metrics m = metrics(c.width, c.height, c.panes);
        EXPECT_EQ(m.columns, c.expected.columns) << c.width << " × " << c.height;
        EXPECT_DOUBLE_EQ(m.cardWidth, c.expected.cardWidth) << c.width;
        EXPECT_DOUBLE_EQ(m.maxHeight, c.expected.maxHeight) << c.height;
        if (std::isnan(c.expected.availableWidth)) {
            EXPECT_TRUE(std::isnan(m.availableWidth));
        } else {
            EXPECT_DOUBLE_EQ(m.availableWidth, c.expected.availableWidth);
        }
    }
}

TEST(BoardCanvasLayout, RowWidthsOfLandscapePhonesAndDesktops)
{
    const Metrics m = metrics(1000, 800, 5);
    struct Case {
        const char* what;
        PaneShape pane;
        double row;
        double fit;
    };
    const Case cases[] = {
        { "portrait phone", portraitPhone(), 296, 296 },
        // 0.65 × 960 + 24 = 648, below the available 944.
        { "landscape phone", landscapePhone(), 648, 648 },
        { "landscape phone wider than the canvas", landscapePhone({ 2000, 470 }), 944, 944 },
        { "landscape tablet", { .resolves = true, .phoneLike = false, .landscape = true, .frame = { 960, 470 } }, 296, 296 },
        { "unresolved phone", { .resolves = false, .phoneLike = true, .landscape = true, .frame = { 960, 470 } }, 296, 296 },
        { "landscape phone without a height", landscapePhone({ 960, 0 }), 296, 296 },
        { "landscape phone of no number", landscapePhone({ notANumber, infinity }), 296, 296 },
        // 1512 × 0.4 + 24 = 628.8: the card, not its row slot, widens.
        { "desktop browser", desktop(), 296, 628.8 },
        { "desktop browser of no width", desktop({ notANumber, 982 }), 296, 296 },
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(rowWidth(c.pane, m), c.row) << c.what;
        EXPECT_DOUBLE_EQ(fitWidth(c.pane, m, 1000), c.fit) << c.what;
    }
}

TEST(BoardCanvasLayout, ZoomWidensCardsAboveTheReferenceOnly)
{
    EXPECT_DOUBLE_EQ(zoomedWidth(296, 0.65), 296);
    EXPECT_DOUBLE_EQ(zoomedWidth(296, 0.25), 296);
    EXPECT_DOUBLE_EQ(zoomedWidth(296, 1.3), 592);
    EXPECT_DOUBLE_EQ(zoomedWidth(296, notANumber), 296);
    // The columns never follow the zoom.
    EXPECT_EQ(plan(1000, 800, 1.3, std::vector(5, portraitPhone())).metrics.columns, 3);
}

TEST(BoardCanvasLayout, RowsBreakAtColumnsAndWidth)
{
    using Rows = std::vector<std::vector<std::size_t>>;
    EXPECT_EQ(rows({ 296, 296, 296, 296, 296 }, 3, 944), (Rows { { 0, 1, 2 }, { 3, 4 } }));
    // Two landscape phones of 648 do not fit side by side in 944 (648 + 28 + 648 > 944.01).
    EXPECT_EQ(rows({ 648, 648 }, 3, 944), (Rows { { 0 }, { 1 } }));
    // Within the tolerance of 0.01 the row holds; beyond it, it breaks.
    EXPECT_EQ(rows({ 458, 458.005 }, 3, 944), (Rows { { 0, 1 } }));
    EXPECT_EQ(rows({ 458, 458.02 }, 3, 944), (Rows { { 0 }, { 1 } }));
    // A pane wider than the canvas still gets a row of its own.
    EXPECT_EQ(rows({ 2000, 100 }, 3, 944), (Rows { { 0 }, { 1 } }));
    EXPECT_EQ(rows({}, 3, 944), Rows {});
}

TEST(BoardCanvasLayout, EagerRowsUntilMoreThanElevenPanes)
{
    auto rowsOf = [](std::size_t panes, int columns) { return rows(std::vector<double>(panes, 296), columns, 1e9); };
    EXPECT_EQ(eagerRowCount(rowsOf(12, 4)), 3u); // 4, 8, 12: all three rows
    EXPECT_EQ(eagerRowCount(rowsOf(13, 4)), 3u); // the fourth row waits
    EXPECT_EQ(rowsOf(13, 4).size(), 4u);
    EXPECT_EQ(eagerRowCount(rowsOf(11, 4)), 3u); // never more than 11: every row
    EXPECT_EQ(eagerRowCount(rowsOf(13, 1)), 12u);
    EXPECT_EQ(eagerRowCount(rowsOf(13, 5)), 3u); // 5, 10, 13
    EXPECT_EQ(eagerRowCount({}), 0u);
}

TEST(BoardCanvasLayout, WrappingLayoutArrangesRows)
{
    const std::vector<Size> sizes = { { 100, 50 }, { 100, 80 }, { 100, 60 } };
    using Arrangement = PaneRowsLayout::Arrangement;
    EXPECT_EQ((PaneRowsLayout { 2, 28, 30 }.arrange(sizes, infinity)),
        (Arrangement { { { 0, 0 }, { 128, 0 }, { 0, 110 } }, 228, 170 }));
    // 128 + 100 > 200.01 breaks every row.
    EXPECT_EQ((PaneRowsLayout { 3, 28, 30 }.arrange(sizes, 200)),
        (Arrangement { { { 0, 0 }, { 0, 80 }, { 0, 190 } }, 100, 250 }));
    EXPECT_EQ((PaneRowsLayout { 3, 28, 30 }.arrange({ { 500, 40 } }, 200)), (Arrangement { { { 0, 0 } }, 500, 40 }));
    EXPECT_EQ((PaneRowsLayout { 3, 28, 30 }.arrange({}, 200)), Arrangement {});
}

TEST(BoardCanvasLayout, DeviceScaleFitsTheCard)
{
    struct Case {
        const char* what;
        PaneShape pane;
        double fit, maxHeight, zoom;
        std::optional<double> expected;
    };
    const Case cases[] = {
        { "phone fitted to the width", portraitPhone({ 430, 932 }), 296, 650, 0.65, 272.0 / 430 },
        { "phone at twice the zoom", portraitPhone({ 430, 932 }), 296, 650, 1.3, 2 * 272.0 / 430 },
        { "never above the reference", portraitPhone({ 100, 100 }), 2000, 5000, 0.65, 0.65 },
        { "fitted to the height", portraitPhone({ 402, 874 }), 2000, 200, 0.65, 200.0 / 874 },
        // min(272 / 1512, 650 / 982, 0.65) = 0.18 is raised to the desktop scale.
        { "desktop at least 0.4", desktop(), 296, 650, 0.65, 0.4 },
        { "below the reference zoom the device shrinks", portraitPhone({ 100, 100 }), 2000, 5000, 0.325, 0.325 },
        { "no frame", portraitPhone({ 0, 874 }), 296, 650, 0.65, std::nullopt },
        { "a frame of no number", portraitPhone({ notANumber, 874 }), 296, 650, 0.65, std::nullopt },
        { "infinite frame", portraitPhone({ 402, infinity }), 296, 650, 0.65, std::nullopt },
        { "zoom of no number", portraitPhone(), 296, 650, notANumber, std::nullopt },
    };
    for (const Case& c : cases) {
        auto scale = deviceScale(c.pane, c.fit, c.maxHeight, c.zoom);
        ASSERT_EQ(scale.has_value(), c.expected.has_value()) << c.what;
        if (scale) {
            EXPECT_NEAR(*scale, *c.expected, 1e-12) << c.what;
        }
    }
    // A desktop frame 1512 wide draws 604.8 points wide at the desktop scale.
    EXPECT_NEAR(*deviceScale(desktop(), 296, 650, 0.65) * 1512, 604.8, 1e-9);
}

TEST(BoardCanvasLayout, PlanOfABoard)
{
    Plan p = plan(1000, 800, 0.65, { portraitPhone(), landscapePhone(), landscapePhone(), desktop() });
    EXPECT_EQ(p.metrics.columns, 3);
    using Rows = std::vector<std::vector<std::size_t>>;
    // 296 + 28 + 648 and 648 + 28 + 648 pass 944: each landscape phone starts a row, and so does
    // the desktop's slot of 296 after one (648 + 28 + 296 > 944).
    EXPECT_EQ(p.rows, (Rows { { 0 }, { 1 }, { 2 }, { 3 } }));
    EXPECT_EQ(p.eagerRows, 4u);
    const double fits[] = { 296, 648, 648, 628.8 };
    ASSERT_EQ(p.fitWidths.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(p.fitWidths[i], fits[i], 1e-9) << i;
    EXPECT_EQ(p.cardWidths, p.fitWidths);
}
