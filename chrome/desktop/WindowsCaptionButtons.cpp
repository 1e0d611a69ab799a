/*
 * Draws the three caption marks into equal thirds of the row (a filled bar, a square outline and
 * the close glyph) and records the first two with the context after painting them.
 */
#include "chrome/desktop/WindowsCaptionButtons.h"

#include "chrome/kit/BrowserBarParts.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Layout.h"
#include "chrome/kit/Path.h"

namespace lumora {

void WindowsCaptionButtons::draw(const DrawContext& ctx, Point origin, const Color& ink) const
{
    Rect row = Rect::of(origin, size());
    // Nothing is drawn when the context rejects the row's rectangle.
    if (!drawable(ctx.cr, row))
        return;
    std::vector<Rect> cells = equalCells(row, 3);

    // Minimise: a bar 10 × 1.
    Rect bar = centred({ 10, 1 }, cells[0]);
    fillRect(ctx.cr, bar, ink);
    ctx.record(ItemKind::Shape, "window-minimise", bar, ink);

    // Maximise: the outline of a 10 × 10 square, its line centred on the square's edge.
    Rect square = centred({ 10, 10 }, cells[1]);
    Path outline;
    outline.addRect(square);
    stroke(ctx.cr, outline, StrokeStyle::butt(1), ink);
    // The recorded frame is the 10 × 10 square itself, not the half-unit the stroke reaches beyond
    // it.
    ctx.record(ItemKind::Shape, "window-maximise", square, ink);

    // The close mark is placed at the third cell's centre point.
    barparts::drawGlyph(ctx, ChromeGlyph { "close-tab", 15, 1 }, cells[2].centre(), ink);
}

}
