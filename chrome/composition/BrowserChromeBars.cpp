// The bar layer of the composition: which view each bar gets, the colour every bar paints, the
// host text of the browser bars, the home indicator, the collapsed-toolbar scrim, and the
// per-bar contents of the status cluster and status bar layers.

#include "chrome/composition/BrowserChromeView.h"
#include "chrome/desktop/DesktopChrome.h"
#include "chrome/desktop/DesktopSystemBar.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Path.h"
#include "chrome/mobile/AndroidBars.h"
#include "chrome/mobile/AndroidSystemNavigation.h"
#include "chrome/mobile/BarItems.h"
#include "chrome/mobile/Cutouts.h"
#include "chrome/mobile/GlassBar.h"
#include "chrome/mobile/IOSBrowserBars.h"
#include "chrome/mobile/SafariBars.h"
#include "chrome/mobile/StatusBar.h"
#include "chrome/mobile/TabletSafariBar.h"
#include "chrome/mobile/TabletTabStrip.h"
#include "core/base/URLComponents.h"

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

constexpr double kHomeIndicatorHeight = 5;
// The capsule's bottom edge sits this far above the screen's bottom edge.
constexpr double kHomeIndicatorBottom = 8;
// How far up the home-indicator strip reaches into a Safari bar above it: a whole point, so that
// the half-point hairline the bar draws along its bottom edge is covered at any scale.
constexpr double kSafariHairlineCover = 1;
constexpr double kScrimOpacity = 0.08;
constexpr double kScrimDepth = 12;
constexpr std::int64_t kMostTabs = 12;
constexpr double kTabStripInset = 8;
constexpr double kTabStripRadius = 8;
constexpr double kDuoClockSize = 15;

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool isOtherIOSBrowser(const std::string& browserId)
{
    return browserId == "chrome-ios" || browserId == "firefox-ios" || browserId == "edge-ios";
}

bool hasOwnShapes(const ChromeBar& bar)
{
    return !bar.spec["artwork"]["shapes"].array().empty();
}

bool isOneOf(const std::string& text, std::initializer_list<std::string_view> values)
{
    return std::find(values.begin(), values.end(), text) != values.end();
}

// The Safari colours of rules 4 and 5, and the palettes of rule 14.
Color palette(bool dark, std::string_view darkHex, std::string_view lightHex)
{
    return Color::hex(dark ? darkHex : lightHex);
}

}

std::string_view barViewName(BarViewKind kind)
{
    switch (kind) {
    case BarViewKind::Clear: return "Clear";
    case BarViewKind::Fill: return "Fill";
    case BarViewKind::Scrim: return "Scrim";
    case BarViewKind::HomeIndicator: return "HomeIndicator";
    case BarViewKind::StatusBar: return "StatusBar";
    case BarViewKind::DesktopSystemBar: return "DesktopSystemBar";
    case BarViewKind::DesktopChrome: return "DesktopChrome";
    case BarViewKind::TabletTabStrip: return "TabletTabStrip";
    case BarViewKind::TabletSafariBar: return "TabletSafariBar";
    case BarViewKind::GlassBar: return "GlassBar";
    case BarViewKind::SafariBars: return "SafariBars";
    case BarViewKind::IOSBrowserBars: return "IOSBrowserBars";
    case BarViewKind::AndroidBars: return "AndroidBars";
    }
    return {};
}

// MARK: Conditions

bool BrowserChromeView::showsCollapsedScrim() const
{
    if (nativePaintReplay)
        return false;
    return (pane.browserId == "safari-ios" || isCompactSafari()) && resolved.selection()["toolbar"].string() == "collapsed";
}

bool BrowserChromeView::isTabletSafari() const
{
    if (!contains(pane.browserId, "safari") || isCompactSafari())
        return false;
    if (resolved.body().style == "window" && resolved.screen().w < 600)
        return false;
    if (contains(resolved.deviceName, "iPad"))
        return true;
    if (pane.deviceId == "iphone-duo")
        return resolved.cutout()["type"].string() != "side-cluster";
    return false;
}

// MARK: Bar view

BarViewKind BrowserChromeView::barView(const ChromeBar& bar) const
{
    const std::string& kind = bar.kind;
    const std::string& browser = pane.browserId;
    if (kind == "nav" && resolved.raw.object().contains("systemNavigation"))
        return BarViewKind::Clear;
    if (contains(kind, "menubar") || contains(kind, "menu-bar") || contains(kind, "taskbar"))
        return BarViewKind::DesktopSystemBar;
    if (contains(browser, "desktop"))
        return BarViewKind::DesktopChrome;
    if (kind == "status" || kind == "standalone") {
        if (isOpenDuoLandscapeCollapsed())
            return BarViewKind::Fill;
        if (showsCollapsedScrim())
            return BarViewKind::Scrim;
        if (isMeasuredSafari())
            return bar.overlay && resolved.current().y == 0 ? BarViewKind::Clear : BarViewKind::Fill;
        return BarViewKind::StatusBar;
    }
    if (kind == "nav" && hasNavigationGlyphPaint())
        return BarViewKind::Fill;
    if (isDrawnByArtwork(bar))
        return BarViewKind::Clear;
    if (browser == "safari-ipados" && resolved.screen().w >= 600 && (pane.browserVersion == "18" || pane.layoutId == "compact")
        && hasOwnShapes(bar))
        return BarViewKind::Fill;
    if (hasMeasuredChrome() && kind != "nav" && kind != "home-indicator")
        return BarViewKind::Clear;
    if (hasOwnShapes(bar))
        return BarViewKind::Clear;
    if (kind == "home-indicator")
        return BarViewKind::HomeIndicator;
    if (isTabletSafari() && kind == "tabs")
        return BarViewKind::TabletTabStrip;
    if (isTabletSafari() && isOneOf(kind, { "address", "toolbar", "floating-address", "ipad-toolbar" }))
        return BarViewKind::TabletSafariBar;
    bool safari = contains(browser, "safari");
    // "26.1", "" or "26b" are no whole number, so never above 25.
    auto version = wholeVersionNumber(pane.browserVersion);
    if (kind.starts_with("floating") || (safari && version && *version > 25 && isOneOf(kind, { "address", "toolbar", "address-mini" })))
        return BarViewKind::GlassBar;
    if (safari)
        return BarViewKind::SafariBars;
    if (isOtherIOSBrowser(browser))
        return BarViewKind::IOSBrowserBars;
    return BarViewKind::AndroidBars;
}

// MARK: Bar fill

Color BrowserChromeView::barFill(const ChromeBar& bar) const
{
    if (environment.fill)
        return *environment.fill;
    const std::string& kind = bar.kind;
    const std::string& browser = pane.browserId;
    bool dark = pane.theme == "dark";
    bool themeSupported = resolved.behaviour()["themeColor"]["supported"].isBool() && resolved.behaviour()["themeColor"]["supported"].boolean();
    const std::string& tintRule = bar.spec["tint"].string();

    // 1. A replay of native paint keeps the captured fill.
    const JSON& fillRGB = bar.spec["fillRGB"];
    if (nativePaintReplay && fillRGB.isArray() && fillRGB.array().size() == 3)
        return Color::bytes(fillRGB[0].number(), fillRGB[1].number(), fillRGB[2].number());
    // 2–5. Browsers whose bars have a fixed colour whatever the bar.
    if (isOtherIOSBrowser(browser))
        return androidToolbarColor(pane, false);
    if (browser == "standalone-ios" && bar.spec["opaque"].isBool() && bar.spec["opaque"].boolean())
        return dark ? Color::black() : Color::white();
    if (contains(browser, "safari") && pane.browserVersion == "18" && (pane.layoutId == "single-tab-top" || browser == "safari-ipados"))
        return palette(dark, "1C1C1E", "F7F7F7");
    if (browser == "safari-ipados" && pane.layoutId == "compact" && (resolved.body().style != "window" || resolved.screen().w >= 600))
        return palette(dark, "1C1C1E", "F7F7F7");
    // 6–9. Status bars.
    bool status = kind == "status" || kind == "standalone";
    if (status && themeSupported && themeTint)
        return *themeTint;
    if (kind == "status" && isChromeTablet())
        return palette(dark, "1E1E24", "E7E7F3");
    if (kind == "status" && hasAndroidCorners())
        return androidToolbarColor(pane, false);
    if (status)
        return topTint.value_or(tint);
    // 10. Navigation and home-indicator bars.
    if (kind == "home-indicator" || kind == "nav") {
        if (resolved.raw.object().contains("navigationPaint"))
            return AndroidSystemNavigation { pane, resolved.raw["navigationPaint"], tint, {} }.fill();
        if (browser == "firefox-android")
            return androidToolbarColor(pane, false);
        return tint;
    }
    // 11–14. Every other bar.
    if (tintRule == "page-sample")
        return bar.edge == "top" && topTint ? *topTint : tint;
    if (tintRule == "theme-color" && themeSupported && themeTint)
        return *themeTint;
    if (hasAndroidCorners())
        return androidToolbarColor(pane, isChromeTablet());
    if (contains(browser, "samsung"))
        return palette(dark, "171717", "FCFCFC");
    if (contains(browser, "firefox"))
        return palette(dark, "1C1B22", "F9F9FB");
    if (contains(browser, "safari"))
        return palette(dark, "1C1C1E", "F7F7F7");
    return palette(dark, "1F1F1F", "FFFFFF");
}

std::string BrowserChromeView::hostText() const
{
    if (environment.host)
        return *environment.host;
    std::string text = pane.url;
    if (auto url = URLComponents::parse(pane.url); url && url->host && !url->host->empty())
        text = *url->host;
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 4, "www.") == 0) {
            i += 4;
            continue;
        }
        result.push_back(text[i++]);
    }
    return result;
}

// MARK: Small pieces

double BrowserChromeView::homeIndicatorWidth() const
{
    if (contains(resolved.deviceName, "iPad"))
        return 280;
    if (resolved.selection()["orientation"].string() == "landscape")
        return 220;
    return 134;
}

std::optional<Color> BrowserChromeView::homeIndicatorBackground(const ChromeBar& bar) const
{
    if (isOtherIOSBrowser(pane.browserId))
        return barFill(bar);
    if (!contains(pane.browserId, "safari"))
        return std::nullopt;
    // Safari's opaque bottom bars run down to the screen's edge: the strip under them is theirs.
    for (const ChromeBar& above : displayResolved().bars()) {
        if (above.edge == "bottom" && std::abs(above.y + above.height - bar.y) < 0.5 && barView(above) == BarViewKind::SafariBars)
            return barFill(above);
    }
    return std::nullopt;
}

Rect BrowserChromeView::homeIndicatorCapsule(const ChromeBar& bar, const Rect& box) const
{
    // In the bar view's own coordinates the capsule is centred at half the viewport's width and
    // screen height − 8 − 2.5 − the bar's y: on the viewport, 8 above the screen's bottom edge.
    Point centre { box.x + resolved.current().w / 2,
        box.y + resolved.screen().h - kHomeIndicatorBottom - kHomeIndicatorHeight / 2 - bar.y };
    return Rect::centred(centre, { homeIndicatorWidth(), kHomeIndicatorHeight });
}

double BrowserChromeView::scrimClearLocation(double barHeight)
{
    if (!(barHeight >= 1))
        return 1;
    return std::min(kScrimDepth / barHeight, 1.0);
}

Color BrowserChromeView::scrimInk() const
{
    bool dark = pane.theme == "system" ? environment.appScheme == ColorScheme::Dark : pane.theme == "dark";
    return dark ? Color::black() : Color::white();
}

std::int64_t BrowserChromeView::tabletTabCount() const
{
    return std::clamp<std::int64_t>(pane.tabCount.value_or(1), 1, kMostTabs);
}

std::optional<Rect> BrowserChromeView::statusOverlayFrame(const ChromeBar& bar) const
{
    if (!(bar.height > 0))
        return std::nullopt;
    Viewport current = resolved.current();
    return Rect { current.x, bar.y, current.w, bar.height };
}

// MARK: Drawing

void BrowserChromeView::drawBar(const DrawContext& ctx, const ChromeBar& bar, BarViewKind view, const Rect& box,
    std::optional<Color> fill) const
{
    cairo_t* cr = ctx.cr;
    if (!drawable(cr, box))
        return;
    if (clipsAddressBar(bar)) {
        Path frame;
        frame.addRect(box);
        clip(cr, frame);
    }
    std::string host = hostText();
    // Views with a size of their own are centred in the bar's box.
    auto centreIn = [&](Size size) { return translate(cr, box.x + (box.width - size.width) / 2, box.y + (box.height - size.height) / 2); };

    switch (view) {
    case BarViewKind::Clear:
        break;
    case BarViewKind::Fill: {
        Color fill = barFill(bar);
        fillRect(cr, box, fill);
        ctx.record(ItemKind::Shape, "background", box, fill);
        break;
    }
    case BarViewKind::Scrim: {
        Color ink = scrimInk();
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, box.y, 0, box.maxY());
        cairo_pattern_add_color_stop_rgba(gradient, 0, ink.red, ink.green, ink.blue, kScrimOpacity);
        cairo_pattern_add_color_stop_rgba(gradient, scrimClearLocation(bar.height), ink.red, ink.green, ink.blue, 0);
        cairo_pattern_add_color_stop_rgba(gradient, 1, ink.red, ink.green, ink.blue, 0);
        cairo_set_source(cr, gradient);
        cairo_pattern_destroy(gradient);
        cairo_rectangle(cr, box.x, box.y, box.width, box.height);
        cairo_fill(cr);
        ctx.record(ItemKind::Shape, "scrim", box, ink.opacity(kScrimOpacity));
        // The clock and the marks stay while the page scrolls under them; measured Safari gets
        // them from the status bar layer instead.
        if (!isMeasuredSafari()) {
            StatusBar statusBar { pane, resolved, bar, barFill(bar), false };
            if (centreIn(statusBar.size()))
                statusBar.draw(ctx);
        }
        break;
    }
    case BarViewKind::HomeIndicator: {
        Color fill = barFill(bar);
        if (auto background = homeIndicatorBackground(bar)) {
            fill = *background;
            // Under a Safari bar the strip continues that bar, over the hairline it draws along
            // its bottom edge: the edge is no longer one.
            Rect strip = box;
            if (!isOtherIOSBrowser(pane.browserId)) {
                strip.y -= kSafariHairlineCover;
                strip.height += kSafariHairlineCover;
            }
            fillRect(cr, strip, fill);
            ctx.record(ItemKind::Shape, "background", strip, fill);
        }
        Rect capsule = homeIndicatorCapsule(bar, box);
        Path path;
        path.addRoundedRect(capsule, capsule.height / 2, CornerStyle::Continuous);
        Color ink = contrastingInk(fill);
        lumora::fill(cr, path, ink);
        ctx.record(ItemKind::Shape, "home-indicator", capsule, ink);
        break;
    }
    case BarViewKind::StatusBar: {
        StatusBar statusBar { pane, resolved, bar, barFill(bar), true };
        if (centreIn(statusBar.size()))
            statusBar.draw(ctx);
        break;
    }
    case BarViewKind::DesktopSystemBar:
        DesktopSystemBar { pane, resolved, bar }.draw(ctx, box);
        break;
    case BarViewKind::DesktopChrome:
        DesktopChrome { pane, resolved, bar, host, pageTitle, canGoBack, canGoForward, environment.desktopNativeResources }.draw(ctx, box);
        break;
    case BarViewKind::TabletTabStrip: {
        Color fill = barFill(bar);
        const JSON& radius = bar.spec["ui"]["radius"];
        TabletTabStrip strip { tabletTabCount(), pageTitle, fill, radius.exists() ? radius.number() : kTabStripRadius };
        strip.draw(ctx, box.insetBy(kTabStripInset, 0), contrastingInk(fill));
        break;
    }
    case BarViewKind::TabletSafariBar:
        TabletSafariBar { pane, resolved, bar, host, barFill(bar), composited, canGoBack, canGoForward }.draw(ctx, box);
        break;
    case BarViewKind::GlassBar:
        GlassBar { pane, resolved, bar, host, barFill(bar), composited, canGoBack, canGoForward }.draw(ctx, box);
        break;
    case BarViewKind::SafariBars:
        SafariBars { pane, resolved, bar, host, canGoBack, canGoForward }.draw(ctx, box);
        break;
    case BarViewKind::IOSBrowserBars: {
        // The bar spans the screen; in landscape its controls keep to the safe area, clear of the
        // rounded corners and the camera.
        IOSBrowserBars bars { pane, resolved, bar, host, canGoBack, canGoForward };
        Rect content = withinSafeSides(resolved, box);
        if (content != box) {
            Color toolbar = androidToolbarColor(pane, false);
            fillRect(cr, box, toolbar);
            ctx.record(ItemKind::Shape, "background", box, toolbar);
        }
        if (translate(cr, content.x, content.y))
            bars.draw(ctx, content.size());
        break;
    }
    case BarViewKind::AndroidBars: {
        AndroidBars bars { pane, resolved, bar, host, fill.value_or(barFill(bar)), canGoBack, canGoForward };
        if (centreIn(bars.size()))
            bars.draw(ctx);
        break;
    }
    }
}

Rect BrowserChromeView::drawDuoStatusCluster(const DrawContext& ctx, const ChromeBar& bar) const
{
    const JSON& cluster = bar.spec["statusCluster"];
    const JSON& time = cluster["time"];
    const JSON& battery = cluster["battery"];
    Color ink = contrastingInk(topTint.value_or(tint));

    DuoStatusTime clock { time, kDuoClockSize };
    Point clockCentre { time["cx"].number(), time["cy"].number() };
    clock.draw(ctx, clockCentre, ink);
    double side = battery["d"].number();
    Rect ring = Rect::centred({ battery["cx"].number(), battery["cy"].number() }, { side, side });
    DuoBatteryRing {}.draw(ctx, ring, ink);

    Rect clockFrame = Rect::centred(clockCentre, clock.text().idealSize());
    double minX = std::min(clockFrame.x, ring.x), minY = std::min(clockFrame.y, ring.y);
    return { minX, minY, std::max(clockFrame.maxX(), ring.maxX()) - minX, std::max(clockFrame.maxY(), ring.maxY()) - minY };
}

}
