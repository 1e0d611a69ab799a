/*
 * Draws the small pieces of a browser bar (Safari glyphs, chrome glyphs, system symbols, one-line
 * labels), each placed in a frame, inked inside a saved cairo state and then recorded on the draw
 * context with the rectangle it actually took. The helpers share one pattern: compute the placed
 * rectangle, draw under a CairoGuard so the ink source does not leak, record, and return the
 * placement. withinSafeSides narrows a bar box to the screen's side safe area.
 */
#include "chrome/mobile/BarItems.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Layout.h"

#include <algorithm>

namespace lumora {

// Clamps the box horizontally to [safe.left, screen width − safe.right]; e.g. screen 844 with 47
// on each side turns x 0 width 844 into x 47 width 750.
Rect withinSafeSides(const ResolvedPane& resolved, const Rect& box)
{
    Insets safe = resolved.safeArea();
    double screenWidth = resolved.screen().w;
    double left = std::max(box.minX(), safe.left);
    double right = std::min(box.maxX(), screenWidth - safe.right);
    // With no side inset, or when the clamp leaves no width, the box is returned untouched rather
    // than collapsed.
    if (!(safe.left > 0 || safe.right > 0) || !(right > left))
        return box;
    return { left, box.y, right - left, box.height };
}

Rect drawSafariGlyph(const DrawContext& ctx, const SafariGlyph& glyph, const Rect& frame, const Color& ink)
{
    Rect placed = centred(glyph.frameSize(), frame);
    {
        CairoGuard guard(ctx.cr);
        ink.setSource(ctx.cr);
        glyph.draw(ctx.cr, placed.origin());
    }
    // The lock glyph is recorded as grey at the ink's alpha, not as the ink it was drawn with.
    ctx.record(ItemKind::Glyph, glyph.name, placed, glyph.name == "lock" ? Color::gray().opacity(ink.alpha) : ink);
    return placed;
}

Rect drawChromeGlyph(const DrawContext& ctx, const ChromeGlyph& glyph, const Rect& frame, const Color& ink)
{
    Rect placed = centred(glyph.frameSize(), frame);
    {
        CairoGuard guard(ctx.cr);
        ink.setSource(ctx.cr);
        glyph.draw(ctx.cr, placed.origin());
    }
    ctx.record(ItemKind::Glyph, glyph.name, placed, ink);
    return placed;
}

Rect drawSymbol(const DrawContext& ctx, const SystemSymbol& symbol, double pointSize, const Rect& frame, const Color& ink)
{
    Rect placed = centred(symbol.size(pointSize), frame);
    {
        CairoGuard guard(ctx.cr);
        ink.setSource(ctx.cr);
        symbol.draw(ctx.cr, placed);
    }
    ctx.record(ItemKind::Symbol, symbol.name, placed, ink);
    return placed;
}

Rect drawLabel(const DrawContext& ctx, const Text& text, const Rect& frame, TextAlignment alignment, const Color& ink, std::string_view id)
{
    Size ideal = text.idealSize();
    // The recorded width never exceeds the frame, and a negative frame width counts as 0; e.g.
    // ideal 120 in a frame of 80 gives 80, trailing x = maxX − 80.
    double width = std::clamp(ideal.width, 0.0, std::max(frame.width, 0.0));
    double x = frame.x;
    if (alignment == TextAlignment::Centre)
        x = frame.midX() - width / 2;
    else if (alignment == TextAlignment::Trailing)
        x = frame.maxX() - width;
    Rect placed { x, frame.midY() - ideal.height / 2, width, ideal.height };
    // A zero width returns the placement without drawing or recording anything.
    if (!(width > 0))
        return placed;
    {
        CairoGuard guard(ctx.cr);
        ink.setSource(ctx.cr);
        text.draw(ctx.cr, frame, alignment, true);
    }
    ctx.recordText(text.text(), placed, ink, id);
    return placed;
}

}
