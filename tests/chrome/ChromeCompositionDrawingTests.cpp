// The chrome composition drawn: its clip to the screen, the order of its layers, the safe-area
// shading, the fidelity label and the status seam, and the toolbar transition between two
// compositions.

#include "chrome/composition/BrowserChromeView.h"
#include "chrome/composition/ToolbarTransition.h"
#include "core/catalogue/CombinationMatrix.h"
#include "tests/chrome/ChromeFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

using namespace lumora;
using test::parse;

namespace {

BrowserChromeView composition(const JSON& raw, const std::string& browser = "safari-ios")
{
    Pane pane("iphone-17", "default", "27", browser, "27", "compact");
    pane.url = "https://example.com/";
    return BrowserChromeView {
        .environment = {},
        .pane = pane,
        .resolved = ResolvedPane(raw.merged(JSON { { "selection", JSON { { "browser", browser } } } }), "iPhone 17", "Safari", JSON()),
        .tint = Color::hex("336699"),
        .pageTitle = "New tab",
    };
}

// Draws onto a transparent surface 40 larger than the screen on every side, the screen at
// (40, 40), and returns the recording.
test::Recording drawWithMargin(const BrowserChromeView& view, int width, int height)
{
    return test::record(width + 80, height + 80, [&](const DrawContext& ctx) {
        cairo_translate(ctx.cr, 40, 40);
        view.draw(ctx.cr, ctx.recorder, nullptr);
    });
}

struct Pixel {
    int r, g, b, a;
};

Pixel pixelAt(cairo_surface_t* surface, int x, int y)
{
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
    int a = int(p >> 24);
    auto channel = [&](int shift) { return a ? (int((p >> shift) & 255) * 255 + a / 2) / a : 0; };
    return { channel(16), channel(8), channel(0), a };
}

}

TEST(ChromeComposition, ClipsEveryLayerToTheScreen)
{
    // A status bar reaching above the screen, a label wider than it and shading of a negative
    // inset: nothing lands outside 402 × 874.
    JSON raw = parse(R"({"screen":{"w":402,"h":874},"viewport":{"x":-30,"current":{"w":500,"h":700}},"homeIndicator":true,
        "safeArea":{"top":-20,"left":60},"bars":[{"edge":"top","kind":"status","height":100,"y":-40},
        {"edge":"bottom","kind":"home-indicator","height":34,"y":840}],"source":{"chrome":{"kind":"measured"}}})");
    BrowserChromeView view = composition(raw);
    view.pane.shadeSafeAreas = true;
    view.paneDisclosure = "a note long enough to wrap over more than one line of the label at this width, and then some more";
    auto drawn = drawWithMargin(view, 402, 874);
    ASSERT_TRUE(drawn.healthy);
    cairo_surface_t* surface = drawn.surface.get();
    long inside = 0, outside = 0;
    for (int y = 0; y < 954; ++y) {
        for (int x = 0; x < 482; ++x) {
            bool in = x >= 40 && x < 442 && y >= 40 && y < 914;
            (in ? inside : outside) += test::alphaAt(surface, x, y) > 0;
        }
    }
    EXPECT_GT(inside, 10000);
    EXPECT_EQ(outside, 0);
}

TEST(ChromeComposition, ShadingLabelAndSeam)
{
    JSON raw = parse(R"({"screen":{"w":360,"h":800},"viewport":{"current":{"w":360,"h":700}},"behaviour":{"platform":"android"},
        "safeArea":{"top":24,"right":10,"bottom":20,"left":0},
        "bars":[{"edge":"top","kind":"status","height":24,"y":0},{"edge":"top","kind":"tabs","height":40,"y":24,
            "artwork":{"shapes":[{"id":"browser-tabstrip","rect":[0,30,360,40]}]}}]})");
    BrowserChromeView view = composition(raw, "chrome-android");
    view.pane.shadeSafeAreas = true;
    view.paneDisclosure = "one\ntwo";
    auto drawn = test::record(360, 800, [&](const DrawContext& ctx) { view.draw(ctx.cr, ctx.recorder, nullptr); });
    cairo_surface_t* surface = drawn.surface.get();

    // Indigo at a quarter in the bottom inset; where two insets overlap the quarters stack.
    Pixel shade = pixelAt(surface, 100, 790);
    EXPECT_NEAR(shade.a, 64, 1);
    // (Components read back from a quarter opacity are only good to a few steps.)
    EXPECT_NEAR(shade.r, 0x58, 4);
    EXPECT_NEAR(shade.b, 0xD6, 4);
    EXPECT_NEAR(pixelAt(surface, 355, 790).a, 112, 2);
    EXPECT_EQ(pixelAt(surface, 100, 400).a, 0);

    // One black label for both lines, 8 in from the viewport's sides and 4 below its top: the
    // viewport starts under the two top bars at 64.
    auto label = drawn.first("disclosure");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->id, "pane-engine-disclosure");
    EXPECT_EQ(label->rect.x, 8);
    EXPECT_EQ(label->rect.y, 68);
    EXPECT_EQ(label->rect.width, 344);
    auto text = drawn.first("one\ntwo");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rect.x, 15);
    EXPECT_EQ(text->rect.y, 75);
    EXPECT_NEAR(label->rect.height, text->rect.height + 14, 1e-9);
    EXPECT_GT(text->rect.height, 2 * 11) << "two lines";
    EXPECT_LT(text->rect.height, 3 * 11 * 1.3) << "not three";
    EXPECT_EQ(text->font->size, 11);
    Pixel background = pixelAt(surface, 12, 90);
    EXPECT_NEAR(background.a, 219, 2);
    EXPECT_EQ(background.r, 0);

    // The seam between the status bar (to 24) and the strip (from 30) in the status bar's fill,
    // the Android toolbar colour, over the shading.
    auto seam = drawn.first("status-seam");
    ASSERT_TRUE(seam);
    EXPECT_EQ(seam->rect, (Rect { 0, 24, 360, 6 }));
    Pixel seamPixel = pixelAt(surface, 100, 27);
    EXPECT_EQ(seamPixel.a, 255);
    EXPECT_EQ(seamPixel.r, 255);

    // An empty note still draws the label's background and margins.
    view.paneDisclosure = "";
    auto empty = test::record(360, 800, [&](const DrawContext& ctx) { view.draw(ctx.cr, ctx.recorder, nullptr); });
    ASSERT_TRUE(empty.first("disclosure"));
    EXPECT_GE(empty.first("disclosure")->rect.height, 14);
}

TEST(ChromeComposition, ObserverFiltersAndReportsElements)
{
    Pane pane = test::shippedPane("iphone-17");
    ResolvedPane resolved = test::resolve(pane);
    BrowserChromeView view { .environment = {}, .pane = pane, .resolved = resolved, .tint = Color::white(), .pageTitle = "New tab" };

    struct OnlyHome final : ChromeDrawObserver {
        std::vector<std::string> drawn;
        bool shouldDraw(ChromeLayer layer, const ChromeBar* bar) override
        {
            return layer == ChromeLayer::BarViews && bar && bar->kind == "home-indicator";
        }
        void didDraw(ChromeLayer, const ChromeBar* bar, std::string_view name, const Rect&) override
        {
            drawn.push_back(bar->id + " " + std::string(name));
        }
    } observer;
    auto drawn = test::record(402, 874, [&](const DrawContext& ctx) { view.draw(ctx.cr, ctx.recorder, &observer); });
    EXPECT_EQ(observer.drawn, (std::vector<std::string> { "bottom-1 HomeIndicator" }));
    ASSERT_EQ(drawn.items.size(), 1u);
    EXPECT_EQ(drawn.items[0].name, "home-indicator");
    EXPECT_EQ(drawn.items[0].rect, (Rect { 134, 861, 134, 5 }));
    EXPECT_EQ(hexDigits(drawn.items[0].ink), "000000") << "black on the white page";
}

// A shipped pane drawn whole in-process, at scale 1 on a white page.
test::Recording drawShipped(const Pane& pane, const std::function<void(BrowserChromeView&)>& edit = {})
{
    ResolvedPane resolved = test::resolve(pane);
    BrowserChromeView view { {}, pane, resolved, Color::hex("336699") };
    view.pageTitle = "New tab";
    if (edit)
        edit(view);
    Dimensions screen = resolved.screen();
    return test::record(int(std::ceil(screen.w)), int(std::ceil(screen.h)), [&](const DrawContext& ctx) { view.draw(ctx.cr, ctx.recorder, nullptr); });
}

TEST(ChromeComposition, StatusBarStaysOverTheCollapsedSafariScrim)
{
    // Every shipped iPhone Safari combination with its toolbar collapsed: the clock and the
    // battery are drawn inside each status bar that shows iOS content (20 high or more), over the
    // scrim. The open iPhone Duo in landscape paints its status bar plainly when collapsed.
    const Catalogue& catalogue = test::shippedCatalogue();
    int bars = 0;
    for (const auto& combination : CombinationMatrix::enumerate(catalogue)) {
        const Pane& pane = combination.pane;
        if (!combination.available || pane.browserId != "safari-ios" || !pane.collapsed() || pane.keyboardOpen)
            continue;
        ResolvedPane resolved = test::resolve(pane);
        BrowserChromeView view { {}, pane, resolved, Color::white() };
        if (view.isOpenDuoLandscapeCollapsed())
            continue;
        auto drawn = drawShipped(pane);
        std::string what = pane.deviceId + " " + pane.postureId + " " + pane.orientation + " Safari " + pane.browserVersion + " " + pane.layoutId;
        for (const ChromeBar& bar : resolved.bars()) {
            if (bar.kind != "status" || bar.height < 20)
                continue;
            EXPECT_EQ(view.barView(bar), BarViewKind::Scrim) << what;
            Rect box = view.barBox(bar);
            auto inside = [&](const DrawnItem& item) {
                return item.rect.midY() >= box.minY() && item.rect.midY() <= box.maxY() && item.rect.midX() >= box.minX()
                    && item.rect.midX() <= box.maxX();
            };
            auto clock = drawn.named("9:41");
            auto battery = drawn.named("battery");
            EXPECT_TRUE(std::any_of(clock.begin(), clock.end(), inside)) << what << ": no clock";
            EXPECT_TRUE(std::any_of(battery.begin(), battery.end(), inside)) << what << ": no battery";
            ++bars;
        }
    }
    EXPECT_GT(bars, 20);
}

TEST(ChromeComposition, SafariBottomBarsRunOverTheHomeIndicatorStrip)
{
    // Safari 18's opaque bottom toolbar continues under the home indicator, in its own colour;
    // the glass Safari and other browsers' pages still show there.
    struct Case {
        const char* layout;
        bool collapsed;
    } cases[] = { { "bottom", false }, { "bottom", true }, { "single-tab-top", false } };
    for (const auto& c : cases) {
        Pane pane = test::shippedPane("iphone-16", [&](Pane& p) {
            p.browserVersion = "18";
            p.osVersion = "18";
            p.layoutId = c.layout;
            p.setCollapsed(c.collapsed);
        });
        ResolvedPane resolved = test::resolve(pane);
        BrowserChromeView view { {}, pane, resolved, Color::hex("336699") };
        auto drawn = drawShipped(pane);
        double screenHeight = resolved.screen().h;
        // Just above the capsule, in the strip, and on the toolbar's bottom hairline.
        Pixel strip = pixelAt(drawn.surface.get(), 60, int(screenHeight) - 20);
        EXPECT_EQ((std::array { strip.r, strip.g, strip.b }), (std::array { 0xF7, 0xF7, 0xF7 })) << c.layout << " " << c.collapsed;
        for (const ChromeBar& bar : resolved.bars()) {
            if (bar.kind == "home-indicator") {
                EXPECT_EQ(view.homeIndicatorBackground(bar), Color::hex("F7F7F7")) << c.layout;
                Pixel seam = pixelAt(drawn.surface.get(), 60, int(bar.y) - 1);
                EXPECT_EQ((std::array { seam.r, seam.g, seam.b }), (std::array { 0xF7, 0xF7, 0xF7 })) << c.layout << ": no hairline";
            }
        }
    }
    Pane glass = test::shippedPane("iphone-16");
    ResolvedPane resolved = test::resolve(glass);
    BrowserChromeView view { {}, glass, resolved, Color::hex("336699") };
    for (const ChromeBar& bar : resolved.bars()) {
        if (bar.kind == "home-indicator") {
            EXPECT_FALSE(view.homeIndicatorBackground(bar));
        }
    }
}

TEST(ChromeComposition, BrowserBarsStayClearOfASideStatusColumn)
{
    // The closed iPhone Duo's status column covers the right 44 of the screen: Safari's bottom bar
    // lays its buttons out left of it; the home indicator keeps the whole width.
    Pane pane = test::shippedPane("iphone-duo", [](Pane& p) { p.postureId = "closed"; });
    ResolvedPane resolved = test::resolve(pane);
    BrowserChromeView view { {}, pane, resolved, Color::white() };
    double column = resolved.cutout()["column"]["width"].number();
    ASSERT_GT(column, 0);
    double right = resolved.screen().w - column;
    for (const ChromeBar& bar : resolved.bars()) {
        Rect box = view.barBox(bar);
        if (bar.kind == "home-indicator") {
            EXPECT_EQ(box.maxX(), resolved.current().x + resolved.current().w);
        } else if (bar.height > 0) {
            EXPECT_LE(box.maxX(), right) << bar.kind;
        }
    }
    // The trailing tabs button included.
    auto tabs = drawShipped(pane).named("tabs");
    ASSERT_FALSE(tabs.empty());
    for (const auto& button : tabs)
        EXPECT_LE(button.rect.maxX(), right);
}

TEST(ToolbarTransition, EaseOutCurve)
{
    EXPECT_EQ(ToolbarTransition::ease(0), 0);
    EXPECT_EQ(ToolbarTransition::ease(1), 1);
    EXPECT_EQ(ToolbarTransition::ease(-1), 0);
    EXPECT_EQ(ToolbarTransition::ease(std::nan("")), 0);
    // The curve of CSS "ease-out": fast at first; values solved from its definition.
    EXPECT_NEAR(ToolbarTransition::ease(0.25), 0.37814, 1e-4);
    EXPECT_NEAR(ToolbarTransition::ease(0.5), 0.68464, 1e-4);
    double previous = 0;
    for (int i = 1; i <= 100; ++i) {
        double value = ToolbarTransition::ease(i / 100.0);
        EXPECT_GE(value, previous);
        previous = value;
    }

    Pane pane = test::shippedPane("iphone-17");
    Pane collapsed = pane;
    collapsed.setCollapsed(true);
    EXPECT_TRUE(ToolbarTransition::animates(pane, collapsed));
    Pane themed = pane;
    themed.theme = "dark";
    EXPECT_FALSE(ToolbarTransition::animates(pane, themed));
}

TEST(ToolbarTransition, SharedBarsMoveAndTheRestDissolves)
{
    Pane pane = test::shippedPane("iphone-17");
    Pane collapsedPane = pane;
    collapsedPane.setCollapsed(true);
    ResolvedPane expanded = test::resolve(pane);
    ResolvedPane collapsed = test::resolve(collapsedPane);

    // Halfway: the shared bottom bar halfway between its two places, the viewport likewise.
    ResolvedPane half = ToolbarTransition::tweened(expanded, expanded, collapsed, 0.5);
    auto bottom = [](const ResolvedPane& r) {
        for (const ChromeBar& bar : r.bars()) {
            if (bar.id == "bottom-0")
                return bar;
        }
        return ChromeBar {};
    };
    EXPECT_EQ(bottom(half).y, (bottom(expanded).y + bottom(collapsed).y) / 2);
    EXPECT_EQ(bottom(half).height, (bottom(expanded).height + bottom(collapsed).height) / 2);
    EXPECT_EQ(bottom(half).kind, bottom(expanded).kind) << "the base keeps its own bars";
    EXPECT_EQ(half.current().h, (expanded.current().h + collapsed.current().h) / 2);
    EXPECT_EQ(ToolbarTransition::tweened(collapsed, expanded, collapsed, 1).raw["bars"], collapsed.raw["bars"]);

    // Mid-dissolve, where both drawings are opaque (the status bar on a white page, expanded;
    // the scrim collapsed, over the page), the picture stays as opaque as the two are.
    auto make = [&](const Pane& p, const ResolvedPane& r) {
        return BrowserChromeView { .environment = {}, .pane = p, .resolved = r, .tint = Color::white(), .pageTitle = "New tab" };
    };
    ToolbarTransition transition { make(pane, expanded), make(collapsedPane, collapsed) };
    auto at = [&](double time) {
        return test::record(402, 874, [&](const DrawContext& ctx) { transition.draw(ctx.cr, time); });
    };
    auto start = at(0), middle = at(0.5), end = at(1);
    // The island is black and opaque throughout.
    for (auto* r : { &start, &middle, &end })
        EXPECT_EQ(test::alphaAt(r->surface.get(), 201, 30), 255);
    // The status bar's fill fades out as the scrim takes its place.
    EXPECT_EQ(test::alphaAt(start.surface.get(), 100, 5), 255);
    int mid = test::alphaAt(middle.surface.get(), 100, 5);
    EXPECT_GT(mid, 40);
    EXPECT_LT(mid, 200);
    EXPECT_LT(test::alphaAt(end.surface.get(), 100, 5), 30);
}
