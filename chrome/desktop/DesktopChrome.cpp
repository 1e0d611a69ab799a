/*
 * Draws one desktop browser bar. draw fills and records the background, then uses drawsNative and
 * the bar kind to choose between a clipped replay of the recorded window chrome and the generic
 * tab strip or toolbar. The generic paths push RowItems in drawing order, lay them out with
 * desktopparts::layoutRow and a fixed gap, and then read the returned frames back by index, so the
 * push order and the read order must stay in step. Text widths are capped before layout, so the
 * title and the host shrink instead of pushing later items out of the row. Each filled shape is
 * also reported through ctx.record with a kind and a name.
 */
#include "chrome/desktop/DesktopChrome.h"

#include "chrome/desktop/DesktopNative.h"
#include "chrome/desktop/DesktopParts.h"
#include "chrome/desktop/GnomeWindowButtons.h"
#include "chrome/desktop/WindowsCaptionButtons.h"
#include "chrome/kit/BrowserBarParts.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Layout.h"
#include "chrome/kit/Path.h"
#include "chrome/kit/Text.h"
#include "core/base/URLComponents.h"

#include <algorithm>
#include <variant>
#include <vector>

namespace lumora {

using desktopparts::RowItem;

namespace {

// Opacity of the back or forward glyph when there is nowhere to go in that direction.
constexpr double kDisabledOpacity = 0.35;
// Opacity of the "Not Secure" label shown in place of the lock.
constexpr double kSecondaryOpacity = 0.5;
// Stroke width passed with every vocabulary glyph this file draws.
constexpr double kGlyphStroke = 1.6;

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// A trailing control of the toolbar: a glyph of the vocabulary, a platform symbol at a point
// size, or Edge's assistant button.
struct GlyphControl {
    std::string name;
    double size;
};
struct SymbolControl {
    std::string name;
    double pointSize;
    std::string label;
};
struct CopilotControl { };
using TrailingControl = std::variant<GlyphControl, SymbolControl, CopilotControl>;

// Picks the trailing controls by exact browser id, listed leading to trailing. Any other id,
// including an empty one, gets the profile symbol and the menu glyph. An empty label string is
// passed to drawSymbol as it stands.
std::vector<TrailingControl> trailingControls(const std::string& browserId)
{
    if (browserId == "safari-desktop")
        return { GlyphControl { "share", 18 }, GlyphControl { "plus", 18 }, GlyphControl { "tabs", 18 } };
    if (browserId == "firefox-desktop")
        return { SymbolControl { "line.3.horizontal", 17, {} } };
    if (browserId == "edge-desktop") {
        return { SymbolControl { "star", 18, "Favourites" }, SymbolControl { "puzzlepiece.extension", 18, "Extensions" },
            SymbolControl { "person.crop.circle", 19, "Profile" }, GlyphControl { "more", 19 }, CopilotControl {} };
    }
    return { SymbolControl { "person.crop.circle", 19, {} }, GlyphControl { "menu", 18 } };
}

// The size a control reserves in the row. A glyph is a square of its own size, a symbol takes the
// size desktopparts measures for it, and the assistant button takes a fixed 24 by 24.
Size controlSize(const TrailingControl& control)
{
    if (auto* glyph = std::get_if<GlyphControl>(&control))
        return { glyph->size, glyph->size };
    if (auto* symbol = std::get_if<SymbolControl>(&control))
        return desktopparts::symbolSize(symbol->name, symbol->pointSize);
    return { 24, 24 };
}

}

bool DesktopChrome::isWindows() const
{
    return resolved.raw["platform"].string() == "windows" || pane.deviceId.starts_with("windows-") || pane.deviceId == "surface-pro";
}

// Kinds are matched by substring, so any kind containing "menu" or "taskbar" is skipped. The first
// bar that qualifies sets origin and later ones can only lower it: top bars at y 66 and 28 give
// 28.
double DesktopChrome::topChromeOrigin() const
{
    bool found = false;
    double origin = 0;
    for (const ChromeBar& other : resolved.bars()) {
        if (contains(other.kind, "menu") || contains(other.kind, "taskbar") || other.edge != "top")
            continue;
        origin = found ? std::min(origin, other.y) : other.y;
        found = true;
    }
    return origin;
}

bool DesktopChrome::drawsNative() const
{
    // An absent tab count counts as one tab. A count of 0, or of 2 or more, falls back to the
    // generic drawing.
    return resolved.desktopChrome.exists() && (!pane.tabCount || *pane.tabCount == 1);
}

// The origin moves the recording by the bar's distance below the topmost bar. With topChromeOrigin
// 0, a toolbar whose bar.y is 40 and whose frame starts at y 40 gets origin y 0, so the
// recording's top stays on the topmost bar while the clip shows only rows 40 onward.
DesktopChrome::NativeSlice DesktopChrome::nativeSlice(const Rect& frame) const
{
    // Every bar is clipped to its own frame, also where the descriptor has no tab strip: unclipped,
    // each bar would paint the whole window chrome over its neighbours.
    return { { frame.x, frame.y + topChromeOrigin() - bar.y }, frame };
}

Color DesktopChrome::background() const
{
    if (pane.theme == "dark")
        return Color::hex("292A2D");
    return Color::hex(bar.kind == "tabs" ? "DEE1E6" : "FFFFFF");
}

Color DesktopChrome::ink() const
{
    return pane.theme == "dark" ? Color::white() : Color::black();
}

void DesktopChrome::draw(const DrawContext& ctx, const Rect& frame) const
{
    // A negative or NaN width or height fails the comparison and draws nothing, and so does a
    // frame that drawable rejects.
    if (!(frame.width >= 0 && frame.height >= 0) || !drawable(ctx.cr, frame))
        return;
    CairoGuard guard(ctx.cr);
    Color fillColor = background();
    fillRect(ctx.cr, frame, fillColor);
    ctx.record(ItemKind::Shape, "background", frame, fillColor);

    // A bar of any kind other than "tabs", "address" or "toolbar" gets only its background.
    if (drawsNative())
        drawNative(ctx, frame);
    else if (bar.kind == "tabs")
        drawTabStrip(ctx, frame);
    else if (bar.kind == "address" || bar.kind == "toolbar")
        drawToolbar(ctx, frame);
}

void DesktopChrome::drawNative(const DrawContext& ctx, const Rect& frame) const
{
    NativeSlice slice = nativeSlice(frame);
    CairoGuard guard(ctx.cr);
    // A sharp clip: the slices of neighbouring bars meet without a seam.
    cairo_set_antialias(ctx.cr, CAIRO_ANTIALIAS_NONE);
    Path clipPath;
    clipPath.addRect(slice.clip);
    // If the clip cannot be set, this bar shows only its background.
    if (!clip(ctx.cr, clipPath))
        return;
    // Antialiasing returns to the default once the clip is in place, so only the clip edge is
    // sharp and the replayed drawing is smoothed.
    cairo_set_antialias(ctx.cr, CAIRO_ANTIALIAS_DEFAULT);
    DesktopNative { pane, resolved, resolved.desktopChrome, title, canGoBack, canGoForward, ctx.scheme, nativeResources }.draw(ctx,
        slice.origin);
}

void DesktopChrome::drawTabStrip(const DrawContext& ctx, const Rect& frame) const
{
    bool windows = isWindows();
    // A Linux window has GNOME's buttons at the trailing end instead of the traffic lights.
    bool linux = !windows && isLinuxDesktop(resolved, pane.deviceId);
    // Exactly one of the three window-button styles applies.
    bool trafficLights = !windows && !linux;
    Color ink = this->ink();
    // The tab is 5 points shorter than the bar and never negative: a 40-point bar gives a 35-point
    // tab.
    double tabHeight = std::max(bar.height - 5, 0.0);

    // frames[i++] below reads these items back in order, so the optional traffic-light item has to
    // stay first.
    std::vector<RowItem> items;
    if (trafficLights)
        items.push_back(RowItem::fixed(76, 12));
    items.push_back(RowItem::fixed(230, tabHeight));
    items.push_back(RowItem::fixed(16, 16));
    items.push_back(RowItem::spacer());
    // The Windows and Linux buttons only reserve width, with height 0 so they do not raise the
    // row. They are drawn afterwards against the whole frame, not against their reserved frames.
    if (windows)
        items.push_back(RowItem::fixed(WindowsCaptionButtons::width, 0));
    if (linux)
        items.push_back(RowItem::fixed(GnomeWindowButtons::width, 0));
    // The row is as tall as its tallest item: with traffic lights on a 40-point bar, max(12, 35,
    // 16) gives 35.
    double rowHeight = 0;
    for (const RowItem& item : items)
        rowHeight = std::max(rowHeight, item.size.height);
    // The row sits on the bar's bottom edge.
    Rect row { frame.x + 8, frame.maxY() - rowHeight, frame.width - 16, rowHeight };
    auto frames = desktopparts::layoutRow(items, row, 12);

    std::size_t i = 0;
    if (trafficLights) {
        const Rect& buttons = frames[i++];
        // Three 12-point dots with 7-point gaps span 50 points, so the first dot starts 25 points
        // left of the reserved frame's centre.
        double x = buttons.midX() - (3 * 12 + 2 * 7) / 2.0;
        for (std::string_view hex : trafficLightColors) {
            Rect circle { x, buttons.midY() - 6, 12, 12 };
            Color color = Color::hex(hex);
            Path dot;
            dot.addEllipse(circle);
            fill(ctx.cr, dot, color);
            ctx.record(ItemKind::Shape, "window-button", circle, color);
            x += 12 + 7;
        }
    }
    drawActiveTab(ctx, frames[i++]);
    barparts::drawGlyph(ctx, ChromeGlyph { "plus", 16, kGlyphStroke }, frames[i++].centre(), ink);

    if (windows) {
        // Placed flush with the bar's trailing edge and centred on the whole bar's height, not on
        // the row.
        WindowsCaptionButtons buttons { 40 };
        buttons.draw(ctx, { frame.maxX() - buttons.size().width, frame.midY() - buttons.height / 2 }, ink);
    }
    if (linux)
        GnomeWindowButtons {}.draw(ctx, frame, ink);
}

void DesktopChrome::drawActiveTab(const DrawContext& ctx, const Rect& tab) const
{
    Color ink = this->ink();
    Color tabFill = pane.theme == "dark" ? Color::hex("35363A") : Color::white();
    Path shape;
    // Only the top corners are rounded, so the tab stands flat on the bar's bottom edge, where its
    // row sits.
    shape.addRoundedRect(tab, CornerRadii { 9, 9, 0, 0 }, CornerStyle::Continuous);
    fill(ctx.cr, shape, tabFill);
    ctx.record(ItemKind::Tab, "active-tab", tab, tabFill, "Browser tab");

    // favicon, title, a spacer of at least 24, close; the title gives way where room is short.
    Rect inner = tab.insetBy(12, 0);
    Text label(title.empty() ? std::string("New tab") : title, isWindows() ? Font::desktop(12) : Font::system(12));
    Size ideal = label.idealSize();
    // The room is the inner width less the favicon (14), the close glyph (11), the minimum spacer
    // (24) and three 9-point gaps. A 230-point tab has an inner width of 206 and room of 130, so a
    // title measuring 200 is laid out 130 wide.
    double room = std::max(0.0, inner.width - 14 - 11 - 24 - 3 * 9);
    std::vector<RowItem> items = { RowItem::fixed(14, 14), RowItem::fixed(std::min(ideal.width, room), ideal.height),
        RowItem::spacer(24), RowItem::fixed(11, 11) };
    auto frames = desktopparts::layoutRow(items, inner, 9);

    barparts::drawGlyph(ctx, ChromeGlyph { "favicon", 14, kGlyphStroke }, frames[0].centre(), ink);
    desktopparts::drawTextLine(ctx, label, frames[1], ink);
    // frames[2] is the spacer and takes no drawing.
    barparts::drawGlyph(ctx, ChromeGlyph { "close-tab", 11, kGlyphStroke }, frames[3].centre(), ink);
}

void DesktopChrome::drawToolbar(const DrawContext& ctx, const Rect& frame) const
{
    Color ink = this->ink();
    // The field is 12 points shorter than the bar but at least 20 tall: a 36-point bar gives 24, a
    // 28-point bar gives 20.
    double fieldHeight = std::max(bar.height - 12, 20.0);
    auto controls = trailingControls(pane.browserId);

    // back, forward, reload, the address field taking the room left over, the trailing controls
    std::vector<RowItem> items = { RowItem::fixed(18, 18), RowItem::fixed(18, 18), RowItem::fixed(18, 18),
        { { 0, fieldHeight }, true, 0 } };
    // The trailing controls follow the four leading items, so control i lands in frames[4 + i].
    for (const TrailingControl& control : controls)
        items.push_back(RowItem::fixed(controlSize(control)));
    auto frames = desktopparts::layoutRow(items, frame.insetBy(14, 0), 16);

    auto glyph = [&](const std::string& name, double size, const Rect& at, double opacity = 1) {
        barparts::drawGlyph(ctx, ChromeGlyph { name, size, kGlyphStroke }, at.centre(), ink.opacity(opacity));
    };
    glyph("back", 18, frames[0], canGoBack ? 1 : kDisabledOpacity);
    glyph("forward", 18, frames[1], canGoForward ? 1 : kDisabledOpacity);
    glyph("reload", 18, frames[2]);

    const Rect& field = frames[3];
    Color fieldFill = Color::hex(pane.theme == "dark" ? "202124" : "EDF0F5");
    Path shape;
    // Radius 7 for "safari-desktop" and 18 otherwise. The same path both fills the field and clips
    // its content.
    shape.addRoundedRect(field, pane.browserId == "safari-desktop" ? 7 : 18, CornerStyle::Continuous);
    fill(ctx.cr, shape, fieldFill);
    ctx.record(ItemKind::Field, "address-field", field, fieldFill, "desktop-address-field");
    {
        // The guard drops the field's clip before the trailing controls are drawn. If the clip
        // fails, the field stays empty.
        CairoGuard guard(ctx.cr);
        if (clip(ctx.cr, shape))
            drawAddressContent(ctx, field);
    }

    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Rect& at = frames[4 + i];
        if (auto* control = std::get_if<GlyphControl>(&controls[i]))
            glyph(control->name, control->size, at);
        else if (auto* symbol = std::get_if<SymbolControl>(&controls[i]))
            desktopparts::drawSymbol(ctx, symbol->name, symbol->pointSize, at, ink, symbol->label);
        else
            barparts::drawCopilot(ctx, at.centre(), ink);
    }
}

void DesktopChrome::drawAddressContent(const DrawContext& ctx, const Rect& field) const
{
    Color ink = this->ink();
    Rect inner = field.insetBy(12, 0);
    auto url = URLComponents::parse(pane.url);
    // A URL that fails to parse counts as not secure, and so does any scheme but "https".
    bool secure = url && url->scheme == "https";
    Text notSecure("Not Secure", Font::system(11));
    Size markSize = secure ? Size { 13, 13 } : notSecure.idealSize();

    // security mark, host, spacer; the host gives way where room is short.
    Text hostText(host, isWindows() ? Font::desktop(14) : Font::system(14));
    Size ideal = hostText.idealSize();
    // The host may take the inner width less the mark and two 8-point gaps. A 300-point field with
    // the lock leaves 276 − 13 − 16 = 247, and the spacer absorbs whatever the host leaves over.
    double room = std::max(0.0, inner.width - markSize.width - 2 * 8);
    std::vector<RowItem> items = { RowItem::fixed(markSize), RowItem::fixed(std::min(ideal.width, room), ideal.height),
        RowItem::spacer() };
    auto frames = desktopparts::layoutRow(items, inner, 8);

    if (secure)
        barparts::drawGlyph(ctx, ChromeGlyph { "lock", 13, kGlyphStroke }, frames[0].centre(), ink);
    else
        desktopparts::drawText(ctx, notSecure, frames[0].origin(), ink.opacity(kSecondaryOpacity));
    desktopparts::drawTextLine(ctx, hostText, frames[1], ink);
}

}
