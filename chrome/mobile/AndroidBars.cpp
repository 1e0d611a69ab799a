/*
 * Draws a mobile browser's bars: the system navigation bar, a tablet tab strip, a bottom toolbar
 * or an address bar, chosen by bar.kind and the pane's browser id. draw() first fills and records
 * the whole bar in the background colour. It then moves the origin to contentFrame(), which leaves
 * room for camera circles, and hands the remaining size to one drawer. The free colour functions
 * choose per-browser colours from browser-id substrings and the theme, and their tests run in
 * order, so an earlier match hides a later one. Every painted piece is also recorded in the
 * DrawContext with a kind and a name.
 */
#include "chrome/mobile/AndroidBars.h"

#include "chrome/desktop/DesktopControlShape.h"
#include "chrome/kit/BrowserBarParts.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/ChromeGlyph.h"
#include "chrome/kit/Layout.h"
#include "chrome/kit/Path.h"
#include "chrome/kit/Text.h"
#include "chrome/mobile/SafariGlyph.h"

#include <algorithm>

namespace lumora {

using barparts::contains;

namespace {

// The room kept between a camera circle and the controls beside it.
constexpr double kCameraClearance = 8;

// The tab strip of a tablet browser: one selected tab, flared into the toolbar below it, and
// the new-tab button after it.
constexpr double kTabLeading = 12;
// The tab's top inset below the strip's top edge; it is clamped to the strip's height where it is
// used.
constexpr double kTabTop = 6;
// The widest the selected tab grows; a narrower strip gets a narrower tab.
constexpr double kTabWidest = 240;
constexpr double kTabPadding = 12;
constexpr double kTabGlyphSpacing = 8;
constexpr double kFaviconSize = 16;
constexpr double kTabCloseSize = 14;
constexpr double kTabTitleSize = 13;
constexpr double kNewTabSize = 20;
// The distance from the tab's right edge to the centre of the new-tab button.
constexpr double kNewTabSpacing = 28;

// Only the exact string "dark" counts as dark; any other theme, including an empty one, is drawn
// light.
bool isDark(const Pane& pane)
{
    return pane.theme == "dark";
}

// Text cut to one line inside `frame`, aligned as asked; recorded at the size it shows.
void drawLine(const DrawContext& ctx, const Text& text, const Rect& frame, TextAlignment alignment, const Color& ink)
{
    // Writing the test as !(width > 0) also rejects a NaN width, not just zero and negative
    // widths.
    if (!(frame.width > 0) || !drawable(ctx.cr, frame))
        return;
    {
        // The guard restores the Cairo state, so the text's source colour does not carry into
        // later fills.
        CairoGuard guard(ctx.cr);
        ink.setSource(ctx.cr);
        text.draw(ctx.cr, frame, alignment, true);
    }
    // The recorded frame is the text's ideal width, clipped to the frame and placed by the
    // alignment. For example, with frame x 10 and width 100 and an ideal width of 40, centred
    // gives x = 60 − 20 = 40 and trailing gives 110 − 40 = 70.
    Size ideal = text.idealSize();
    double width = std::min(ideal.width, frame.width);
    double x = frame.x;
    if (alignment == TextAlignment::Centre)
        x = frame.midX() - width / 2;
    else if (alignment == TextAlignment::Trailing)
        x = frame.maxX() - width;
    // The recorded box is centred on the frame's middle at the ideal height, even where that
    // height is greater than the frame's.
    ctx.recordText(text.text(), { x, frame.midY() - ideal.height / 2, width, ideal.height }, ink);
}

// The rectangle, not the rounded path, is recorded as the field's frame.
void fillField(const DrawContext& ctx, const Path& shape, const Rect& rect, const Color& color)
{
    fill(ctx.cr, shape, color);
    ctx.record(ItemKind::Field, "address-field", rect, color);
}

}

// The exact "firefox-ios" id is tested before the "firefox" substring. For example, firefox-ios in
// dark gives 2B2A33, where other Firefox ids give 1C1B22.
Color androidToolbarColor(const Pane& pane, bool navigationBar)
{
    bool dark = isDark(pane);
    const std::string& browser = pane.browserId;
    if (browser == "firefox-ios")
        return Color::hex(dark ? "2B2A33" : "F0F0F4");
    if (contains(browser, "firefox"))
        return Color::hex(dark ? "1C1B22" : (pane.browserVersion.starts_with("160") ? "F7F6FB" : "F9F9FB"));
    if (contains(browser, "samsung"))
        return Color::hex(dark ? "171717" : "FCFCFC");
    // The lavender-white behind the system navigation is Chrome's; Edge keeps its toolbar's white.
    bool lavender = navigationBar && !contains(browser, "edge");
    // Chrome and every browser not matched above end here; lavender shows only in the light theme,
    // when navigationBar is set and the id has no "edge".
    return Color::hex(dark ? "202124" : (lavender ? "FAF8FF" : "FFFFFF"));
}

// Firefox, Samsung and Edge strips reuse their address-field colour (not the alternate); every
// other browser gets the fixed strip tones.
Color androidTabStripColor(const Pane& pane)
{
    bool dark = isDark(pane);
    const std::string& browser = pane.browserId;
    if (contains(browser, "firefox") || contains(browser, "samsung") || contains(browser, "edge"))
        return androidAddressFieldColor(pane, false);
    // Chrome's strip is the tinted surface its status bar takes on tablets.
    return Color::hex(dark ? "1E1E24" : "E7E7F3");
}

// The tests run in this order: firefox-ios with a top toolbar, firefox-ios, any Firefox (the 160
// tone only when the id also has "android"), ids ending in "ios", Edge or Samsung, and last the
// default, where alternate picks E5E5F2 in the light theme.
Color androidAddressFieldColor(const Pane& pane, bool alternate)
{
    bool dark = isDark(pane);
    const std::string& browser = pane.browserId;
    if (browser == "firefox-ios" && pane.layoutId == "toolbar-top")
        return Color::hex(dark ? "3A3944" : "CFCFD8");
    if (browser == "firefox-ios")
        return Color::hex(dark ? "1C1B22" : "FFFFFF");
    if (contains(browser, "firefox")) {
        bool firefox160 = pane.browserVersion.starts_with("160") && contains(browser, "android");
        return Color::hex(dark ? "42414D" : (firefox160 ? "E3E2E7" : "F0F0F4"));
    }
    if (browser.ends_with("ios") || contains(browser, "edge") || contains(browser, "samsung"))
        return Color::hex(dark ? "3C4043" : "F1F3F4");
    return Color::hex(dark ? "303134" : (alternate ? "E5E5F2" : "EDF1F7"));
}

Size AndroidBars::size() const
{
    // The width comes from the current viewport and the height from the bar's measurement.
    return { resolved.current().w, bar.height };
}

// Spec names are renamed to glyph names: counted-tabs becomes tabs, star becomes bookmark, and
// menu becomes hamburger only for Samsung and Edge.
std::vector<std::string> AndroidBars::toolbarControls() const
{
    bool samsungOrEdge = contains(pane.browserId, "samsung") || contains(pane.browserId, "edge");
    std::vector<std::string> controls;
    for (const JSON& element : bar.spec["ui"]["controls"].array()) {
        std::string name = element.string();
        if (name == "counted-tabs")
            name = "tabs";
        else if (name == "star")
            name = "bookmark";
        else if (name == "menu" && samsungOrEdge)
            name = "hamburger";
        controls.push_back(std::move(name));
    }
    // The per-browser default sets are used only when the spec lists no controls at all.
    if (!controls.empty())
        return controls;
    if (contains(pane.browserId, "samsung"))
        return { "back", "forward", "home", "bookmark", "tabs", "hamburger" };
    if (contains(pane.browserId, "edge"))
        return { "back", "forward", "copilot", "tabs", "hamburger" };
    return { "back", "forward", "plus", "tabs", "menu" };
}

Rect AndroidBars::contentFrame() const
{
    Size frame = size();
    // The frame is in bar coordinates and starts as the whole bar.
    Rect content = Rect::of({}, frame);
    // A navigation bar belongs to the system, which centres its handle and buttons on the screen.
    if (bar.kind == "nav")
        return content;
    Viewport current = resolved.current();
    // Camera circles that reach into the bar (a cover screen's cameras) take their side of it:
    // the controls are laid out beside them.
    double left = content.minX(), right = content.maxX();
    for (const JSON& circle : resolved.cutout()["circles"].array()) {
        double d = circle["d"].number();
        // A circle's centre is converted from screen coordinates to bar coordinates by subtracting
        // the bar's y and the viewport's x.
        double cy = circle["cy"].number() - bar.y;
        double cx = circle["cx"].number() - current.x;
        // A circle with no positive diameter, or one that does not overlap the bar vertically, is
        // ignored. For example, with a bar height of 56 and cy 70, d 20, the circle's top is at
        // 60, so it is skipped.
        if (!(d > 0) || !(cy + d / 2 > 0) || !(cy - d / 2 < frame.height))
            continue;
        // A circle in the left half pushes the left edge past it: cx 30 with d 20 gives left = 30
        // + 10 + 8 = 48. A circle in the right half pulls the right edge in the same way.
        if (cx < frame.width / 2)
            left = std::max(left, cx + d / 2 + kCameraClearance);
        else
            right = std::min(right, cx - d / 2 - kCameraClearance);
    }
    content.x = left;
    // When circles close in from both sides past each other, the width is clamped to 0 rather than
    // going negative.
    content.width = std::max(right - left, 0.0);
    return content;
}

void AndroidBars::draw(const DrawContext& ctx) const
{
    Size frame = size();
    // A non-finite or negative bar size draws and records nothing.
    if (!allFinite(frame.width, frame.height) || frame.width < 0 || frame.height < 0)
        return;
    // The guard also undoes the translation made below when draw returns.
    CairoGuard guard(ctx.cr);
    Rect whole = Rect::of({}, frame);
    fillRect(ctx.cr, whole, background);
    ctx.record(ItemKind::Shape, "background", whole, background);
    // This ink contrasts with the bar's background and goes to the navigation, Firefox and Chrome
    // drawers.
    Color ink = contrastingInk(background);

    Rect content = contentFrame();
    // Only x moves, since circles only narrow the bar. A failed translation stops here, after the
    // background has already been painted and recorded.
    if (!isFinite(content) || !translate(ctx.cr, content.x, 0))
        return;
    // From here on the drawers see only the content size, not the whole bar's.
    frame = content.size();

    // The kinds nav, tabs and toolbar are tested first; any other kind is an address bar, and the
    // browser id picks which one.
    if (bar.kind == "nav")
        drawNavigation(ctx, frame, ink);
    else if (bar.kind == "tabs")
        drawTabStrip(ctx, frame);
    else if (bar.kind == "toolbar")
        drawToolbar(ctx, frame);
    else if (contains(pane.browserId, "samsung") || contains(pane.browserId, "edge"))
        drawSamsungEdgeAddress(ctx, frame);
    else if (contains(pane.browserId, "firefox") && contains(pane.browserId, "android"))
        drawFirefoxAddress(ctx, frame, ink);
    else
        drawChromeAddress(ctx, frame, ink);
}

void AndroidBars::drawNavigation(const DrawContext& ctx, Size frame, const Color& ink) const
{
    double middle = frame.height / 2;
    // Three-button mode repaints the bar in the toolbar colour (without the navigation lavender)
    // over the background.
    if (pane.navigationMode == "3-button") {
        Color fill = androidToolbarColor(pane, false);
        fillRect(ctx.cr, Rect::of({}, frame), fill);
        ctx.record(ItemKind::Shape, "navigation-bar", Rect::of({}, frame), fill);
        const char* glyphs[] = { "triangle", "circle", "square" };
        // The three glyph centres sit at 20%, 50% and 80% of the width; a width of 400 gives 80,
        // 200 and 320.
        for (int i = 0; i < 3; ++i)
            barparts::drawGlyph(ctx, ChromeGlyph { glyphs[i], 18, 2 }, { frame.width * (0.2 + 0.3 * i), middle }, ink);
        return;
    }
    // Gesture navigation: the handle, wider on tablets.
    double width = contains(resolved.deviceName, "Tablet") ? 220 : 108;
    // A 4-high pill with a radius of 2 is a full capsule.
    Rect pill = Rect::centred({ frame.width / 2, middle }, { width, 4 });
    Path capsule;
    capsule.addRoundedRect(pill, 2, CornerStyle::Continuous);
    Color pillInk = ink.opacity(0.6);
    fill(ctx.cr, capsule, pillInk);
    ctx.record(ItemKind::Shape, "gesture-pill", pill, pillInk);
}

void AndroidBars::drawTabStrip(const DrawContext& ctx, Size frame) const
{
    Color strip = androidTabStripColor(pane);
    Rect whole = Rect::of({}, frame);
    fillRect(ctx.cr, whole, strip);
    ctx.record(ItemKind::Shape, "tab-strip", whole, strip);

    // The selected tab takes the bar's fill, the toolbar's colour, so it joins the toolbar below.
    double width = std::min(kTabWidest, frame.width - kTabLeading - kNewTabSpacing - kNewTabSize);
    // The top is clamped to the frame, so a strip shorter than 6 yields a zero-height tab instead
    // of a negative one.
    Rect tab { kTabLeading, std::min(kTabTop, frame.height), std::max(width, 0.0), std::max(frame.height - kTabTop, 0.0) };
    // A zero-sized tab skips the tab and its contents, but the plus below can still be drawn.
    if (tab.width > 0 && tab.height > 0) {
        // The tab is filled with the bar's background, not the strip colour.
        fill(ctx.cr, DesktopControlShape { true, 0 }.path(tab), background);
        ctx.record(ItemKind::Tab, "tab", tab, background, "android-tab");
        Color ink = contrastingInk(background);
        double middle = tab.midY();
        ChromeGlyph favicon { "favicon", kFaviconSize, 1.4 };
        ChromeGlyph close { "close-tab", kTabCloseSize, 1.6 };
        barparts::drawGlyph(ctx, favicon, { tab.x + kTabPadding + kFaviconSize / 2, middle }, ink);
        barparts::drawGlyph(ctx, close, { tab.maxX() - kTabPadding - kTabCloseSize / 2, middle }, ink);
        // The title fills the gap between the favicon and the close glyph. A tab at x 12 with
        // width 240 gives left = 48 and right = 218, so a width of 170.
        double left = tab.x + kTabPadding + kFaviconSize + kTabGlyphSpacing;
        double right = tab.maxX() - kTabPadding - kTabCloseSize - kTabGlyphSpacing;
        drawLine(ctx, Text(host, Font::android(kTabTitleSize)), { left, tab.y, right - left, tab.height }, TextAlignment::Leading, ink);
    }
    // The plus sits 28 past the tab's right edge and is drawn only when its right half fits. A tab
    // ending at 252 puts it at 280, which needs a width of at least 290.
    Point plus { tab.maxX() + kNewTabSpacing, tab.midY() };
    if (plus.x + kNewTabSize / 2 <= frame.width)
        barparts::drawGlyph(ctx, ChromeGlyph { "plus", kNewTabSize, 1.8 }, plus, contrastingInk(strip));
}

void AndroidBars::drawToolbar(const DrawContext& ctx, Size frame) const
{
    bool samsungOrEdge = contains(pane.browserId, "samsung") || contains(pane.browserId, "edge");
    Color toolbarInk = Color::hex(isDark(pane) ? "E8EAED" : "5F6368");
    std::vector<std::string> controls = toolbarControls();
    // The content width is split into one equal cell per control.
    std::vector<Rect> cells = equalCells(Rect::of({}, frame), int(controls.size()));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string& control = controls[i];
        // Each control's opacity comes from cellOpacity, which is given the back and forward
        // flags.
        Color ink = toolbarInk.opacity(barparts::cellOpacity(control, canGoBack, canGoForward));
        Point centre = cells[i].centre();
        if (control == "tabs")
            drawTabCounter(ctx, centre, ink);
        else if (control == "copilot")
            barparts::drawCopilot(ctx, centre, ink);
        else
            barparts::drawGlyph(ctx, ChromeGlyph { samsungOrEdge ? control : barparts::arrowVariant(control), 24, 1.8 }, centre, ink);
    }
}

void AndroidBars::drawTabCounter(const DrawContext& ctx, Point centre, const Color& ink) const
{
    // Firefox with a version beginning "160" gets a 22×16 counter box; every other browser gets
    // 21×21.
    bool firefox160 = contains(pane.browserId, "firefox") && pane.browserVersion.starts_with("160");
    barparts::TabCounter counter { barparts::tabCountText(pane), Font::android(11, FontWeight::Medium),
        firefox160 ? Size { 22, 16 } : Size { 21, 21 }, 2 };
    counter.draw(ctx, centre, ink);
}

void AndroidBars::drawSamsungEdgeAddress(const DrawContext& ctx, Size frame) const
{
    bool dark = isDark(pane);
    // The field is 40 high and 12 in from each side, so a 360-wide bar gives a 336-wide capsule.
    Rect field = Rect::centred({ frame.width / 2, frame.height / 2 }, { frame.width - 24, 40 });
    if (!(field.width > 0))
        return;
    Path capsule;
    capsule.addRoundedRect(field, field.height / 2, CornerStyle::Continuous);
    fillField(ctx, capsule, field, Color::hex(dark ? "303134" : "F0F0F0"));
    Color ink = contrastingInk(Color::hex(dark ? "2A2A2A" : "F0F0F0"));

    // The lock and the host, centred between insets of 44; the reload symbol at the right end.
    Rect inner = field.insetBy(44, 0);
    ChromeGlyph lock { "lock", 15, 1.6 };
    Text host(this->host, Font::android(15));
    double spacing = 5;
    // The host's width is limited to whatever the inner width leaves after the lock and the
    // spacing, and never drops below 0.
    double textWidth = std::clamp(host.idealSize().width, 0.0, std::max(inner.width - lock.size - spacing, 0.0));
    RowLayout row = layoutRow({ lock.frameSize(), { textWidth, host.idealSize().height } }, spacing);
    // The lock-and-host row is centred in the inner rectangle, and each item is shifted by the
    // placed origin.
    Rect placed = centred(row.size, inner);
    barparts::drawGlyph(ctx, lock, row.items[0].offsetBy(placed.x, placed.y).centre(), ink);
    if (textWidth > 0)
        drawLine(ctx, host, row.items[1].offsetBy(placed.x, placed.y), TextAlignment::Leading, ink);

    SafariGlyph reload { "reload" };
    Size reloadSize = reload.frameSize();
    // Aligning within a field shortened by 12 puts the reload symbol 12 in from the field's right
    // edge.
    Rect reloadFrame = aligned(reloadSize, { field.x, field.y, field.width - 12, field.height }, Alignment::Trailing);
    {
        CairoGuard guard(ctx.cr);
        ink.setSource(ctx.cr);
        reload.draw(ctx.cr, reloadFrame.origin());
    }
    ctx.record(ItemKind::Symbol, "reload", reloadFrame, ink);
}

void AndroidBars::drawFirefoxAddress(const DrawContext& ctx, Size frame, const Color& ink) const
{
    bool dark = isDark(pane);
    double middle = frame.height / 2;
    // The field starts at x 8 and ends 96 short of the right edge, leaving room for the counter at
    // width − 68 and the menu at width − 24.
    Rect field { 8, middle - 20, frame.width - 104, 40 };
    if (field.width > 0) {
        Color fieldFill = Color::hex(dark ? "42414D" : "F0F0F4");
        Color fieldInk = contrastingInk(fieldFill);
        Path shape;
        shape.addRoundedRect(field, 8, CornerStyle::Continuous);
        fillField(ctx, shape, field, fieldFill);

        // The guard keeps the clip to the field's contents; it is released before the counter and
        // menu are drawn outside the field.
        CairoGuard guard(ctx.cr);
        // If clipping fails, the shield, lock and host are all skipped, while the field fill
        // stays.
        if (clip(ctx.cr, shape)) {
            // The shield is 22 for a version beginning "160" and 18 otherwise, and the lock and
            // text move along with it.
            ChromeGlyph shield { "shield", pane.browserVersion.starts_with("160") ? 22.0 : 18.0, 1.6 };
            ChromeGlyph lock { "lock", 14, 1.6 };
            double x = field.x + 12;
            barparts::drawGlyph(ctx, shield, { x + shield.size / 2, middle }, fieldInk);
            x += shield.size + 4;
            barparts::drawGlyph(ctx, lock, { x + lock.size / 2, middle }, fieldInk);
            x += lock.size + 4 + 8;
            drawLine(ctx, Text(host, Font::android(15)), { x, field.y, field.maxX() - x, field.height }, TextAlignment::Leading,
                fieldInk);
        }
    }
    drawTabCounter(ctx, { frame.width - 68, middle }, ink);
    barparts::drawGlyph(ctx, ChromeGlyph { "menu", 24, 2 }, { frame.width - 24, middle }, ink);
}

void AndroidBars::drawChromeAddress(const DrawContext& ctx, Size frame, const Color& ink) const
{
    bool dark = isDark(pane);
    // Only the exact id "chrome-android" gets the home glyph and the 56 leading inset; other
    // browsers start the field at 16.
    bool chrome = pane.browserId == "chrome-android";
    double middle = frame.height / 2;
    double leading = chrome ? 56 : 16;
    // The taller field applies only to Chrome with its toolbar at the bottom.
    double fieldHeight = chrome && pane.layoutId == "toolbar-bottom" ? 44 : 40;
    if (chrome)
        barparts::drawGlyph(ctx, ChromeGlyph { "home-outline", 20, 1.6 }, { 28, middle }, ink);

    // The field spans from the leading edge to 104 short of the right edge; a bar too narrow for
    // it shows none.
    double width = frame.width - 104 - leading;
    // Chrome on a 412-wide bar gives a field of 412 − 104 − 56 = 252.
    if (width > 0) {
        Rect field { leading, middle - fieldHeight / 2, width, fieldHeight };
        Color fieldFill = Color::hex(dark ? "303134" : "EDF2FA");
        Color fieldInk = contrastingInk(fieldFill);
        Path capsule;
        capsule.addRoundedRect(field, fieldHeight / 2, CornerStyle::Continuous);
        fillField(ctx, capsule, field, fieldFill);

        CairoGuard guard(ctx.cr);
        if (clip(ctx.cr, capsule)) {
            ChromeGlyph tune { "tune", 18, 1.6 };
            double x = field.x + 14;
            barparts::drawGlyph(ctx, tune, { x + tune.size / 2, middle }, fieldInk);
            x += tune.size + 8;
            drawLine(ctx, Text(host, Font::android(16)), { x, field.y, field.maxX() - x, field.height }, TextAlignment::Leading,
                fieldInk);
        }
    }
    // The counter and the menu sit in the 104 left free to the right of the field, at width − 72
    // and width − 28.
    drawTabCounter(ctx, { frame.width - 72, middle }, ink);
    barparts::drawGlyph(ctx, ChromeGlyph { "menu", 24, 2 }, { frame.width - 28, middle }, ink);
}

}
