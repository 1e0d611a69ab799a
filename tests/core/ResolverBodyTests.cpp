// Device body, cutout and fold, and their landscape rotation.
#include "core/resolver/Resolver.h"

#include "tests/core/MiniCatalogue.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::fixtureCatalogue;
using lumora::test::MiniCatalogue;
using lumora::test::parseJSON;

TEST(ResolverBody, LandscapeRotation)
{
    MiniCatalogue mini;
    // The posture adds a cutout and a body whose positions, edges and corners are all checked
    // after rotation.
    mini.posture = mini.posture.merged(parseJSON(R"({
        "cutout":{"type":"notch","rect":[126,11,141,37],"column":{"edge":"top","w":30},"circles":[{"cx":196,"cy":20,"d":10,"ring":2},"odd"]},
        "body":{"style":"modern","bezel":{"top":20,"right":12,"bottom":20,"left":12},"hingeEdge":"right",
          "cornerRadii":{"topLeft":1,"topRight":2,"bottomRight":3,"bottomLeft":4},
          "homeButton":{"cx":196,"cy":800,"d":60},"camera":{"cx":10,"cy":20},
          "earpiece":{"rect":[171,2,60,5],"colour":"dark"}}})"));
    // In portrait the cutout and body come out exactly as the posture gives them.
    JSON portrait = mini.resolve(MiniCatalogue::pane());
    EXPECT_EQ(portrait["cutout"], mini.posture["cutout"]);
    EXPECT_EQ(portrait["body"], mini.posture["body"]);

    JSON landscape = mini.resolve(MiniCatalogue::pane("landscape"));
    // Landscape swaps the axes. The cutout rect swaps x with y and w with h, and its column edge
    // moves from top to left. Circle centres have the old x mirrored into y, so cx 196 becomes cy
    // 197. A non-object circle entry becomes a null cx with cy 393.
    EXPECT_EQ(landscape["cutout"], parseJSON(R"({"type":"notch","rect":[11,126,37,141],"column":{"edge":"left","w":30},
        "circles":[{"cx":20,"cy":197,"d":10,"ring":2},{"cx":null,"cy":393}]})"));
    // The bezel sides turn one step, so the old top of 20 becomes the left. Each corner takes the
    // radius of its clockwise neighbour, and the hinge moves from right to top. The camera's cx 10
    // becomes cy 383, and the earpiece rect is mirrored as well: 171 becomes 162.
    EXPECT_EQ(landscape["body"], parseJSON(R"({"style":"modern","bezel":{"top":12,"right":20,"bottom":12,"left":20},"hingeEdge":"top",
        "cornerRadii":{"topLeft":2,"topRight":3,"bottomRight":4,"bottomLeft":1},
        "homeButton":{"cx":800,"cy":197,"d":60},"camera":{"cx":20,"cy":383},
        "earpiece":{"rect":[2,162,5,60],"colour":"dark"}})"));

    // The width of the rotation is the posture's own screen, not a per-orientation one.
    MiniCatalogue wide = mini;
    wide.posture = wide.posture.with("screenByOrientation", parseJSON(R"({"landscape":{"w":852,"h":393}})"));
    EXPECT_EQ(wide.resolve(MiniCatalogue::pane("landscape"))["cutout"]["rect"], JSON::array({ 11, 126, 37, 141 }));
}

TEST(ResolverBody, FoldsAndDefaultBodies)
{
    MiniCatalogue fold;
    fold.device = fold.device.with("family", "foldable");
    // In portrait a foldable posture keeps its fold record as given. Its default body has a bezel
    // of 10 and a left hinge edge, and the cutout type is none.
    fold.posture = parseJSON(R"({"id":"p","screen":{"w":700,"h":840,"cornerRadii":{"outer":30,"hinge":6}},
        "fold":{"axis":"vertical","band":[340,360],"style":"crease"}})");
    JSON portrait = fold.resolve(MiniCatalogue::pane());
    EXPECT_EQ(portrait["fold"], fold.posture["fold"]);
    EXPECT_EQ(portrait["body"], parseJSON(R"({"style":"modern","bezel":{"top":10,"right":10,"bottom":10,"left":10},"hingeEdge":"left"})"));
    EXPECT_EQ(portrait["cutout"], parseJSON(R"({"type":"none"})"));
    JSON landscape = fold.resolve(MiniCatalogue::pane("landscape"));
    // In landscape the vertical fold turns horizontal, and the body's hinge edge becomes bottom.
    EXPECT_EQ(landscape["fold"], parseJSON(R"({"axis":"horizontal","band":[340,360],"style":"crease"})"));
    EXPECT_EQ(landscape["body"]["hingeEdge"].string(), "bottom");

    MiniCatalogue offCentre = fold;
    // The band is mirrored across the posture width of 700: [100,120] becomes [700 - 120, 700 -
    // 100] = [580,600]. The centred [340,360] therefore maps to itself.
    offCentre.posture = offCentre.posture.with("fold", parseJSON(R"({"axis":"vertical","band":[100,120]})"));
    EXPECT_EQ(offCentre.resolve(MiniCatalogue::pane("landscape"))["fold"]["band"], JSON::array({ 580, 600 }));
    // A horizontal fold without a band simply turns vertical.
    offCentre.posture = offCentre.posture.with("fold", parseJSON(R"({"axis":"horizontal"})"));
    EXPECT_EQ(offCentre.resolve(MiniCatalogue::pane("landscape"))["fold"], parseJSON(R"({"axis":"vertical"})"));
    // An empty fold record leaves no fold at all.
    offCentre.posture = offCentre.posture.with("fold", JSON::emptyObject());
    EXPECT_FALSE(offCentre.resolve(MiniCatalogue::pane("landscape"))["fold"].exists());

    // No hinge: a default body without a hinge edge (written as null).
    MiniCatalogue plain;
    JSON body = plain.resolve(MiniCatalogue::pane())["body"];
    EXPECT_TRUE(body.object().contains("hingeEdge"));
    EXPECT_TRUE(body["hingeEdge"].isNull());
    // The device body stands in for a posture without one.
    plain.device = plain.device.with("body", parseJSON(R"({"style":"slab"})"));
    EXPECT_EQ(plain.resolve(MiniCatalogue::pane())["body"], parseJSON(R"({"style":"slab"})"));
}

TEST(ResolverBody, DesktopsKeepTheirRecords)
{
    // A desktop device from the fixture catalogue keeps its own body record unchanged.
    auto laptop = Resolver::resolve(fixtureCatalogue().defaultPane("mb-air-13"), fixtureCatalogue(), 0);
    ASSERT_TRUE(laptop);
    EXPECT_EQ(laptop->raw["body"], fixtureCatalogue().device("mb-air-13")["body"]);

    // A window body takes the profile's window controls.
    MiniCatalogue window;
    window.device = window.device.with("body", parseJSON(R"({"style":"window"})"));
    // The profile's windowControls are copied into a window-style body.
    window.profiles.push_back(MiniCatalogue::profile(R"("windowControls":{"close":[10,10]})"));
    EXPECT_EQ(window.resolve(MiniCatalogue::pane())["body"]["windowControls"], parseJSON(R"({"close":[10,10]})"));
}
