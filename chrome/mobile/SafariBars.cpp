/*
 * Renders one browser bar into a Cairo context. draw fills the bar and a bottom hairline across
 * the full frame, narrows the frame to the safe sides, then picks by bar.kind: the toolbar, the
 * tab row, a centred host label, or the address field. The address field is the fallback for any
 * other kind, including an empty one. drawAddressField takes its rectangle from addressField, so
 * the public geometry and the drawing agree, and it places the page-menu glyph, the
 * padlock-and-host row and the reload arrow inside that rectangle. Colours come from dark() and
 * the ink that contrasts with the background, and each drawn shape is reported through ctx.record.
 */
#include "chrome/mobile/SafariBars.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/DropShadow.h"
#include "chrome/kit/Layout.h"
#include "chrome/mobile/BarItems.h"
#include "chrome/mobile/SafariLegacyReload.h"
#include "chrome/mobile/SafariToolbar.h"

#include <algorithm>

namespace lumora {

namespace {

constexpr double kHairline = 0.5;
constexpr double kFieldInset = 16;
constexpr double kFieldRadius = 12;
constexpr double kSingleTabFieldHeight = 36;
constexpr double kFieldTop = 5;
constexpr double kFieldBottom = 6;
constexpr double kFieldEndPadding = 12;
// Width kept clear at each end of the field for the lock and host row, leaving room for the
// page-menu glyph and the reload arrow.
constexpr double kHostRowPadding = 48;
constexpr double kHostRowSpacing = 5;
constexpr double kLockPoints = 10;
constexpr double kHostPoints = 17;
// Same ratio as the reload arrow's 20 × 24 design box, so both axes scale alike: 17 / 20 = 20.4 /
// 24 = 0.85.
constexpr Size kReloadFrame { 17, 20.4 };
constexpr double kReloadLine = 1.36;
constexpr double kTabRowPadding = 16;
constexpr double kTabRowSpacing = 8;
constexpr double kTabTitlePoints = 13;
constexpr double kCloseGlyph = 13;
constexpr double kCloseStroke = 1.6;
constexpr double kMiniHostPoints = 12;
const ShadowStyle kFieldShadow { Color::black().opacity(0.1), 3, { 0, 1 } };

}

Color SafariBars::background() const
{
    return Color::hex(dark() ? "1C1C1E" : "F7F7F7");
}

Color SafariBars::toolbarTint() const
{
    return Color::hex(dark() ? "0A84FF" : "007AFF");
}

Rect SafariBars::addressField(const Rect& frame) const
{
    bool singleTab = pane.layoutId == "single-tab-top";
    // Example: a 52-high bar outside single-tab-top gives a field 41 high starting 5 down; in
    // single-tab-top it is 36 high with top (52 − 36) / 2 = 8. The max keeps a bar shorter than 11
    // from giving a negative height.
    double height = singleTab ? kSingleTabFieldHeight : std::max(frame.height - kFieldTop - kFieldBottom, 0.0);
    double top = singleTab ? (frame.height - kSingleTabFieldHeight) / 2 : kFieldTop;
    // Example: a 390-wide frame gives a field at x + 16, 358 wide; a frame narrower than 32 gives
    // width 0.
    return { frame.x + kFieldInset, frame.y + top, std::max(frame.width - 2 * kFieldInset, 0.0), height };
}

void SafariBars::draw(const DrawContext& ctx, const Rect& frame) const
{
    Color fill = background();
    Color ink = contrastingInk(fill);
    fillRect(ctx.cr, frame, fill);
    ctx.record(ItemKind::Shape, "background", frame, fill);
    Color hairline = dark() ? Color::white().opacity(0.14) : Color::black().opacity(0.12);
    // Drawn after the fill so it lies over the background, on the bottom 0.5 of the frame; the max
    // keeps a bar thinner than the hairline from starting above its top.
    fillRect(ctx.cr, { frame.x, frame.y + std::max(frame.height - kHairline, 0.0), frame.width, kHairline }, hairline);

    // The bar spans the screen; its controls keep to the safe area, clear of the rounded corners
    // and the camera of a phone in landscape.
    Rect content = withinSafeSides(resolved, frame);
    if (bar.kind == "toolbar") {
        // The toolbar draws in the tint colour, not in the contrasting ink the other kinds use.
        SafariToolbar { canGoBack, canGoForward }.draw(ctx, content, toolbarTint());
    } else if (bar.kind == "tabs") {
        drawTabRow(ctx, content, ink);
    } else if (bar.kind == "address-mini") {
        drawLabel(ctx, Text(host, Font::system(kMiniHostPoints)), content, TextAlignment::Centre, ink);
    } else {
        drawAddressField(ctx, content, ink);
    }
}

void SafariBars::drawAddressField(const DrawContext& ctx, const Rect& frame, const Color& ink) const
{
    Rect field = addressField(frame);
    Path shape;
    shape.addRoundedRect(field, kFieldRadius, CornerStyle::Continuous);
    // A zero-sized field skips the shadow, the fill and the record, but the glyphs below are still
    // drawn at the field's edges.
    if (field.width > 0 && field.height > 0) {
        dropShadow(ctx.cr, shape, kFieldShadow);
        Color fieldFill = Color::hex(dark() ? "2C2C2E" : "FFFFFF");
        fill(ctx.cr, shape, fieldFill);
        ctx.record(ItemKind::Field, "address-field", field, fieldFill);
    }

    // The page-menu glyph at the field's left end.
    SafariGlyph menu { std::string(pageMenuGlyphName(pane.browserVersion)) };
    drawSafariGlyph(ctx, menu, aligned(menu.frameSize(), { field.x + kFieldEndPadding, field.y, menu.frameSize().width, field.height }), ink);

    // The padlock and the host, centred, keeping 48 clear of each end.
    SystemSymbol lock { "lock.fill" };
    Size lockSize = lock.size(kLockPoints);
    Text hostText(host, Font::system(kHostPoints));
    // Example: a 358-wide field leaves room 358 − 96 = 262; the host's width is capped at 262
    // minus the lock's width and the 5 spacing. The whole row is then centred on the field's
    // midpoint, so a long host cannot reach the end glyphs.
    double room = std::max(field.width - 2 * kHostRowPadding, 0.0);
    double hostWidth = std::clamp(hostText.idealSize().width, 0.0, std::max(room - lockSize.width - kHostRowSpacing, 0.0));
    double rowWidth = lockSize.width + kHostRowSpacing + hostWidth;
    double rowX = field.midX() - rowWidth / 2;
    drawSymbol(ctx, lock, kLockPoints, { rowX, field.y, lockSize.width, field.height }, Color::gray());
    drawLabel(ctx, hostText, { rowX + lockSize.width + kHostRowSpacing, field.y, hostWidth, field.height }, TextAlignment::Leading, ink);

    // The reload arrow at the field's right end.
    Rect reload = aligned(kReloadFrame, { field.maxX() - kFieldEndPadding - kReloadFrame.width, field.y, kReloadFrame.width, field.height });
    // A reload frame without area gives an empty path, so nothing is stroked, though the glyph is
    // still recorded.
    stroke(ctx.cr, SafariLegacyReload {}.path(reload), StrokeStyle::round(kReloadLine), ink);
    ctx.record(ItemKind::Glyph, "reload", reload, ink);
}

void SafariBars::drawTabRow(const DrawContext& ctx, const Rect& frame, const Color& ink) const
{
    // Example: a 390-wide frame gives a 358-wide row, the close glyph in its last 13 and the title
    // in the first 358 − 13 − 8 = 337.
    Rect row = frame.insetBy(kTabRowPadding, 0);
    Rect close = aligned({ kCloseGlyph, kCloseGlyph }, row, Alignment::Trailing);
    Rect title { row.x, row.y, std::max(row.width - kCloseGlyph - kTabRowSpacing, 0.0), row.height };
    drawLabel(ctx, Text("New tab", Font::system(kTabTitlePoints)), title, TextAlignment::Leading, ink);
    drawChromeGlyph(ctx, ChromeGlyph { "close-tab", kCloseGlyph, kCloseStroke }, close, ink);
}

}
