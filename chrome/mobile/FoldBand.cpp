/*
 * Draws a foldable's crease as a faint band in screen coordinates, clipped to the current
 * viewport. `band` derives the rectangle from the resolved "fold" object, and `draw` colours it
 * for the scheme.
 */
#include "chrome/mobile/FoldBand.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/mobile/Bezel.h"

#include <algorithm>

namespace lumora {

namespace {

constexpr double kOpacity = 0.18;

}

std::optional<Rect> FoldBand::band() const
{
    const JSON& fold = resolved.fold();
    const JSON& band = fold["band"];
    if (!band.isArray() || band.array().size() != 2)
        return std::nullopt;
    double start = band[0].number();
    double end = band[1].number();
    double width = end - start;
    // Circular (Android) folds are clamped to 1–2 wide, others only to be non-negative. Example:
    // band [10, 20] on Android gives width 2 and lead (30 − 2) / 2 = 14, centred on 15; elsewhere
    // it stays 10 wide from 10.
    if (cornerStyle(resolved) == CornerStyle::Circular)
        width = std::clamp(width, 1.0, 2.0);
    else
        width = std::max(width, 0.0);
    double lead = (start + end - width) / 2;
    Dimensions screen = resolved.screen();
    if (fold["axis"].string() == "vertical")
        return Rect { lead, 0, width, screen.h };
    return Rect { 0, lead, screen.w, width };
}

void FoldBand::draw(const DrawContext& ctx) const
{
    auto rect = band();
    if (!rect)
        return;
    Color color = (ctx.dark() ? Color::white() : Color::black()).opacity(kOpacity);
    CairoGuard guard(ctx.cr);
    Viewport current = resolved.current();
    Path viewport;
    viewport.addRect({ current.x, current.y, current.w, current.h });
    clip(ctx.cr, viewport);
    fillRect(ctx.cr, *rect, color);
    ctx.record(ItemKind::Shape, "fold-band", *rect, color);
}

}
