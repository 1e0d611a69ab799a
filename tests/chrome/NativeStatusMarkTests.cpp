/*
 * Tests the named status-mark tables, where each table holds a width, a height and pixel runs of
 * [x, row, length]. It checks that the runs are ordered, stay inside the table and leave only the
 * listed rows empty. It checks that filling the mark's path at table size lights exactly the run
 * pixels, at two origins, and that other sizes scale x and y separately. inRun answers whether a
 * pixel in table coordinates lies in any run.
 */
#include "chrome/kit/CairoGuard.h"
#include "chrome/mobile/NativeStatusMark.h"
#include "tests/chrome/Raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace lumora;
using lumora::test::alphaAt;
using lumora::test::makeSurface;
using lumora::test::paint;

namespace {

// A run covers columns run[0] up to but not including run[0] + run[2] on row run[1]. The search is
// a plain linear scan.
bool inRun(const NativeStatusMark::Geometry& g, int x, int y)
{
    for (const auto& run : g.runs) {
        if (run[1] == y && x >= run[0] && x < run[0] + run[2])
            return true;
    }
    return false;
}

}

TEST(NativeStatusMark, TablesHaveTheirMeasuredShape)
{
    struct Case {
        const char* name;
        double width, height;
        std::size_t runs;
        std::set<int> emptyRows;
    } cases[] = {
        { "signal", 62, 14, 40, { 0, 1, 12, 13 } },
        { "wifi", 59, 44, 56, { 0, 1, 29, 42, 43 } },
        { "battery", 87, 43, 54, { 0, 1, 41, 42 } },
    };
    for (const auto& c : cases) {
        const auto* g = NativeStatusMark::geometry(c.name);
        ASSERT_NE(g, nullptr) << c.name;
        EXPECT_EQ(g->width, c.width) << c.name;
        EXPECT_EQ(g->height, c.height) << c.name;
        EXPECT_EQ(g->runs.size(), c.runs) << c.name;

        std::set<int> filledRows;
        for (std::size_t i = 0; i < g->runs.size(); ++i) {
            const auto& run = g->runs[i];
            EXPECT_GE(run[0], 0) << c.name << " run " << i;
            // Each run must end within the table's width.
            EXPECT_LE(run[0] + run[2], g->width) << c.name << " run " << i;
            EXPECT_LT(run[1], g->height) << c.name << " run " << i;
            filledRows.insert(int(run[1]));
            // Row by row from the top, left to right, never overlapping.
            if (i > 0) {
                const auto& previous = g->runs[i - 1];
                // A run must be on a later row than the one before it, or on the same row starting
                // at or after the previous run's end. Touching runs are allowed.
                bool ordered = previous[1] < run[1] || (previous[1] == run[1] && previous[0] + previous[2] <= run[0]);
                EXPECT_TRUE(ordered) << c.name << " run " << i;
            }
        }
        for (int row : c.emptyRows)
            EXPECT_EQ(filledRows.count(row), 0u) << c.name << " row " << row;
        // Every row is either filled or listed as empty. Signal's 14 rows are 10 filled and 4
        // empty (0, 1, 12, 13).
        EXPECT_EQ(filledRows.size() + c.emptyRows.size(), std::size_t(c.height)) << c.name;
    }
    // Lookup is case-sensitive, so "Signal" is unknown. An unknown mark such as "cellular" draws
    // an empty path.
    EXPECT_EQ(NativeStatusMark::geometry("Signal"), nullptr);
    EXPECT_TRUE(NativeStatusMark { "cellular" }.path({ 0, 0, 62, 14 }).isEmpty());
}

TEST(NativeStatusMark, TableSizeReproducesTheRunsPixelForPixel)
{
    for (auto name : NativeStatusMark::names()) {
        const auto* g = NativeStatusMark::geometry(name);
        int width = int(g->width);
        int height = int(g->height);
        // Also away from the origin: the mark follows its rectangle.
        for (Point origin : { Point { 0, 0 }, Point { 5, 3 } }) {
            // Ten spare columns and six spare rows keep the (5, 3) offset inside the surface with
            // a clear margin.
            auto surface = makeSurface(width + 10, height + 6);
            paint(surface.get(), [&](cairo_t* cr) { fill(cr, NativeStatusMark { std::string(name) }.path({ origin.x, origin.y, g->width, g->height })); });
            long painted = 0;
            long expected = 0;
            for (const auto& run : g->runs)
                expected += long(run[2]);
            for (int y = 0; y < height + 6; ++y) {
                for (int x = 0; x < width + 10; ++x) {
                    int alpha = alphaAt(surface.get(), x, y);
                    // Pixel positions are shifted back by the origin before the table is
                    // consulted. Every pixel must be fully opaque inside a run and fully clear
                    // outside it, with no partial coverage at the edges.
                    bool inside = inRun(*g, x - int(origin.x), y - int(origin.y));
                    ASSERT_EQ(alpha, inside ? 255 : 0) << name << " at " << x << "," << y;
                    painted += alpha == 255;
                }
            }
            // The opaque count must equal the sum of the run lengths, so nothing is painted twice
            // or missed.
            EXPECT_EQ(painted, expected) << name;
        }
    }
    // The dots: 4 × (4 + 8 + 8 + 10 + 10 + 10 + 10 + 8 + 8 + 4) pixels.
    long signal = 0;
    for (const auto& run : NativeStatusMark::geometry("signal")->runs)
        signal += long(run[2]);
    // 4 dots × 80 pixels each is 320.
    EXPECT_EQ(signal, 320);
}

TEST(NativeStatusMark, StretchesEachAxisOnItsOwn)
{
    // At a third of the table the four dots are 10/3 wide at a pitch of 16/3.
    auto third = NativeStatusMark { "signal" }.path({ 0, 0, 62.0 / 3, 14.0 / 3 });
    // At a third, the ink spans table columns 2 to 60 and rows 2 to 12, each divided by 3.
    auto bounds = third.controlBounds();
    ASSERT_TRUE(bounds);
    EXPECT_NEAR(bounds->minX(), 2.0 / 3, 1e-9);
    EXPECT_NEAR(bounds->maxX(), 60.0 / 3, 1e-9);
    EXPECT_NEAR(bounds->minY(), 2.0 / 3, 1e-9);
    EXPECT_NEAR(bounds->maxY(), 12.0 / 3, 1e-9);
    const auto& first = third.elements();
    // The widest run of the first dot: row 5, from column 2, 10 long.
    bool found = false;
    // Elements are read in groups of five. Each group's first point is taken as a run's top-left
    // and the next element's x as its right end.
    for (std::size_t i = 0; i + 4 < first.size(); i += 5) {
        if (std::abs(first[i].points[0].y - 5.0 / 3) < 1e-9 && std::abs(first[i].points[0].x - 2.0 / 3) < 1e-9) {
            EXPECT_NEAR(first[i + 1].points[0].x - first[i].points[0].x, 10.0 / 3, 1e-9);
            found = true;
        }
    }
    EXPECT_TRUE(found);

    // A battery squeezed into 25 × 12 is squeezed more vertically than horizontally.
    auto battery = NativeStatusMark { "battery" }.path({ 0, 0, 25, 12 }).controlBounds();
    ASSERT_TRUE(battery);
    EXPECT_NEAR(battery->width, 83 * 25.0 / 87, 1e-9);
    EXPECT_NEAR(battery->height, 39 * 12.0 / 43, 1e-9);
    EXPECT_LT(12.0 / 43, 25.0 / 87);
}
