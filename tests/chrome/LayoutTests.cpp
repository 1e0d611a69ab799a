/*
 * Exercises the geometry helpers: placing a size inside a frame by horizontal and vertical
 * alignment, scaling a size to fit while keeping its aspect ratio, splitting a frame into equal
 * cells with gaps, and laying out a row of items at their ideal sizes. Degenerate inputs (zero or
 * negative sizes and counts, rows too narrow for their gaps, empty rows) are expected to yield
 * empty results rather than negative sizes.
 */
#include "chrome/kit/Layout.h"

#include <gtest/gtest.h>

using namespace lumora;

// Centred: (30 − 10) / 2 = 10 and (20 − 4) / 2 = 8; trailing: 5 + 30 − 10 = 25 and 5 + 20 − 4 =
// 21; oversized content centres to (20 − 40) / 2 = −10.
TEST(Layout, AlignsContentInAFrame)
{
    struct Case {
        Size content;
        Rect frame;
        Alignment horizontal, vertical;
        Rect expected;
    } cases[] = {
        { { 10, 4 }, { 0, 0, 30, 20 }, Alignment::Centre, Alignment::Centre, { 10, 8, 10, 4 } },
        { { 10, 4 }, { 5, 5, 30, 20 }, Alignment::Leading, Alignment::Leading, { 5, 5, 10, 4 } },
        { { 10, 4 }, { 5, 5, 30, 20 }, Alignment::Trailing, Alignment::Trailing, { 25, 21, 10, 4 } },
        { { 40, 30 }, { 0, 0, 20, 10 }, Alignment::Centre, Alignment::Centre, { -10, -10, 40, 30 } }, // overflows evenly
    };
    for (const auto& c : cases)
        EXPECT_EQ(aligned(c.content, c.frame, c.horizontal, c.vertical), c.expected);
    EXPECT_EQ(centred({ 2, 2 }, { 0, 0, 4, 4 }), (Rect { 1, 1, 2, 2 }));
    // Rect::centred takes a centre point, not a frame: 10 − 4 / 2 = 8 and 10 − 2 / 2 = 9.
    EXPECT_EQ(Rect::centred({ 10, 10 }, { 4, 2 }), (Rect { 8, 9, 4, 2 }));
}

TEST(Layout, FitsKeepingTheAspectRatio)
{
    // The scale is the smaller ratio: min(52 / 26, 100 / 23) = 2 gives 52 × 46; min(100 / 10, 10 /
    // 20) = 0.5 gives 5 × 10.
    EXPECT_EQ(fitted({ 26, 23 }, { 52, 100 }), (Size { 52, 46 }));
    EXPECT_EQ(fitted({ 10, 20 }, { 100, 10 }), (Size { 5, 10 }));
    EXPECT_EQ(fitted({ 0, 20 }, { 100, 10 }), (Size {}));
    EXPECT_EQ(fitted({ 10, 20 }, { -1, 10 }), (Size {}));
}

TEST(Layout, SplitsARowIntoEqualCells)
{
    // With 4 cells and a gap of 4: (100 − 3 × 4) / 4 = 22 wide, and cell 3 starts at 10 + 3 × (22
    // + 4) = 88.
    auto cells = equalCells({ 10, 5, 100, 44 }, 4, 4);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0], (Rect { 10, 5, 22, 44 }));
    EXPECT_EQ(cells[3], (Rect { 88, 5, 22, 44 }));
    EXPECT_TRUE(equalCells({ 0, 0, 100, 10 }, 0).empty());
    EXPECT_TRUE(equalCells({ 0, 0, 100, 10 }, -3).empty());
    EXPECT_EQ(equalCells({ 0, 0, 10, 10 }, 3, 20)[1].width, 0); // too narrow: empty cells, never negative
}

TEST(Layout, LaysOutARowAtIdealSizes)
{
    // Width 15 + 7 + 20 + 7 + 29 = 78 and height the tallest, 14; item 1 starts at 15 + 7 = 22 and
    // is centred vertically at (14 − 6) / 2 = 4; item 2 starts at 22 + 20 + 7 = 49.
    auto row = layoutRow({ { 15, 14 }, { 20, 6 }, { 29, 14 } }, 7);
    EXPECT_EQ(row.size, (Size { 78, 14 }));
    ASSERT_EQ(row.items.size(), 3u);
    EXPECT_EQ(row.items[1], (Rect { 22, 4, 20, 6 }));
    EXPECT_EQ(row.items[2], (Rect { 49, 0, 29, 14 }));
    EXPECT_EQ(layoutRow({}, 7).size, (Size {}));
}
