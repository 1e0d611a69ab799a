// The device bezel and the pane outline: corner style, outer radii, frame size, the body's
// details and the dual-screen device's cover spine.

#include "chrome/mobile/Bezel.h"
#include "tests/chrome/ChromeFixture.h"
#include "tests/chrome/PaneRender.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::parse;
using lumora::test::record;

namespace {

// Builds a ResolvedPane straight from JSON text, with empty strings and empty JSON for the other
// three constructor arguments, so each case sees only the keys its text gives.
ResolvedPane document(const std::string& text)
{
    return ResolvedPane(parse(text), "", "", JSON());
}

// Records the bezel into a picture exactly the size the bezel reports. The screen content fills a
// square far larger than any screen here, so the bezel's own clip decides what turns white; screen
// pixels then read FFFFFF.
test::Recording drawBezel(const ResolvedPane& resolved, bool enabled = true)
{
    Bezel bezel { resolved, enabled, 1 };
    Size size = bezel.size();
    return record(int(size.width), int(size.height), [&](const DrawContext& ctx) {
        bezel.draw(ctx, [](const DrawContext& inner) { fillRect(inner.cr, { 0, 0, 10000, 10000 }, Color::white()); });
    });
}

// Reads the stored, premultiplied pixel without un-premultiplying it. The low 24 bits print as six
// hex digits, which with the terminator just fit the 8 bytes. A partly covered pixel gets
// "@partial" after those premultiplied digits.
std::string pixelAt(const test::Recording& r, int x, int y)
{
    const unsigned char* data = cairo_image_surface_get_data(r.surface.get());
    int stride = cairo_image_surface_get_stride(r.surface.get());
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
    if ((p >> 24) == 0)
        return "transparent";
    char text[8];
    std::snprintf(text, sizeof text, "%06X", p & 0xFFFFFF);
    return (p >> 24) == 255 ? text : std::string(text) + "@partial";
}

}

TEST(PaneOutline, RadiiAndFrameSize)
{
    struct Case {
        const char* what;
        const char* doc;
        CornerRadii outer;     // bezelOuterRadii
        CornerRadii withBezel; // outlineRadii(true, 2)
        CornerRadii without;   // outlineRadii(false, 2)
        // Worked for the even bezel: the outer radius is 55 + 12 = 67, and the outline at scale 2
        // is 134 with the bezel or 110 (55 × 2) without it. The frame is 300 + 12 + 12 by 600 + 12
        // + 12, which is 324 × 624.
        Size frame;            // deviceFrameSize(true)
    } cases[] = {
        { "even bezel", R"({"screen":{"w":300,"h":600,"cornerRadius":55},"body":{"bezel":{"top":12,"right":12,"bottom":12,"left":12}}})",
            CornerRadii::uniform(67), CornerRadii::uniform(134), CornerRadii::uniform(110), { 324, 624 } },
        { "uneven bezel", R"({"screen":{"w":300,"h":600,"cornerRadius":40},"body":{"bezel":{"top":20,"right":5,"bottom":30,"left":10}}})",
            { 60, 60, 70, 70 }, { 120, 120, 140, 140 }, CornerRadii::uniform(80), { 315, 650 } },
        { "hinge on the left",
            R"({"screen":{"w":300,"h":600,"cornerRadius":40},"body":{"hingeEdge":"left","bezel":{"top":10,"right":10,"bottom":10,"left":10}}})",
            { 40, 50, 50, 40 }, { 80, 100, 100, 80 }, CornerRadii::uniform(80), { 320, 620 } },
        { "hinge on the bottom",
            R"({"screen":{"w":300,"h":600,"cornerRadius":40},"body":{"hingeEdge":"bottom","bezel":{"top":10,"right":10,"bottom":10,"left":10}}})",
            { 50, 50, 40, 40 }, { 100, 100, 80, 80 }, CornerRadii::uniform(80), { 320, 620 } },
        { "explicit radii win",
            R"({"screen":{"w":300,"h":600,"cornerRadius":40},"body":{"hingeEdge":"left","cornerRadii":{"topLeft":1,"topRight":2,"bottomRight":3,"bottomLeft":4},"bezel":{"top":10,"right":10,"bottom":10,"left":10}}})",
            { 1, 2, 3, 4 }, { 2, 4, 6, 8 }, CornerRadii::uniform(80), { 320, 620 } },
        { "window", R"({"screen":{"w":300,"h":600,"cornerRadius":40},"body":{"style":"window","bezel":{"top":10,"right":10,"bottom":10,"left":10}}})",
            CornerRadii::uniform(41), CornerRadii::uniform(62), CornerRadii::uniform(62), { 300, 600 } },
    };
    for (const auto& c : cases) {
        ResolvedPane pane = document(c.doc);
        EXPECT_EQ(bezelOuterRadii(pane), c.outer) << c.what;
        EXPECT_EQ(outlineRadii(pane, true, 2), c.withBezel) << c.what;
        EXPECT_EQ(outlineRadii(pane, false, 2), c.without) << c.what;
        EXPECT_EQ(deviceFrameSize(pane, true), c.frame) << c.what;
        EXPECT_EQ(deviceFrameSize(pane, false), (Size { 300, 600 })) << c.what;
    }

    // Android and two Android-style browsers give circular corners, even on iOS. "Android" with a
    // capital letter does not match, so the platform check is case-sensitive.
    struct Style {
        const char* doc;
        CornerStyle style;
    } styles[] = {
        { R"({"behaviour":{"platform":"android"}})", CornerStyle::Circular },
        { R"({"behaviour":{"platform":"ios"},"selection":{"browser":"samsung-internet"}})", CornerStyle::Circular },
        { R"({"selection":{"browser":"chrome-android"}})", CornerStyle::Circular },
        { R"({"behaviour":{"platform":"ios"},"selection":{"browser":"chrome-ios"}})", CornerStyle::Continuous },
        { R"({"behaviour":{"platform":"Android"}})", CornerStyle::Continuous },
    };
    for (const auto& s : styles)
        EXPECT_EQ(cornerStyle(document(s.doc)), s.style) << s.doc;
}

TEST(PaneOutline, CoverSpineReplacesTheLeftEdge)
{
    // The third member is the spine's scale: none means no spine, and 2.0 below doubles every
    // spine length.
    PaneOutlineShape plain { { 44, 54, 54, 44 }, CornerStyle::Continuous, std::nullopt };
    PaneOutlineShape spined { { 44, 54, 54, 44 }, CornerStyle::Continuous, 1.0 };
    Rect device { 0, 0, 120, 200 };
    // Fills the path into a picture a little larger than the 120 × 200 device so that points at
    // its edges stay in range, and returns the alpha there.
    auto covered = [](const Path& path, double x, double y) {
        auto surface = test::makeSurface(130, 210);
        test::paint(surface.get(), [&](cairo_t* cr) { fill(cr, path); });
        return test::alphaAt(surface.get(), int(x), int(y));
    };
    // Inside the spine, which reaches up beyond the outline's round corner.
    EXPECT_EQ(covered(plain.path(device), 5, 10), 0);
    EXPECT_EQ(covered(spined.path(device), 5, 10), 255);
    // Above the spine's start and beside it, still cut.
    EXPECT_EQ(covered(spined.path(device), 5, 2), 0);
    EXPECT_EQ(covered(spined.path(device), 5, 197), 0);
    // The rest of the outline is unchanged.
    EXPECT_EQ(covered(spined.path(device), 60, 100), 255);
    // Near the top-right corner, across from the spine, coverage must match the plain outline
    // exactly, whatever it is there.
    EXPECT_EQ(covered(spined.path(device), 118, 3), covered(plain.path(device), 118, 3));
    EXPECT_EQ(covered(spined.path(device), 60, 1), 255);
    // At twice the scale every length of the spine doubles.
    PaneOutlineShape twice { { 88, 108, 108, 88 }, CornerStyle::Continuous, 2.0 };
    // These points are (5, 10) and (5, 2) doubled, so they test the same spots on the spine at
    // twice the scale.
    EXPECT_EQ(covered(twice.path({ 0, 0, 120, 200 }), 10, 20), 255);
    EXPECT_EQ(covered(twice.path({ 0, 0, 120, 200 }), 10, 4), 0);
}

TEST(Bezel, BodyAndDetails)
{
    const char* phone = R"({"screen":{"w":100,"h":200,"cornerRadius":0},"selection":{"device":"x"},
        "body":{"fill":"#1C1C1E","bezel":{"top":30,"right":10,"bottom":60,"left":10},
                "homeButton":{"cx":50,"cy":230,"d":40},"camera":{"cx":30,"cy":-15,"d":20},
                "earpiece":{"rect":[40,-16,20,4],"radius":2},"chinFill":"333333"}})";
    // With bezel left 10 and top 30, screen coordinates shift by (10, 30). The home button at (50,
    // 230) with diameter 40 lands at (60, 260), so its box starts at (40, 240). The camera at (30,
    // −15) with diameter 20 starts at (30, 5).
    auto r = drawBezel(document(phone));
    EXPECT_TRUE(r.healthy);
    EXPECT_EQ(hexDigits(r.first("body")->ink), "1C1C1E"); // "#" is dropped from the fill
    // The screen ends at 30 + 200 = 230, and the chin starts 40 lower at 270. It runs to the
    // frame's bottom at 30 + 200 + 60 = 290, which makes it 20 high.
    EXPECT_EQ(r.first("chin")->rect, (Rect { 0, 270, 120, 20 })); // 40 below the screen by default
    EXPECT_EQ(r.first("home-button")->rect, (Rect { 40, 240, 40, 40 }));
    EXPECT_EQ(pixelAt(r, 60, 260), "101011");
    EXPECT_EQ(r.first("camera")->rect, (Rect { 30, 5, 20, 20 }));
    EXPECT_EQ(pixelAt(r, 40, 15), "191A20");
    // The ring (30313A) lies inside the circle's edge: the edge pixel is nearly its colour.
    EXPECT_GE(std::stoi(pixelAt(r, 30, 14).substr(0, 2), nullptr, 16), 0x2C);
    EXPECT_EQ(pixelAt(r, 29, 14), "1C1C1E");
    EXPECT_EQ(r.first("earpiece")->rect, (Rect { 50, 14, 20, 4 }));
    EXPECT_EQ(pixelAt(r, 60, 16), "30313A");
    EXPECT_EQ(pixelAt(r, 50, 100), "FFFFFF"); // the screen

    ResolvedPane threeNumbers = document(phone);
    // An earpiece rect needs four numbers; with three the earpiece is not drawn at all.
    threeNumbers.raw = threeNumbers.raw.merged(parse(R"({"body":{"earpiece":{"rect":[40,-16,20]}}})"));
    EXPECT_FALSE(drawBezel(threeNumbers).first("earpiece"));
    ResolvedPane deep = document(phone);
    // An inset of 80 would start the chin at 310, past the frame's bottom at 290, and the height
    // comes out as 0 rather than −20.
    deep.raw = deep.raw.merged(parse(R"({"body":{"chinInsetTop":80}})"));
    EXPECT_EQ(drawBezel(deep).first("chin")->rect.height, 0);

    ResolvedPane hashOnly = document(phone);
    // A fill that is only "#" has no digits, and the body ink comes out as 0B0B0C.
    hashOnly.raw = hashOnly.raw.merged(parse(R"({"body":{"fill":"#"}})"));
    EXPECT_EQ(hexDigits(drawBezel(hashOnly).first("body")->ink), "0B0B0C");

    // Without the bezel nothing is padded or decorated, yet the body lies behind the screen.
    auto bare = drawBezel(document(phone), false);
    // The width is the screen's 100 alone, with no bezel on either side.
    EXPECT_EQ(cairo_image_surface_get_width(bare.surface.get()), 100);
    EXPECT_FALSE(bare.first("home-button"));
    EXPECT_TRUE(bare.first("body"));

    // The dual-screen device gets its spine only with the hinge on the left.
    const char* duo = R"({"screen":{"w":100,"h":200,"cornerRadius":20},"selection":{"device":"iphone-duo"},
        "body":{"hingeEdge":"right","bezel":{"top":10,"right":10,"bottom":10,"left":14}}})";
    // The hinge on the right gives no spine; only the merged "left" below brings one.
    EXPECT_FALSE(drawBezel(document(duo)).first("cover-spine"));
    ResolvedPane left = document(duo);
    left.raw = left.raw.merged(parse(R"({"body":{"hingeEdge":"left"}})"));
    auto spine = drawBezel(left).first("cover-spine");
    ASSERT_TRUE(spine);
    // The frame is 10 + 200 + 10 = 220 high. The spine spans it less 9.6, and is 11 wide.
    EXPECT_NEAR(spine->rect.height, 220 - 9.6, 1e-9);
    EXPECT_EQ(spine->rect.width, 11);
}

TEST(BezelPiece, DevicesAroundTheirScreens)
{
    using test::renderPane;
    // The whole program runs here with command-line arguments, and only the bezel piece is drawn.
    // The body is sampled near the left edge at half height, and the screen at the centre.
    auto phone = renderPane({ "--device", "iphone-17", "--only", "bezel" });
    ASSERT_EQ(phone.exitCode, 0) << phone.err;
    EXPECT_EQ(phone.width(), 426);
    EXPECT_EQ(phone.height(), 898);
    EXPECT_EQ(phone.pixel(0, 0), "transparent");
    EXPECT_EQ(phone.pixel(6, 449), "1C1C1E");
    EXPECT_EQ(phone.pixel(213, 449), "FFFFFF");

    auto bare = renderPane({ "--device", "iphone-17", "--only", "bezel", "--no-bezel" });
    EXPECT_EQ(bare.width(), 402);
    // Without the bezel, the picture is only the screen's width and the outline keeps the screen's
    // radii.
    EXPECT_EQ(bare.regions["outline"]["radii"].encode(), "[62,62,62,62]");

    auto homeButton = renderPane({ "--device", "iphone-se-3", "--only", "bezel" });
    EXPECT_EQ(homeButton.pixel(205, 817), "101011");

    auto duo = renderPane({ "--device", "iphone-duo", "--posture", "closed", "--only", "bezel" });
    EXPECT_EQ(duo.width(), 498);
    EXPECT_EQ(duo.height(), 716);
    // The closed dual-screen device gives the same radii as the shape test above. A pixel halfway
    // down the left edge shows the spine, and one near the top corner stays clear.
    EXPECT_EQ(duo.regions["outline"]["radii"].encode(), "[44,54,54,44]");
    EXPECT_EQ(duo.pixel(5, 358), "3A3A3D");
    EXPECT_EQ(duo.pixel(5, 2), "transparent");

    // The status bar is clipped to the screen's corner, the bezel's round corner is clear.
    auto both = renderPane({ "--device", "iphone-17", "--only", "status,bezel", "--fill", "3366CC" });
    // (25, 25) lies in the bezel beyond the screen's rounded corner, so the status fill does not
    // reach it. (13, 13) is outside the bezel's own corner, and (213, 20) is the status bar's
    // fill.
    EXPECT_EQ(both.pixel(25, 25), "1C1C1E");
    EXPECT_EQ(both.pixel(13, 13), "transparent");
    EXPECT_EQ(both.pixel(213, 20), "3366CC");
}
