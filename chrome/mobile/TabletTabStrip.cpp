#include "chrome/mobile/TabletTabStrip.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/DropShadow.h"
#include "chrome/kit/Layout.h"
#include "chrome/kit/Path.h"
#include "chrome/mobile/BarItems.h"

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

constexpr double kStripOpacity = 0.06;
constexpr double kDividerOpacity = 0.12;
constexpr Size kDivider { 0.5, 20 };
constexpr double kTitlePoints = 13;
constexpr double kTitlePadding = 36;
constexpr double kCloseGlyph = 13;
constexpr double kCloseStroke = 1.6;
constexpr double kClosePadding = 14;
const ShadowStyle kSelectedShadow { Color::black().opacity(0.08), 1, { 0, 0.5 } };

Path roundedRect(const Rect& rect, double radius)
{
    Path path;
    path.addRoundedRect(rect, std::isfinite(radius) ? radius : 0, CornerStyle::Continuous);
    return path;
}

}

int TabletTabStrip::tabs() const
{
    // No strip holds more tabs than a screen can show; the composition clamps to 12.
    return count < 2 ? 1 : int(std::min<std::int64_t>(count, 1 << 16));
}

void TabletTabStrip::draw(const DrawContext& ctx, const Rect& frame, const Color& ink) const
{
    if (!drawable(ctx.cr, frame))
        return;
    lumora::fill(ctx.cr, roundedRect(frame, radius), ink.opacity(kStripOpacity));
    ctx.record(ItemKind::Shape, "tab-strip", frame, ink.opacity(kStripOpacity), "tablet-tab-strip");

    auto cells = equalCells(frame, tabs());
    Text label(title, Font::system(kTitlePoints));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Rect& cell = cells[i];
        std::string id = "tab-strip-tab-" + std::to_string(i);
        ctx.record(ItemKind::Tab, title, cell, ink, id);
        if (i == 0) {
            Path selected = roundedRect(cell, radius);
            dropShadow(ctx.cr, selected, kSelectedShadow);
            lumora::fill(ctx.cr, selected, fill);
            ctx.record(ItemKind::Shape, "selected-tab", cell, fill);
            drawChromeGlyph(ctx, ChromeGlyph { "close-tab", kCloseGlyph, kCloseStroke },
                { cell.x + kClosePadding, cell.y, kCloseGlyph, cell.height }, ink);
        } else if (i >= 2) {
            Rect divider = aligned(kDivider, cell, Alignment::Leading);
            fillRect(ctx.cr, divider, ink.opacity(kDividerOpacity));
            ctx.record(ItemKind::Shape, "divider", divider, ink.opacity(kDividerOpacity));
        }
        drawLabel(ctx, label, cell.insetBy(kTitlePadding, 0), TextAlignment::Centre, ink);
    }
}

}
