/*
 * Tests of the geometry value types and the local-page table: JSON constructors that fall back to
 * zeros, corner-radius arithmetic, where a chrome bar's visible part sits inside its band, strict
 * fromJSON decoding with error paths and round trips, and exact lookup of local page addresses.
 * Whole values are compared, so each type's equality operator is exercised too.
 */
#include "core/base/LocalPages.h"
#include "core/resolver/Geometry.h"

#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::parseJSON;

TEST(GeometryValues, InsetsFromJSONNeverFail)
{
    EXPECT_EQ(Insets(JSON()), Insets());
    EXPECT_EQ(Insets(JSON(4)), Insets());
    // A member of the wrong kind reads as zero, so the whole inset stays zero instead of failing.
    EXPECT_EQ(Insets(parseJSON(R"({"top":"4"})")), Insets());
    EXPECT_EQ(Insets(parseJSON(R"({"top":4,"left":2})")), Insets(4, 0, 0, 2));
    EXPECT_EQ(Insets(4, 3, 2, 1).toJSON(), parseJSON(R"({"top":4,"right":3,"bottom":2,"left":1})"));
}

TEST(GeometryValues, CornerRadii)
{
    EXPECT_TRUE(CornerRadii::uniform(12).isUniform());
    EXPECT_FALSE((CornerRadii { 10, 10, 10, 10.0001 }.isUniform()));
    EXPECT_EQ((CornerRadii { 3, 1, 2, 4 }.minimum()), 1);
    // grown adds without clamping: 2 grown by -5 gives -3 on every corner.
    EXPECT_EQ(CornerRadii::uniform(2).grown(-5), CornerRadii::uniform(-3));
    EXPECT_EQ((CornerRadii { 1, 2, 3, 4 }.scaled(2)), (CornerRadii { 2, 4, 6, 8 }));
}

TEST(GeometryValues, ChromeBarVisualPart)
{
    auto bar = [](const char* edge, double y, double height, const char* spec) {
        return ChromeBar { "x", "k", edge, height, y, false, parseJSON(spec) };
    };
    // A bottom bar at y 800 with height 84 and visualHeight 50 sits at the band's bottom (800 + 84
    // - 50 = 834), or 20 higher with floating.insetBottom 20 (814). A missing or null visualHeight
    // uses the full band. A string reads as 0, which puts y at 884. Top and side bars move down by
    // insetTop.
    struct Case {
        ChromeBar bar;
        double visualHeight;
        double visualY;
    } cases[] = {
        { bar("bottom", 800, 84, R"({"visualHeight":50,"floating":{"insetBottom":20}})"), 50, 814 },
        { bar("bottom", 800, 84, R"({"visualHeight":50})"), 50, 834 },
        { bar("bottom", 800, 84, R"({})"), 84, 800 },
        { bar("bottom", 800, 84, R"({"visualHeight":null})"), 84, 800 },
        { bar("bottom", 800, 84, R"({"visualHeight":"50"})"), 0, 884 },
        { bar("top", 0, 50, R"({"floating":{"insetTop":8}})"), 50, 8 },
        { bar("left", 10, 50, R"({"floating":{"insetTop":8,"insetBottom":20}})"), 50, 18 },
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.bar.visualHeight(), c.visualHeight) << c.bar.spec.encode();
        EXPECT_EQ(c.bar.visualY(), c.visualY) << c.bar.spec.encode();
    }
}

TEST(GeometryValues, JSONCodingAndCircles)
{
    // Strict decoding: a missing member fails and the error names its path, here h. Extra members
    // are ignored.
    auto size = Dimensions::fromJSON(parseJSON(R"({"w":390})"));
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error().path, "h");
    EXPECT_FALSE(Dimensions::fromJSON(parseJSON(R"({"w":390,"h":"8"})")));
    auto viewport = Viewport::fromJSON(parseJSON(R"({"x":0,"y":47,"w":390,"h":797,"extra":true})"));
    ASSERT_TRUE(viewport);
    EXPECT_EQ(*viewport, (Viewport { 0, 47, 390, 797 }));
    EXPECT_EQ(Viewport::fromJSON(viewport->toJSON()).value(), *viewport);
    EXPECT_EQ(Insets::fromJSON(Insets(1, 2, 3, 4).toJSON()).value(), Insets(1, 2, 3, 4));
    EXPECT_FALSE(Insets::fromJSON(JSON::array({})));

    // Absent members default to 0. Null fails, but a string still yields an all-zero circle.
    EXPECT_EQ(BodyGeometry::Circle::fromJSON(parseJSON(R"({"cx":20})"))->cy, 0);
    EXPECT_EQ(BodyGeometry::Circle::fromJSON(parseJSON(R"({"cx":20})"))->cx, 20);
    EXPECT_FALSE(BodyGeometry::Circle::fromJSON(JSON()));
    EXPECT_EQ(BodyGeometry::Circle::fromJSON(JSON("x")), (BodyGeometry::Circle { 0, 0, 0 }));
}

TEST(LocalPagesTable, ExactAddressesOnly)
{
    EXPECT_EQ(LocalPages::welcome, "lumora:welcome");
    EXPECT_EQ(LocalPages::resource("lumora:welcome"), "Welcome");
    EXPECT_EQ(LocalPages::resource("lumora:probe"), "Welcome");
    // Only whole-address matches count: a change of case, a trailing slash or space, or an empty
    // page name all miss.
    for (const char* address : { "Lumora:welcome", "lumora:welcome/", "lumora:welcome ", "", "lumora:" })
        EXPECT_FALSE(LocalPages::resource(address)) << address;
}
