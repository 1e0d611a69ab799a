// Android browser bars, the other iOS browsers' bars and the Android system navigation as the
// render tool draws them on shipped panes: where the bars and their parts sit, their colours,
// and what the system navigation leaves to the bars.

#include "tests/chrome/PaneRender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using lumora::JSON;
using lumora::test::describe;
using lumora::test::renderPane;
using lumora::test::RenderedPane;

namespace {

using Args = std::vector<std::string>;

// Formats a rect as "{x,y,w,h}" with %g, so whole numbers print bare and halves keep their
// fraction: a rect at 277.5, 41.5 sized 21 prints "{277.5,41.5,21,21}", the form the expected
// strings use.
std::string rectText(const JSON& rect)
{
    auto number = [](const JSON& n) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", n.number());
        return std::string(text);
    };
    return "{" + number(rect["x"]) + "," + number(rect["y"]) + "," + number(rect["w"]) + "," + number(rect["h"]) + "}";
}

// Returns the rect's centre as "(cx,cy)", with cx = x + w/2 and cy = y + h/2. The tab counter
// {277.5,41.5,21,21} gives (277.5+10.5, 41.5+10.5) = (288,52).
std::string centreText(const JSON& item)
{
    const JSON& r = item["rect"];
    char text[48];
    std::snprintf(text, sizeof text, "(%g,%g)", r["x"].number() + r["w"].number() / 2, r["y"].number() + r["h"].number() / 2);
    return text;
}

// The rects of the pieces drawn by `view`, in drawing order.
std::vector<std::string> pieces(const RenderedPane& r, const std::string& view)
{
    std::vector<std::string> found;
    // Walks the "pieces" region in the order the renderer lists it, so comparing this vector also
    // checks the order of same-view pieces.
    for (const JSON& piece : r.regions["pieces"].array()) {
        if (piece["view"].string() == view)
            found.push_back(rectText(piece["rect"]));
    }
    return found;
}

// The names of the glyphs, texts and shapes drawn in one bar, in order.
std::vector<std::string> names(const RenderedPane& r, const std::string& bar, const std::string& type)
{
    std::vector<std::string> found;
    // Items are matched on both bar id and type. An item without "name" is reported by its "text",
    // which is how the tab count "1" shows up in the text lists.
    for (const JSON& item : r.regions["items"].array()) {
        if (item["bar"].string() == bar && item["type"].string() == type)
            found.push_back(item["name"].exists() ? item["name"].string() : item["text"].string());
    }
    return found;
}

// Uses EXPECT rather than ASSERT, so a failed run is reported with its arguments and stderr but is
// still returned, and the caller's checks go on.
RenderedPane render(Args args)
{
    auto r = renderPane(args);
    EXPECT_EQ(r.exitCode, 0) << describe(args) << r.err;
    return r;
}

}

TEST(BrowserBarsRender, ChromeOnAndroid)
{
    auto r = render({ "--device", "pixel-9", "--only", "bars" });
    // The 360-wide Pixel 9 pane gets a 56-high address bar below the top 24 (24 to 80) and a
    // 24-high gesture strip at the bottom (784 to 808).
    EXPECT_EQ(pieces(r, "AndroidBars"), (std::vector<std::string> { "{0,24,360,56}", "{0,784,360,24}" }));
    // y 52 is the middle of the top bar, 24 + 56/2. The home glyph, field, tab count and menu
    // checked below all centre on it.
    EXPECT_EQ(centreText(r.item("name", "home-outline")), "(28,52)");
    EXPECT_EQ(rectText(r.item("name", "address-field")["rect"]), "{56,32,200,40}");
    // x 62 lies just inside the field's left edge at 56, so this samples the field fill rather
    // than the toolbar.
    EXPECT_EQ(r.pixel(62, 52), "EDF2FA");
    EXPECT_EQ(centreText(r.item("text", "1")), "(288,52)");
    EXPECT_EQ(centreText(r.item("name", "menu")), "(332,52)");
    EXPECT_EQ(r.item("name", "menu")["ink"].string(), "000000");
    EXPECT_EQ(r.pixel(180, 796), "666666"); // the gesture pill
    // x 120 lies left of the pill centred at 180, so the strip's own white shows there.
    EXPECT_EQ(r.pixel(120, 796), "FFFFFF");

    // In the dark theme with the fill given by --fill, the field turns 303134 and the menu and
    // host text are inked white.
    auto dark = render({ "--device", "pixel-9", "--only", "bars", "--theme", "dark", "--fill", "202124", "--host", "example.com" });
    EXPECT_EQ(dark.pixel(62, 52), "303134");
    EXPECT_EQ(dark.item("name", "menu")["ink"].string(), "FFFFFF");
    EXPECT_EQ(dark.item("text", "example.com")["ink"].string(), "FFFFFF");

    auto bottom = render({ "--device", "pixel-9", "--only", "bars", "--layout", "toolbar-bottom" });
    // With the toolbar at the bottom, the field is 44 high instead of 40.
    EXPECT_EQ(bottom.item("name", "address-field")["rect"]["h"].number(), 44);
    auto tabs = render({ "--device", "pixel-9", "--only", "bars", "--tab-count", "12" });
    // With twelve tabs the counter stays centred at (288,52), so its 21-square box starts at 288 −
    // 10.5 = 277.5.
    EXPECT_EQ(centreText(tabs.item("text", "12")), "(288,52)");
    EXPECT_EQ(rectText(tabs.item("name", "tab-counter")["rect"]), "{277.5,41.5,21,21}");
}

TEST(BrowserBarsRender, SamsungInternetEdgeAndFirefoxOnAndroid)
{
    auto samsung = render({ "--device", "galaxy-s24", "--browser", "samsung-internet", "--only", "bars" });
    // On the 360-wide Galaxy pane the field spans 12 to 348, leaving 12 on each side.
    EXPECT_EQ(rectText(samsung.item("name", "address-field")["rect"]), "{12,32,336,40}");
    EXPECT_EQ(samsung.pixel(18, 52), "F0F0F0");
    // The tab count is a text item, not a glyph. That is why the glyph list has no tab entry and
    // the text list holds "1".
    EXPECT_EQ(names(samsung, "bottom-0", "glyph"), (std::vector<std::string> { "back", "forward", "home", "bookmark", "hamburger" }));
    EXPECT_EQ(names(samsung, "bottom-0", "text"), (std::vector<std::string> { "1" }));
    // Every item of the bottom toolbar except its background must be inked 5F6368. Only back and
    // forward are expected at 0.3 opacity; the rest are at 1.
    for (const JSON& item : samsung.regions["items"].array()) {
        if (item["bar"].string() != "bottom-0" || item["name"].string() == "background")
            continue;
        EXPECT_EQ(item["ink"].string(), "5F6368") << item.encode();
        bool dimmed = item["name"].string() == "back" || item["name"].string() == "forward";
        EXPECT_EQ(item["opacity"].number(), dimmed ? 0.3 : 1) << item.encode();
    }

    auto edge = render({ "--device", "pixel-9", "--browser", "edge-android", "--only", "bars" });
    EXPECT_EQ(names(edge, "bottom-0", "glyph"), (std::vector<std::string> { "back", "forward", "copilot", "hamburger" }));
    JSON copilot = edge.item("name", "copilot");
    EXPECT_EQ(copilot["id"].string(), "Copilot");
    EXPECT_EQ(rectText(copilot["rect"]), "{168,746,24,24}");
    // The Copilot glyph must be multicoloured. Somewhere in its 24 × 24 box one pixel's blue must
    // exceed its red by more than 60, and another pixel's red must exceed its blue by more than
    // 60.
    bool blue = false, warm = false;
    for (int y = 746; y < 770; ++y) {
        for (int x = 168; x < 192; ++x) {
            std::string p = edge.pixel(x, y);
            // pixel() yields "RRGGBB" hex, so characters 0–1 are red and 4–5 are blue.
            int red = std::stoi(p.substr(0, 2), nullptr, 16), b = std::stoi(p.substr(4, 2), nullptr, 16);
            blue = blue || b > red + 60;
            warm = warm || red > b + 60;
        }
    }
    EXPECT_TRUE(blue);
    EXPECT_TRUE(warm);

    // Firefox is checked at the default version and at version 157. Only the shield width and the
    // first tab counter's rect differ between the two.
    struct Case {
        Args version;
        double shield;
        std::string counter;
    } firefoxCases[] = {
        { {}, 22, "{281,44,22,16}" },
        { { "--version", "157" }, 18, "{281.5,41.5,21,21}" },
    };
    for (const auto& c : firefoxCases) {
        Args args { "--device", "pixel-9", "--browser", "firefox-android", "--only", "bars" };
        args.insert(args.end(), c.version.begin(), c.version.end());
        auto firefox = render(args);
        EXPECT_EQ(rectText(firefox.item("name", "address-field")["rect"]), "{8,32,256,40}") << describe(args);
        EXPECT_EQ(firefox.pixel(14, 52), "F0F0F4") << describe(args);
        EXPECT_EQ(firefox.item("name", "shield")["rect"]["w"].number(), c.shield) << describe(args);
        // items() can return several tab counters; only the first is checked.
        EXPECT_EQ(rectText(firefox.items("name", "tab-counter").front()["rect"]), c.counter) << describe(args);
        EXPECT_EQ(names(firefox, "bottom-0", "glyph"), (std::vector<std::string> { "arrow-back", "arrow-forward", "plus", "menu" }))
            << describe(args);
    }
}

TEST(BrowserBarsRender, OtherIOSBrowsers)
{
    auto chrome = render({ "--device", "iphone-17", "--browser", "chrome-ios", "--only", "bars" });
    // On the 402-wide iPhone pane Chrome draws a 52-high top bar from 62 to 114 and a 50-high
    // toolbar from 790 to 840.
    EXPECT_EQ(pieces(chrome, "IOSBrowserBars"), (std::vector<std::string> { "{0,62,402,52}", "{0,790,402,50}" }));
    EXPECT_EQ(rectText(chrome.item("name", "address-field")["rect"]), "{16,68,370,40}");
    EXPECT_EQ(chrome.pixel(24, 88), "F1F3F4");
    // x 8 falls in the 16-wide margin left of the field, so it shows the bar's white.
    EXPECT_EQ(chrome.pixel(8, 88), "FFFFFF");
    EXPECT_EQ(names(chrome, "bottom-0", "glyph"), (std::vector<std::string> { "arrow-back", "arrow-forward", "plus", "more" }));
    EXPECT_EQ(chrome.item("name", "new-tab-circle")["ink"].string(), "E8EAED");
    // (193,807) lies inside the new-tab circle, so this samples its E8EAED fill.
    EXPECT_EQ(chrome.pixel(193, 807), "E8EAED");
    EXPECT_EQ(names(chrome, "bottom-0", "text"), (std::vector<std::string> { "1" }));
    EXPECT_EQ(names(chrome, "top-1", "shape"), (std::vector<std::string> { "background", "share" }));

    auto firefox = render({ "--device", "iphone-17", "--browser", "firefox-ios", "--only", "bars", "--host", "example.com" });
    // x 4 is in the bar left of the field and x 14 is inside the field. The two colours match the
    // light firefox-ios toolbar and field palette.
    EXPECT_EQ(firefox.pixel(4, 88), "F0F0F4");
    EXPECT_EQ(firefox.pixel(14, 88), "CFCFD8");
    JSON share = firefox.item("name", "share"), shield = firefox.item("name", "checkmark.shield.fill"),
         reload = firefox.item("name", "reload"), host = firefox.item("text", "example.com");
    EXPECT_EQ(shield["type"].string(), "symbol");
    // Expected left-to-right order: share, shield, host, then reload past the host's right edge.
    EXPECT_LT(share["rect"]["x"].number(), shield["rect"]["x"].number());
    EXPECT_LT(shield["rect"]["x"].number(), host["rect"]["x"].number());
    EXPECT_GT(reload["rect"]["x"].number(), host["rect"]["x"].number() + host["rect"]["w"].number());

    auto edge = render({ "--device", "iphone-17", "--browser", "edge-ios", "--only", "bars" });
    // Edge's first piece is its address bar, placed low on the pane from 738 to 790.
    EXPECT_EQ(edge.regions["pieces"][0]["kind"].string(), "address");
    EXPECT_EQ(rectText(edge.regions["pieces"][0]["rect"]), "{0,738,402,52}");
    EXPECT_EQ(edge.item("name", "address-field")["rect"]["h"].number(), 40);
    auto collapsed = render({ "--device", "iphone-17", "--browser", "edge-ios", "--toolbar", "collapsed", "--only", "bars" });
    // When collapsed, Edge keeps only a 22-high mini address bar at the very bottom, 818 to 840,
    // with a 20-high field.
    EXPECT_EQ(pieces(collapsed, "IOSBrowserBars"), (std::vector<std::string> { "{0,818,402,22}" }));
    EXPECT_EQ(collapsed.regions["pieces"][0]["kind"].string(), "address-mini");
    EXPECT_EQ(collapsed.item("name", "address-field")["rect"]["h"].number(), 20);
}

TEST(BrowserBarsRender, ThreeButtonSystemNavigation)
{
    // fill is sampled at x 20 in the bar and ink at the three buttons. An empty ink skips the
    // button check, as for light Samsung Internet.
    struct Case {
        Args extra;
        std::string fill, ink;
    } cases[] = {
        { {}, "FFFFFF", "666666" },
        { { "--os", "15" }, "FFFFFF", "44464F" },
        { { "--browser", "samsung-internet" }, "FCFCFC", "" },
        { { "--browser", "samsung-internet", "--theme", "dark" }, "171717", "A2A2A2" },
    };
    for (const auto& c : cases) {
        Args args { "--device", "pixel-9", "--navigation", "3-button", "--only", "sysnav" };
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = render(args);
        // Whatever the browser or OS, the three-button bar is 48 high at the bottom of the pane,
        // from 760 to 808.
        EXPECT_EQ(pieces(r, "AndroidSystemNavigation"), (std::vector<std::string> { "{0,760,360,48}" })) << describe(args);
        EXPECT_EQ(r.pixel(20, 784), c.fill) << describe(args);
        if (c.ink.empty())
            continue;
        // Buttons are sampled on the bar's middle row, 760 + 48/2 = 784, at x 72, 180 and 288,
        // which are symmetric about the centre.
        for (int x : { 72, 180, 288 })
            EXPECT_EQ(r.pixel(x, 784), c.ink) << describe(args) << " x " << x;
    }

    // The bar view of the navigation bar stays clear: the page shows until the system draws.
    auto bars = render({ "--device", "pixel-9", "--navigation", "3-button", "--only", "bars", "--fill", "202124" });
    EXPECT_EQ(pieces(bars, "Clear"), (std::vector<std::string> { "{0,760,360,48}" }));
    EXPECT_EQ(bars.pixel(20, 784), "FFFFFF");
    // Gesture navigation has no system bar to draw.
    EXPECT_TRUE(pieces(render({ "--device", "pixel-9", "--only", "sysnav" }), "AndroidSystemNavigation").empty());
}

TEST(BrowserBarsRender, GesturePillsWidenOnTablets)
{
    // On the Pixel Tablet pane the pill is inked at x 740 but not at 752. On the Galaxy Tab pane
    // it is inked at 512 but not at 600.
    auto tablet = render({ "--device", "pixel-tablet", "--only", "bars" });
    EXPECT_EQ(tablet.pixel(740, 788), "666666");
    EXPECT_EQ(tablet.pixel(752, 788), "FFFFFF");
    auto samsung = render({ "--device", "galaxy-tab-s10", "--only", "bars" });
    EXPECT_EQ(samsung.pixel(512, 628), "666666");
    EXPECT_EQ(samsung.pixel(600, 628), "FFFFFF");
}

TEST(BrowserBarsRender, ResolvedOneUINavigationWithUnusableParts)
{
    // Resolves the Pixel 9 pane with three-button navigation through the core tool. The resolved
    // JSON is then edited and rendered from stdin ("--resolved -").
    auto resolved = lumora::test::runLumoraCore({ "resolve", "--device", "pixel-9", "--navigation", "3-button" });
    ASSERT_EQ(resolved.exitCode, 0) << resolved.err;
    auto document = JSON::decode(resolved.out);
    ASSERT_TRUE(document);
    // Switches the navigation style to One UI and gives each of the three controls a One UI glyph.
    // Only the first, recents, is given width 0.
    JSON navigation = (*document)["systemNavigation"].with("style", "one-ui");
    JSON::Array controls;
    const char* glyphs[] = { "one-ui-recents", "one-ui-home", "one-ui-back" };
    for (std::size_t i = 0; i < 3; ++i) {
        JSON control = navigation["controls"][i].with("glyph", glyphs[i]);
        controls.push_back(i == 0 ? control.with("width", 0) : control);
    }
    navigation = navigation.with("controls", JSON(controls));

    auto r = renderPane({ "--resolved", "-", "--only", "sysnav" }, document->with("systemNavigation", navigation).encode());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The zero-width recents control leaves its place at x 72 white. Home and back must still each
    // ink at least one pixel 666666 inside their rects.
    EXPECT_EQ(r.pixel(72, 784), "FFFFFF");
    for (const char* glyph : { "one-ui-home", "one-ui-back" }) {
        JSON item = r.item("name", glyph);
        ASSERT_TRUE(item.exists()) << glyph;
        const JSON& rect = item["rect"];
        bool inked = false;
        // Scans whole-pixel coordinates from the rect's truncated top-left, up to but not
        // including its right and bottom edges.
        for (int y = int(rect["y"].number()); y < int(rect["y"].number() + rect["h"].number()); ++y) {
            for (int x = int(rect["x"].number()); x < int(rect["x"].number() + rect["w"].number()); ++x)
                inked = inked || r.pixel(x, y) == "666666";
        }
        EXPECT_TRUE(inked) << glyph;
    }

    // Gives a rect of three numbers instead of x, y, w, h. The renderer must still exit 0, draw no
    // piece at all, and leave the bar area white.
    JSON threeNumbers = navigation.with("rect", JSON::array({ 0, 760, 360 }));
    auto none = renderPane({ "--resolved", "-", "--only", "sysnav" }, document->with("systemNavigation", threeNumbers).encode());
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_TRUE(none.regions["pieces"].array().empty());
    EXPECT_EQ(none.pixel(180, 784), "FFFFFF");
}

TEST(BrowserBarsRender, AndroidKeyboardKeepsTheAddressBarAndShowsTheNavigationOverIt)
{
    // With the keyboard up an Android browser keeps its address bar above the page; the bottom
    // toolbar goes under the keyboard, and the navigation shows over the keyboard: a gesture bar
    // drawn by the browser bars on the keyboard's colour, or the system's three buttons.
    struct Case {
        Args args;
        std::vector<std::string> order; // the bars, keyboard and system navigation pieces, in drawing order
        std::string panel;              // the gesture bar's colour: the keyboard's
    } cases[] = {
        { { "--device", "galaxy-s24", "--browser", "samsung-internet" }, { "address", "keyboard", "nav" }, "F2F3F5" },
        { { "--device", "galaxy-s24", "--browser", "samsung-internet", "--theme", "dark" }, { "address", "keyboard", "nav" }, "1F1F1F" },
        { { "--device", "pixel-9", "--browser", "chrome-android" }, { "address", "keyboard", "nav" }, "F2F3F5" },
        { { "--device", "galaxy-s24", "--browser", "samsung-internet", "--navigation", "3-button" },
            { "address", "nav", "keyboard", "sysnav" }, "" },
    };
    for (const Case& c : cases) {
        Args args = c.args;
        // Every case adds the keyboard and drops the bezel, so the pieces collected below are only
        // bars, keyboard and navigation.
        args.insert(args.end(), { "--keyboard", "--no-bezel" });
        RenderedPane r = render(args);
        std::vector<std::string> order;
        std::string navBar;
        // Keeps only the bar, keyboard and system navigation pieces. A bar piece is listed by its
        // kind (address, nav), the others by their piece name.
        for (const JSON& piece : r.regions["pieces"].array()) {
            const std::string& name = piece["piece"].string();
            if (name == "bars" || name == "keyboard" || name == "sysnav")
                order.push_back(piece["kind"].isString() ? piece["kind"].string() : name);
            // Remembers the id of the bar whose kind is "nav", so its items can be picked out
            // below. A case without one fails at the assertion after the loop.
            if (piece["kind"].string() == "nav")
                navBar = piece["bar"].string();
        }
        EXPECT_EQ(order, c.order) << describe(args);
        ASSERT_FALSE(navBar.empty()) << describe(args);
        std::vector<std::string> drawn;
        for (const JSON& item : r.regions["items"].array()) {
            // In the three-button case (empty panel) the navigation is whatever the sysnav piece
            // draws. Otherwise it is every item of the nav bar, whose background must carry the
            // keyboard's colour.
            bool navigation = c.panel.empty() ? item["piece"].string() == "sysnav" : item["bar"].string() == navBar;
            if (!navigation)
                continue;
            drawn.push_back(item["name"].string());
            if (item["name"].string() == "background") {
                EXPECT_EQ(item["ink"].string(), c.panel) << describe(args);
            }
        }
        // Three-button navigation is expected as its bar plus One UI recents, home and back.
        // Gesture navigation is expected as a background and a pill.
        std::vector<std::string> expected = c.panel.empty()
            ? std::vector<std::string> { "system-navigation", "one-ui-recents", "one-ui-home", "one-ui-back" }
            : std::vector<std::string> { "background", "gesture-pill" };
        EXPECT_EQ(drawn, expected) << describe(args);
    }
}
