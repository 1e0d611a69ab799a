// The three keyboard drawings: the iOS metrics and rows, the Android rows, the hardware bar, the
// backdrop behind them, and the fonts their labels need.

#include "chrome/keyboards/GboardKeyboard.h"
#include "chrome/keyboards/HardwareKeyboardBar.h"
#include "chrome/keyboards/KeyboardView.h"
#include "chrome/kit/SystemSymbol.h"
#include "chrome/kit/Text.h"
#include "tests/chrome/ChromeFixture.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using namespace lumora;

namespace {

struct Picture {
    std::shared_ptr<cairo_surface_t> surface;
    bool healthy = false;
    std::vector<DrawnItem> items;

    // "RRGGBB" of an opaque pixel, else "RRGGBB@alpha".
    std::string pixel(int x, int y) const
    {
        auto* data = cairo_image_surface_get_data(surface.get());
        int stride = cairo_image_surface_get_stride(surface.get());
        std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
        int a = int(p >> 24);
        if (a == 0)
            return "transparent";
        auto channel = [&](int shift) { return (int((p >> shift) & 255) * 255 + a / 2) / a; };
        char text[16];
        std::snprintf(text, sizeof text, "%02X%02X%02X", channel(16), channel(8), channel(0));
        return a == 255 ? std::string(text) : std::string(text) + "@" + std::to_string(a);
    }
    // Whether the pixel is opaque and each component within 1 of `hex` (Cairo rounds
    // compositing its own way).
    bool near(int x, int y, const std::string& hex) const
    {
        std::string actual = pixel(x, y);
        if (actual.size() != 6)
            return false;
        for (int i = 0; i < 3; ++i) {
            long a = std::strtol(actual.substr(2 * i, 2).c_str(), nullptr, 16), e = std::strtol(hex.substr(2 * i, 2).c_str(), nullptr, 16);
            if (std::abs(a - e) > 1)
                return false;
        }
        return true;
    }
    std::vector<DrawnItem> named(const std::string& name) const
    {
        std::vector<DrawnItem> found;
        for (const auto& item : items) {
            if (item.name == name)
                found.push_back(item);
        }
        return found;
    }
};

// Draws on a `page`-coloured picture of w × h points at scale 1, recording the items.
Picture draw(int w, int h, const Color& page, ColorScheme scheme, const std::function<void(const DrawContext&)>& body)
{
    Picture picture;
    picture.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
    cairo_t* cr = cairo_create(picture.surface.get());
    fillRect(cr, { 0, 0, double(w), double(h) }, page);
    ItemRecorder recorder(cr);
    body(DrawContext { cr, scheme, &recorder });
    picture.healthy = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    picture.items = recorder.items();
    cairo_destroy(cr);
    cairo_surface_flush(picture.surface.get());
    return picture;
}

ResolvedPane resolved(const std::string& text)
{
    auto json = JSON::decode(text);
    EXPECT_TRUE(json) << text;
    return ResolvedPane(json ? *json : JSON(), "", "", JSON());
}

Pane pane(const std::string& device, const std::string& browser, const std::string& theme = "light")
{
    Pane p(device, "default", "26", browser, "26", "compact");
    p.keyboardOpen = true;
    p.theme = theme;
    return p;
}

// An image of `w` × `h` pixels, its top half one colour and its bottom half another.
KeyboardBackdrop twoToneBackdrop(int w, int h, const Color& top, const Color& bottom, Size points)
{
    std::shared_ptr<cairo_surface_t> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    fillRect(cr, { 0, 0, double(w), h / 2.0 }, top);
    fillRect(cr, { 0, h / 2.0, double(w), h / 2.0 }, bottom);
    cairo_destroy(cr);
    return { surface, points };
}

const KeyboardTables& noTables()
{
    static const KeyboardTables tables;
    return tables;
}

constexpr double kTolerance = 5e-5; // the worked examples are given to 4 decimals

// Whether two rectangles share any area.
bool overlaps(const Rect& a, const Rect& b)
{
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}

TEST(IOSKeyboardMetrics, WorkedExamples)
{
    struct Case {
        std::string what;
        IOSKeyboardMetrics::Inputs in;
        double keyWidth, keyHeight, shift, wide, space, accessory, prediction, bottom;
    } cases[] = {
        { "portrait 390 x 336, unmeasured, home indicator 34", { false, false, 0, 34, 390, 336 },
            32.22, 41.5638, 45.24, 93.33, 179.34, 0, 0, 34 },
        { "the same measured 291 high", { true, false, 0, 34, 390, 291 }, 32.22, 41.5638, 45.24, 93.33, 179.34, 0, 50, 37.7448 },
        { "an accessory bar of 44, 380 high", { false, false, 44, 34, 390, 380 }, 32.22, 41.5638, 45.24, 93.33, 179.34, 44, 0, 34 },
        { "a measured keyboard ignores the accessory request", { true, false, 44, 34, 390, 380 },
            32.22, 41.5638, 45.24, 93.33, 179.34, 0, 50, 126.7448 },
        { "compact landscape 600 wide", { true, true, 0, 21, 600, 224 }, 53.8, 32, 71.7333, 113.6, 352.8, 0, 50, 22 },
        { "iPad 1024 x 400, home indicator 20", { false, false, 0, 20, 1024, 400 }, 95.62, 43, 46.5, 255, 490, 0, 0, 20 },
        { "rows that do not fit: 80 high", { false, false, 0, 34, 390, 80 }, 32.22, 0, 45.24, 93.33, 179.34, 0, 0, 34 },
        { "100 high", { false, false, 0, 34, 390, 100 }, 32.22, 4.5, 45.24, 93.33, 179.34, 0, 0, 34 },
        { "a key area too narrow for its gaps", { false, false, 0, 0, 20, 300 }, 0, 0, 2.32, 0, 0, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        IOSKeyboardMetrics m = IOSKeyboardMetrics::compute(c.in);
        EXPECT_NEAR(m.keyWidth, c.keyWidth, kTolerance) << c.what;
        EXPECT_NEAR(m.keyHeight, c.keyHeight, kTolerance) << c.what;
        EXPECT_NEAR(m.shiftKeyWidth, c.shift, kTolerance) << c.what;
        EXPECT_NEAR(m.wideKeyWidth, c.wide, kTolerance) << c.what;
        EXPECT_NEAR(m.spaceKeyWidth, c.space, kTolerance) << c.what;
        EXPECT_NEAR(m.accessoryBarHeight, c.accessory, kTolerance) << c.what;
        EXPECT_NEAR(m.predictionBarHeight, c.prediction, kTolerance) << c.what;
        EXPECT_NEAR(m.bottomAreaHeight, c.bottom, kTolerance) << c.what;
    }
}

TEST(IOSKeyboardMetrics, CompactOnlyForALandscapePhoneKeyboardAbout224High)
{
    KeyboardTables tables;
    tables.phoneDeviceIDs = { "iphone-17" };
    auto metricsFor = [&](double height, const std::string& orientation) {
        std::string shape = R"({"glyphs":["system-keyboard"],"rect":[0,)" + std::to_string(402 - height) + ",874," + std::to_string(height) + "]}";
        ResolvedPane r = resolved(R"({"screen":{"w":874,"h":402},"selection":{"device":"iphone-17","orientation":")" + orientation
            + R"("},"bars":[{"edge":"top","kind":"status","height":0,"y":0,"artwork":{"shapes":[)" + shape + "]}}]}");
        return KeyboardView(pane("iphone-17", "safari-ios"), r, std::nullopt, tables).iosMetrics();
    };
    IOSKeyboardMetrics compact = metricsFor(224.9, "landscape");
    EXPECT_TRUE(compact.compact);
    EXPECT_EQ(compact.keyGap, 6);
    EXPECT_EQ(compact.maxKeyHeight, 32);
    IOSKeyboardMetrics tall = metricsFor(250, "landscape");
    EXPECT_FALSE(tall.compact);
    EXPECT_EQ(tall.keyGap, 6.2);
    EXPECT_EQ(tall.rowGap, 11);
    EXPECT_EQ(tall.sidePadding, 6);
    EXPECT_EQ(tall.verticalPadding, 2);
    EXPECT_EQ(tall.maxKeyHeight, 43);
    EXPECT_FALSE(metricsFor(224, "portrait").compact);
}

TEST(IOSKeyboard, PlacesRowsAndSymbolsInTheKeyArea)
{
    // Portrait, 390 wide, unmeasured, 336 high, home indicator 34: the worked example.
    ResolvedPane r = resolved(R"({"screen":{"w":390,"h":844},"selection":{"device":"iphone-x","orientation":"portrait"},
        "keyboard":{"height":336},"bars":[{"edge":"bottom","kind":"home-indicator","height":34,"y":810}]})");
    KeyboardView view(pane("iphone-x", "safari-ios"), r, std::nullopt, noTables());
    Picture p = draw(390, 844, Color::white(), ColorScheme::Light, [&](const DrawContext& ctx) { view.draw(ctx); });
    ASSERT_TRUE(p.healthy);

    auto key = [&](const std::string& id) {
        for (const auto& item : p.named("key")) {
            if (item.id == id)
                return item.rect;
        }
        ADD_FAILURE() << "no key " << id;
        return Rect {};
    };
    const double top = 508 + 2; // the keyboard's top and the vertical padding
    EXPECT_NEAR(key("Q").x, 6, 1e-9);
    EXPECT_NEAR(key("Q").y, top, 1e-9);
    EXPECT_NEAR(key("P").maxX(), 384, 1e-9);
    EXPECT_NEAR(key("A").x, (390 - (9 * 32.22 + 8 * 6.2)) / 2, 1e-9);
    EXPECT_NEAR(key("shift").x, 6, 1e-9);
    EXPECT_NEAR(key("shift").width, 45.24, 1e-9);
    EXPECT_NEAR(key("delete").maxX(), 384, 1e-9);
    EXPECT_NEAR(key("Z").x + key("M").maxX(), 390, 1e-9); // the letters stand centred
    EXPECT_NEAR(key("123").x, 5.8, 1e-9);                   // row 4 is 378.4 wide, centred
    EXPECT_NEAR(key("return").maxX(), 384.2, 1e-9);
    EXPECT_NEAR(key("space").width, 179.34, 1e-9);
    EXPECT_NEAR(key("123").y, top + 3 * (41.5638 + 11), 1e-4);
    EXPECT_EQ(p.named("Q").size(), 1u);
    EXPECT_TRUE(p.named("space").empty()); // a blank key

    // The bottom row, 34 high and raised by 6, with the emoji symbol 28 in from the left.
    auto smiling = p.named("face.smiling");
    ASSERT_EQ(smiling.size(), 1u);
    EXPECT_NEAR(smiling[0].rect.x, 28, 1e-9);
    EXPECT_NEAR(smiling[0].rect.midY(), 844 - 6 - 17, 1e-9);
    EXPECT_NEAR(p.named("mic")[0].rect.maxX(), 390 - 28, 1e-9);
    EXPECT_TRUE(p.named("Done").empty()); // no accessory bar was asked for
    EXPECT_TRUE(p.named("The").empty());  // nor a predictive bar without a measurement

    // Gap between Q and W shows the opaque panel, the key its face.
    EXPECT_EQ(p.pixel(41, 530), "E2E3E8");
    EXPECT_EQ(p.pixel(20, 513), "FFFFFF");
}

TEST(IOSKeyboard, CompactLandscapeSpansTheScreenWithTheEmojiRowOutsideTheKeys)
{
    KeyboardTables tables;
    tables.phoneDeviceIDs = { "iphone-17" };
    ResolvedPane r = resolved(R"({"screen":{"w":874,"h":402},"selection":{"device":"iphone-17","orientation":"landscape"},
        "cutout":{"column":{"width":59,"edge":"left"}},
        "bars":[{"edge":"top","kind":"status","height":0,"y":0,"artwork":{"shapes":[
          {"glyphs":["system-keyboard"],"rect":[59,178,756,224]}]}}]})");
    KeyboardView view(pane("iphone-17", "safari-ios"), r, std::nullopt, tables);
    EXPECT_EQ(view.keyboardDrawFrame(), (Rect { 0, 178, 874, 224 }));
    EXPECT_EQ(view.columnInsets(), (KeyboardInsets { 0, 0, 0, 0 })); // the column meets the keyboard's edge only
    Picture p = draw(874, 402, Color::white(), ColorScheme::Light, [&](const DrawContext& ctx) { view.draw(ctx); });
    ASSERT_TRUE(p.healthy);
    auto smiling = p.named("face.smiling");
    auto mic = p.named("mic");
    ASSERT_EQ(smiling.size(), 1u);
    ASSERT_EQ(mic.size(), 1u);
    EXPECT_NEAR(smiling[0].rect.x, 28, 1e-9);
    EXPECT_NEAR(mic[0].rect.maxX(), 874 - 28, 1e-9);
    EXPECT_NEAR(smiling[0].rect.midY(), 178 + 170 + 16, 1e-9); // a band 32 high at the top of row 4
    // The predictive bar is as wide as the keyboard frame, centred on the draw frame.
    auto words = p.named("The");
    ASSERT_EQ(words.size(), 1u);
    EXPECT_NEAR(words[0].rect.midX(), 437, 1e-6);
    EXPECT_EQ(p.named("divider").size(), 2u);
}

TEST(IOSKeyboard, PanelOverTheBackdropShowsThePageUnderTheKeyboard)
{
    // The backdrop's top half is green, its bottom half red; the keyboard at the bottom of the
    // screen shows the red half through the panel at 0.94.
    ResolvedPane r = resolved(R"({"screen":{"w":390,"h":844},"selection":{"device":"iphone-x","orientation":"portrait"},
        "keyboard":{"height":336},"bars":[{"edge":"bottom","kind":"home-indicator","height":34,"y":810}]})");
    KeyboardBackdrop backdrop = twoToneBackdrop(195, 422, Color::hex("00FF00"), Color::hex("FF0000"), { 390, 844 });
    struct Case {
        std::string theme;
        std::string gap;
    } cases[] = {
        { "light", "E4D5DA" }, // E2E3E8 at 0.94 over FF0000
        { "dark", "38282A" },  // 2B2B2D at 0.94 over FF0000
        { "Dark", "E4D5DA" },  // only "dark" itself is dark
    };
    for (const auto& c : cases) {
        KeyboardView view(pane("iphone-x", "safari-ios", c.theme), r, backdrop, noTables());
        Picture p = draw(390, 844, Color::white(), ColorScheme::Light, [&](const DrawContext& ctx) { view.draw(ctx); });
        ASSERT_TRUE(p.healthy);
        EXPECT_TRUE(p.near(41, 530, c.gap)) << c.theme << " " << p.pixel(41, 530);
    }

    // An image or a screen of no size draws no backdrop and leaves the context usable.
    std::shared_ptr<cairo_surface_t> empty(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0), cairo_surface_destroy);
    ResolvedPane flat = resolved(R"({"screen":{"w":0,"h":844},"keyboard":{"height":336}})");
    for (const auto& [backdropCase, resolvedCase] : { std::pair { KeyboardBackdrop { empty, { 390, 844 } }, r }, std::pair { backdrop, flat } }) {
        Picture p = draw(390, 844, Color::white(), ColorScheme::Light, [&](const DrawContext& ctx) {
            KeyboardView(pane("iphone-x", "safari-ios"), resolvedCase, backdropCase, noTables()).draw(ctx);
            fillRect(ctx.cr, { 0, 0, 1, 1 }, Color::black()); // still drawing afterwards
        });
        EXPECT_TRUE(p.healthy);
        EXPECT_EQ(p.pixel(0, 0), "000000");
    }
}

TEST(IOSKeyboard, BottomCornersFollowTheScreensCorners)
{
    // A home-button phone's square corners and an iPad's 18: the panel reaches into them, so no
    // page shows beside the keyboard's bottom corners. The top corners keep their 30.
    struct Case {
        double radius;
        Point panel; // a point near the bottom-left corner that the panel covers
    } cases[] = { { 0, { 1, 843 } }, { 18, { 6, 838 } }, { 55, { 17, 827 } } };
    for (const auto& c : cases) {
        ResolvedPane r = resolved(R"({"screen":{"w":390,"h":844,"cornerRadius":)" + std::to_string(c.radius)
            + R"(},"selection":{"device":"iphone-x","orientation":"portrait"},"keyboard":{"height":336}})");
        KeyboardView view(pane("iphone-x", "safari-ios"), r, std::nullopt, noTables());
        Picture p = draw(390, 844, Color::hex("FF0000"), ColorScheme::Light, [&](const DrawContext& ctx) { view.draw(ctx); });
        EXPECT_EQ(p.pixel(int(c.panel.x), int(c.panel.y)), "E2E3E8") << c.radius;
        EXPECT_EQ(p.pixel(389 - int(c.panel.x), int(c.panel.y)), "E2E3E8") << c.radius;
        EXPECT_EQ(p.pixel(2, 844 - 336 + 2), "FF0000") << c.radius; // the rounded top corner
    }
}

TEST(IOSKeyboard, EmojiAndDictationStayInsideALowStrip)
{
    // An iPad's home-indicator strip (20) is lower than the symbols: they rise until they fit
    // between the last row of keys and the keyboard's bottom edge.
    ResolvedPane r = resolved(R"({"screen":{"w":834,"h":1194,"cornerRadius":18},"selection":{"device":"ipad-pro-11",
        "orientation":"portrait"},"keyboard":{"height":313,"accessoryBar":55},
        "bars":[{"edge":"bottom","kind":"home-indicator","height":20,"y":1174}]})");
    KeyboardView view(pane("ipad-pro-11", "safari-ipados"), r, std::nullopt, noTables());
    Picture p = draw(834, 1194, Color::white(), ColorScheme::Light, [&](const DrawContext& ctx) { view.draw(ctx); });
    double lastRow = 0;
    for (const auto& key : p.named("key"))
        lastRow = std::max(lastRow, key.rect.maxY());
    for (const char* name : { "face.smiling", "mic" }) {
        auto symbol = p.named(name);
        ASSERT_EQ(symbol.size(), 1u) << name;
        EXPECT_LE(symbol[0].rect.maxY(), 1194 - 2 + 1e-9) << name;
        EXPECT_GT(symbol[0].rect.minY(), lastRow) << name;
    }
}

TEST(IOSKeyboard, LandscapePhoneKeysKeepToTheSafeArea)
{
    // The island sits in the left safe area: the keys keep to the safe area at the height the
    // keyboard gives them, and the emoji and dictation symbols stand at the two ends of the
    // fourth row, outside the keys.
    KeyboardTables tables;
    tables.phoneDeviceIDs = { "iphone-17" };
    ResolvedPane r = resolved(R"({"screen":{"w":874,"h":402,"cornerRadius":62},"safeArea":{"top":0,"left":62,"bottom":21,"right":62},
        "selection":{"device":"iphone-17","orientation":"landscape"},"cutout":{"type":"island","rect":[11,138,37,126]},
        "keyboard":{"height":209,"accessoryBar":44},"bars":[{"edge":"bottom","kind":"home-indicator","height":21,"y":381}]})");
    KeyboardView view(pane("iphone-17", "safari-ios"), r, std::nullopt, tables);
    EXPECT_EQ(view.keyInsets(), (KeyboardInsets { 0, 62, 0, 62 }));
    EXPECT_EQ(view.keyAreaWidth(), 750);
    EXPECT_EQ(view.iosMetrics().keyHeight, 24);
    Picture p = draw(874, 402, Color::white(), ColorScheme::Light, [&](const DrawContext& ctx) { view.draw(ctx); });
    double keysLeft = 874, keysRight = 0;
    for (const auto& key : p.named("key")) {
        EXPECT_GE(key.rect.minX(), 62) << key.id;
        EXPECT_LE(key.rect.maxX(), 874 - 62) << key.id;
        keysLeft = std::min(keysLeft, key.rect.minX());
        keysRight = std::max(keysRight, key.rect.maxX());
    }
    auto smiling = p.named("face.smiling"), mic = p.named("mic");
    ASSERT_EQ(smiling.size(), 1u);
    ASSERT_EQ(mic.size(), 1u);
    EXPECT_NEAR(smiling[0].rect.x, 28, 1e-9);
    EXPECT_NEAR(mic[0].rect.maxX(), 874 - 28, 1e-9);
    EXPECT_LE(smiling[0].rect.maxX(), keysLeft);
    EXPECT_GE(mic[0].rect.minX(), keysRight);
    EXPECT_NEAR(p.named("Done").front().rect.maxX(), 874 - 62 - 16, 1e-9); // the accessory bar keeps to it too
}

TEST(KeyboardView, NoCutoutOverAKeyInAnyShippedLandscapeKeyboard)
{
    // Every shipped device and posture that turns to landscape, with its default browser and the
    // keyboard open: no key lies under the cutout, which the composition draws over the keyboard.
    const Catalogue& catalogue = test::shippedCatalogue();
    int panes = 0;
    for (const JSON& device : catalogue.devices()) {
        for (const JSON& posture : device["postures"].array()) {
            Pane p = test::shippedPane(device["id"].string(), [&](Pane& q) {
                q.postureId = posture["id"].string();
                q.orientation = "landscape";
                q.keyboardOpen = true;
            });
            auto resolvedPane = Resolver::resolve(p, catalogue);
            if (!resolvedPane || resolvedPane->selection()["orientation"].string() != "landscape" || !KeyboardView::isShown(p, *resolvedPane))
                continue;
            std::string what = p.deviceId + " " + p.postureId + " " + p.browserId;
            const JSON& cutout = resolvedPane->cutout();
            std::vector<Rect> shapes;
            if (cutout["rect"].array().size() == 4)
                shapes.push_back({ cutout["rect"][0].number(), cutout["rect"][1].number(), cutout["rect"][2].number(), cutout["rect"][3].number() });
            for (const JSON& circle : cutout["circles"].array())
                shapes.push_back(Rect::centred({ circle["cx"].number(), circle["cy"].number() }, { circle["d"].number(), circle["d"].number() }));
            Dimensions screen = resolvedPane->screen();
            KeyboardView view(p, *resolvedPane);
            Picture picture = draw(int(screen.w), int(screen.h), Color::white(), ColorScheme::Light, [&](const DrawContext& ctx) { view.draw(ctx); });
            auto keys = picture.named("key");
            EXPECT_FALSE(keys.empty()) << what;
            for (const auto& key : keys) {
                for (const Rect& shape : shapes)
                    EXPECT_FALSE(overlaps(key.rect, shape)) << what << ": key " << key.id << " under the cutout";
            }
            ++panes;
        }
    }
    EXPECT_GT(panes, 20);
}

TEST(KeyboardView, HardwareBarCapsuleIsTheKeyboardFrameInsetByTenWithItsSymbolsInside)
{
    // The capsule is the keyboard frame inset by 10 on every side, over a home indicator that
    // reaches into the frame as well; the symbols never stand out of it, however low it is.
    struct Case {
        const char* what;
        const char* document;
        const char* device;
        Rect capsule;
        double symbolHeight; // the dismiss symbol's: 22.5 in the 18-point font, less in a low capsule
    } cases[] = {
        { "iPhone over its home indicator",
            R"({"screen":{"w":440,"h":956},"keyboard":{"height":69,"presentation":"hardware-keyboard-attached"},
            "bars":[{"edge":"bottom","kind":"home-indicator","height":34,"y":922}]})",
            "iphone-17-pro-max", { 10, 897, 420, 49 }, 22.5 },
        { "iPad over its home indicator",
            R"({"screen":{"w":834,"h":1210},"keyboard":{"height":69,"presentation":"hardware-keyboard-attached"},
            "bars":[{"edge":"bottom","kind":"home-indicator","height":20,"y":1190}]})",
            "ipad-pro-11", { 10, 1151, 814, 49 }, 22.5 },
        { "no home indicator", R"({"screen":{"w":834,"h":1210},"keyboard":{"height":69,"presentation":"hardware-keyboard-attached"}})",
            "ipad-pro-11", { 10, 1151, 814, 49 }, 22.5 },
        { "a low keyboard", R"({"screen":{"w":440,"h":956},"keyboard":{"height":35,"presentation":"hardware-keyboard-attached"}})",
            "iphone-17-pro-max", { 10, 931, 420, 15 }, 15 },
        { "a keyboard 20 high", R"({"screen":{"w":440,"h":956},"keyboard":{"height":20,"presentation":"hardware-keyboard-attached"}})",
            "iphone-17-pro-max", { 10, 946, 420, 0 }, 0 },
    };
    for (const Case& c : cases) {
        ResolvedPane r = resolved(c.document);
        KeyboardView view(pane(c.device, "safari-ios"), r, std::nullopt, noTables());
        Dimensions screen = r.screen();
        Picture p = draw(int(screen.w), int(screen.h), Color::white(), ColorScheme::Light, [&](const DrawContext& ctx) { view.draw(ctx); });
        auto bar = p.named("hardware-keyboard-bar");
        ASSERT_EQ(bar.size(), 1u) << c.what;
        EXPECT_EQ(bar[0].rect, c.capsule) << c.what;
        for (const char* symbol : { "arrow.uturn.backward", "arrow.uturn.forward", "keyboard.chevron.compact.down" }) {
            auto drawn = p.named(symbol);
            ASSERT_EQ(drawn.size(), 1u) << c.what << " " << symbol;
            EXPECT_GE(drawn[0].rect.minY(), c.capsule.minY() - 1e-9) << c.what << " " << symbol;
            EXPECT_LE(drawn[0].rect.maxY(), c.capsule.maxY() + 1e-9) << c.what << " " << symbol;
            EXPECT_NEAR(drawn[0].rect.midY(), c.capsule.midY(), 1e-9) << c.what << " " << symbol;
        }
        EXPECT_NEAR(p.named("keyboard.chevron.compact.down")[0].rect.height, c.symbolHeight, 1e-9) << c.what;
    }
}

TEST(GboardKeyboard, RowsOfTheWorkedExample)
{
    EXPECT_NEAR(GboardKeyboard::keyHeight(300), 54.75, 1e-12);
    EXPECT_EQ(GboardKeyboard::keyHeight(60), 0);
    GboardKeyboard keyboard { false, gboardRows() };
    struct Case {
        std::size_t row;
        double inset, unit;
        std::vector<std::pair<std::size_t, double>> widths; // key index → width
    } cases[] = {
        { 0, 5, 35.7, { { 0, 35.7 }, { 9, 35.7 } } },
        { 1, 20.6, 36.7556, { { 0, 36.7556 } } },
        { 2, 5, 37.7083, { { 0, 49.0208 }, { 1, 37.7083 }, { 8, 49.0208 } } },
        { 3, 5, 35.9048, { { 0, 53.8571 }, { 3, 161.5714 }, { 5, 53.8571 } } },
    };
    for (const auto& c : cases) {
        auto layout = keyboard.rowLayout(c.row, 412);
        ASSERT_EQ(layout.keys.size(), gboardRows()[c.row].size()) << c.row;
        EXPECT_NEAR(layout.inset, c.inset, kTolerance) << c.row;
        EXPECT_NEAR(layout.unit, c.unit, kTolerance) << c.row;
        for (auto [index, width] : c.widths)
            EXPECT_NEAR(layout.keys[index].width, width, kTolerance) << c.row << " " << index;
        // Every row spans exactly the width, 5 between keys.
        EXPECT_NEAR(layout.keys.front().x, c.inset, 1e-9) << c.row;
        EXPECT_NEAR(layout.keys.back().maxX() + c.inset, 412, 1e-9) << c.row;
        for (std::size_t k = 1; k < layout.keys.size(); ++k)
            EXPECT_NEAR(layout.keys[k].x - layout.keys[k - 1].maxX(), 5, 1e-9) << c.row;
    }
}

TEST(GboardKeyboard, EmptyAndOverfullRowsDrawNothingOrZeroWidthKeys)
{
    GboardKeyboard keyboard { false, { {}, { "a", "b" } } };
    EXPECT_TRUE(keyboard.rowLayout(0, 412).keys.empty()); // no weights to share the width among
    EXPECT_TRUE(keyboard.rowLayout(5, 412).keys.empty());
    auto narrow = keyboard.rowLayout(1, 3);
    ASSERT_EQ(narrow.keys.size(), 2u);
    EXPECT_EQ(narrow.keys[0].width, 0);

    Picture p = draw(200, 300, Color::white(), ColorScheme::Light, [&](const DrawContext& ctx) { keyboard.draw(ctx, { 0, 0, 200, 300 }); });
    EXPECT_TRUE(p.healthy);
    EXPECT_EQ(p.named("key").size(), 2u);
}

TEST(GboardKeyboard, LabelWeightsAndSizes)
{
    struct Case {
        std::string label;
        double weight, size;
    } cases[] = {
        { "q", 1, 20 },
        { "space", 4.5, 15 },
        { "?123", 1.5, 15 },
        { "\u21B5", 1.5, 20 },
        { "\u21E7", 1.3, 20 },
        { "\u232B", 1.3, 20 },
        { "\u263A", 1, 20 },
        { "e\u0301", 1, 20 },        // one user-perceived character of two code points
        { "\U0001F44D\U0001F3FD", 1, 20 }, // an emoji with its skin tone
        { "ab", 1, 15 },
        { "", 1, 15 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GboardKeyboard::keyWeight(c.label), c.weight) << c.label;
        EXPECT_EQ(GboardKeyboard::labelSize(c.label), c.size) << c.label;
    }
}

TEST(GboardKeyboard, LabelTooLongShrinksToSevenTenthsAtMost)
{
    double full = Text("?123", Font::android(15)).idealSize().width;
    ASSERT_GT(full, 25);
    EXPECT_EQ(GboardKeyboard::fittedLabelSize("?123", 100), 15);
    EXPECT_NEAR(GboardKeyboard::fittedLabelSize("?123", 25), 15 * 25 / full, 1e-9);
    EXPECT_NEAR(Text("?123", Font::android(GboardKeyboard::fittedLabelSize("?123", 25))).idealSize().width, 25, 0.01);
    EXPECT_EQ(GboardKeyboard::fittedLabelSize("?123", 10), 15 * 0.7);
    EXPECT_EQ(GboardKeyboard::fittedLabelSize("q", 0), 20 * 0.7);
}

TEST(KeyboardLabels, EveryCharacterHasAGlyph)
{
    for (const auto& row : gboardRows()) {
        for (const auto& label : row)
            EXPECT_EQ(Text(label, Font::android(20)).missingGlyphCount(), 0) << label;
    }
    for (const char* word : { "I", "The", "I'm" })
        EXPECT_EQ(Text(word, Font::android(15)).missingGlyphCount(), 0) << word;
    for (const char* label : { "QWERTYUIOPASDFGHJKLZXCVBNM", "123", "Done", "I\u2019m" })
        EXPECT_EQ(Text(label, Font::system(22)).missingGlyphCount(), 0) << label;
    // A character no bundled face has is counted, so the checks above can fail.
    EXPECT_EQ(Text("\u6F22", Font::android(20)).missingGlyphCount(), 1);
    for (const char* name : { "shift.fill", "delete.left", "return", "face.smiling", "mic", "arrow.uturn.backward",
             "arrow.uturn.forward", "keyboard.chevron.compact.down" })
        EXPECT_TRUE(SystemSymbol { name }.known()) << name;
}

TEST(HardwareKeyboardBar, CapsuleOfMaterialInsetByTen)
{
    EXPECT_EQ(HardwareKeyboardBar::capsule({ 0, 800, 834, 60 }), (Rect { 10, 810, 814, 40 }));
    EXPECT_EQ(HardwareKeyboardBar::capsule({ 0, 800, 834, 20 }).height, 0);
    EXPECT_EQ(HardwareKeyboardBar::capsule({ 0, 800, 15, 12 }), (Rect { 10, 810, 0, 0 }));
    auto items = HardwareKeyboardBar::items({ 0, 800, 834, 60 });
    EXPECT_EQ(items.undo.x, 32);
    EXPECT_EQ(items.redo.x, items.undo.maxX() + 18);
    EXPECT_EQ(items.dismiss.maxX(), 834 - 32);
    EXPECT_EQ(items.undo.midY(), 830);

    // Light: white at 0.72 over the page; dark: 1E1E1E at 0.72. Outside the capsule the page.
    struct Case {
        ColorScheme scheme;
        std::string inside;
    } cases[] = { { ColorScheme::Light, "FFB8B8" }, { ColorScheme::Dark, "5D1616" } };
    for (const auto& c : cases) {
        Picture p = draw(834, 900, Color::hex("FF0000"), c.scheme, [&](const DrawContext& ctx) {
            HardwareKeyboardBar { std::nullopt, { 834, 900 } }.draw(ctx, { 0, 800, 834, 60 });
        });
        EXPECT_TRUE(p.near(200, 815, c.inside)) << p.pixel(200, 815);
        EXPECT_EQ(p.pixel(200, 805), "FF0000");
        EXPECT_EQ(p.pixel(5, 830), "FF0000");
        auto bar = p.named("hardware-keyboard-bar");
        ASSERT_EQ(bar.size(), 1u);
        EXPECT_EQ(bar[0].id, "Hardware keyboard shortcuts");
        EXPECT_EQ(p.named("arrow.uturn.backward").size(), 1u);
    }

    // With a backdrop, the capsule shows it under the material: the bottom (red) half here.
    KeyboardBackdrop backdrop = twoToneBackdrop(10, 10, Color::hex("00FF00"), Color::hex("FF0000"), { 834, 900 });
    Picture p = draw(834, 900, Color::white(), ColorScheme::Light, [&](const DrawContext& ctx) {
        HardwareKeyboardBar { backdrop, { 834, 900 } }.draw(ctx, { 0, 800, 834, 60 });
    });
    EXPECT_TRUE(p.near(200, 815, "FFB8B8")) << p.pixel(200, 815);
}
