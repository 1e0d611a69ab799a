// The render tool's "bars" piece for Safari panes and its "window-controls" piece: which view
// draws each bar, where its items land and the colours it paints, at scale 1 on a white page.

#include "tests/chrome/PaneRender.h"

#include <gtest/gtest.h>

using lumora::JSON;
using lumora::test::describe;
using lumora::test::RenderedPane;
using lumora::test::renderPane;

namespace {

// Takes the list by value and appends, so the base lists the tests share stay unchanged.
std::vector<std::string> with(std::vector<std::string> args, std::initializer_list<std::string> more)
{
    args.insert(args.end(), more);
    return args;
}

// The drawn pieces of the "bars" piece as "kind:view".
std::vector<std::string> barViews(const RenderedPane& r)
{
    std::vector<std::string> views;
    // Keeps the report's order, so the expected lists below read in drawing order.
    for (const JSON& piece : r.regions["pieces"].array()) {
        if (piece["piece"].string() == "bars")
            views.push_back(piece["kind"].string() + ":" + piece["view"].string());
    }
    return views;
}

// The names of the items of the "bars" piece of one type, in drawing order.
std::vector<std::string> itemNames(const RenderedPane& r, const std::string& type)
{
    std::vector<std::string> names;
    for (const JSON& item : r.regions["items"].array()) {
        // Text items are known by their text, all others by their name.
        if (item["piece"].string() == "bars" && item["type"].string() == type)
            names.push_back(item[type == "text" ? "text" : "name"].string());
    }
    return names;
}

std::string rectOf(const JSON& item)
{
    // The encoded form puts keys in sorted order (h, w, x, y), which is how the expected strings
    // are written.
    return item["rect"].encode();
}

std::string resolve(const std::vector<std::string>& args)
{
    std::vector<std::string> all { "resolve" };
    all.insert(all.end(), args.begin(), args.end());
    auto result = lumora::test::runLumoraCore(all);
    // A failed resolve is a non-fatal expectation; stdout is returned anyway and decoding it then
    // fails in document.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

JSON document(const std::vector<std::string>& args)
{
    auto decoded = JSON::decode(resolve(args));
    // A null JSON comes back on failure, so later lookups yield empty values instead of crashing.
    EXPECT_TRUE(decoded);
    return decoded ? *decoded : JSON();
}

// The document with every bar of `kind` passed through `change`.
template<typename Change>
JSON withBars(const JSON& doc, const std::string& kind, Change change)
{
    // Rebuilds the bars array in its original order, passing only bars of `kind` through `change`;
    // the input document is left as it was.
    JSON::Array bars;
    for (const JSON& bar : doc["bars"].array())
        bars.push_back(bar["kind"].string() == kind ? change(bar) : bar);
    return doc.with("bars", JSON(std::move(bars)));
}

}

TEST(SafariBarsPiece, PhoneBarsBeforeSafari26)
{
    const std::vector<std::string> base { "--device", "iphone-17", "--os", "18", "--version", "18", "--layout", "bottom", "--only", "bars",
        "--host", "example.com" };
    auto r = renderPane(base);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(barViews(r), (std::vector<std::string> { "address:SafariBars", "toolbar:SafariBars" }));
    const auto& pieces = r.regions["pieces"].array();
    // The address bar spans y 740–796 and the toolbar 796–840, so the two bars meet with no gap.
    EXPECT_EQ(pieces[0]["rect"].encode(), R"({"h":56,"w":402,"x":0,"y":740})");
    EXPECT_EQ(pieces[1]["rect"].encode(), R"({"h":44,"w":402,"x":0,"y":796})");
    // (8, 768) lies in the bar's background and (60, 750) inside the white address field.
    EXPECT_EQ(r.pixel(8, 768), "F7F7F7");
    EXPECT_EQ(r.pixel(60, 750), "FFFFFF");
    const JSON reload = r.item("name", "reload");
    EXPECT_EQ(reload["rect"]["w"].number(), 17);
    EXPECT_EQ(reload["rect"]["h"].number(), 20.4);
    // The reload glyph's right edge at 374 leaves 28 points to the screen's 402-point edge.
    EXPECT_EQ(reload["rect"]["x"].number() + reload["rect"]["w"].number(), 374);

    std::vector<std::string> toolbar { "back", "forward", "share", "bookmarks", "tabs" };
    auto glyphs = itemNames(r, "glyph");
    ASSERT_GE(glyphs.size(), 5u);
    // Only the last five glyphs are checked, since the address bar's glyphs are drawn before the
    // toolbar's.
    EXPECT_EQ(std::vector<std::string>(glyphs.end() - 5, glyphs.end()), toolbar);
    for (const auto& name : toolbar) {
        JSON item = r.item("name", name);
        EXPECT_EQ(item["ink"].string(), "007AFF") << name;
        // Back and forward are dimmed to 0.3 with no history; --can-go-back lifts back to full
        // opacity.
        EXPECT_EQ(item["opacity"].number(), name == "back" || name == "forward" ? 0.3 : 1) << name;
    }
    EXPECT_EQ(renderPane(with(base, { "--can-go-back" })).item("name", "back")["opacity"].number(), 1);

    auto dark = renderPane(with(base, { "--theme", "dark" }));
    EXPECT_EQ(dark.pixel(8, 768), "1C1C1E");
    EXPECT_EQ(dark.pixel(60, 750), "2C2C2E");
    EXPECT_EQ(dark.item("name", "tabs")["ink"].string(), "0A84FF");

    // With the single tab at the top, (60, 72) falls in the field and (60, 66) in the bar above
    // it.
    auto single = renderPane({ "--device", "iphone-17", "--os", "18", "--version", "18", "--layout", "single-tab-top", "--only", "bars" });
    EXPECT_EQ(single.pixel(60, 72), "FFFFFF");
    EXPECT_EQ(single.pixel(60, 66), "F7F7F7");

    auto mini = renderPane(with(base, { "--toolbar", "collapsed" }));
    EXPECT_EQ(barViews(mini), (std::vector<std::string> { "address-mini:SafariBars" }));
    // The collapsed bar spans 816–840, ending where the full toolbar ends.
    EXPECT_EQ(mini.regions["pieces"][0]["rect"].encode(), R"({"h":24,"w":402,"x":0,"y":816})");
    JSON host = mini.item("text", "example.com");
    // Centred on the screen: 402 / 2 = 201 across and 816 + 24 / 2 = 828 down.
    EXPECT_NEAR(host["rect"]["x"].number() + host["rect"]["w"].number() / 2, 201, 1e-6);
    EXPECT_NEAR(host["rect"]["y"].number() + host["rect"]["h"].number() / 2, 828, 1e-6);
    EXPECT_NEAR(host["rect"]["h"].number(), 12 * 1.21, 0.5) << "a 12-point line";
}

TEST(SafariBarsPiece, GlassBarOfSafari26AndLater)
{
    const std::vector<std::string> base { "--device", "iphone-17", "--only", "bars", "--composited", "--host", "example.com" };
    auto r = renderPane(base);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(barViews(r), (std::vector<std::string> { "floating-address:GlassBar" }));
    // 778 + 62 = 840, the same bottom edge as the older bars.
    EXPECT_EQ(r.regions["pieces"][0]["rect"].encode(), R"({"h":62,"w":402,"x":0,"y":778})");
    std::vector<std::string> fields;
    for (const JSON& item : r.regions["items"].array()) {
        if (item["type"].string() == "field")
            fields.push_back(item["name"].string() + rectOf(item));
    }
    // Margins of 14 on each side and gaps of 8: circle 14–62, pill 70–332, circle 340–388, and 402
    // − 388 = 14.
    EXPECT_EQ(fields, (std::vector<std::string> { R"(circle{"h":48,"w":48,"x":14,"y":792})", R"(pill{"h":48,"w":262,"x":70,"y":792})",
                          R"(circle{"h":48,"w":48,"x":340,"y":792})" }));
    EXPECT_EQ(r.item("name", "back")["opacity"].number(), 0.3);
    EXPECT_EQ(r.item("name", "tabs")["opacity"].number(), 1);
    EXPECT_EQ(renderPane(with(base, { "--can-go-back" })).item("name", "back")["opacity"].number(), 1);
    // Version 26 draws a "more" glyph and no "tabs" glyph.
    auto older = renderPane(with(base, { "--os", "26", "--version", "26" }));
    EXPECT_TRUE(older.item("name", "tabs").isNull());
    EXPECT_EQ(older.item("name", "more")["opacity"].number(), 1);

    // (100, 795) lies inside the pill (x 70–332, y 792–840), so each case reads the field's tint
    // over the white page.
    struct Case {
        std::vector<std::string> more;
        const char* pixel;
    } cases[] = {
        { {}, "FAFAFA" },
        { { "--theme", "dark" }, "D4D4D4" },
        { { "--fill", "FF0000" }, "FDD0BC" },
    };
    for (const auto& c : cases) {
        auto args = base;
        args.insert(args.end(), c.more.begin(), c.more.end());
        EXPECT_EQ(renderPane(args).pixel(100, 795), c.pixel) << describe(args);
    }

    auto mini = renderPane(with(base, { "--toolbar", "collapsed" }));
    EXPECT_EQ(barViews(mini), (std::vector<std::string> { "floating-mini:GlassBar" }));
    // 810 + 30 = 840; the pill's 26 points sit at 814, leaving 4 above it.
    EXPECT_EQ(mini.regions["pieces"][0]["rect"].encode(), R"({"h":30,"w":402,"x":0,"y":810})");
    JSON pill = mini.item("name", "pill");
    EXPECT_EQ(pill["rect"]["y"].number(), 814);
    EXPECT_EQ(pill["rect"]["h"].number(), 26);
    EXPECT_NEAR(mini.item("text", "example.com")["rect"]["h"].number(), 12 * 1.21, 0.5);
    // The pill's shadow stays faint beside it.
    std::string beside = mini.pixel(100, 795);
    // Each channel pair of the "RRGGBB" text is parsed as hex and must be at least FD, that is,
    // almost white.
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(std::stoi(beside.substr(std::size_t(i) * 2, 2), nullptr, 16), 0xFD) << beside;
}

TEST(SafariBarsPiece, TabletBarAndTabStrip)
{
    auto r = renderPane({ "--device", "ipad-pro-11", "--only", "bars", "--composited" });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(barViews(r), (std::vector<std::string> { "address:TabletSafariBar" }));
    // The bar spans y 24–74; the 36-point field at 31 leaves 7 above and 7 below.
    EXPECT_EQ(r.regions["pieces"][0]["rect"].encode(), R"({"h":50,"w":834,"x":0,"y":24})");
    std::vector<std::string> row;
    for (const JSON& item : r.regions["items"].array()) {
        std::string type = item["type"].string();
        if (type == "symbol" || type == "glyph" || type == "field")
            row.push_back(item["name"].string());
    }
    EXPECT_EQ(row, (std::vector<std::string> { "sidebar.left", "back", "address-field", "reload", "share", "plus", "tabs" }));
    JSON field = r.item("name", "address-field");
    EXPECT_EQ(field["rect"]["h"].number(), 36);
    EXPECT_EQ(field["rect"]["y"].number(), 31);
    // The glass field is tinted by the bar fill: Safari's F7F7F7 on an iPad in the compact layout.
    EXPECT_EQ(r.pixel(int(field["rect"]["x"].number()) + 6, 49), "E8E8E8");

    auto older = renderPane({ "--device", "ipad-pro-11", "--only", "bars", "--composited", "--os", "18", "--version", "18" });
    EXPECT_FALSE(older.item("name", "forward").isNull());
    JSON solid = older.item("name", "address-field");
    EXPECT_EQ(older.pixel(int(solid["rect"]["x"].number()) + 6, 49), "FFFFFF");

    // The open dual-screen phone takes the tablet bar on its floating bar, without new tab.
    auto duo = renderPane({ "--device", "iphone-duo", "--posture", "open", "--only", "bars" });
    // A single floating bar of tablet type, 640 points wide, on the open device.
    EXPECT_EQ(barViews(duo), (std::vector<std::string> { "floating-address:TabletSafariBar" }));
    EXPECT_EQ(duo.regions["pieces"][0]["rect"]["w"].number(), 640);
    EXPECT_TRUE(duo.item("name", "plus").isNull());
    EXPECT_FALSE(duo.item("name", "share").isNull());

    struct Case {
        const char* count;
        int tabs;
    } cases[] = { { "3", 3 }, { "0", 1 }, { "20", 12 } };
    for (const auto& c : cases) {
        auto strip = renderPane({ "--device", "ipad-pro-11", "--layout", "separate", "--tab-count", c.count, "--only", "bars" });
        ASSERT_EQ(strip.exitCode, 0) << strip.err;
        EXPECT_EQ(barViews(strip), (std::vector<std::string> { "ipad-toolbar:TabletSafariBar", "tabs:TabletTabStrip" }));
        EXPECT_FALSE(strip.item("id", "tablet-tab-strip").isNull());
        std::vector<JSON> tabs;
        for (const JSON& item : strip.regions["items"].array()) {
            if (item["type"].string() == "tab")
                tabs.push_back(item);
        }
        ASSERT_EQ(int(tabs.size()), c.tabs) << c.count;
        for (int i = 0; i < c.tabs; ++i) {
            const JSON& tab = tabs[std::size_t(i)];
            EXPECT_EQ(tab["id"].string(), "tab-strip-tab-" + std::to_string(i));
            EXPECT_EQ(tab["name"].string(), "New tab");
            // Tabs share 818 points starting at 8, which leaves 8 at each side of 834; with 3 tabs
            // they start at 8, 280.67 and 553.33.
            EXPECT_NEAR(tab["rect"]["x"].number(), 8 + 818.0 * i / c.tabs, 1e-6);
            EXPECT_NEAR(tab["rect"]["w"].number(), 818.0 / c.tabs, 1e-6);
        }
        if (c.tabs == 3) {
            // Each tab's title is drawn as its own text item.
            EXPECT_EQ(strip.items("text", "New tab").size(), 3u);
        }
    }
}

TEST(SafariBarsPiece, WindowControlsCentreOnTheRectOrTheFirstBrowserBar)
{
    JSON ipad = document({ "--device", "ipad-pro-11" });
    JSON body = ipad["body"].with("style", "window");
    struct Case {
        JSON controls;
        double x, y;
    } cases[] = {
        { JSON::emptyObject(), 30, 49 },
        { JSON { { "rect", JSON::array({ 10, 20, 60, 14 }) } }, 40, 27 },
        { JSON { { "rect", JSON::array({ 10, 20, 60 }) } }, 30, 49 }, // not four numbers: the bar's middle
    };
    for (const auto& c : cases) {
        JSON doc = ipad.with("body", body.with("windowControls", c.controls));
        auto r = renderPane({ "--resolved", "-" }, doc.encode());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        JSON capsule = r.item("name", "window-controls");
        ASSERT_FALSE(capsule.isNull()) << c.controls.encode();
        EXPECT_EQ(capsule["rect"]["x"].number() + capsule["rect"]["w"].number() / 2, c.x) << c.controls.encode();
        EXPECT_EQ(capsule["rect"]["y"].number() + capsule["rect"]["h"].number() / 2, c.y) << c.controls.encode();
        if (c.controls.object().empty()) {
            // The full pane has a bezel, so the probe is moved by the screen's origin to read the
            // capsule's centre.
            EXPECT_EQ(r.pixel(30 + int(r.regions["screen"]["x"].number()), 49 + int(r.regions["screen"]["y"].number())), "FEBC2E");
            // The tablet bar keeps room for the controls.
            EXPECT_EQ(r.item("name", "sidebar.left")["rect"]["x"].number(), 16 + 32 + 18);
        }
    }

    // The middle of the first browser bar's "address" shape, when it has one.
    JSON shaped = withBars(ipad.with("body", body.with("windowControls", JSON::emptyObject())), "address", [](const JSON& bar) {
        return bar.with("artwork", JSON { { "shapes", JSON::array({ JSON { { "id", "address" }, { "rect", JSON::array({ 0, 30, 100, 20 }) } } }) } });
    });
    auto r = renderPane({ "--resolved", "-", "--only", "window-controls" }, shaped.encode());
    JSON capsule = r.item("name", "window-controls");
    EXPECT_EQ(capsule["rect"]["y"].number() + capsule["rect"]["h"].number() / 2, 40);

    // No browser bar to anchor on, or no window: no controls.
    JSON bare = ipad.with("body", body).with("bars", JSON::array({ ipad["bars"][0] }));
    EXPECT_TRUE(renderPane({ "--resolved", "-" }, bare.encode()).item("name", "window-controls").isNull());
    EXPECT_TRUE(renderPane({ "--device", "ipad-pro-11" }).item("name", "window-controls").isNull());
}

TEST(SafariBarsPiece, ChoosesTheViewAsTheCompositionDoes)
{
    JSON phone = document({ "--device", "iphone-17", "--os", "18", "--version", "18", "--layout", "bottom" });
    JSON ipad = document({ "--device", "ipad-pro-11" });
    // Runs the document from stdin with only the bars piece and returns its "kind:view" list.
    auto views = [](const JSON& doc, std::vector<std::string> more = {}) {
        std::vector<std::string> args { "--resolved", "-", "--only", "bars" };
        args.insert(args.end(), more.begin(), more.end());
        auto r = renderPane(args, doc.encode());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return barViews(r);
    };
    using Views = std::vector<std::string>;
    // A whole version above 25 takes the glass; "26.1" does not read as a whole number.
    EXPECT_EQ(views(phone, { "--version", "26" }), (Views { "address:GlassBar", "toolbar:GlassBar" }));
    EXPECT_EQ(views(phone, { "--version", "26.1" }), (Views { "address:SafariBars", "toolbar:SafariBars" }));
    // A compact Safari presentation, or a narrow window, is no tablet.
    JSON compact = ipad.with("chromePresentation", JSON { { "sizeClass", "compact" }, { "browserFamily", "safari-ios" } });
    EXPECT_EQ(views(compact), (Views { "address:GlassBar" }));
    // A window 599 points wide takes the phone's glass bar, not the tablet bar.
    JSON narrow = ipad.with("body", ipad["body"].with("style", "window")).with("screen", ipad["screen"].with("w", 599));
    EXPECT_EQ(views(narrow), (Views { "address:GlassBar" }));
    // A floating address bar on a tablet is the tablet bar.
    JSON floating = withBars(ipad, "address", [](const JSON& bar) { return bar.with("kind", "floating-address"); });
    EXPECT_EQ(views(floating), (Views { "floating-address:TabletSafariBar" }));
    // Bars that measured artwork draws are left to it, and desktop Safari to the desktop chrome.
    JSON shaped = withBars(phone, "toolbar", [](const JSON& bar) {
        return bar.with("artwork", JSON { { "shapes", JSON::array({ JSON { { "id", "toolbar" }, { "glyphs", JSON::array({ "host" }) } } }) } });
    });
    EXPECT_EQ(views(shaped), (Views { "address:Clear", "toolbar:Clear" })) << "the toolbar has shapes; the address bar is drawn by them";
    // A document whose chrome source is measured leaves every bar Clear.
    EXPECT_EQ(views(phone.with("source", JSON { { "chrome", JSON { { "kind", "measured" } } } })), (Views { "address:Clear", "toolbar:Clear" }));
    auto desktop = renderPane({ "--device", "imac-24", "--browser", "safari-desktop", "--only", "bars" });
    EXPECT_EQ(desktop.exitCode, 0) << desktop.err;
    // The desktop browser's bars go to the desktop views, with the menu bar drawn by the system
    // bar view.
    EXPECT_EQ(barViews(desktop), (Views { "menu-bar:DesktopSystemBar", "toolbar:DesktopChrome", "tabs:DesktopChrome" }));
}

TEST(SafariBarsPiece, UnusableSizesDrawNothingAndTheDeviceStillDraws)
{
    // The toolbar is clipped at the screen's corner and the bezel shows there.
    auto clipped = renderPane({ "--device", "iphone-17", "--os", "18", "--version", "18", "--layout", "bottom", "--only", "bars,bezel" });
    // (13, 850) is in the screen's rounded corner, where the bezel colour shows through, while
    // (30, 830) is inside the toolbar.
    EXPECT_EQ(clipped.pixel(13, 850), "1C1C1E");
    EXPECT_EQ(clipped.pixel(30, 830), "F7F7F7");

    JSON phone = document({ "--device", "iphone-17" });
    struct Case {
        JSON visualHeight;
        JSON floating;
    } cases[] = {
        { 0, JSON { { "radius", 1e308 }, { "insetSide", 1e308 } } },
        { 48, JSON { { "radius", 1e308 }, { "insetSide", -1e308 }, { "gap", 1e300 } } },
        { 1e308, JSON { { "leadingDiameter", 1e308 } } },
    };
    for (const auto& c : cases) {
        JSON doc = withBars(phone, "floating-address",
            [&](const JSON& bar) { return bar.with("visualHeight", c.visualHeight).with("floating", c.floating); });
        auto r = renderPane({ "--resolved", "-", "--only", "bars,bezel" }, doc.encode());
        EXPECT_EQ(r.exitCode, 0) << c.floating.encode() << r.err;
        EXPECT_EQ(r.pixel(6, 449), "1C1C1E") << c.floating.encode();
    }
}

TEST(SafariBarsPiece, LandscapePhoneBarsKeepToTheSafeArea)
{
    // iPhone 17 Pro Max in landscape keeps 62 points clear on each side: every control of a top
    // bar (glass, glyphs, texts, fields) lies between 62 and 956 − 62, while a bar's own
    // background still spans the screen.
    struct Case {
        std::vector<std::string> args;
        std::string leading; // the first item of the bar, which sits at the safe area's edge
    } cases[] = {
        { { "--browser", "safari-ios", "--version", "27", "--layout", "top" }, "pill" },
        { { "--browser", "safari-ios", "--version", "27", "--layout", "compact" }, "circle" },
        { { "--browser", "safari-ios", "--version", "27", "--layout", "bottom" }, "pill" },
        { { "--browser", "safari-ios", "--version", "27", "--layout", "compact", "--collapsed" }, "" },
        { { "--browser", "chrome-ios" }, "" },
    };
    for (const Case& c : cases) {
        auto args = with(c.args, { "--device", "iphone-17-pro-max", "--orientation", "landscape", "--only", "bars", "--no-bezel" });
        RenderedPane r = renderPane(args);
        ASSERT_EQ(r.exitCode, 0) << describe(args) << r.err;
        // Counts the checked items; the first one is also matched against the expected leading
        // item.
        int checked = 0;
        for (const JSON& item : r.regions["items"].array()) {
            // Only items of the first top bar are checked, and the background is skipped because
            // it spans the whole screen.
            if (item["bar"].string() != "top-0" || item["name"].string() == "background")
                continue;
            const JSON& rect = item["rect"];
            EXPECT_GE(rect["x"].number(), 62 - 1e-6) << describe(args) << " " << item.encode();
            EXPECT_LE(rect["x"].number() + rect["w"].number(), 956 - 62 + 1e-6) << describe(args) << " " << item.encode();
            if (checked++ == 0 && !c.leading.empty()) {
                EXPECT_EQ(item["name"].string(), c.leading) << describe(args);
                // A leading circle sits 16 inside the safe edge, at 62 + 16 = 78, while a leading
                // pill starts right at 62.
                EXPECT_EQ(rect["x"].number(), c.leading == "circle" ? 62 + 16 : 62) << describe(args);
            }
        }
        // Without this check, a bar that reported no items would pass all the bound checks above.
        EXPECT_GT(checked, 0) << describe(args);
    }

    // Before Safari 26 the bar's background runs under the corners; its field keeps 16 inside
    // the safe area.
    auto legacy = with({ "--device", "iphone-16", "--browser", "safari-ios", "--version", "18", "--orientation", "landscape" },
        { "--only", "bars", "--no-bezel" });
    RenderedPane r = renderPane(legacy);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto backgrounds = r.items("name", "background");
    ASSERT_FALSE(backgrounds.empty());
    // The background starts at the screen's edge, under the rounded corner.
    EXPECT_EQ(backgrounds[0]["rect"]["x"].number(), 0);
    JSON doc = document({ "--device", "iphone-16", "--browser", "safari-ios", "--version", "18", "--orientation", "landscape" });
    double safeLeft = doc["safeArea"]["left"].number();
    ASSERT_GT(safeLeft, 0);
    auto fields = r.items("name", "address-field");
    ASSERT_EQ(fields.size(), 1u);
    // The left safe inset comes from the resolved document rather than a fixed number, and the
    // field starts 16 past it.
    EXPECT_EQ(fields[0]["rect"]["x"].number(), safeLeft + 16);
}
