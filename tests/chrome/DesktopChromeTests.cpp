// The generic desktop browser window: the Windows test, the top chrome origin, when the recorded
// chrome replaces the generic window and where its slices go, and what the tab strip and the
// toolbar draw for each theme, browser and address. Whole panes through the render tool are in
// DesktopRenderTests.cpp.

#include "chrome/desktop/DesktopChrome.h"
#include "chrome/desktop/DesktopFont.h"
#include "tests/chrome/ChromeFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumora;
using test::parse;
using test::record;

namespace {

Pane pane(std::string browser = "desktop-chrome", std::string theme = "light", std::string device = "mb-air-13")
{
    Pane p(std::move(device), "default", "27", std::move(browser), "160", "standard");
    p.theme = std::move(theme);
    p.url = "https://example.com/";
    p.tabCount = 2;
    return p;
}

// The descriptor defaults to an empty JSON value, which means no recorded chrome; with it
// drawsNative stays false whatever the tab count.
ResolvedPane resolved(const std::string& document = "{}", JSON descriptor = JSON())
{
    return ResolvedPane(parse(document), "MacBook Air", "Chrome", std::move(descriptor));
}

// Always a top-edge bar with the same id; tests vary only its kind, height (46 by default) and y.
ChromeBar bar(std::string kind, double height = 46, double y = 0)
{
    ChromeBar b;
    b.id = "top-0";
    b.kind = std::move(kind);
    b.edge = "top";
    b.height = height;
    b.y = y;
    return b;
}

// Keeps the recording together with the width it was drawn at, so lookups and pixel reads stay in
// one place.
struct Drawn {
    test::Recording recording;
    double width = 0;

    // Returns the first match in drawing order, as a pointer into recording.items. It is valid
    // only while this Drawn lives, and null when no item has the name, so callers check it before
    // use.
    const DrawnItem* first(const std::string& name) const
    {
        for (const auto& item : recording.items) {
            if (item.name == name)
                return &item;
        }
        return nullptr;
    }
    // Keeps every match in drawing order, for names that repeat, such as the tab's close-tab
    // followed by the caption button's close-tab.
    std::vector<const DrawnItem*> all(const std::string& name) const
    {
        std::vector<const DrawnItem*> found;
        for (const auto& item : recording.items) {
            if (item.name == name)
                found.push_back(&item);
        }
        return found;
    }
    // Lists names in drawing order, duplicates included; the Mac tab strip gives background then
    // three window-button entries.
    std::vector<std::string> names(ItemKind kind) const
    {
        std::vector<std::string> found;
        for (const auto& item : recording.items) {
            if (item.kind == kind)
                found.push_back(item.name);
        }
        return found;
    }
    // Reads one 32-bit pixel of the image surface, with alpha in the top byte and RGB in the low
    // 24 bits. Only fully opaque pixels are reported as colour, since a premultiplied translucent
    // pixel would not show its real colour: 0xFFDEE1E6 gives "DEE1E6", anything with alpha below
    // 255 gives "translucent". x and y must lie inside the surface.
    std::string pixel(int x, int y) const
    {
        const unsigned char* data = cairo_image_surface_get_data(recording.surface.get());
        int stride = cairo_image_surface_get_stride(recording.surface.get());
        std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
        char text[16];
        std::snprintf(text, sizeof text, "%06X", unsigned(p & 0xFFFFFF));
        return (p >> 24) == 255 ? std::string(text) : std::string("translucent");
    }
};

// The surface is always 80 high and the chrome is drawn at the origin, at the bar's own height
// across the full width. A bar taller than 80 would be cut off by the surface.
Drawn draw(const DesktopChrome& chrome, double width = 1000)
{
    Drawn drawn { record(int(width), 80, [&](const DrawContext& ctx) { chrome.draw(ctx, { 0, 0, width, chrome.bar.height }); }), width };
    EXPECT_TRUE(drawn.recording.healthy);
    return drawn;
}

// The title is left empty and the last flag false in every call; only canGoBack varies between
// tests.
DesktopChrome chrome(Pane p, ChromeBar b, ResolvedPane r = resolved(), bool canGoBack = false)
{
    return DesktopChrome { std::move(p), std::move(r), std::move(b), "example.com", "", canGoBack, false };
}

}

// The platform must be the plain string "windows", not an array. Device ids must match exactly:
// surface-pro-x and windowsbook are not taken as Windows even though their names start with or
// contain a Windows device's name.
TEST(DesktopChrome, WindowsIsTheResolvedPlatformOrADeviceOfWindows)
{
    struct Case {
        std::string device, document;
        bool windows;
    } cases[] = {
        { "mb-air-13", R"({"platform":"windows"})", true },
        { "windows-laptop-fhd", "{}", true },
        { "surface-pro", "{}", true },
        { "surface-pro-x", "{}", false },
        { "windowsbook", "{}", false },
        { "mb-air-13", R"({"platform":"macos"})", false },
        { "mb-air-13", R"({"platform":["windows"]})", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(chrome(pane("desktop-chrome", "light", c.device), bar("tabs"), resolved(c.document)).isWindows(), c.windows)
            << c.device << " " << c.document;
}

// Only top-edge bars count, and system kinds (menu bars, taskbars) are skipped. Among the rest the
// smallest y wins, whatever the order of the list: in the second case tabs at 30 beat the toolbar
// at 52. When nothing qualifies, the origin is 0.
TEST(DesktopChrome, TopChromeOriginIsTheHighestTopBarThatIsNoSystemBar)
{
    struct Case {
        std::string bars;
        double origin;
    } cases[] = {
        { R"([{"kind":"menu-bar","edge":"top","y":0},{"kind":"tabs","edge":"top","y":37},{"kind":"toolbar","edge":"top","y":79}])", 37 },
        { R"([{"kind":"toolbar","edge":"top","y":52},{"kind":"tabs","edge":"top","y":30},{"kind":"taskbar","edge":"bottom","y":800}])", 30 },
        { R"([{"kind":"menubar","edge":"top","y":0},{"kind":"mini-menu","edge":"top","y":5},{"kind":"top-taskbar","edge":"top","y":8}])", 0 },
        { R"([{"kind":"tabs","edge":"bottom","y":700},{"kind":"toolbar","edge":"side","y":3}])", 0 },
        { "[]", 0 },
    };
    for (const Case& c : cases) {
        auto r = resolved(R"({"bars":)" + c.bars + "}");
        EXPECT_EQ(chrome(pane(), bar("tabs"), r).topChromeOrigin(), c.origin) << c.bars;
    }
}

// The descriptor's presence, together with a tab count of unset or 1, decides native drawing. The
// slices below show that each bar replays the same drawing from the top chrome origin.
TEST(DesktopChrome, TheRecordedChromeShowsForOneTabAndEachBarKeepsItsOwnSlice)
{
    JSON descriptor = parse(R"({"tabStripHeight":0,"barHeight":82})");
    auto document = R"({"bars":[{"kind":"menu-bar","edge":"top","y":0,"height":37},{"kind":"toolbar","edge":"top","y":37,"height":52},
        {"kind":"tabs","edge":"top","y":89,"height":30}],"screen":{"w":1470,"h":956}})";
    // Unset, one and two tabs: native for the first two only, and never without a descriptor.
    for (std::optional<std::int64_t> tabs : { std::optional<std::int64_t>(), std::optional<std::int64_t>(1), std::optional<std::int64_t>(2) }) {
        Pane p = pane("safari-desktop");
        p.tabCount = tabs;
        EXPECT_EQ(chrome(p, bar("tabs", 30, 89), resolved(document, descriptor)).drawsNative(), !tabs || *tabs == 1);
        EXPECT_FALSE(chrome(p, bar("tabs", 30, 89), resolved(document)).drawsNative());
    }

    // The lower bar shows the drawing moved up to the topmost desktop bar, clipped to itself even
    // though the descriptor has no tab strip.
    Pane one = pane("safari-desktop");
    // An unset tab count is one of the cases where the recorded chrome is used.
    one.tabCount.reset();
    auto tabs = chrome(one, bar("tabs", 30, 89), resolved(document, descriptor));
    Rect frame { 0, 89, 1470, 30 };
    // The origin is the toolbar's y of 37, because the menu bar at 0 is a system bar. The clip is
    // the lower bar's own frame, 89 to 119, so this bar shows rows 52 to 82 of the replay.
    EXPECT_EQ(tabs.nativeSlice(frame), (DesktopChrome::NativeSlice { { 0, 37 }, frame }));
    auto toolbar = chrome(one, bar("toolbar", 52, 37), resolved(document, descriptor));
    EXPECT_EQ(toolbar.nativeSlice({ 0, 37, 1470, 52 }), (DesktopChrome::NativeSlice { { 0, 37 }, { 0, 37, 1470, 52 } }));

    // The slice of the replay over the lower bar: a descriptor without a palette leaves the
    // toolbar clear over the bar's background, and Safari's bottom separator, the drawing's last
    // row (81, 52 below this bar's top), falls in this bar.
    auto drawn = draw(tabs);
    // Collects every item's name in drawing order, so the test checks the exact sequence the
    // replay draws.
    std::vector<std::string> names;
    for (const auto& item : drawn.recording.items)
        names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string> { "background", "toolbar-background", "bottom-separator" }));
    // Row 15 of this bar is replay row 52 + 15 = 67, which is plain background because the
    // descriptor has no palette.
    EXPECT_EQ(drawn.pixel(500, 15), "DEE1E6");
    // The separator is replay row 81: 37 + 81 = 118 on screen, and 118 − 89 = 29 in this bar's
    // recording.
    EXPECT_EQ(drawn.pixel(500, 29), "E8E8E8");
}

// The address kind is drawn like a toolbar, system like light, and bookmarks bars draw only their
// background.
TEST(DesktopChrome, ColoursFollowTheThemeAndTheBarKind)
{
    struct Case {
        std::string theme, kind;
        std::string background, tabOrField; // the tab on a tab strip, the field on a toolbar
    } cases[] = {
        { "light", "tabs", "DEE1E6", "FFFFFF" },
        { "light", "toolbar", "FFFFFF", "EDF0F5" },
        { "light", "address", "FFFFFF", "EDF0F5" },
        { "system", "tabs", "DEE1E6", "FFFFFF" },
        { "dark", "tabs", "292A2D", "35363A" },
        { "dark", "toolbar", "292A2D", "202124" },
        { "light", "bookmarks", "FFFFFF", "" },
        { "dark", "bookmarks", "292A2D", "" },
    };
    for (const Case& c : cases) {
        auto drawn = draw(chrome(pane("desktop-chrome", c.theme), bar(c.kind, 42)));
        // Row 2 is above any tab or field, so it shows the bar's background.
        EXPECT_EQ(drawn.pixel(600, 2), c.background) << c.theme << " " << c.kind;
        if (c.tabOrField.empty()) {
            // A bookmarks bar records exactly one item, so nothing but the background is drawn on
            // it.
            EXPECT_EQ(drawn.recording.items.size(), 1u) << c.kind << ": only the background";
            continue;
        }
        const DrawnItem* inner = drawn.first(c.kind == "tabs" ? "active-tab" : "address-field");
        ASSERT_TRUE(inner) << c.theme << " " << c.kind;
        EXPECT_EQ(hexDigits(inner->ink), c.tabOrField) << c.theme << " " << c.kind;
        // Checks that the recorded ink is what actually reaches the surface inside the tab or
        // field.
        EXPECT_EQ(drawn.pixel(int(inner->rect.midX()), int(inner->rect.midY()) + 6), c.tabOrField) << c.theme << " " << c.kind;
        const DrawnItem* text = drawn.first(c.kind == "tabs" ? "New tab" : "example.com");
        ASSERT_TRUE(text);
        // Only the dark theme uses white text; system falls back to black like light.
        EXPECT_EQ(hexDigits(text->ink), c.theme == "dark" ? "FFFFFF" : "000000");
    }
}

// On a Mac the strip starts with three window buttons, and the tab opens 96 in, after them.
TEST(DesktopChrome, TabStripOnMacAndOnWindows)
{
    auto mac = draw(chrome(pane(), bar("tabs", 42)));
    EXPECT_EQ(mac.names(ItemKind::Shape), (std::vector<std::string> { "background", "window-button", "window-button", "window-button" }));
    const DrawnItem* close = mac.first("window-button");
    EXPECT_EQ(close->rect, (Rect { 21, 17.5, 12, 12 })); // padded 8, centred in 76, on the row at the bottom
    EXPECT_EQ(hexDigits(close->ink), "FF5F57");
    const DrawnItem* tab = mac.first("active-tab");
    // The tab starts at 5 and is 37 high, so it ends at the bar's bottom, 42.
    EXPECT_EQ(tab->rect, (Rect { 96, 5, 230, 37 }));
    EXPECT_EQ(tab->id, "Browser tab");
    EXPECT_EQ(mac.first("New tab")->font->family, "Inter");
    EXPECT_EQ(mac.first("New tab")->font->size, 12);
    // The plus starts 12 after the tab's end (96 + 230 + 12 = 338). It is 16 high and centred on
    // the tab's middle: 5 + 37 / 2 − 8 = 15.5.
    EXPECT_EQ(mac.first("plus")->rect, (Rect { 338, 15.5, 16, 16 }));

    // On Windows there are no window buttons and the tab starts at 8. The three caption buttons
    // are each 46 wide (138 in all), at 862, 908 and 954.
    auto windows = draw(chrome(pane("desktop-chrome", "light", "windows-laptop-fhd"), bar("tabs", 42)));
    EXPECT_FALSE(windows.first("window-button"));
    EXPECT_EQ(windows.first("active-tab")->rect.x, 8);
    EXPECT_EQ(windows.first("New tab")->font->family, desktopFontName());
    // Caption buttons, 138 × 40 at the very trailing edge and centred on the bar.
    EXPECT_EQ(windows.first("window-minimise")->rect, (Rect { 1000 - 138 + 18, 20.5, 10, 1 }));
    // Each glyph is centred in its 46-wide button and on the bar's middle, y 21: minimise 18 + 10
    // + 18, maximise 16 to 26, close 15.5 + 15 + 15.5 spanning 13.5 to 28.5.
    EXPECT_EQ(windows.first("window-maximise")->rect, (Rect { 1000 - 92 + 18, 16, 10, 10 }));
    ASSERT_EQ(windows.all("close-tab").size(), 2u); // the tab's, then the caption button's
    EXPECT_EQ(windows.all("close-tab").back()->rect, (Rect { 1000 - 46 + 15.5, 13.5, 15, 15 }));
}

// Both limits must still give a healthy recording.
TEST(DesktopChrome, TabGeometryAtItsLimits)
{
    // A bar lower than 5 points has a tab of height 0; a long title gives way before the close
    // button and the spacer of 24.
    auto low = draw(chrome(pane(), bar("tabs", 4)));
    ASSERT_TRUE(low.recording.healthy);
    // A 4-point bar may draw no tab at all; if it draws one, its height is clamped to 0 and does
    // not go negative.
    if (auto* tab = low.first("active-tab")) {
        EXPECT_EQ(tab->rect.height, 0);
    }

    DesktopChrome titled = chrome(pane(), bar("tabs", 42));
    // A 300-character title is far wider than the 230-wide tab.
    titled.title = std::string(300, 'W');
    auto drawn = draw(titled);
    const DrawnItem* title = drawn.first(titled.title);
    ASSERT_TRUE(title);
    const DrawnItem* close = drawn.first("close-tab");
    // The title must end at least 9 + 24 + 9 = 42 before the close button begins.
    EXPECT_LE(title->rect.maxX() + 9 + 24 + 9, close->rect.x + 1e-9);
    // The close button's end stays 12 inside the tab's right edge: 326 − 12 = 314.
    EXPECT_EQ(close->rect.maxX(), 96 + 230 - 12);
}

// Only a lowercase https scheme with a well-formed host earns the lock. User info, a port, a query
// and a fragment are accepted; an uppercase scheme, a host containing a space, a bare host or an
// empty url are not.
TEST(DesktopChrome, AddressFieldSecurityMarkAndHeight)
{
    struct Case {
        std::string url;
        bool secure;
    } cases[] = {
        { "https://example.com/", true },
        { "https://user@example.com:8443/a?b#c", true },
        { "http://example.com/", false },
        { "HTTPS://example.com/", false },
        { "ftp://example.com/", false },
        { "example.com", false },
        { "https://exa mple.com/", false },
        { "", false },
    };
    for (const Case& c : cases) {
        Pane p = pane();
        p.url = c.url;
        auto drawn = draw(chrome(p, bar("toolbar")));
        // Exactly one of the two marks is drawn for each url.
        EXPECT_EQ(drawn.first("lock") != nullptr, c.secure) << c.url;
        const DrawnItem* notSecure = drawn.first("Not Secure");
        EXPECT_EQ(notSecure != nullptr, !c.secure) << c.url;
        if (notSecure) {
            // The Not Secure label is 11 points at half alpha.
            EXPECT_EQ(notSecure->font->size, 11);
            EXPECT_EQ(notSecure->ink.alpha, 0.5);
        }
    }

    // The field is 34 high in a 46 bar, and shrinks to the bar's height in a 20 bar.
    EXPECT_EQ(draw(chrome(pane(), bar("toolbar", 46))).first("address-field")->rect.height, 34);
    EXPECT_EQ(draw(chrome(pane(), bar("toolbar", 20))).first("address-field")->rect.height, 20);
    EXPECT_EQ(draw(chrome(pane(), bar("toolbar", 46))).first("address-field")->id, "desktop-address-field");
}

// The trailing controls, their labels and the field's corner radius differ for each browser.
TEST(DesktopChrome, ToolbarControlsByBrowser)
{
    struct Case {
        std::string browser;
        std::vector<std::string> trailing; // glyphs and symbols after the address field
        std::vector<std::string> labels;
        bool squareCorners;
    } cases[] = {
        { "safari-desktop", { "share", "plus", "tabs" }, { "", "", "" }, true },
        { "firefox-desktop", { "line.3.horizontal" }, { "" }, false },
        { "edge-desktop", { "star", "puzzlepiece.extension", "person.crop.circle", "more", "copilot" },
            { "Favourites", "Extensions", "Profile", "", "Copilot" }, false },
        { "desktop-chrome", { "person.crop.circle", "menu" }, { "", "" }, false },
        { "opera-desktop", { "person.crop.circle", "menu" }, { "", "" }, false },
    };
    for (const Case& c : cases) {
        auto drawn = draw(chrome(pane(c.browser), bar("toolbar")));
        const DrawnItem* field = drawn.first("address-field");
        ASSERT_TRUE(field) << c.browser;
        std::vector<std::string> trailing, labels;
        for (const auto& item : drawn.recording.items) {
            // A control counts as trailing when it starts right of the field's end; its id carries
            // the label, which is empty for unlabelled controls.
            if ((item.kind == ItemKind::Glyph || item.kind == ItemKind::Symbol) && item.rect.x > field->rect.maxX()) {
                trailing.push_back(item.name);
                labels.push_back(item.id);
            }
        }
        EXPECT_EQ(trailing, c.trailing) << c.browser;
        EXPECT_EQ(labels, c.labels) << c.browser;
        // The last control ends 14 from the bar's end, the field 16 before the first control.
        EXPECT_NEAR(drawn.recording.items.back().rect.maxX(), 1000 - 14, 3) << c.browser;
        // Corner radius 7 for Safari covers a point 3 in from the corner; 18 does not.
        EXPECT_EQ(drawn.pixel(int(field->rect.x) + 3, int(field->rect.y) + 3), c.squareCorners ? "EDF0F5" : "FFFFFF") << c.browser;
    }
}

// Forward is always dimmed, because no forward history is ever passed. Back is dimmed unless
// canGoBack, and reload stays at full alpha.
TEST(DesktopChrome, BackAndForwardDimWhenUnavailable)
{
    for (bool canGoBack : { false, true }) {
        auto drawn = draw(chrome(pane(), bar("toolbar"), resolved(), canGoBack));
        EXPECT_EQ(drawn.first("back")->ink.alpha, canGoBack ? 1 : 0.35);
        EXPECT_EQ(drawn.first("forward")->ink.alpha, 0.35);
        EXPECT_EQ(drawn.first("reload")->ink.alpha, 1);
        EXPECT_EQ(drawn.first("example.com")->font->family, "Inter");
    }
    // Edge on surface-pro is a Windows pane, so its host text uses the desktop font at 14 points
    // instead of Inter.
    auto windows = draw(chrome(pane("edge-desktop", "light", "surface-pro"), bar("toolbar")));
    EXPECT_EQ(windows.first("example.com")->font->family, desktopFontName());
    EXPECT_EQ(windows.first("example.com")->font->size, 14);
}
