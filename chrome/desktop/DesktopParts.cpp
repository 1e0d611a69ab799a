/*
 * Lays out rows of fixed and flexible items and draws texts and platform symbols for the desktop
 * bars. Each drawing function first checks drawable() on the rectangle it would take. It draws
 * inside a CairoGuard, so the ink set as the source does not leak into later drawing, and only
 * then records the item on the context.
 */
#include "chrome/desktop/DesktopParts.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Layout.h"
#include "chrome/kit/SystemSymbol.h"

#include <algorithm>

namespace lumora::desktopparts {

std::vector<Rect> layoutRow(const std::vector<RowItem>& items, const Rect& row, double spacing)
{
    double fixedWidth = 0;
    int flexibleCount = 0;
    for (const RowItem& item : items) {
        if (item.flexible)
            ++flexibleCount;
        else
            fixedWidth += item.size.width;
    }
    // A row of n items has n − 1 gaps. Testing for empty first keeps items.size() − 1 from
    // wrapping around for zero items.
    double gaps = items.empty() ? 0 : spacing * double(items.size() - 1);
    // Example: a 300-wide row with fixed items of widths 100 and 50, one spacer and spacing 10 has
    // gaps of 20, so the spacer's share is 130. A row too narrow to fit gives a share of 0, never
    // a negative one.
    double share = flexibleCount > 0 ? std::max(0.0, row.width - fixedWidth - gaps) / flexibleCount : 0;

    std::vector<Rect> frames;
    frames.reserve(items.size());
    double x = row.x;
    for (const RowItem& item : items) {
        // A minimum larger than the share makes the row run past its end, since x keeps advancing.
        double width = item.flexible ? std::max(share, item.minimum) : item.size.width;
        // Spacers have zero height, so they sit as zero-height rectangles on the row's middle
        // line.
        frames.push_back({ x, row.midY() - item.size.height / 2, width, item.size.height });
        x += width + spacing;
    }
    return frames;
}

Rect drawText(const DrawContext& ctx, const Text& text, Point origin, const Color& ink)
{
    // The frame is returned even when nothing is drawn, so callers can go on laying out.
    Rect frame = Rect::of(origin, text.idealSize());
    if (!drawable(ctx.cr, frame))
        return frame;
    {
        CairoGuard guard(ctx.cr);
        ink.setSource(ctx.cr);
        text.draw(ctx.cr, origin);
    }
    ctx.recordText(text, frame, ink);
    return frame;
}

Rect drawTextLine(const DrawContext& ctx, const Text& text, const Rect& frame, const Color& ink)
{
    Size ideal = text.idealSize();
    // The width taken is the text's ideal width, capped by the frame's width. A negative frame
    // width counts as 0.
    Rect taken { frame.x, frame.midY() - ideal.height / 2, std::min(ideal.width, std::max(frame.width, 0.0)), ideal.height };
    // Written as !(width > 0) so that a NaN width is rejected as well as zero or negative widths.
    if (!(frame.width > 0) || !drawable(ctx.cr, frame))
        return taken;
    {
        CairoGuard guard(ctx.cr);
        ink.setSource(ctx.cr);
        text.draw(ctx.cr, frame, TextAlignment::Leading, true);
    }
    ctx.recordText(text, taken, ink);
    return taken;
}

Size symbolSize(std::string_view name, double pointSize)
{
    return SystemSymbol { std::string(name) }.size(pointSize);
}

void drawSymbol(const DrawContext& ctx, std::string_view name, double pointSize, const Rect& frame, const Color& ink,
    std::string_view label)
{
    SystemSymbol symbol { std::string(name) };
    // The placement is worked out first, but an unknown symbol is neither drawn nor recorded.
    Rect placed = centred(symbol.size(pointSize), frame);
    if (!symbol.known() || !drawable(ctx.cr, placed))
        return;
    {
        CairoGuard guard(ctx.cr);
        ink.setSource(ctx.cr);
        symbol.draw(ctx.cr, placed);
    }
    ctx.record(ItemKind::Symbol, name, placed, ink, label);
}

}
