#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Path.h"
#include "chrome/kit/Text.h"
#include "tests/chrome/Raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumora;
using lumora::test::alphaAt;
using lumora::test::inkedPixels;
using lumora::test::makeSurface;
using lumora::test::paint;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

Path roundedRect(Rect rect, double radius, CornerStyle style)
{
    Path path;
    path.addRoundedRect(rect, radius, style);
    return path;
}

}

TEST(PathRoundedRect, StaysInsideItsRectangle)
{
    struct Case {
        Rect rect;
        double radius;
    } cases[] = {
        { { 0, 0, 100, 60 }, 10 },
        { { 5, 7, 26, 12 }, 6 },    // a capsule
        { { 5, 7, 26, 12 }, 100 },  // larger than the rectangle allows
        { { 0, 0, 6, 13 }, 3 },
        { { 0, 0, 40, 40 }, 0 },
        { { 10, 10, -20, -10 }, 4 }, // negative sizes cover the same area
    };
    for (const auto& c : cases) {
        for (CornerStyle style : { CornerStyle::Circular, CornerStyle::Continuous }) {
            auto bounds = roundedRect(c.rect, c.radius, style).controlBounds();
            ASSERT_TRUE(bounds);
            Rect expected = c.rect.width < 0 ? Rect { -10, 0, 20, 10 } : c.rect;
            EXPECT_NEAR(bounds->x, expected.x, 1e-9);
            EXPECT_NEAR(bounds->y, expected.y, 1e-9);
            EXPECT_NEAR(bounds->width, expected.width, 1e-9);
            EXPECT_NEAR(bounds->height, expected.height, 1e-9);
        }
    }
}

TEST(PathRoundedRect, ContinuousCornersEaseInFartherThanCircularOnes)
{
    // In a large rectangle the continuous corner starts 1.52866 radii from the corner.
    Path continuous = roundedRect({ 0, 0, 200, 100 }, 10, CornerStyle::Continuous);
    Path circular = roundedRect({ 0, 0, 200, 100 }, 10, CornerStyle::Circular);
    EXPECT_NEAR(continuous.elements()[0].points[0].x, 15.2866483, 1e-6);
    EXPECT_NEAR(circular.elements()[0].points[0].x, 10, 1e-9);
    // Easing in over a longer stretch of each edge, the continuous corner leaves more of the corner empty.
    auto cornerInk = [](const Path& path) {
        auto surface = makeSurface(20, 20);
        paint(surface.get(), [&](cairo_t* cr) { fill(cr, path); });
        return inkedPixels(surface.get());
    };
    EXPECT_LT(cornerInk(continuous), cornerInk(circular));
    // Both are symmetric: the corner pixel stays empty and the middle of the edges is full.
    auto surface = makeSurface(200, 100);
    paint(surface.get(), [&](cairo_t* cr) { fill(cr, continuous); });
    EXPECT_EQ(alphaAt(surface.get(), 0, 0), 0);
    EXPECT_EQ(alphaAt(surface.get(), 199, 99), 0);
    EXPECT_EQ(alphaAt(surface.get(), 100, 0), 255);
    EXPECT_EQ(alphaAt(surface.get(), 0, 50), 255);
    EXPECT_NEAR(alphaAt(surface.get(), 2, 4), alphaAt(surface.get(), 197, 95), 3);
}

TEST(PathRoundedRect, UnevenRadiiScaleDownTogether)
{
    // 30 + 30 on a 40 wide top edge: every radius is scaled by 40 / 60, as CSS does.
    Path path;
    path.addRoundedRect({ 0, 0, 40, 100 }, CornerRadii { 30, 30, 0, 0 }, CornerStyle::Circular);
    EXPECT_NEAR(path.elements()[0].points[0].x, 20, 1e-9);
    // Square corners are plain corners.
    const auto& last = path.elements();
    bool hasCorner = false;
    for (const auto& e : last)
        hasCorner |= e.verb == Path::Verb::Line && e.points[0] == Point { 40, 100 };
    EXPECT_TRUE(hasCorner);
}

TEST(PathArc, JoinsTheCurrentPointAndRunsClockwise)
{
    Path path;
    path.moveTo({ 0, 0 });
    path.addArc({ 10, 10 }, 5, 225, 315);
    ASSERT_GE(path.elements().size(), 3u);
    EXPECT_EQ(path.elements()[1].verb, Path::Verb::Line); // joins (0, 0) to the arc's start
    auto bounds = path.controlBounds();
    EXPECT_LT(bounds->minY(), 10 - 5 * std::sqrt(0.5)); // over the top

    // After a close the current point is the subpath's first point.
    Path closed;
    closed.addRect({ 2, 3, 4, 5 });
    EXPECT_EQ(closed.currentPoint(), (Point { 2, 3 }));
    closed.addArc({ 20, 3 }, 2, 180, 360);
    EXPECT_EQ(closed.elements()[5].verb, Path::Verb::Move);
    EXPECT_EQ(closed.elements()[5].points[0], (Point { 2, 3 }));
    EXPECT_EQ(closed.elements()[6].verb, Path::Verb::Line);

    // An end before the start goes round through increasing angles.
    Path wrap;
    wrap.addArc({ 0, 0 }, 1, 330, 30);
    auto wrapped = wrap.controlBounds();
    EXPECT_GT(wrapped->minX(), 0.8);
}

TEST(CairoGuards, NonFiniteNumbersNeverPutTheContextInAnErrorState)
{
    auto surface = makeSurface(32, 32);
    bool healthy = paint(surface.get(), [](cairo_t* cr) {
        EXPECT_FALSE(translate(cr, kNaN, 0));
        EXPECT_FALSE(scale(cr, 0, 1));
        EXPECT_FALSE(scale(cr, kInfinity, 1));
        EXPECT_TRUE(scale(cr, 2, 2));

        Path bad;
        bad.moveTo({ 0, 0 });
        bad.lineTo({ kNaN, 4 });
        bad.lineTo({ 4, 4 });
        EXPECT_FALSE(bad.isFinite());
        fill(cr, bad);
        stroke(cr, bad, StrokeStyle::round(2));

        Path good;
        good.addRect({ 1, 1, 4, 4 });
        stroke(cr, good, StrokeStyle::round(kNaN));
        stroke(cr, good, StrokeStyle::round(-1));
        Path arcs;
        arcs.addArc({ 1, 1 }, kNaN, 0, 90);
        arcs.addArc({ 1, 1 }, 2, 0, kInfinity);
        arcs.addRoundedRect({ 0, 0, kInfinity, 3 }, 1, CornerStyle::Continuous);
        arcs.addRoundedRect({ 0, 0, 3, 3 }, kNaN, CornerStyle::Continuous);
        fill(cr, arcs);

        Text("9:41", Font::system(kNaN)).draw(cr, { 1, 1 });
        Text("9:41", Font::system(12)).draw(cr, { kNaN, 1 });
        Text("9:41", Font::system(12)).draw(cr, Rect { 0, 0, kInfinity, 10 }, TextAlignment::Centre, true);
    });
    EXPECT_TRUE(healthy);
    // Only the finite rounded rectangle (NaN radius counts as square) was drawn, at 2×.
    EXPECT_EQ(inkedPixels(surface.get()), 36);
}

TEST(CairoGuards, HugeCoordinatesDrawNothingAndLeaveTheContextUsable)
{
    auto surface = makeSurface(32, 32);
    bool healthy = paint(surface.get(), [](cairo_t* cr) {
        EXPECT_FALSE(translate(cr, 1e300, 0));
        EXPECT_FALSE(translate(cr, 0, -1e12));
        EXPECT_FALSE(scale(cr, 1e300, 1));
        EXPECT_TRUE(translate(cr, 1, 1));

        Path far;
        far.addRect({ 1e12, 0, 4, 4 });
        fill(cr, far);
        Path wide;
        wide.addRect({ -5e307, 0, 1e308, 4 });
        fill(cr, wide);
        stroke(cr, wide, StrokeStyle::round(1));
        Path small;
        small.addRect({ 0, 0, 2, 2 });
        stroke(cr, small, StrokeStyle::round(1e300));
        Text("9:41", Font::system(12)).draw(cr, { 1e9, 0 });
        {
            CairoGuard guard(cr);
            EXPECT_FALSE(clip(cr, wide));
            fill(cr, small); // clipped away with the unusable clip
        }
        fill(cr, small);
    });
    EXPECT_TRUE(healthy);
    EXPECT_EQ(inkedPixels(surface.get()), 4);
}
