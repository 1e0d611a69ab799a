/*
 * Draws three round title buttons at the trailing end of a strip, each a faint circle of the ink
 * with its own mark. It also decides from pane data whether a desktop window is a Linux one.
 */
#include "chrome/desktop/GnomeWindowButtons.h"

#include "chrome/kit/BrowserBarParts.h"
#include "chrome/kit/Path.h"

namespace lumora {

namespace {

// Adwaita fills a title button with the ink at this opacity.
constexpr double kFillOpacity = 0.1;
constexpr double kMarkSide = 8;
constexpr double kMarkLine = 1.5;

}

void GnomeWindowButtons::draw(const DrawContext& ctx, const Rect& strip, const Color& ink) const
{
    // With the constants, x = maxX − 10 − 72 − 20 = maxX − 102, which is maxX − width.
    double x = strip.maxX() - trailingMargin - 3 * buttonSide - 2 * spacing;
    double y = strip.midY() - buttonSide / 2;
    // One drawable check covers the whole row, so the row draws either completely or not at all.
    if (!drawable(ctx.cr, { x, y, width, buttonSide }))
        return;
    Color fillColor = ink.opacity(kFillOpacity);
    const std::string_view names[] = { "window-minimise", "window-maximise", "window-close" };
    for (int i = 0; i < 3; ++i) {
        Rect button { x + i * (buttonSide + spacing), y, buttonSide, buttonSide };
        Path circle;
        circle.addEllipse(button);
        fill(ctx.cr, circle, fillColor);
        ctx.record(ItemKind::Shape, names[i], button, fillColor);

        Rect mark = Rect::centred(button.centre(), { kMarkSide, kMarkSide });
        if (i == 0) {
            // Minimise: a short bar on the mark's bottom edge.
            Path line;
            // The bar is raised half a line width, so its stroke stays inside the mark's square.
            line.addPolyline({ { mark.minX(), mark.maxY() - kMarkLine / 2 }, { mark.maxX(), mark.maxY() - kMarkLine / 2 } });
            stroke(ctx.cr, line, StrokeStyle::round(kMarkLine), ink);
        } else if (i == 1) {
            // Maximise: the outline of a square with softened corners.
            Path square;
            square.addRoundedRect(mark, 1.5, CornerStyle::Continuous);
            stroke(ctx.cr, square, StrokeStyle::round(kMarkLine), ink);
        } else {
            // The close glyph is 10 units across, 2 more than the other marks.
            barparts::drawGlyph(ctx, ChromeGlyph { "close-tab", kMarkSide + 2, kMarkLine }, button.centre(), ink);
        }
    }
}

bool isLinuxDesktop(const ResolvedPane& resolved, std::string_view deviceId)
{
    // Any one of the three sources is enough to make the window a Linux one.
    return resolved.desktopChrome["platformLayout"].string() == "linux" || resolved.raw["platform"].string() == "linux"
        || deviceId.starts_with("linux-");
}

}
