// Cutouts: notch outlines, cutout shapes, the Android strip, side columns and the dual-screen
// status column, in process and through the render tool's cutouts piece.

#include "chrome/mobile/Cutouts.h"
#include "tests/chrome/ChromeFixture.h"
#include "tests/chrome/PaneRender.h"

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::parse;
using lumora::test::record;
using lumora::test::resolve;
using lumora::test::shippedPane;
using lumora::test::withDocument;

namespace {

test::Recording cutouts(const std::string& device, const JSON& overlay, const std::function<void(Pane&)>& edit = {},
    Color tint = Color::white())
{
    Pane pane = shippedPane(device, edit);
    ResolvedPane resolved = withDocument(resolve(pane), overlay);
    Dimensions screen = resolved.screen();
    return record(int(screen.w), int(screen.h), [&](const DrawContext& ctx) { Cutouts { pane, resolved, tint }.draw(ctx); });
}

}

TEST(NotchShape, FlaresToItsTopWidthOnlyWhenWider)
{
    struct Case {
        const char* what;
        const char* cutout;
        const char* orientation;
        Rect frame;
    } cases[] = {
        { "top width smaller than the body", R"({"type":"notch","rect":[100,0,160,30],"topWidth":120})", "portrait", { 100, 0, 160, 30 } },
        { "top width 20 wider", R"({"type":"notch","rect":[100,0,160,30],"topWidth":180})", "portrait", { 90, 0, 180, 30 } },
        { "no top width", R"({"type":"notch","rect":[100,0,160,30],"topWidth":null})", "portrait", { 100, 0, 160, 30 } },
        { "landscape", R"({"type":"notch","rect":[0,100,30,160],"topWidth":180})", "landscape", { 0, 90, 30, 180 } },
    };
    for (const auto& c : cases) {
        std::string orientation = c.orientation;
        auto r = cutouts("iphone-17e", parse(std::string(R"({"cutout":)") + c.cutout + "}"), [&](Pane& p) { p.orientation = orientation; });
        auto notch = r.first("notch");
        ASSERT_TRUE(notch) << c.what;
        EXPECT_EQ(notch->rect, c.frame) << c.what;
        // The body is filled; the flare's outer corners are not.
        auto surface = r.surface.get();
        Point body = orientation == "portrait" ? Point { c.frame.midX(), 15 } : Point { 15, c.frame.midY() };
        EXPECT_EQ(test::alphaAt(surface, int(body.x), int(body.y)), 255) << c.what;
    }

    // Landscape: the wide side lies along the left edge, the rounded end points right.
    Path turned = NotchShape { true, 180, 160 }.path({ 0, 90, 30, 180 });
    auto bounds = turned.controlBounds();
    ASSERT_TRUE(bounds);
    EXPECT_EQ(*bounds, (Rect { 0, 90, 30, 180 }));
    EXPECT_EQ(test::inkOf(turned, 64, 300), test::inkOf(NotchShape { false, 180, 160 }.path({ 90, 0, 180, 30 }), 300, 64));
}

TEST(Cutouts, ShapesByType)
{
    struct Case {
        const char* what;
        const char* overlay;
        const char* name;
        Rect frame;
        double cornerProbe; // x of a pixel on the frame's top edge row that is clear for a rounded shape
    } cases[] = {
        { "capsule of any other type", R"({"cutout":{"type":"island","rect":[138,11,126,37]}})", "island", { 138, 11, 126, 37 }, 139 },
        { "punch hole", R"({"cutout":{"type":"punch-hole","rect":[174,12,12,12]}})", "punch-hole", { 174, 12, 12, 12 }, 174 },
        { "camera circles", R"({"cutout":{"type":"circles","circles":[{"d":10,"cx":50,"cy":20},{"d":8,"cx":70,"cy":20}]}})", "circle",
            { 45, 15, 10, 10 }, 45 },
    };
    for (const auto& c : cases) {
        auto r = cutouts("iphone-17", parse(c.overlay));
        auto shape = r.first(c.name);
        ASSERT_TRUE(shape) << c.what;
        EXPECT_EQ(shape->rect, c.frame) << c.what;
        EXPECT_EQ(hexDigits(shape->ink), "000000") << c.what;
        EXPECT_EQ(test::alphaAt(r.surface.get(), int(c.frame.midX()), int(c.frame.midY())), 255) << c.what;
        EXPECT_LT(test::alphaAt(r.surface.get(), int(c.cornerProbe), int(c.frame.y)), 128) << c.what;
    }
    EXPECT_EQ(cutouts("iphone-17", parse(R"({"cutout":{"type":"circles","circles":[{"d":10,"cx":50,"cy":20},{"d":8,"cx":70,"cy":20}]}})"))
                  .named("circle")
                  .size(),
        2u);

    // A desktop browser's notch is a plain rectangle with rounded bottom corners.
    auto desktop = cutouts("mb-air-13", parse(R"({"cutout":{"type":"notch","rect":[100,0,60,30],"topWidth":200}})"));
    ASSERT_TRUE(desktop.first("notch"));
    EXPECT_EQ(desktop.first("notch")->rect, (Rect { 100, 0, 60, 30 }));
    EXPECT_EQ(test::alphaAt(desktop.surface.get(), 100, 0), 255);
    EXPECT_EQ(test::alphaAt(desktop.surface.get(), 100, 29), 0);
}

TEST(Cutouts, AndroidStripAndPunchHoleRing)
{
    // In landscape the page of a flip phone starts right of the screen's edge: a black strip
    // covers the gap, and the punch hole gains its faint ring.
    auto turned = cutouts("galaxy-z-flip7", JSON::emptyObject(), [](Pane& p) { p.orientation = "landscape"; });
    auto strip = turned.first("android-strip");
    ASSERT_TRUE(strip);
    EXPECT_GT(strip->rect.width, 0);
    auto upright = cutouts("galaxy-z-flip7", JSON::emptyObject());
    EXPECT_FALSE(upright.first("android-strip"));
    // The ring shows as light pixels round the black hole only while the page is shifted.
    auto lightPixelsRound = [](const test::Recording& r) {
        auto hole = r.first("punch-hole");
        if (!hole)
            return -1;
        int light = 0;
        cairo_surface_t* surface = r.surface.get();
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = int(hole->rect.minY()) - 1; y <= int(hole->rect.maxY()) + 1; ++y) {
            for (int x = int(hole->rect.minX()) - 1; x <= int(hole->rect.maxX()) + 1; ++x) {
                std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
                light += ((p >> 16) & 255) > 0;
            }
        }
        return light;
    };
    EXPECT_GT(lightPixelsRound(turned), 0);
    EXPECT_EQ(lightPixelsRound(upright), 0);

    // A rect of three elements draws no shape, while the strip is still drawn.
    auto partial = cutouts("galaxy-z-flip7", parse(R"({"cutout":{"rect":[1,2,3]}})"), [](Pane& p) { p.orientation = "landscape"; });
    EXPECT_FALSE(partial.first("punch-hole"));
    EXPECT_TRUE(partial.first("android-strip"));
}

TEST(Cutouts, SideColumns)
{
    // A side cluster along the bottom: a strip the screen's width, c high, at the bottom.
    auto bottom = cutouts("iphone-17", parse(R"({"screen":{"w":400,"h":800},"cutout":{"type":"side-cluster","column":{"edge":"bottom","width":44}}})"),
        {}, Color::hex("202124"));
    auto column = bottom.first("column");
    ASSERT_TRUE(column);
    EXPECT_EQ(column->rect, (Rect { 0, 756, 400, 44 }));
    auto clock = bottom.first("9:41");
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->rect.x, 16);
    EXPECT_NEAR(clock->rect.midY(), 778, 1e-9);
    EXPECT_EQ(hexDigits(clock->ink), "FFFFFF");
    // The strip's marks are the phone's status marks at the status bar's sizes (signal 20 × 5
    // in grey, wifi 19 × 14, battery 29 × 14), centred on the clock's line, 16 after the clock
    // and 6 apart; no ring.
    struct Mark {
        const char* name;
        Size size;
        const char* ink;
    } marks[] = { { "signal", { 20, 5 }, "BDBDBD" }, { "wifi", { 19, 14 }, "FFFFFF" }, { "battery", { 29, 14 }, "FFFFFF" } };
    double x = clock->rect.maxX() + 16;
    for (const Mark& m : marks) {
        auto drawn = bottom.first(m.name);
        ASSERT_TRUE(drawn) << m.name;
        EXPECT_EQ(drawn->rect.size(), m.size) << m.name;
        EXPECT_NEAR(drawn->rect.x, x, 1e-9) << m.name;
        EXPECT_NEAR(drawn->rect.midY(), clock->rect.midY(), 1e-9) << m.name;
        EXPECT_EQ(hexDigits(drawn->ink), m.ink) << m.name;
        x = drawn->rect.maxX() + 6;
    }
    EXPECT_FALSE(bottom.first("battery-ring"));

    // The dual-screen device with its column on the left uses the same strip, not its own layout.
    auto left = cutouts("iphone-duo", parse(R"({"cutout":{"column":{"edge":"left"}}})"), [](Pane& p) { p.postureId = "closed"; });
    ASSERT_TRUE(left.first("column"));
    EXPECT_EQ(left.first("column")->rect.x, 0);
    EXPECT_TRUE(left.first("signal"));

    // On the right it shows its measured clock, with the battery ring under it on the same x.
    auto right = cutouts("iphone-duo", JSON::emptyObject(), [](Pane& p) { p.postureId = "closed"; }, Color::hex("3366CC"));
    ASSERT_TRUE(right.first("9:41"));
    EXPECT_NEAR(right.first("9:41")->rect.midX(), 452, 1e-9);
    EXPECT_NEAR(right.first("9:41")->rect.midY(), 40, 1e-9);
    ASSERT_TRUE(right.first("battery-ring"));
    EXPECT_EQ(right.first("battery-ring")->rect, Rect::centred({ 452, 130 }, { 41, 41 }));
    EXPECT_FALSE(right.first("signal"));
    // Without a measured clock both fall back to x 418.
    auto fallback = cutouts("iphone-duo", parse(R"({"cutout":{"column":{"status":null}}})"), [](Pane& p) { p.postureId = "closed"; });
    EXPECT_NEAR(fallback.first("9:41")->rect.midX(), 418, 1e-9);
    EXPECT_NEAR(fallback.first("9:41")->rect.midY(), 92, 1e-9);
    EXPECT_NEAR(fallback.first("battery-ring")->rect.midX(), 418, 1e-9);
}

TEST(DuoStatusTime, SizeAndWeightFromTheClockObject)
{
    struct Case {
        const char* spec;
        double size;
        FontWeight weight;
    } cases[] = {
        { "{}", 17, FontWeight::Semibold },
        { R"({"fontWeight":650,"fontSize":15})", 15, FontWeight::Semibold },
        { R"({"fontWeight":700})", 17, FontWeight::Bold },
        { R"({"fontWeight":500})", 17, FontWeight::Medium },
        { R"({"fontWeight":499})", 17, FontWeight::Regular },
        { R"({"fontWeight":"bold"})", 17, FontWeight::Regular },
        { R"({"fontSize":"big"})", 0, FontWeight::Semibold },
    };
    for (const auto& c : cases) {
        Text text = DuoStatusTime { parse(c.spec), 17 }.text();
        EXPECT_EQ(text.font().size, c.size) << c.spec;
        EXPECT_EQ(text.font().weight, c.weight) << c.spec;
    }
}

TEST(CutoutsPiece, DrawsOverThePageAndTheBars)
{
    using test::renderPane;
    auto notch = renderPane({ "--device", "iphone-17e", "--only", "cutouts" });
    ASSERT_EQ(notch.exitCode, 0) << notch.err;
    EXPECT_EQ(notch.item("name", "notch")["rect"].encode(), R"({"h":33,"w":182,"x":104,"y":0})");
    EXPECT_EQ(notch.pixel(195, 16), "000000");
    EXPECT_EQ(notch.pixel(120, 16), "000000");
    EXPECT_EQ(notch.pixel(100, 16), "FFFFFF");

    auto island = renderPane({ "--device", "iphone-17", "--only", "status,cutouts", "--fill", "3366CC" });
    EXPECT_EQ(island.pixel(201, 29), "000000"); // the island lies over the status bar
    EXPECT_EQ(island.pixel(100, 5), "3366CC");

    auto flip = renderPane({ "--device", "galaxy-z-flip7", "--orientation", "landscape", "--only", "cutouts" });
    EXPECT_EQ(flip.pixel(12, 200), "000000");
    EXPECT_EQ(flip.pixel(30, 200), "FFFFFF");

    auto duo = renderPane({ "--device", "iphone-duo", "--posture", "closed", "--page", "none", "--tint", "3366CC", "--only", "cutouts" });
    ASSERT_EQ(duo.exitCode, 0) << duo.err;
    EXPECT_EQ(duo.pixel(452, 400), "3366CC");
    EXPECT_EQ(duo.pixel(400, 400), "transparent");
    const JSON clock = duo.item("text", "9:41")["rect"];
    EXPECT_NEAR(clock["x"].number() + clock["w"].number() / 2, 452, 1e-6);
    EXPECT_NEAR(clock["y"].number() + clock["h"].number() / 2, 40, 1e-6);
    const JSON ring = duo.item("name", "battery-ring")["rect"];
    EXPECT_EQ(ring.encode(), R"({"h":41,"w":41,"x":431.5,"y":109.5})");
    EXPECT_EQ(duo.regions["pieces"][0]["view"].string(), "Cutouts");
}
