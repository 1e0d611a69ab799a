/*
 * Draws one measured shape in its own coordinates with its top-left corner at the origin. `draw`
 * paints the background its role asks for (an opaque fill, glass, or nothing for glyph regions and
 * keyboard panels) and then hands over to `drawContent`. `drawContent` picks a layout from
 * `content`: a tab strip, a secured address placed from the artwork's "securityIcon" screen
 * positions, or a row or column of named glyphs whose cells come from `items`. Each glyph is drawn
 * by `drawGlyph` under the first matching `GlyphRule`, and `glyphSize` applies the same rule so
 * that a cell's height matches what is drawn. Drawn marks are recorded on the draw context, and
 * with a probe each glyph reports its frame under its `glyphKey`.
 */
#include "chrome/measured/MeasuredShape.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/ChromeGlyph.h"
#include "chrome/kit/Layout.h"
#include "chrome/kit/Path.h"
#include "chrome/kit/SystemSymbol.h"
#include "chrome/measured/ControlAnchors.h"
#include "chrome/measured/NativeNavigationInk.h"
#include "chrome/mobile/AndroidBars.h"
#include "chrome/mobile/AndroidSystemNavigation.h"
#include "chrome/mobile/GlassShape.h"
#include "chrome/mobile/SafariGlyph.h"
#include "core/base/URLComponents.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace lumora {

namespace {

// This is the stroke width of every outline glyph and of the tab counter's outline.
constexpr double kGlyphStroke = 1.6;
// Tab counters: the count in 12-point text inside a rounded outline.
constexpr double kCounterTextSize = 12;
constexpr double kCounterRadius = 4;
// The counter outline depends on the browser: 21 square, 22 by 16 for "firefox-android", and 20
// square in replays.
constexpr Size kCounterFrame { 21, 21 };
constexpr Size kFirefoxCounterFrame { 22, 16 };
constexpr Size kReplayCounterFrame { 20, 20 };
// The platform symbols, by the point size of the text they stand in.
constexpr double kMicPoints = 19;
constexpr double kSidebarPoints = 24;
// Address text: 12 points, 16 in a field at least 100 wide that is not a mini bar.
constexpr double kHostTextSize = 12;
constexpr double kWideHostTextSize = 16;
constexpr double kWideHostField = 100;
// The tab title's font never exceeds 12, nor the shape's height.
constexpr double kLargestTabTitleSize = 12;
// Safari's iPad tab strip: the title 36 in from each side, the close glyph 16 from the leading
// edge.
constexpr double kTabStripTitleSize = 13;
constexpr double kTabStripTitleInset = 36;
constexpr double kCloseTabSize = 13;
constexpr double kCloseTabInset = 16;
// The insecure page's warning glyph and the address text 8 clear of the trailing edge.
constexpr double kSecurityIconSize = 18;
constexpr double kSecuredTrailingInset = 8;
// This is the gap between neighbouring glyphs of an address row; `items` also subtracts it when
// sizing the address text.
constexpr double kHostRowSpacing = 8;
// Chrome's selected tab, laid over the measured tab strip.
constexpr Rect kSelectedTab { 16, 6, 236, 34 };
constexpr double kSelectedTabRadius = 10;
// Disabled back and forward glyphs use 35 % opacity for "safari" browsers and 30 % for all others.
constexpr double kSafariDisabledOpacity = 0.35;
constexpr double kChromeDisabledOpacity = 0.3;
// The dual-screen phone's closed posture draws its tab glyph this much lower.
constexpr double kDuoTabsDrop = 2;

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// A colour comes only from exactly three channels, read as bytes; any other value leaves the
// caller's fallback in place.
std::optional<Color> colorOf(const JSON& channels)
{
    if (!channels.isArray() || channels.array().size() != 3)
        return std::nullopt;
    return Color::bytes(channels[0].number(), channels[1].number(), channels[2].number());
}

Color systemBlue(ColorScheme scheme)
{
    return Color::hex(scheme == ColorScheme::Dark ? "0A84FF" : "007AFF");
}

// An int64 needs at most 20 characters, so the 24-character buffer always holds it.
std::string decimal(std::int64_t value)
{
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

// Gives the largest glyph size for each name, used to cap `glyphLimit` for "safari" browsers;
// names not listed get 24.
double safariGlyphSize(std::string_view name)
{
    if (name == "share")
        return 33;
    if (name == "bookmarks")
        return 32;
    if (name == "tabs")
        return 22;
    if (name == "plus" || name == "new-tab")
        return 23;
    if (name == "reload")
        return 18;
    return 24;
}

// The dual-screen phone uses the same sizes, except that "share" gets 24 instead of 33.
double duoGlyphSize(std::string_view name)
{
    return name == "share" ? 24 : safariGlyphSize(name);
}

// How one named glyph is drawn: the first rule that matches.
enum class GlyphRule {
    Microphone,
    Sidebar,
    TabCounter,
    NavigationInk,
    TabTitle,
    AddressText,
    Keyboard,
    ReplayTabCounter,
    Safari,
    Chrome,
};

// Order matters here. The microphone, sidebar and counter rules come before "glyphPaint", so those
// names keep their own drawing even on a shape with native ink. A replayed android "tabs" falls
// through to the ink rule or to `ReplayTabCounter`, and names that match nothing on a browser
// without "safari" fall to `Chrome`.
GlyphRule ruleFor(const MeasuredShape& s, std::string_view name)
{
    const std::string& browser = s.pane.browserId;
    bool android = contains(browser, "android");
    if ((name == "mic" || name == "microphone" || name == "voice-search") && browser == "chrome-android" && !s.nativePaintReplay)
        return GlyphRule::Microphone;
    if (name == "sidebar" && s.pane.deviceId.starts_with("ipad"))
        return GlyphRule::Sidebar;
    if (name == "tabs" && android && !s.nativePaintReplay)
        return GlyphRule::TabCounter;
    if (s.shape["glyphPaint"].exists())
        return GlyphRule::NavigationInk;
    if (name == "tab-title")
        return GlyphRule::TabTitle;
    if (name == "host" || name == "url")
        return GlyphRule::AddressText;
    if (name == "system-keyboard")
        return GlyphRule::Keyboard;
    if (name == "tabs" && android)
        return GlyphRule::ReplayTabCounter;
    if (contains(browser, "safari"))
        return GlyphRule::Safari;
    return GlyphRule::Chrome;
}

bool isDisabledNavigation(const MeasuredShape& s, std::string_view name)
{
    return (name == "back" && !s.canGoBack) || (name == "forward" && !s.canGoForward);
}

std::string safariGlyphName(const MeasuredShape& s, std::string_view name)
{
    // All three page-menu names map to the single glyph that the browser version selects.
    if (name == "page-menu" || name == "page-menu-lines" || name == "page-format-display")
        return std::string(pageMenuGlyphName(s.pane.browserVersion));
    return std::string(name);
}

// The address text: the page's host for "host", the address without its scheme for "url".
std::string addressText(const Pane& pane, std::string_view name)
{
    // For "host", a URL that fails to parse or has no host is shown whole.
    if (name == "host") {
        auto url = URLComponents::parse(pane.url);
        if (url && url->host && !url->host->empty())
            return *url->host;
        return pane.url;
    }
    for (std::string_view scheme : { "https://", "http://" }) {
        if (pane.url.starts_with(scheme))
            return pane.url.substr(scheme.size());
    }
    return pane.url;
}

}

// MARK: Reading the shape

std::string MeasuredShape::role() const
{
    const JSON& value = shape["role"];
    return value.exists() ? value.string() : std::string("glass");
}

std::vector<std::string> MeasuredShape::glyphs() const
{
    std::vector<std::string> names;
    for (const JSON& glyph : shape["glyphs"].array())
        names.push_back(glyph.string());
    return names;
}

Size MeasuredShape::size() const
{
    // Elements 2 and 3 of "rect"; the shape is drawn at its own origin, so its x and y are not
    // read here.
    return { shape["rect"][2].number(), shape["rect"][3].number() };
}

// The key joins `id()`, the glyph name and the glyph's index in "glyphs" with slashes, so two
// glyphs with the same name get distinct keys.
std::string MeasuredShape::glyphKey(std::string_view name, std::size_t index) const
{
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, index);
    return id() + "/" + std::string(name) + "/" + std::string(buffer, error == std::errc() ? end : buffer);
}

FontFamily MeasuredShape::face() const
{
    // Browser ids containing "android" or "samsung" use the Android family; all others use the
    // system family.
    return contains(pane.browserId, "android") || contains(pane.browserId, "samsung") ? FontFamily::Android : FontFamily::System;
}

bool MeasuredShape::hostRow() const
{
    for (const std::string& name : glyphs()) {
        if (name == "host" || name == "url")
            return true;
    }
    return false;
}

// MARK: Colours

Color MeasuredShape::fill() const
{
    // A replay paints the measured "fillRGB" and falls back to the tint; every rule below applies
    // only to drawn chrome.
    if (nativePaintReplay)
        return colorOf(shape["fillRGB"]).value_or(tint);
    bool dark = scheme == ColorScheme::Dark;
    const std::string shapeRole = role();
    const std::string& shapeId = id();
    const std::string& browser = pane.browserId;
    // Opaque shapes of "safari" browsers use fixed colours for each scheme, one for the address
    // field and another for everything else.
    if (contains(browser, "safari") && shapeRole == "opaque") {
        if (shapeId == "address")
            return Color::hex(dark ? "2C2C2E" : "F0F0F0");
        return Color::hex(dark ? "1C1C1E" : "F7F7F7");
    }
    // With a theme colour on "chrome-android", the toolbar takes that colour and the address field
    // a lightened copy in which each channel moves 20 % toward 1, so 0.5 becomes 0.6. A non-finite
    // theme falls back to white, which stays white.
    if (browser == "chrome-android" && themeTint) {
        if (shapeId == "browser-toolbar")
            return *themeTint;
        if (shapeId == "address") {
            Color theme = allFinite(themeTint->red, themeTint->green, themeTint->blue) ? *themeTint : Color::white();
            auto lighten = [](double component) { return component * 0.8 + 0.2; };
            return Color::rgb(lighten(theme.red), lighten(theme.green), lighten(theme.blue));
        }
    }
    if (shapeId == "cutout-letterbox")
        return Color::black();
    // The navigation paint decides this fill when the pane resolves one; otherwise
    // "firefox-android" uses its toolbar colour and every other browser the tint.
    if (shapeId == "system-navigation-paint") {
        if (navigationPaint.exists())
            return AndroidSystemNavigation { pane, navigationPaint, tint, {} }.fill();
        return browser == "firefox-android" ? androidToolbarColor(pane, false) : tint;
    }
    // Tablet colours apply when the artwork's tablet flag is set or the device is one of two
    // tablet ids.
    bool tablet = androidTablet || pane.deviceId == "pixel-tablet" || pane.deviceId == "galaxy-tab-s10";
    if (shapeId == "address")
        return androidAddressFieldColor(pane, tablet);
    if (shapeId == "browser-tabstrip")
        return Color::hex(pane.theme == "dark" ? "1E1E24" : "E7E7F3");
    if (shapeRole == "opaque")
        return androidToolbarColor(pane, tablet);
    // Glass and any other role use the measured "fillRGB", falling back to the tint.
    return colorOf(shape["fillRGB"]).value_or(tint);
}

Color MeasuredShape::ink() const
{
    const std::string shapeRole = role();
    // Glyph regions of "safari" browsers use black or white by scheme. Opaque shapes contrast with
    // their own fill, and every other shape with the tint behind it.
    if (shapeRole == "glyph-region" && contains(pane.browserId, "safari"))
        return scheme == ColorScheme::Dark ? Color::white() : Color::black();
    if (shapeRole == "opaque")
        return contrastingInk(fill());
    return contrastingInk(tint);
}

// MARK: Glyphs

double MeasuredShape::glyphLimit(std::string_view name) const
{
    // The glyph never exceeds the shape's smaller side, and a non-finite result becomes 0 before
    // the per-browser caps apply.
    Size s = size();
    double limit = std::min(s.height, s.width);
    if (!std::isfinite(limit))
        limit = 0;
    // Shields of "firefox-android" cap at 22, "safari" browsers cap by name, the dual-screen phone
    // uses its own sizes, and everything else caps at 20: a 44 by 36 shape gives a 20 glyph.
    if (pane.browserId == "firefox-android" && contains(name, "shield"))
        return std::min(limit, 22.0);
    if (contains(pane.browserId, "safari"))
        return std::min(limit, safariGlyphSize(name));
    if (pane.deviceId == "iphone-duo")
        return std::min(limit, duoGlyphSize(name));
    return std::min(limit, 20.0);
}

std::string MeasuredShape::chromeGlyphName(std::string_view name) const
{
    std::string result(name);
    // These renames apply to drawn chrome only. Android panes always get arrow names for back and
    // forward, replays included.
    if (!nativePaintReplay) {
        if (result == "home" && pane.browserId == "chrome-android")
            result = "home-outline";
        if (result == "update-menu")
            result = "menu";
    }
    if (contains(pane.browserId, "android")) {
        if (result == "back")
            result = "arrow-back";
        else if (result == "forward")
            result = "arrow-forward";
    }
    return result;
}

std::string MeasuredShape::tabCounterText() const
{
    // Drawn chrome shows the pane's count, or 1 when it is unknown. A replay shows the measured
    // "nativeTabCount", otherwise the pane's count, otherwise nothing.
    if (!nativePaintReplay)
        return decimal(pane.tabCount.value_or(1));
    const JSON& measured = shape["nativeTabCount"];
    if (!measured.exists())
        return pane.tabCount ? decimal(*pane.tabCount) : std::string();
    // A count that is no number, not finite or beyond a 64-bit integer is no count: "0".
    double count = measured.number();
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    // The cast sees only values strictly between ±2^63, where it is defined. A fractional count
    // truncates toward zero, so 3.7 shows "3" and -2.5 shows "-2".
    if (!std::isfinite(count) || !(count > -kLimit) || !(count < kLimit))
        return "0";
    return decimal(static_cast<std::int64_t>(std::trunc(count)));
}

MeasuredShape::Content MeasuredShape::content() const
{
    // Only the "safari-ipados" tab strip gets the title-and-close layout.
    if (id() == "tab-strip" && pane.browserId == "safari-ipados")
        return Content::TabStrip;
    bool host = hostRow();
    // A secured address needs the "securityIcon" that the artwork merges in; without it, an
    // address lays out as a row.
    if (host && shape["securityIcon"].exists())
        return Content::SecuredAddress;
    Size s = size();
    // A shape taller than it is wide and without address text stacks its glyphs; a square shape,
    // and any address, lays out as a row.
    if (!host && s.height > s.width)
        return Content::Column;
    return Content::Row;
}

double MeasuredShape::rowPadding() const
{
    // Only address rows with at least two glyphs are padded: 4 below a width of 100, 8 below 180,
    // and 14 from 180 up. A NaN width counts as narrow.
    if (!hostRow() || glyphs().size() < 2)
        return 0;
    double width = size().width;
    if (!(width >= 100))
        return 4;
    return width < 180 ? 8 : 14;
}

Size MeasuredShape::glyphSize(std::string_view name) const
{
    switch (ruleFor(*this, name)) {
    case GlyphRule::Microphone:
        return SystemSymbol { "mic.fill" }.size(kMicPoints);
    case GlyphRule::Sidebar:
        return SystemSymbol { "sidebar.left" }.size(kSidebarPoints);
    case GlyphRule::TabCounter:
        // Each rule here must match the frame `drawGlyph` draws, because `items` centres each cell
        // vertically by this height.
        return pane.browserId == "firefox-android" ? kFirefoxCounterFrame : kCounterFrame;
    case GlyphRule::NavigationInk:
    case GlyphRule::TabTitle:
        return size();
    case GlyphRule::AddressText: {
        bool wide = size().width >= kWideHostField && !contains(id(), "mini");
        // Only the height is used; the text's width comes from the row, not from the text.
        Text text(addressText(pane, name), Font { wide ? kWideHostTextSize : kHostTextSize, FontWeight::Regular, face() });
        return { 0, text.idealSize().height };
    }
    case GlyphRule::Keyboard:
        // The keyboard glyph takes no height and draws nothing.
        return {};
    case GlyphRule::ReplayTabCounter:
        return kReplayCounterFrame;
    case GlyphRule::Safari:
        return SafariGlyph { safariGlyphName(*this, name), glyphLimit(name) }.frameSize();
    case GlyphRule::Chrome: {
        double limit = glyphLimit(name);
        return { limit, limit };
    }
    }
    return {};
}

std::vector<MeasuredShape::Item> MeasuredShape::items() const
{
    // Tab strips and secured addresses place their own content, so they have no items.
    Content layout = content();
    if (layout != Content::Column && layout != Content::Row)
        return {};
    std::vector<std::string> names = glyphs();
    std::vector<Item> placed;
    if (names.empty())
        return placed;
    Size s = size();
    if (layout == Content::Column) {
        // A column splits the height evenly: three glyphs in a 44 by 120 shape get cells 40 high,
        // each spanning the full width.
        double cell = s.height / double(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            placed.push_back({ names[i], i, Rect { 0, cell * double(i), s.width, cell } });
        return placed;
    }

    double padding = rowPadding();
    Rect row { padding, 0, s.width - 2 * padding, s.height };
    bool host = hostRow();
    auto isText = [](const std::string& name) { return name == "host" || name == "url"; };
    std::vector<double> widths(names.size(), 0);
    if (!host) {
        // Without address text there is no padding and the width is shared equally; a negative
        // width gives cells of zero width.
        double share = std::max(0.0, row.width / double(names.size()));
        std::fill(widths.begin(), widths.end(), share);
    } else {
        // The address text takes what the fixed-width glyphs and the spacing leave.
        double fixed = size().width < 100 || !std::isfinite(size().width) ? 16 : size().width < 180 ? 18 : 24;
        std::size_t texts = std::count_if(names.begin(), names.end(), isText);
        // For example, a 200-wide row padded by 14 with "shield", "host" and "reload" has 172. Two
        // gaps of 8 and two fixed glyphs of 24 leave 172 - 16 - 48 = 108 for the host. A row too
        // small for this gives its text 0.
        double left = row.width - kHostRowSpacing * double(names.size() - 1) - fixed * double(names.size() - texts);
        double textWidth = std::max(0.0, left / double(texts));
        for (std::size_t i = 0; i < names.size(); ++i)
            widths[i] = isText(names[i]) ? textWidth : fixed;
    }
    double spacing = host ? kHostRowSpacing : 0;
    double x = row.x;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Each cell is as tall as its glyph and centred vertically, while its width stays the
        // share or fixed width that `drawGlyph` centres the glyph within.
        double height = glyphSize(names[i]).height;
        placed.push_back({ names[i], i, Rect { x, (s.height - height) / 2, widths[i], height } });
        x += widths[i] + spacing;
    }
    return placed;
}

// MARK: Drawing

void MeasuredShape::drawGlyph(const DrawContext& ctx, std::string_view name, const Rect& frame) const
{
    cairo_t* cr = ctx.cr;
    // A non-finite frame draws nothing and records nothing.
    if (!isFinite(frame))
        return;
    Color shapeInk = ink();
    CairoGuard guard(cr);
    auto placed = [&](Size natural) { return centred(natural, frame); };
    // The counter's outline is stroked in the ink, then the count is centred on one line inside
    // it, cut with an ellipsis when too wide.
    auto drawCounter = [&](Size box) {
        Rect outline = placed(box);
        Path path;
        path.addRoundedRect(outline, kCounterRadius, CornerStyle::Continuous);
        stroke(cr, path, StrokeStyle::butt(kGlyphStroke), shapeInk);
        Text count(tabCounterText(), Font { kCounterTextSize, FontWeight::Regular, face() });
        shapeInk.setSource(cr);
        count.draw(cr, outline, TextAlignment::Centre, true);
        ctx.record(ItemKind::Mark, "tab-counter", outline, shapeInk);
        ctx.recordText(count, outline, shapeInk);
    };

    switch (ruleFor(*this, name)) {
    case GlyphRule::Microphone: {
        Rect box = placed(SystemSymbol { "mic.fill" }.size(kMicPoints));
        shapeInk.setSource(cr);
        SystemSymbol { "mic.fill" }.draw(cr, box);
        ctx.record(ItemKind::Symbol, "mic.fill", box, shapeInk);
        break;
    }
    case GlyphRule::Sidebar: {
        // On version "18" the sidebar symbol takes the scheme's system blue; otherwise it
        // contrasts with the tint rather than taking the shape's ink.
        Color colour = pane.browserVersion == "18" ? systemBlue(scheme) : contrastingInk(tint);
        Rect box = placed(SystemSymbol { "sidebar.left" }.size(kSidebarPoints));
        colour.setSource(cr);
        SystemSymbol { "sidebar.left" }.draw(cr, box);
        ctx.record(ItemKind::Symbol, "sidebar.left", box, colour);
        break;
    }
    case GlyphRule::TabCounter:
        drawCounter(pane.browserId == "firefox-android" ? kFirefoxCounterFrame : kCounterFrame);
        break;
    case GlyphRule::ReplayTabCounter:
        drawCounter(kReplayCounterFrame);
        break;
    case GlyphRule::NavigationInk: {
        std::optional<Color> override;
        // Drawn chrome recolours the native ink to contrast with the tint, while a replay passes
        // no override.
        if (!nativePaintReplay)
            override = contrastingInk(tint);
        // The ink is drawn at the whole shape's size, centred on the cell, so a smaller cell does
        // not shrink it.
        NativeNavigationInk { shape["glyphPaint"], override }.draw(ctx, Rect::centred(frame.centre(), size()));
        break;
    }
    case GlyphRule::TabTitle: {
        Size s = size();
        // A shape 9 high draws its title at 9 and any shape 12 or more high draws it at 12; a
        // shape with no height draws nothing.
        double fontSize = std::min(s.height, kLargestTabTitleSize);
        if (!(fontSize > 0))
            break;
        // A replay shows the measured "nativeText" when present; otherwise the page title is
        // shown.
        std::string title = nativePaintReplay && shape["nativeText"].exists() ? shape["nativeText"].string() : pageTitle;
        Text text(title, Font { fontSize, FontWeight::Regular, face() });
        Rect box = Rect::centred(frame.centre(), s);
        shapeInk.setSource(cr);
        text.draw(cr, box, TextAlignment::Leading, true);
        ctx.recordText(text, box, shapeInk);
        break;
    }
    case GlyphRule::AddressText: {
        // This must use the same font size as `glyphSize` so that the cell height fits the text.
        bool wide = size().width >= kWideHostField && !contains(id(), "mini");
        Text text(addressText(pane, name), Font { wide ? kWideHostTextSize : kHostTextSize, FontWeight::Regular, face() });
        // A cell of zero width, as a crowded row can give, draws nothing.
        if (!(frame.width > 0))
            break;
        // Android panes start the address at the leading edge; all others centre it.
        bool leading = contains(pane.browserId, "android");
        shapeInk.setSource(cr);
        text.draw(cr, frame, leading ? TextAlignment::Leading : TextAlignment::Centre, true);
        ctx.recordText(text, frame, shapeInk);
        break;
    }
    case GlyphRule::Keyboard:
        break;
    case GlyphRule::Safari: {
        SafariGlyph glyph { safariGlyphName(*this, name), glyphLimit(name) };
        // Version "18" glyphs of "safari-ipados" are system blue; all others contrast with the
        // tint rather than taking the shape's ink.
        Color colour = pane.browserId == "safari-ipados" && pane.browserVersion == "18" ? systemBlue(scheme) : contrastingInk(tint);
        if (isDisabledNavigation(*this, name))
            colour = colour.opacity(kSafariDisabledOpacity);
        Rect box = placed(glyph.frameSize());
        colour.setSource(cr);
        glyph.draw(cr, box.origin());
        ctx.record(ItemKind::Glyph, glyph.name, box, colour);
        break;
    }
    case GlyphRule::Chrome: {
        double limit = glyphLimit(name);
        ChromeGlyph glyph { chromeGlyphName(name), limit, kGlyphStroke };
        Color colour = isDisabledNavigation(*this, name) ? shapeInk.opacity(kChromeDisabledOpacity) : shapeInk;
        Rect box = placed(glyph.frameSize());
        colour.setSource(cr);
        glyph.draw(cr, box.origin());
        ctx.record(ItemKind::Glyph, glyph.name, box, colour);
        break;
    }
    }
}

void MeasuredShape::drawContent(const DrawContext& ctx, const Color& shapeInk) const
{
    cairo_t* cr = ctx.cr;
    Size s = size();
    switch (content()) {
    case Content::TabStrip: {
        Text title(pageTitle, Font { kTabStripTitleSize, FontWeight::Regular, face() });
        // The title is inset 36 from both sides, so it shows only on strips wider than 72.
        Rect titleFrame { kTabStripTitleInset, 0, s.width - 2 * kTabStripTitleInset, s.height };
        shapeInk.setSource(cr);
        if (titleFrame.width > 0) {
            title.draw(cr, titleFrame, TextAlignment::Centre, true);
            ctx.recordText(title, titleFrame, shapeInk);
        }
        ChromeGlyph close { "close-tab", kCloseTabSize, kGlyphStroke };
        // In a 36-high strip, the 13-high close box starts at y = (36 - 13) / 2 = 11.5.
        Point origin { kCloseTabInset, (s.height - kCloseTabSize) / 2 };
        shapeInk.setSource(cr);
        close.draw(cr, origin);
        ctx.record(ItemKind::Glyph, close.name, Rect::of(origin, close.frameSize()), shapeInk);
        break;
    }
    case Content::SecuredAddress: {
        // The icon positions are screen x values from the artwork, and subtracting the shape's x
        // makes them local. With the viewport and the shape both at x = 0, the text runs from 80
        // to 8 before the trailing edge.
        double x = shape["rect"][0].number();
        double start = shape["securityIcon"]["urlStartX"].number() - x;
        // This goes through `drawGlyph`, so the text follows the address-text rule and its font
        // size.
        drawGlyph(ctx, "url", { start, 0, s.width - kSecuredTrailingInset - start, s.height });
        ChromeGlyph warning { "http-warning-triangle", kSecurityIconSize, kGlyphStroke };
        Rect box = Rect::centred({ shape["securityIcon"]["centreX"].number() - x, s.height / 2 }, warning.frameSize());
        if (isFinite(box)) {
            shapeInk.setSource(cr);
            warning.draw(cr, box.origin());
            ctx.record(ItemKind::Glyph, warning.name, box, shapeInk);
        }
        break;
    }
    case Content::Column:
    case Content::Row:
        for (const Item& item : items()) {
            // With a probe, every glyph except the keyboard is keyed and reported; the dual-screen
            // drop applies only when no probe is installed.
            if (probe && item.name != "system-keyboard") {
                std::string key = glyphKey(item.name, item.index);
                // An omitted glyph keeps its place and reports its frame, but shows nothing.
                if (probe->omitted != key)
                    drawGlyph(ctx, item.name, item.frame);
                if (ctx.anchors)
                    ctx.anchors->report(cr, key, item.frame);
            } else {
                // In the closed posture of the dual-screen phone, the tab glyph moves down by 2.
                bool drops = pane.deviceId == "iphone-duo" && pane.postureId == "closed" && item.name == "tabs";
                drawGlyph(ctx, item.name, drops ? item.frame.offsetBy(0, kDuoTabsDrop) : item.frame);
            }
        }
        break;
    }
}

void MeasuredShape::drawSelectedTab(const DrawContext& ctx) const
{
    Path tab;
    // The selected tab sits at a fixed place in shape coordinates, whatever the strip's size,
    // painted in the tablet toolbar colour.
    tab.addRoundedRect(kSelectedTab, CornerRadii { kSelectedTabRadius, kSelectedTabRadius, 0, 0 }, CornerStyle::Continuous);
    Color colour = androidToolbarColor(pane, true);
    lumora::fill(ctx.cr, tab, colour);
    ctx.record(ItemKind::Tab, "selected-tab", kSelectedTab, colour);
}

void MeasuredShape::draw(const DrawContext& ctx) const
{
    Size s = size();
    // A shape without area has nothing to show, and a non-finite one must not reach Cairo.
    if (!allFinite(s.width, s.height) || !(s.width > 0) || !(s.height > 0))
        return;
    Rect box { 0, 0, s.width, s.height };
    // When `drawable` returns false for the box, nothing is drawn.
    if (!drawable(ctx.cr, box))
        return;
    double radius = shape["radius"].number();
    // A non-finite radius counts as 0.
    if (!std::isfinite(radius))
        radius = 0;
    Color shapeInk = ink();
    const std::string shapeRole = role();
    const std::string& name = id().empty() ? std::string("measured-shape") : id();

    if (shapeRole == "opaque") {
        Color colour = fill();
        Path background;
        // The radius is clamped to half the shorter side, so a radius of 30 on a 200 by 40 shape
        // gives 20.
        background.addRoundedRect(box, std::clamp(radius, 0.0, std::min(s.width, s.height) / 2), CornerStyle::Continuous);
        lumora::fill(ctx.cr, background, colour);
        ctx.record(ItemKind::Shape, name, box, colour);
        drawContent(ctx, shapeInk);
        // The selected tab is drawn after the content, so it lies above the strip's glyphs.
        if (id() == "browser-tabstrip" && !nativePaintReplay)
            drawSelectedTab(ctx);
    } else if (shapeRole == "glyph-region" || shapeRole == "keyboard-panel") {
        drawContent(ctx, shapeInk);
    } else {
        GlassShape glass { tint, radius, composited, false };
        // Glass draws its surface and calls back for the content; the colour passed to the
        // callback is not used.
        glass.draw(ctx, box, name, [&](const Color&) { drawContent(ctx, shapeInk); });
    }
}

}
