// The chrome composition's choices, computed without drawing: the view and fill of every bar,
// the host text, the display pane while the keyboard is up, bar boxes, the layers' conditions,
// and what the measured shapes already show.

#include "chrome/composition/BrowserChromeView.h"
#include "tests/chrome/ChromeFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace lumora;
using test::parse;

namespace {

// A phone screen 402 × 874 whose page starts under a 62-high status bar, with the bars given.
JSON document(const std::string& bars, const std::string& more = "{}")
{
    JSON base = parse(R"({"screen":{"w":402,"h":874},"viewport":{"current":{"w":402,"h":716}},"homeIndicator":true,
        "selection":{"orientation":"portrait","posture":"default","toolbar":"expanded"},"bars":)"
        + bars + "}");
    return base.merged(parse(more));
}

struct PaneSetup {
    std::string browser = "safari-ios";
    std::string device = "iphone-17";
    std::string version = "27";
    std::string layout = "compact";
    std::string theme = "light";
    std::string deviceName = "iPhone 17";
};

BrowserChromeView chrome(const JSON& raw, const PaneSetup& setup = {}, const std::function<void(BrowserChromeView&)>& edit = {})
{
    // setup.device and setup.browser feed the Pane, while setup.deviceName goes only to the
    // ResolvedPane below. A case can therefore make the device an iPad by name alone, as "tablet
    // tabs" does, while the device id stays the default.
    Pane pane(setup.device, "default", "27", setup.browser, setup.version, setup.layout);
    pane.theme = setup.theme;
    // Every view starts with this URL, which is why the host-text test sets pane.url again after
    // building.
    pane.url = "https://www.example.com/path";
    // Only an object document gets selection.browser set from the setup, so the resolved document
    // and the pane name the same browser. Any other JSON, like the text document in the keyboard
    // test, is passed on untouched.
    BrowserChromeView view {
        .environment = {},
        .pane = pane,
        // The selection names the pane's browser, as the resolver writes it.
        .resolved = ResolvedPane(raw.isObject() ? raw.merged(JSON { { "selection", JSON { { "browser", setup.browser } } } }) : raw,
            setup.deviceName, "Browser", JSON()),
        .tint = Color::hex("336699"),
        .pageTitle = "Title",
    };
    // The edit runs after the view is fully built, so it can replace anything, even resolved.raw
    // itself. An empty std::function is skipped.
    if (edit)
        edit(view);
    return view;
}

// Searches displayResolved(), the list after the keyboard filter, not resolved. Ids count per edge
// in document order: with kPhoneBars the address is bottom-0, the toolbar bottom-1 and the home
// indicator bottom-2.
ChromeBar barOf(const BrowserChromeView& view, const std::string& id)
{
    for (const ChromeBar& bar : view.displayResolved().bars()) {
        if (bar.id == id)
            return bar;
    }
    // A missing id is recorded as a non-fatal failure, and a default ChromeBar comes back so the
    // remaining checks in the loop still run.
    ADD_FAILURE() << "no bar " << id;
    return {};
}

std::string viewOf(const BrowserChromeView& view, const std::string& id)
{
    // Turns the chosen view into its name, so the tables can compare plain strings such as
    // "GlassBar".
    return std::string(barViewName(view.barView(barOf(view, id))));
}

std::string fillOf(const BrowserChromeView& view, const std::string& id)
{
    // Expected fills are written as six upper-case hex digits, as in "FF0000".
    return hexDigits(view.barFill(barOf(view, id)));
}

// Keeps the bars' order, so comparisons against a layer's bars check the order as well as the
// members.
std::vector<std::string> ids(const std::vector<ChromeBar>& bars)
{
    std::vector<std::string> found;
    for (const ChromeBar& bar : bars)
        found.push_back(bar.id);
    return found;
}

// The bottom bars are stacked with no gaps: address 740 to 796, toolbar 796 to 840, home indicator
// 840 to 874. Each y plus its height is the next y, and the last ends at the screen's height of
// 874.
const char* kPhoneBars = R"([{"edge":"top","kind":"status","height":62,"y":0},
    {"edge":"bottom","kind":"address","height":56,"y":740},{"edge":"bottom","kind":"toolbar","height":44,"y":796},
    {"edge":"bottom","kind":"home-indicator","height":34,"y":840}])";

}

// Each row names one bar and the view it should get. The Safari rows show that the version must
// match exactly: "26" and "+27" give the glass bar, while "26.1" and an empty version fall back to
// SafariBars.
TEST(BrowserChromeView, ChoosesTheViewOfEachBar)
{
    using Edit = std::function<void(BrowserChromeView&)>;
    // A row's bars and overrides form the document. Its setup picks the pane, and its edit changes
    // the built view before the check.
    struct Case {
        const char* name;
        std::string bars;
        std::string more;
        PaneSetup setup;
        Edit edit;
        // id picks the bar by edge and index, and view is the expected barViewName.
        std::string id, view;
    } cases[] = {
        // The system navigation draws the nav bar, even where measured glyph paint exists.
        { "system nav", R"([{"edge":"bottom","kind":"nav","height":48,"y":760,"artwork":{"shapes":[{"id":"n","glyphPaint":{}}]}}])",
            R"({"systemNavigation":{}})", { .browser = "chrome-android", .device = "pixel-9" }, {}, "bottom-0", "Clear" },
        { "glyph paint", R"([{"edge":"bottom","kind":"nav","height":48,"y":760},{"edge":"bottom","kind":"address","height":56,"y":700,"artwork":{"shapes":[{"id":"n","glyphPaint":{}}]}}])",
            "{}", { .browser = "chrome-android", .device = "pixel-9" }, {}, "bottom-0", "Fill" },
        { "taskbar anywhere", R"([{"edge":"bottom","kind":"windows-taskbar-bottom","height":48,"y":800}])", "{}",
            { .browser = "safari-ios" }, {}, "bottom-0", "DesktopSystemBar" },
        { "desktop window", R"([{"edge":"top","kind":"status","height":24,"y":0}])", "{}", { .browser = "desktop-chrome" }, {}, "top-0",
            "DesktopChrome" },
        { "status", kPhoneBars, "{}", {}, {}, "top-0", "StatusBar" },
        { "collapsed scrim", kPhoneBars, R"({"selection":{"toolbar":"collapsed"}})", {}, {}, "top-0", "Scrim" },
        { "no scrim in a replay", kPhoneBars, R"({"selection":{"toolbar":"collapsed"}})", {},
            [](BrowserChromeView& v) { v.nativePaintReplay = true; }, "top-0", "StatusBar" },
        // The dual-screen phone, landscape and collapsed: open gives a plain fill, closed does not.
        { "duo open", kPhoneBars, R"({"selection":{"orientation":"landscape","toolbar":"collapsed","posture":"open"}})",
            { .browser = "chrome-ios", .device = "iphone-duo" }, {}, "top-0", "Fill" },
        { "duo closed", kPhoneBars, R"({"selection":{"orientation":"landscape","toolbar":"collapsed","posture":"closed"}})",
            { .browser = "chrome-ios", .device = "iphone-duo" }, {}, "top-0", "StatusBar" },
        { "measured overlay at the top", R"([{"edge":"top","kind":"status","height":62,"y":0,"overlay":true}])",
            R"({"source":{"chrome":{"kind":"measured"}}})", {}, {}, "top-0", "Clear" },
        { "measured overlay scrolled", R"([{"edge":"top","kind":"status","height":62,"y":0,"overlay":true}])",
            R"({"source":{"chrome":{"kind":"measured"}},"viewport":{"x":0}})", {},
            [](BrowserChromeView& v) { v.resolved.raw = v.resolved.raw.with("bars", parse(R"([{"edge":"top","kind":"status","height":62,"y":0,"overlay":true},{"edge":"top","kind":"address","height":10,"y":62}])")); },
            "top-0", "Fill" },
        // Measured chrome leaves address bars and toolbars to the artwork, not nav or home bars.
        { "measured address", kPhoneBars, R"({"source":{"chrome":{"kind":"measured"}}})", {}, {}, "bottom-0", "Clear" },
        { "measured home", kPhoneBars, R"({"source":{"chrome":{"kind":"measured"}}})", {}, {}, "bottom-2", "HomeIndicator" },
        { "own shapes", R"([{"edge":"bottom","kind":"address","height":56,"y":740,"artwork":{"shapes":[{"id":"x"}]}}])", "{}",
            { .browser = "chrome-android" }, {}, "bottom-0", "Clear" },
        { "iPad shapes filled", R"([{"edge":"top","kind":"address","height":50,"y":24,"artwork":{"shapes":[{"id":"x"}]}}])",
            R"({"screen":{"w":834}})", { .browser = "safari-ipados", .version = "18", .deviceName = "iPad Pro" }, {}, "top-0", "Fill" },
        { "home indicator", kPhoneBars, "{}", {}, {}, "bottom-2", "HomeIndicator" },
        { "tablet tabs", R"([{"edge":"top","kind":"tabs","height":30,"y":24}])", "{}", { .deviceName = "iPad Air" }, {}, "top-0",
            "TabletTabStrip" },
        // The tablet bar comes before the glass, even for a floating bar.
        { "tablet floating", R"([{"edge":"top","kind":"floating-address","height":50,"y":24}])", "{}", { .deviceName = "iPad Air" }, {},
            "top-0", "TabletSafariBar" },
        { "duo tablet", R"([{"edge":"top","kind":"address","height":50,"y":24}])", R"({"cutout":{"type":"hinge"}})",
            { .device = "iphone-duo" }, {}, "top-0", "TabletSafariBar" },
        { "duo side cluster", R"([{"edge":"top","kind":"address","height":50,"y":24}])", R"({"cutout":{"type":"side-cluster"}})",
            { .device = "iphone-duo" }, {}, "top-0", "GlassBar" },
        { "compact is no tablet", R"([{"edge":"top","kind":"address","height":50,"y":24}])",
            R"({"chromePresentation":{"sizeClass":"compact","browserFamily":"safari-ios"}})", { .deviceName = "iPad Air" }, {},
            "top-0", "GlassBar" },
        { "narrow window is no tablet", R"([{"edge":"top","kind":"address","height":50,"y":24}])",
            R"({"body":{"style":"window"},"screen":{"w":599}})", { .version = "18", .deviceName = "iPad Air" }, {}, "top-0", "SafariBars" },
        { "Safari 26", kPhoneBars, "{}", { .version = "26" }, {}, "bottom-0", "GlassBar" },
        { "Safari +27", kPhoneBars, "{}", { .version = "+27" }, {}, "bottom-1", "GlassBar" },
        { "Safari 26.1", kPhoneBars, "{}", { .version = "26.1" }, {}, "bottom-0", "SafariBars" },
        { "Safari without version", kPhoneBars, "{}", { .version = "" }, {}, "bottom-0", "SafariBars" },
        { "phone tabs", R"([{"edge":"top","kind":"tabs","height":30,"y":24}])", "{}", { .version = "27" }, {}, "top-0", "SafariBars" },
        { "floating on Android", R"([{"edge":"bottom","kind":"floating-bar","height":56,"y":740}])", "{}",
            { .browser = "chrome-android" }, {}, "bottom-0", "GlassBar" },
        { "Chrome on iOS", kPhoneBars, "{}", { .browser = "chrome-ios" }, {}, "bottom-0", "IOSBrowserBars" },
        { "Android", kPhoneBars, "{}", { .browser = "samsung-internet" }, {}, "bottom-1", "AndroidBars" },
    };
    // A fresh view is built for every row, so no edit or override carries over to the next row.
    // The row's name labels any failure.
    for (const Case& c : cases) {
        BrowserChromeView view = chrome(document(c.bars, c.more), c.setup, c.edit);
        EXPECT_EQ(viewOf(view, c.id), c.view) << c.name;
    }
}

// Rows are ordered so that each shows one rule winning over the ones after it. For example,
// "override" sets environment.fill and beats the tint that "status tint" shows for the same bar.
TEST(BrowserChromeView, FillsEachBarByTheFirstRuleThatApplies)
{
    using Edit = std::function<void(BrowserChromeView&)>;
    // On this Android layout the status bar is top-0, the address bar with a "theme-color" tint is
    // top-1 and the nav bar is bottom-0.
    const std::string android = R"([{"edge":"top","kind":"status","height":24,"y":0},{"edge":"top","kind":"address","height":56,"y":24,"tint":"theme-color"},
        {"edge":"bottom","kind":"nav","height":24,"y":784}])";
    // The first replayed bar's [255,"x",0] reads as FF0000 because the string counts as 0. The
    // second bar's two-element list is no colour, so that bar falls through to the ordinary Safari
    // fill F7F7F7.
    const std::string replay = R"([{"edge":"top","kind":"address","height":56,"y":24,"fillRGB":[255,"x",0]},
        {"edge":"top","kind":"toolbar","height":56,"y":80,"fillRGB":[255,0]}])";
    // Each edit turns on one input to the fill rules: the replay flag, a page theme tint or a top
    // tint.
    Edit replaying = [](BrowserChromeView& v) { v.nativePaintReplay = true; };
    Edit themed = [](BrowserChromeView& v) { v.themeTint = Color::hex("0A7E3C"); };
    Edit topTinted = [](BrowserChromeView& v) { v.topTint = Color::hex("AA0000"); };
    struct Case {
        const char* name;
        std::string bars, more;
        PaneSetup setup;
        Edit edit;
        // fill is the expected bar fill in hex.
        std::string id, fill;
    } cases[] = {
        // A replay keeps the captured fill; a non-number counts 0, two elements are no colour.
        { "replay fill", replay, "{}", {}, replaying, "top-0", "FF0000" },
        { "replay short", replay, "{}", {}, replaying, "top-1", "F7F7F7" },
        { "iOS Chrome", kPhoneBars, "{}", { .browser = "chrome-ios" }, {}, "top-0", "FFFFFF" },
        { "iOS Firefox dark", kPhoneBars, "{}", { .browser = "firefox-ios", .theme = "dark" }, {}, "bottom-0", "2B2A33" },
        { "standalone opaque", R"([{"edge":"top","kind":"standalone","height":62,"y":0,"opaque":true}])", "{}",
            { .browser = "standalone-ios", .theme = "dark" }, {}, "top-0", "000000" },
        { "Safari 18 single tab", kPhoneBars, "{}", { .version = "18", .layout = "single-tab-top", .theme = "dark" }, {}, "top-0",
            "1C1C1E" },
        { "iPad compact", kPhoneBars, "{}", { .browser = "safari-ipados" }, {}, "top-0", "F7F7F7" },
        { "iPad compact narrow window", kPhoneBars, R"({"body":{"style":"window"}})", { .browser = "safari-ipados" }, topTinted, "top-0",
            "AA0000" },
        { "theme colour status", android, R"({"behaviour":{"platform":"android","themeColor":{"supported":true}}})",
            { .browser = "chrome-android" }, themed, "top-0", "0A7E3C" },
        { "theme colour unsupported", android, R"({"behaviour":{"platform":"android","themeColor":{"supported":"yes"}}})",
            { .browser = "chrome-android" }, themed, "top-0", "FFFFFF" },
        { "Chrome tablet status", android, R"({"chromePresentation":{"browserFamily":"chrome-tablet"}})", { .browser = "chrome-android" },
            {}, "top-0", "E7E7F3" },
        { "Android status", android, "{}", { .browser = "chrome-android", .theme = "dark" }, {}, "top-0", "202124" },
        { "status top tint", kPhoneBars, "{}", {}, topTinted, "top-0", "AA0000" },
        { "status tint", kPhoneBars, "{}", {}, {}, "top-0", "336699" },
        { "nav page", android, "{}", { .browser = "chrome-android" }, {}, "bottom-0", "336699" },
        { "nav Firefox", android, "{}", { .browser = "firefox-android" }, {}, "bottom-0", "F9F9FB" },
        { "nav paint surface", android,
            R"({"navigationPaint":{"fillPolicy":"surface","palette":{"lightRGB":[1,2,3]}}})", { .browser = "chrome-android" }, {},
            "bottom-0", "010203" },
        { "page sample top", R"([{"edge":"top","kind":"address","height":56,"y":0,"tint":"page-sample"}])", "{}", {}, topTinted, "top-0",
            "AA0000" },
        { "page sample bottom", R"([{"edge":"bottom","kind":"address","height":56,"y":800,"tint":"page-sample"}])", "{}", {}, topTinted,
            "bottom-0", "336699" },
        { "theme-color bar", android, R"({"behaviour":{"themeColor":{"supported":true}}})", { .browser = "chrome-android" }, themed, "top-1",
            "0A7E3C" },
        // Without a supported theme colour the bar falls back to the Android palette.
        { "theme-color fallback", android, "{}", { .browser = "chrome-android" }, themed, "top-1", "FFFFFF" },
        { "Chrome tablet toolbar", android, R"({"chromePresentation":{"browserFamily":"chrome-tablet"}})",
            { .browser = "chrome-android" }, {}, "top-1", "FAF8FF" },
        // A "system" theme takes the light column.
        { "Samsung", kPhoneBars, "{}", { .browser = "samsung-ios", .theme = "system" }, {}, "bottom-0", "FCFCFC" },
        { "Firefox", kPhoneBars, "{}", { .browser = "firefox-other", .theme = "dark" }, {}, "bottom-0", "1C1B22" },
        { "Safari", kPhoneBars, "{}", { .theme = "dark" }, {}, "bottom-0", "1C1C1E" },
        { "other", kPhoneBars, "{}", { .browser = "other-ios" }, {}, "bottom-0", "FFFFFF" },
        { "override", kPhoneBars, "{}", {}, [](BrowserChromeView& v) { v.environment.fill = Color::hex("123456"); }, "top-0", "123456" },
    };
    // Each row builds its own view and compares the chosen fill. themeColor.supported must be the
    // boolean true: the row with the string "yes" gets the plain FFFFFF instead of the theme tint.
    for (const Case& c : cases) {
        BrowserChromeView view = chrome(document(c.bars, c.more), c.setup, c.edit);
        EXPECT_EQ(fillOf(view, c.id), c.fill) << c.name;
    }
}

// Also shows that a top "page-sample" bar takes the top tint AA0000, while a bottom one keeps the
// view's tint 336699.
TEST(BrowserChromeView, HostTextDropsEveryWww)
{
    struct Case {
        std::string url, host;
    } cases[] = {
        { "https://www.example.com/a?b", "example.com" },
        { "http://shop.www.example.com:8080/", "shop.example.com" },
        { "lumora:welcome", "lumora:welcome" },       // no host: the address as typed
        { "not a url www.x", "not a url x" },         // does not parse
        { "file:///tmp/www.page.html", "file:///tmp/page.html" },
        { "", "" },
    };
    // pane.url is set after building because chrome() always starts from the example URL.
    for (const Case& c : cases) {
        BrowserChromeView view = chrome(document("[]"));
        view.pane.url = c.url;
        EXPECT_EQ(view.hostText(), c.host) << c.url;
    }
    BrowserChromeView overridden = chrome(document("[]"));
    overridden.environment.host = "www.kept.com";
    EXPECT_EQ(overridden.hostText(), "www.kept.com");
}

TEST(BrowserChromeView, ScrimHomeIndicatorAndTabCount)
{
    // A height of 24 gives 0.5, and every height of 12 or less gives 1. That includes 8 and 0.5.
    EXPECT_EQ(BrowserChromeView::scrimClearLocation(24), 0.5);
    EXPECT_EQ(BrowserChromeView::scrimClearLocation(12), 1);
    EXPECT_EQ(BrowserChromeView::scrimClearLocation(8), 1);
    EXPECT_EQ(BrowserChromeView::scrimClearLocation(0.5), 1);

    // The scrim follows the place's scheme for a "system" pane; the fills stay light.
    BrowserChromeView system = chrome(document(kPhoneBars), { .theme = "system" });
    // With a "system" theme the place's dark scheme sets the scrim ink and the scheme. The bar
    // fills still use the light column: F7F7F7 on the address bar.
    system.environment.appScheme = ColorScheme::Dark;
    EXPECT_EQ(system.scrimInk(), Color::black());
    EXPECT_EQ(system.scheme(), ColorScheme::Dark);
    EXPECT_EQ(fillOf(system, "bottom-0"), "F7F7F7");
    // A light pane gets white scrim ink, the opposite of the dark case above.
    EXPECT_EQ(chrome(document(kPhoneBars), { .theme = "light" }).scrimInk(), Color::white());
    // Theme names are matched exactly: "Dark" with a capital is not dark, and the scheme stays
    // Light.
    EXPECT_EQ(chrome(document(kPhoneBars), { .theme = "Dark" }).scheme(), ColorScheme::Light);

    // The screen stays 402 wide in every row, so the width depends only on the device name and the
    // orientation. Both iPads give 280, the iPhone in landscape 220 and in portrait 134.
    struct Width {
        std::string name, orientation;
        double width;
    } widths[] = { { "iPad mini", "portrait", 280 }, { "iPad Pro", "landscape", 280 }, { "iPhone", "landscape", 220 }, { "iPhone", "portrait", 134 } };
    for (const Width& w : widths) {
        BrowserChromeView view = chrome(document(kPhoneBars, R"({"selection":{"orientation":")" + w.orientation + R"("}})"),
            { .deviceName = w.name });
        EXPECT_EQ(view.homeIndicatorWidth(), w.width) << w.name << " " << w.orientation;
    }
    // The capsule is centred on the viewport and its bottom sits 8 above the screen's bottom.
    BrowserChromeView phone = chrome(document(kPhoneBars, R"({"viewport":{"x":10,"current":{"w":380}}})"));
    ChromeBar home = barOf(phone, "bottom-2");
    EXPECT_EQ(phone.homeIndicatorCapsule(home, phone.barBox(home)), (Rect { 200 - 67, 861, 134, 5 }));

    // A missing, zero or negative count shows 1, and 13 shows 12.
    struct Tabs {
        std::optional<std::int64_t> count;
        std::int64_t shown;
    } tabs[] = { { std::nullopt, 1 }, { 0, 1 }, { -3, 1 }, { 5, 5 }, { 13, 12 } };
    for (const Tabs& t : tabs) {
        BrowserChromeView view = chrome(document("[]"));
        view.pane.tabCount = t.count;
        EXPECT_EQ(view.tabletTabCount(), t.shown);
    }
}

// kinds lists the bars left after the keyboard filter, in order. keyboardLayer is the expected
// state of layer 1.
TEST(BrowserChromeView, KeyboardKeepsSystemBarsOnPhonesAndTheTopBarsOfAndroidBrowsers)
{
    // Two top bars and two bottom bars. The phone filter keeps only status and home-indicator, and
    // the Android rows keep the top address bar as well.
    const std::string bars = R"([{"edge":"top","kind":"status","height":62,"y":0},{"edge":"top","kind":"address","height":50,"y":62},
        {"edge":"bottom","kind":"toolbar","height":44,"y":796},{"edge":"bottom","kind":"home-indicator","height":34,"y":840}])";
    struct Case {
        const char* name;
        std::string more;
        PaneSetup setup;
        // keyboardOpen is set on the pane after building. Only this flag decides the filter, while
        // the keyboard layer also needs a numeric height in the document.
        bool keyboardOpen;
        std::vector<std::string> kinds;
        bool keyboardLayer;
    } cases[] = {
        { "closed", R"({"keyboard":{"height":300}})", {}, false, { "status", "address", "toolbar", "home-indicator" }, false },
        { "open", R"({"keyboard":{"height":300}})", {}, true, { "status", "home-indicator" }, true },
        // The filter follows the flag alone: no height, no keyboard, yet the bars go.
        { "open without height", "{}", {}, true, { "status", "home-indicator" }, false },
        { "open height text", R"({"keyboard":{"height":"300"}})", {}, true, { "status", "home-indicator" }, false },
        { "iPad", R"({"keyboard":{"height":300}})", { .device = "ipad-air" }, true, { "status", "address", "toolbar", "home-indicator" },
            true },
        { "measured landscape keyboard", R"({"keyboard":{"height":300,"measurementStatus":"measured"},"selection":{"orientation":"landscape"}})",
            {}, true, { "status", "address", "toolbar", "home-indicator" }, true },
        { "measured chrome", R"({"keyboard":{"height":300},"source":{"chrome":{"kind":"measured"}}})", {}, true,
            { "status", "address", "toolbar", "home-indicator" }, true },
        // An Android browser keeps its top bars above the page; the bottom toolbar goes.
        { "Samsung Internet", R"({"keyboard":{"height":300}})", { .browser = "samsung-internet", .device = "galaxy-s24" }, true,
            { "status", "address", "home-indicator" }, true },
        { "Chrome on Android", R"({"keyboard":{"height":300}})", { .browser = "chrome-android", .device = "pixel-9" }, true,
            { "status", "address", "home-indicator" }, true },
        { "an Android platform", R"({"keyboard":{"height":300},"platform":"android"})", { .browser = "other-browser", .device = "pixel-9" },
            true, { "status", "address", "home-indicator" }, true },
    };
    // The "open height text" row shows that a height given as the string "300" removes the bars
    // but leaves layer 1 off.
    for (const Case& c : cases) {
        BrowserChromeView view = chrome(document(bars, c.more), c.setup);
        view.pane.keyboardOpen = c.keyboardOpen;
        std::vector<std::string> kinds;
        for (const ChromeBar& bar : view.displayResolved().bars())
            kinds.push_back(bar.kind);
        EXPECT_EQ(kinds, c.kinds) << c.name;
        // iPads, a measured landscape keyboard and measured chrome keep all four bars, but still
        // turn the keyboard layer on.
        EXPECT_EQ(view.layers()[1].on, c.keyboardLayer) << c.name;
        // The resolved pane itself keeps every bar.
        EXPECT_EQ(view.resolved.bars().size(), 4u) << c.name;
    }

    // A document that is not an object becomes one holding only the filtered bars.
    BrowserChromeView bare = chrome(JSON("text"));
    // The flag is set so the filter runs on a document that is not an object.
    bare.pane.keyboardOpen = true;
    EXPECT_EQ(bare.displayResolved().raw.encode(), R"({"bars":[]})");
}

// The box takes x and width from the viewport and y and height from the bar. A width given in the
// bar can only shorten it, and desktop windows span the whole screen.
TEST(BrowserChromeView, BarBoxesAndTheirClip)
{
    struct Case {
        const char* name;
        std::string bar, more;
        PaneSetup setup;
        // box is the expected rectangle, and clips tells whether clipsAddressBar should hold.
        Rect box;
        bool clips;
    } cases[] = {
        { "viewport", R"({"edge":"top","kind":"address","height":50,"y":62})", R"({"viewport":{"x":20,"current":{"w":390}}})", {},
            { 20, 62, 390, 50 }, false },
        { "wide spec", R"({"edge":"top","kind":"address","height":50,"y":62,"width":500})", R"({"viewport":{"x":20,"current":{"w":390}}})",
            {}, { 20, 62, 390, 50 }, false },
        { "spec left of the viewport", R"({"edge":"top","kind":"address","height":50,"y":62,"width":100})",
            R"({"viewport":{"x":120,"current":{"w":390}}})", {}, { 120, 62, 0, 50 }, false },
        { "spec not a number", R"({"edge":"top","kind":"address","height":50,"y":62,"width":"wide"})", "{}", {}, { 0, 62, 0, 50 }, false },
        { "desktop", R"({"edge":"top","kind":"tabs","height":40,"y":24,"width":100})", R"({"viewport":{"x":120,"current":{"w":390}}})",
            { .browser = "desktop-chrome" }, { 0, 24, 402, 40 }, false },
        { "low Android address", R"({"edge":"top","kind":"address","height":19.5,"y":24})", "{}", { .browser = "chrome-android" },
            { 0, 24, 402, 19.5 }, true },
        { "Android address of 20", R"({"edge":"top","kind":"address","height":20,"y":24})", "{}", { .browser = "samsung-internet" },
            { 0, 24, 402, 20 }, false },
        { "low Safari address", R"({"edge":"top","kind":"address","height":19.5,"y":24})", "{}", {}, { 0, 24, 402, 19.5 }, false },
    };
    // Each row's bar is the only bar, so it is always top-0.
    for (const Case& c : cases) {
        // The bar is wrapped in brackets here to make the one-element array that document()
        // splices in.
        BrowserChromeView view = chrome(document("[" + c.bar + "]", c.more), c.setup);
        ChromeBar bar = barOf(view, "top-0");
        // "spec left of the viewport" has a width of 100, which ends before the viewport's x of
        // 120, so the box is 0 wide. A width that is not a number counts 0.
        EXPECT_EQ(view.barBox(bar), c.box) << c.name;
        // Only Android browsers clip, and only below 20: 19.5 clips, 20 does not, and Safari at
        // 19.5 does not.
        EXPECT_EQ(view.clipsAddressBar(bar), c.clips) << c.name;
    }
}

// Each layer's on flag becomes one digit, so one string checks all thirteen layers in order.
TEST(BrowserChromeView, LayerConditions)
{
    // Digits follow the order of layers(), so "1" at index 1 is the keyboard layer and index 7 the
    // layer of measured status bars.
    auto states = [](const BrowserChromeView& view) {
        std::string line;
        for (const ChromeLayerState& state : view.layers()) {
            line += state.on ? "1" : "0";
        }
        return line;
    };
    // Bars of height 0 and a home indicator without a true flag are not drawn.
    BrowserChromeView plain = chrome(document(R"([{"edge":"top","kind":"status","height":0,"y":0},
        {"edge":"bottom","kind":"home-indicator","height":34,"y":840}])", R"({"homeIndicator":"true"})"));
    // The status bar is 0 high, and homeIndicator is the string "true", not a boolean, so neither
    // of them turns its layer on.
    EXPECT_EQ(states(plain), "0001001000000");

    // Turns on system navigation, a fold, a side cluster, a window body and a 300-high keyboard,
    // so every layer that these and the pane flags control can be checked at once.
    BrowserChromeView everything = chrome(document(kPhoneBars, R"({"systemNavigation":{},"fold":{},"cutout":{"type":"side-cluster"},
        "body":{"style":"window"},"keyboard":{"height":300}})"));
    // The keyboard and shaded safe areas are pane flags, so they are set after building.
    everything.pane.keyboardOpen = true;
    everything.pane.shadeSafeAreas = true;
    everything.paneDisclosure = "";
    EXPECT_EQ(states(everything), "1111100011110");
    // Layer 0 holds the status bar and the bottom address bar only, in that order. The toolbar and
    // home indicator are left out.
    EXPECT_EQ(ids(everything.layers()[0].bars), (std::vector<std::string> { "top-0", "bottom-0" }));

    // Measured Safari draws its status bars over the artwork, unless a probe asks for no ink or
    // the open dual-screen phone lies in landscape with its toolbar collapsed.
    const std::string duoBars = R"([{"edge":"top","kind":"status","height":30,"y":0,"statusCluster":{"time":{"cx":10,"cy":10}}},
        {"edge":"top","kind":"standalone","height":20,"y":30}])";
    // On the dual-screen phone, measured chrome puts both top bars, status and standalone, in
    // layer 7. Layer 5 holds only the status bar.
    BrowserChromeView measured = chrome(document(duoBars, R"({"source":{"chrome":{"kind":"measured"}}})"), { .device = "iphone-duo" });
    EXPECT_EQ(ids(measured.layers()[7].bars), (std::vector<std::string> { "top-0", "top-1" }));
    EXPECT_EQ(ids(measured.layers()[5].bars), (std::vector<std::string> { "top-0" }));
    // Adding a probe leaves layer 7 on. Its omitStatusInk flag alone turns it off.
    measured.environment.probe = std::make_shared<MeasuredControlProbe>();
    EXPECT_TRUE(measured.layers()[7].on);
    measured.environment.probe->omitStatusInk = true;
    EXPECT_FALSE(measured.layers()[7].on);
    // Landscape with the toolbar collapsed and the posture open turns off both status layers, 5
    // and 7.
    BrowserChromeView folded = chrome(document(duoBars,
        R"({"source":{"chrome":{"kind":"measured"}},"selection":{"orientation":"landscape","toolbar":"collapsed","posture":"open"}})"),
        { .device = "iphone-duo" });
    EXPECT_FALSE(folded.layers()[5].on);
    EXPECT_FALSE(folded.layers()[7].on);
}

// The centre comes from body.windowControls.rect when it has four numbers. Otherwise it comes from
// an address shape or the bars below the status bar. The body style must be "window".
TEST(BrowserChromeView, WindowControlsAnchor)
{
    // The address bar is 0 high and its address shape has the non-number height "x". The "other"
    // shape comes first, so finding the address shape depends on its id.
    const std::string bars = R"([{"edge":"top","kind":"status","height":24,"y":0},{"edge":"top","kind":"address","height":0,"y":24,
        "artwork":{"shapes":[{"id":"other","rect":[0,0,1,1]},{"id":"address","rect":[0,30,100,"x"]}]}}])";
    struct Case {
        const char* name;
        std::string bars, controls;
        std::optional<Point> centre;
    } cases[] = {
        { "rect", bars, R"({"rect":[10,20,60,14]})", Point { 40, 27 } },
        // A bar of height 0 still anchors; its address shape's middle, non-numbers as 0.
        { "three numbers", bars, R"({"rect":[10,20,60]})", Point { 30, 30 } },
        { "no shape", R"([{"edge":"top","kind":"tabs","height":30,"y":0},{"edge":"top","kind":"toolbar","height":40,"y":30}])", "{}",
            Point { 30, 50 } },
        { "no anchor", R"([{"edge":"top","kind":"status","height":24,"y":0},{"edge":"top","kind":"tabs","height":30,"y":24},
            {"edge":"bottom","kind":"home-indicator","height":20,"y":850}])", R"({"rect":[10,20,60,14]})", std::nullopt },
    };
    // The controls text is spliced into the body as raw JSON, so each row's controls must be a
    // JSON object.
    for (const Case& c : cases) {
        // In "no shape", the y of 50 is the toolbar's middle, 30 + 40/2. "no anchor" has only
        // status, tabs and home-indicator bars, so it gets no centre even with a full rect.
        BrowserChromeView window = chrome(document(c.bars, R"({"body":{"style":"window","windowControls":)" + c.controls + "}}"));
        EXPECT_EQ(window.windowControlsCentre(), c.centre) << c.name;
    }
    // The same bars and a valid rect give no centre without the window style.
    EXPECT_FALSE(chrome(document(bars, R"({"body":{"windowControls":{"rect":[10,20,60,14]}}})")).windowControlsCentre());
}

// Decides, per browser, whether a bar counts as drawn by another bar's measured shapes. Each row's
// second bar carries the shapes.
TEST(BrowserChromeView, MeasuredCoverage)
{
    const std::string tabstrip = R"({"id":"browser-tabstrip","rect":[0,40,360,40]})";
    const std::string toolbar = R"({"id":"browser-toolbar","rect":[0,32,360,56]})";
    // The shaped bar always sits at y 80 and is 40 high. Only its kind and shapes change between
    // rows.
    auto shaped = [](const std::string& kind, const std::string& shapes) {
        return R"({"edge":"top","kind":")" + kind + R"(","height":40,"y":80,"artwork":{"shapes":[)" + shapes + "]}}";
    };
    struct Case {
        const char* name;
        std::string browser, bars;
        std::string id;
        // drawn is what isDrawnByArtwork should return for top-0.
        bool drawn;
    } cases[] = {
        { "own shapes", "chrome-android", "[" + shaped("tabs", "{}") + "," + shaped("x", tabstrip) + "]", "top-0", false },
        { "Android tabs", "chrome-android", R"([{"edge":"top","kind":"tabs","height":40,"y":40},)" + shaped("x", tabstrip) + "]", "top-0",
            true },
        { "Android address", "samsung-internet", R"([{"edge":"top","kind":"address","height":40,"y":40},)" + shaped("x", R"({"id":"address"})") + "]",
            "top-0", true },
        { "Android floating bar", "chrome-android", R"([{"edge":"top","kind":"floating-bar","height":40,"y":40},)" + shaped("x", toolbar) + "]",
            "top-0", true },
        { "Android tabs without the strip", "chrome-android", R"([{"edge":"top","kind":"tabs","height":40,"y":40},)" + shaped("x", toolbar) + "]",
            "top-0", false },
        { "Safari mini by url", "safari-ios", R"([{"edge":"top","kind":"address-mini","height":40,"y":40},)" + shaped("x", R"({"glyphs":["url"]})") + "]",
            "top-0", true },
        { "Safari toolbar needs tabs", "safari-ios", R"([{"edge":"top","kind":"toolbar","height":40,"y":40},)" + shaped("x", R"({"glyphs":["host","url"]})") + "]",
            "top-0", false },
        { "Safari toolbar by tabs", "safari-ios", R"([{"edge":"top","kind":"toolbar","height":40,"y":40},)" + shaped("x", R"({"glyphs":["tabs"]})") + "]",
            "top-0", true },
        { "Safari tabs never", "safari-ios", R"([{"edge":"top","kind":"tabs","height":40,"y":40},)" + shaped("x", R"({"glyphs":["tabs","host"]})") + "]",
            "top-0", false },
        { "other browser never", "chrome-ios", R"([{"edge":"top","kind":"address","height":40,"y":40},)" + shaped("x", R"({"id":"address","glyphs":["host"]})") + "]",
            "top-0", false },
        { "id not a string", "chrome-android", R"([{"edge":"top","kind":"tabs","height":40,"y":40},)" + shaped("x", R"({"id":["browser-tabstrip"]})") + "]",
            "top-0", false },
    };
    // On Android a tab strip needs a shape with the id "browser-tabstrip", and an id inside an
    // array does not count. On Safari a mini address bar is covered by a "url" glyph, a toolbar
    // only by a "tabs" glyph, and tab bars never. Chrome on iOS never counts.
    for (const Case& c : cases) {
        // "own shapes" shows that a bar with shapes of its own is not counted as drawn by the next
        // bar's tab strip.
        BrowserChromeView view = chrome(document(c.bars), { .browser = c.browser });
        EXPECT_EQ(view.isDrawnByArtwork(barOf(view, c.id)), c.drawn) << c.name;
    }
}

// The status bar ends at 24. The seam fills the gap up to the tab strip shape's top, across the
// viewport, when that gap is more than 0 and at most 8.
TEST(BrowserChromeView, StatusSeamClosesGapsOfEightOrLess)
{
    // The toolbar shape starts at 60 in every row. Only the tab strip's top changes, and the
    // viewport is 4 to 356.
    auto seam = [](const std::string& shapeTop, const std::function<void(BrowserChromeView&)>& edit = {}) {
        std::string bars = R"([{"edge":"top","kind":"status","height":24,"y":0},{"edge":"top","kind":"tabs","height":40,"y":24,
            "artwork":{"shapes":[{"id":"browser-toolbar","rect":[0,60,360,40]},{"id":"browser-tabstrip","rect":[0,)" + shapeTop + R"(,360,40]}]}}])";
        return chrome(document(bars, R"({"viewport":{"x":4,"current":{"w":352}}})"), { .browser = "chrome-android", .device = "pixel-9" }, edit)
            .statusSeam();
    };
    // A tab strip at 32 leaves a gap of 32 − 24 = 8, so the seam is the rectangle at x 4, y 24,
    // 352 wide and 8 high.
    auto eight = seam("32");
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->bar.id, "top-0");
    EXPECT_EQ(eight->rect, (Rect { 4, 24, 352, 8 }));
    // A top of 32.5 leaves a gap of 8.5, which is more than 8.
    EXPECT_FALSE(seam("32.5"));
    EXPECT_FALSE(seam("24")) << "touching";
    EXPECT_FALSE(seam("20")) << "overlapping";
    // Counting the string as 0 puts the strip above the status bar's bottom, so this is an
    // overlap.
    EXPECT_FALSE(seam(R"("top")")) << "a top that is no number counts 0";
    // A native paint replay gets no seam even for a 6-high gap.
    EXPECT_FALSE(seam("30", [](BrowserChromeView& v) { v.nativePaintReplay = true; }));
    // A browser id of chrome-ios and an empty selection also give no seam.
    EXPECT_FALSE(seam("30", [](BrowserChromeView& v) { v.pane.browserId = "chrome-ios"; v.resolved.raw = v.resolved.raw.with("selection", JSON::emptyObject()); }));

    // Without a status bar there is nothing to close a gap to, even with the tab strip at 30.
    BrowserChromeView noStatus = chrome(document(R"([{"edge":"top","kind":"tabs","height":40,"y":24,
        "artwork":{"shapes":[{"id":"browser-tabstrip","rect":[0,30,360,40]}]}}])"), { .browser = "chrome-android" });
    EXPECT_FALSE(noStatus.statusSeam());
}
