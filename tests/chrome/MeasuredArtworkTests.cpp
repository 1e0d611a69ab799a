// The measured artwork's lists, tints and hit test, computed without drawing: the system
// navigation filter, the security icon, the tablet Safari relayout, the dual-screen address, the
// colour behind glyph regions where surfaces overlap, and the probe's rectangles after drawing.

#include "chrome/kit/ItemRecorder.h"
#include "chrome/measured/MeasuredArtwork.h"
#include "chrome/mobile/GlassShape.h"
#include "tests/chrome/ChromeFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace lumora;
using test::parse;

namespace {

struct PaneSetup {
    std::string device = "ipad-pro-11";
    std::string browser = "safari-ipados";
    std::string version = "26";
    std::string posture = "default";
};

Pane paneOf(const PaneSetup& setup)
{
    Pane pane(setup.device, setup.posture, "26", setup.browser, setup.version, "compact");
    pane.url = "https://www.example.com/path";
    return pane;
}

MeasuredArtwork artwork(const JSON& raw, const PaneSetup& setup = {})
{
    return MeasuredArtwork {
        .pane = paneOf(setup),
        .resolved = ResolvedPane(raw, "Device", "Browser", JSON()),
        .tint = Color::hex("336699"),
        .pageTitle = "Title",
    };
}

// A document whose one bar carries `shapes`; the current viewport is `width` wide at x `x`.
JSON document(const std::string& shapes, double width = 419, const std::string& more = "{}")
{
    JSON base = parse(R"({"screen":{"w":)" + std::to_string(int(width)) + R"(,"h":700},"viewport":{"current":{"w":)"
        + std::to_string(int(width)) + R"(,"h":600}},"bars":[{"edge":"top","kind":"toolbar","height":50,"y":24,"artwork":{"shapes":)"
        + shapes + "}}]}");
    return base.merged(parse(more));
}

JSON fixture(const std::string& name)
{
    std::ifstream in(std::string(LUMORA_SOURCE_DIR) + "/tests/fixtures/chrome/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

// The ids of a list, space-separated.
std::string ids(const std::vector<JSON>& list)
{
    std::string out;
    for (const JSON& shape : list)
        out += (out.empty() ? "" : " ") + shape["id"].string();
    return out;
}

const JSON& withId(const std::vector<JSON>& list, const std::string& id)
{
    static const JSON none;
    for (const JSON& shape : list) {
        if (shape["id"].string() == id)
            return shape;
    }
    return none;
}

std::vector<JSON> onlyBar(const MeasuredArtwork& art)
{
    auto bars = art.resolved.bars();
    return bars.empty() ? std::vector<JSON> {} : art.shapes(bars.back());
}

// A toolbar that does not fit at width 419: the address runs into the actions.
const std::string kCrowded = R"([
    {"id":"sidebar","role":"glyph-region","rect":[12,27,44,44],"glyphs":["sidebar"]},
    {"id":"back","role":"glyph-region","rect":[68,27,44,44],"glyphs":["back"]},
    {"id":"address","role":"opaque","rect":[150,30,220,38],"fillRGB":[240,240,240],"glyphs":["page-menu","host","reload"]},
    {"id":"actions","role":"glyph-region","rect":[300,27,132,44],"glyphs":["share","new-tab","tabs"]},
    {"id":"extra","rect":[0,0,10,10]}])";

}

TEST(MeasuredArtwork, SystemNavigationShapesGoWhenTheirOwnViewDrawsThem)
{
    const std::string shapes = R"([{"id":"system-back"},{"id":"system-home"},{"id":"system-recents"},{"id":"system-gesture-handle"},
        {"id":"system-navigation-paint"},{"id":"system-navigation"},{"id":"system-backdrop"},{"id":"address"},{"id":7}])";
    PaneSetup android { .device = "pixel-9", .browser = "chrome-android", .version = "160" };
    EXPECT_EQ(ids(onlyBar(artwork(document(shapes, 360, R"({"systemNavigation":{}})"), android))), "system-backdrop address ");
    // Without the member, or with it null, or in a replay, every shape stays.
    const std::string all = "system-back system-home system-recents system-gesture-handle system-navigation-paint system-navigation "
                            "system-backdrop address ";
    EXPECT_EQ(ids(onlyBar(artwork(document(shapes, 360), android))), all);
    EXPECT_EQ(ids(onlyBar(artwork(document(shapes, 360, R"({"systemNavigation":null})"), android))), all);
    MeasuredArtwork replay = artwork(document(shapes, 360, R"({"systemNavigation":{}})"), android);
    replay.nativePaintReplay = true;
    EXPECT_EQ(ids(onlyBar(replay)), all);
}

TEST(MeasuredArtwork, SecurityIconOfInsecureChromeForAndroid124And133)
{
    const std::string shapes = R"([{"id":"address","glyphs":["http-warning-triangle","host"],"securityIcon":{"keep":1,"centreX":1}},
        {"id":"other","glyphs":["http-warning-triangle"]},{"id":"address","glyphs":["lock","host"]}])";
    const std::string moved = R"({"more":1,"viewport":{"x":10}})";
    struct Case {
        std::string browser, version;
        bool replay;
        bool placed;
    } cases[] = {
        { "chrome-android", "124", false, true },
        { "chrome-android", "124.0.6367.82", false, true },
        { "chrome-android", "133.0", false, true },
        { "chrome-android", "125", false, false },
        { "chrome-android", "1240", false, true }, // a prefix test, as the versions are written
        { "chrome-android", "124", true, false },
        { "samsung-android", "124", false, false },
    };
    for (const auto& c : cases) {
        MeasuredArtwork art = artwork(document(shapes, 360, moved), { .device = "pixel-9", .browser = c.browser, .version = c.version });
        art.nativePaintReplay = c.replay;
        auto list = onlyBar(art);
        ASSERT_EQ(list.size(), 3u);
        if (c.placed) {
            EXPECT_EQ(list[0]["securityIcon"].encode(), R"({"centreX":73.5,"keep":1,"urlStartX":90})") << c.browser << c.version;
        } else {
            EXPECT_EQ(list[0]["securityIcon"].encode(), R"({"centreX":1,"keep":1})") << c.browser << c.version;
        }
        EXPECT_FALSE(list[1]["securityIcon"].exists());
        EXPECT_FALSE(list[2]["securityIcon"].exists());
    }
}

TEST(MeasuredArtwork, TabletSafariToolbarIsRelaidOutWhenItDoesNotFit)
{
    auto rectOf = [](const JSON& shape) { return shape["rect"].encode(); };

    // Not in a window, narrower than 420: the address alone, centred, and one trailing control.
    auto narrow = onlyBar(artwork(document(kCrowded, 419)));
    EXPECT_EQ(ids(narrow), "address actions");
    EXPECT_EQ(rectOf(narrow[0]), "[121.51,30,175.98,38]");
    EXPECT_EQ(narrow[0]["glyphs"].encode(), R"(["host"])");
    EXPECT_EQ(narrow[0]["fillRGB"].encode(), "[240,240,240]"); // the other members stay
    EXPECT_EQ(rectOf(narrow[1]), "[365,30,44,38]");
    EXPECT_EQ(narrow[1]["glyphs"].encode(), R"(["tabs"])");

    // Wide: sidebar and back from the leading inset, the address at 42 % and three trailing.
    auto wide = onlyBar(artwork(document(kCrowded, 700)));
    EXPECT_EQ(ids(wide), "sidebar back address actions");
    EXPECT_EQ(rectOf(wide[0]), "[10,30,44,38]");
    EXPECT_EQ(rectOf(wide[1]), "[66,30,44,38]");
    EXPECT_EQ(rectOf(wide[2]), "[203,30,294,38]");
    EXPECT_EQ(wide[2]["glyphs"].encode(), R"(["page-menu","host","reload"])");
    EXPECT_EQ(rectOf(wide[3]), "[558,30,132,38]");

    // In a window 500 wide: back after the window controls, two trailing, no sidebar.
    auto window = onlyBar(artwork(document(kCrowded, 500, R"({"body":{"style":"window"}})")));
    EXPECT_EQ(ids(window), "back address actions");
    EXPECT_EQ(rectOf(window[0]), "[58,30,44,38]");
    EXPECT_EQ(rectOf(window[1]), "[145,30,210,38]");
    EXPECT_EQ(rectOf(window[2]), "[402,30,88,38]");
    EXPECT_EQ(window[2]["glyphs"].encode(), R"(["new-tab","tabs"])");

    // The address never starts left of the leading controls nor ends past the trailing gap.
    auto squeezed = onlyBar(artwork(document(kCrowded, 440)));
    EXPECT_EQ(rectOf(squeezed[2]), "[122,30,164,38]");
    EXPECT_LE(squeezed[2]["rect"][0].number() + squeezed[2]["rect"][2].number(), squeezed[3]["rect"][0].number() - 12);
}

TEST(MeasuredArtwork, TabletSafariToolbarFitCheck)
{
    // Every shape 10 in from the leading edge, 9 from the trailing edge and 8 clear of its
    // neighbour: drawn as measured, in measured order (not sorted).
    const std::string fits = R"([{"id":"address","rect":[130,30,200,38],"glyphs":["host"]},
        {"id":"back","rect":[10,27,44,44]},{"id":"sidebar","rect":[62,27,44,44]},{"id":"actions","rect":[338,27,72,44]}])";
    EXPECT_EQ(ids(onlyBar(artwork(document(fits, 419)))), "address back sidebar actions");

    struct Case {
        const char* name;
        std::string shapes;
        std::string more;
        bool relaid;
    } cases[] = {
        { "leading inset", R"([{"id":"address","rect":[130,30,200,38]},{"id":"back","rect":[9.5,27,44,44]},{"id":"actions","rect":[338,27,72,44]}])",
            "{}", true },
        { "trailing inset", R"([{"id":"address","rect":[130,30,200,38]},{"id":"actions","rect":[338,27,72.5,44]}])", "{}", true },
        { "neighbours 7.9 apart", R"([{"id":"back","rect":[10,27,44,44]},{"id":"address","rect":[61.9,30,200,38]},{"id":"actions","rect":[338,27,72,44]}])",
            "{}", true },
        { "neighbours 8 apart", R"([{"id":"back","rect":[10,27,44,44]},{"id":"address","rect":[62,30,200,38]},{"id":"actions","rect":[338,27,72,44]}])",
            "{}", false },
        // Beside the window controls the leading inset is 54: a shape at 20 no longer fits.
        { "window", R"([{"id":"address","rect":[130,30,200,38]},{"id":"back","rect":[20,27,44,44]},{"id":"actions","rect":[338,27,72,44]}])",
            R"({"body":{"style":"window"}})", true },
        // A shape without a four-element rect takes no part in the check.
        { "short rect", R"([{"id":"address","rect":[130,30,200,38]},{"id":"back","rect":[0,27]},{"id":"actions","rect":[338,27,72,44]}])",
            "{}", false },
    };
    for (const auto& c : cases) {
        auto list = onlyBar(artwork(document(c.shapes, 419, c.more)));
        bool relaid = list.back()["id"].string() == "actions" && list.back()["rect"][0].number() == 365;
        EXPECT_EQ(relaid, c.relaid) << c.name << ": " << ids(list);
    }

    // No relayout without an actions shape, in the compact size class, in a replay, off Safari
    // or off the iPad.
    const std::string noActions = R"([{"id":"address","rect":[0,30,500,38]},{"id":"back","rect":[0,27,44,44]}])";
    EXPECT_EQ(ids(onlyBar(artwork(document(noActions, 419)))), "address back");
    const std::string compact = R"({"chromePresentation":{"sizeClass":"compact"}})";
    EXPECT_EQ(onlyBar(artwork(document(kCrowded, 419, compact))).size(), 5u);
    MeasuredArtwork replay = artwork(document(kCrowded, 419));
    replay.nativePaintReplay = true;
    EXPECT_EQ(onlyBar(replay).size(), 5u);
    EXPECT_EQ(onlyBar(artwork(document(kCrowded, 419), { .device = "galaxy-tab-s10", .browser = "chrome-android" })).size(), 5u);
    EXPECT_EQ(onlyBar(artwork(document(kCrowded, 419), { .device = "iphone-17", .browser = "safari-ios" })).size(), 5u);
}

TEST(MeasuredArtwork, DualScreenAddressEndsTwelveBeforeItsActions)
{
    PaneSetup duo { .device = "iphone-duo", .browser = "safari-ios", .version = "27", .posture = "closed" };
    auto addressAfter = [&](const std::string& address, const std::string& more = "{}") {
        auto list = onlyBar(artwork(document(R"([)" + address + R"(,{"id":"actions","rect":[380,620,80,44]},{"id":"address","rect":[0,0,1]}])", 474, more), duo));
        return list.front()["rect"].encode() + " " + list.front()["glyphs"].encode();
    };
    EXPECT_EQ(addressAfter(R"({"id":"address","rect":[20,620,348,44],"glyphs":["host"]})"), R"([20,620,348,44] ["host"])");
    EXPECT_EQ(addressAfter(R"({"id":"address","rect":[20,620,349,44],"glyphs":["host"]})"), R"([20,620,348,44] ["host"])");
    EXPECT_EQ(addressAfter(R"({"id":"address","rect":[400,620,60,44]})"), "[400,620,1,44] null");
    EXPECT_EQ(addressAfter(R"({"id":"address","rect":[20,620,380,44]})", R"({"chromePresentation":{"sizeClass":"compact"}})"),
        "[20,620,380,44] null");
}

TEST(MeasuredArtwork, SurfacesHitTest)
{
    struct Case {
        const char* shape;
        Point point;
        bool inside;
    } cases[] = {
        { R"({"rect":[10,10,20,20]})", { 10, 10 }, true },                                  // no role: glass, top-left inside
        { R"({"rect":[10,10,20,20]})", { 30, 20 }, false },                                 // right edge outside
        { R"({"rect":[10,10,20,20]})", { 20, 30 }, false },                                 // bottom edge outside
        { R"({"rect":[30,30,-20,-20]})", { 15, 15 }, true },                                // normalised
        { R"({"rect":[10,10,0,20]})", { 10, 15 }, false },                                  // empty
        { R"({"role":"opaque","rect":[10,10,20,20],"fillRGB":[1,2,3]})", { 15, 15 }, true },
        { R"({"role":"opaque","rect":[10,10,20,20],"fillRGB":[1,2]})", { 15, 15 }, false },
        { R"({"role":"opaque","rect":[10,10,20,20]})", { 15, 15 }, false },
        { R"({"role":"glyph-region","rect":[10,10,20,20]})", { 15, 15 }, false },
        { R"({"role":7,"rect":[10,10,20,20]})", { 15, 15 }, false },                         // a non-string role is no glass
        { R"({"rect":[10,10,20]})", { 15, 15 }, false },                                    // short rect: not a rectangle
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeasuredArtwork::surface(parse(c.shape), c.point), c.inside) << c.shape;
}

TEST(MeasuredArtwork, GlyphRegionTakesTheTopmostSurfaceUnderItsCentre)
{
    JSON raw = fixture("overlap.json");
    MeasuredArtwork art = artwork(raw, { .device = "iphone-17", .browser = "safari-ios" });
    art.glassUnderlays = { { "glass-panel", Color::hex("AA0000") } };
    auto list = onlyBar(art);
    auto tintOf = [&](const MeasuredArtwork& a, const std::string& id) { return hexDigits(a.tintFor(withId(onlyBar(a), id))); };

    // Over glass: the glass tint of that shape's underlay; where glass and opaque overlap, the
    // opaque shape, later in the list, wins: its Safari fill, or its measured fill in a replay.
    EXPECT_EQ(tintOf(art, "on-glass"), hexDigits(glassTint(Color::hex("AA0000"), ColorScheme::Light)));
    EXPECT_EQ(tintOf(art, "on-both"), "F7F7F7");
    EXPECT_EQ(tintOf(art, "on-opaque"), "F7F7F7");
    // A centre on the right edge of a surface lies outside it; an opaque shape without a usable
    // fill backs nothing.
    EXPECT_EQ(tintOf(art, "on-right-edge"), "336699");
    EXPECT_EQ(tintOf(art, "on-nothing"), "336699");
    // Surfaces take their own underlay, or the default tint.
    EXPECT_EQ(tintOf(art, "glass-panel"), "AA0000");
    EXPECT_EQ(tintOf(art, "opaque-panel"), "336699");

    MeasuredArtwork replay = art;
    replay.nativePaintReplay = true;
    EXPECT_EQ(tintOf(replay, "on-both"), "1E5A28");
    MeasuredArtwork dark = art;
    dark.scheme = ColorScheme::Dark; // the scheme reaches glass tints, not the opaque fill
    EXPECT_EQ(tintOf(dark, "on-glass"), hexDigits(glassTint(Color::hex("AA0000"), ColorScheme::Dark)));
    EXPECT_EQ(tintOf(dark, "on-both"), "F7F7F7");

    // A surface in another bar counts too, and the later bar lies above.
    JSON twoBars = parse(R"({"screen":{"w":100,"h":100},"bars":[
        {"edge":"top","kind":"a","height":10,"y":0,"artwork":{"shapes":[{"id":"region","role":"glyph-region","rect":[0,0,10,10]},
            {"id":"under","role":"opaque","rect":[0,0,50,50],"fillRGB":[1,2,3]}]}},
        {"edge":"top","kind":"b","height":10,"y":10,"artwork":{"shapes":[{"id":"over","rect":[0,0,50,50]}]}}]})");
    MeasuredArtwork across = artwork(twoBars, { .device = "pixel-9", .browser = "chrome-android" });
    EXPECT_EQ(hexDigits(across.tintFor(parse(R"({"role":"glyph-region","rect":[0,0,10,10]})"))),
        hexDigits(glassTint(Color::hex("336699"), ColorScheme::Light)));
}

TEST(MeasuredArtwork, ReframedKeepsMembersAndNormalises)
{
    JSON shape = parse(R"({"id":"address","rect":[1,2,3,4],"glyphs":["a"],"radius":9})");
    EXPECT_EQ(MeasuredArtwork::reframed(shape, { 10, 20, -5, 6 }).encode(), R"({"glyphs":["a"],"id":"address","radius":9,"rect":[5,20,5,6]})");
    EXPECT_EQ(MeasuredArtwork::reframed(shape, { 0, 0, 1, 1 }, std::vector<std::string> { "tabs" })["glyphs"].encode(), R"(["tabs"])");
    EXPECT_EQ(MeasuredArtwork::reframed(JSON("text"), { 0, 0, 1, 1 }, std::vector<std::string> {}).encode(), R"({"glyphs":[],"rect":[0,0,1,1]})");
}

TEST(MeasuredArtwork, ProbeRectanglesAreReplacedByEachDrawing)
{
    JSON raw = document(R"([{"id":"address","role":"opaque","rect":[100,30,150,38],"glyphs":["lock","host","reload"]},
        {"id":"address","role":"glyph-region","rect":[300,30,60,38],"glyphs":["lock","x"]}])",
        800);
    MeasuredArtwork art = artwork(raw, { .device = "iphone-17", .browser = "safari-ios" });
    art.probe = std::make_shared<MeasuredControlProbe>();
    art.probe->rectangles = { { "stale", Rect { 1, 1, 1, 1 } } };
    auto surface = test::makeSurface(800, 100, CAIRO_FORMAT_ARGB32);
    ASSERT_TRUE(test::paint(surface.get(), [&](cairo_t* cr) {
        cairo_translate(cr, 5, 7); // the layer's origin, wherever it is drawn
        cairo_scale(cr, 2, 2);
        art.draw({ .cr = cr });
    }));
    std::vector<std::string> keys;
    for (const auto& [key, rect] : art.probe->rectangles)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "address/host/1", "address/lock/0", "address/reload/2", "address/x/1" }));
    // Frames are in the layer's coordinates: the lock 8 in from the first shape's leading edge,
    // 18 wide, the host text 8 after it.
    EXPECT_EQ(art.probe->rectangles.at("address/host/1").x, 134);
    EXPECT_EQ(art.probe->rectangles.at("address/reload/2").width, 18);
    // The second shape reports "address/lock/0" again: the later frame wins.
    const Rect& lock = art.probe->rectangles.at("address/lock/0");
    EXPECT_EQ(lock.x, 300);
    EXPECT_EQ(lock.width, 30);

    // Without shapes the next drawing leaves the rectangles empty.
    MeasuredArtwork empty = artwork(document("[]", 800), { .device = "iphone-17", .browser = "safari-ios" });
    empty.probe = art.probe;
    ASSERT_TRUE(test::paint(surface.get(), [&](cairo_t* cr) { empty.draw({ .cr = cr }); }));
    EXPECT_TRUE(art.probe->rectangles.empty());
}

TEST(MeasuredArtwork, UnusableRectanglesDrawNothingAndKeepCairoHealthy)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double huge = 1e308;
    JSON shapes = JSON::array({
        JSON { { "id", "a" }, { "rect", JSON::array({ 10.0, 10.0, inf, 20.0 }) }, { "glyphs", JSON::array({ "host" }) } },
        JSON { { "id", "b" }, { "role", "opaque" }, { "rect", JSON::array({ inf, 10.0, 20.0, 20.0 }) }, { "fillRGB", JSON::array({ 1.0, 2.0, 3.0 }) } },
        JSON { { "id", "c" }, { "rect", JSON::array({ 10.0, 10.0, 0.0, 20.0 }) }, { "glyphs", JSON::array({ "host", "lock" }) } },
        JSON { { "id", "d" }, { "rect", JSON::array({ 10.0, 10.0, 30.0 }) }, { "glyphs", JSON::array({ "back" }) } },
        JSON { { "id", "e" }, { "role", "opaque" }, { "rect", JSON::array({ 0.0, 0.0, 40.0, 40.0 }) }, { "radius", huge },
            { "securityIcon", JSON { { "centreX", inf }, { "urlStartX", -huge } } }, { "glyphs", JSON::array({ "url" }) } },
        JSON { { "id", "f" }, { "role", "glyph-region" }, { "rect", JSON::array({ 0.0, 0.0, 40.0, 40.0 }) },
            { "glyphs", JSON::array({ "tab-title" }) }, { "glyphPaint", JSON { { "fillRGB", JSON::array({ 1.0, 2.0, 3.0 }) },
                { "pixelClass", "filled-circle" }, { "style", "filled" } } } },
    });
    JSON raw = parse(R"({"screen":{"w":100,"h":100},"bars":[{"edge":"top","kind":"toolbar","height":50,"y":0}]})");
    raw = raw.with("bars", JSON::array({ raw["bars"][0].with("artwork", JSON { { "shapes", shapes } }) }));
    for (bool replay : { false, true }) {
        MeasuredArtwork art = artwork(raw, { .device = "pixel-9", .browser = "chrome-android" });
        art.nativePaintReplay = replay;
        art.probe = std::make_shared<MeasuredControlProbe>();
        auto surface = test::makeSurface(100, 100, CAIRO_FORMAT_ARGB32);
        EXPECT_TRUE(test::paint(surface.get(), [&](cairo_t* cr) { art.draw({ .cr = cr }); })) << replay;
        // The three-element shape "d" draws its glyph at (0, 0): the missing height reads as 0,
        // so it has no area and draws nothing.
        EXPECT_FALSE(art.probe->rectangles.contains("d/back/0"));
        EXPECT_TRUE(art.probe->rectangles.contains("f/tab-title/0"));
    }
}
