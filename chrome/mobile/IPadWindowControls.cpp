/*
 * Draws the iPad windowed-app controls. size() takes the record's rect size or a 32 × 16 default,
 * and draw centres that frame on the given point, fills a fully rounded grey capsule, then draws
 * either every dot the record lists or a fixed row of three.
 */
#include "chrome/mobile/IPadWindowControls.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Layout.h"
#include "chrome/kit/Path.h"

#include <algorithm>
#include <string>

namespace lumora {

namespace {

constexpr Size kDefaultSize { 32, 16 };
constexpr double kCapsuleOpacity = 0.16;
constexpr double kDot = 4;
constexpr double kDotSpacing = 5;

void drawDot(const DrawContext& ctx, Point centre, double diameter, const Color& colour)
{
    Rect rect = Rect::centred(centre, { diameter, diameter });
    // A zero, negative or NaN diameter draws and records nothing.
    if (!(diameter > 0))
        return;
    Path dot;
    dot.addEllipse(rect);
    fill(ctx.cr, dot, colour);
    ctx.record(ItemKind::Shape, "dot", rect, colour);
}

}

Size IPadWindowControls::size() const
{
    const JSON& rect = spec["rect"];
    if (rect.isArray() && rect.array().size() == 4)
        return { rect[2].number(), rect[3].number() };
    return kDefaultSize;
}

void IPadWindowControls::draw(const DrawContext& ctx, Point centre) const
{
    Rect frame = Rect::centred(centre, size());
    if (!drawable(ctx.cr, frame))
        return;
    Path capsule;
    // Half the shorter side makes the ends fully round: 32 × 16 gives radius 8.
    capsule.addRoundedRect(frame, std::max(std::min(frame.width, frame.height) / 2, 0.0), CornerStyle::Continuous);
    Color grey = Color::gray().opacity(kCapsuleOpacity);
    fill(ctx.cr, capsule, grey);
    ctx.record(ItemKind::Shape, "window-controls", frame, grey);

    const JSON& dots = spec["dots"];
    if (!dots.array().empty()) {
        // Dot centres are given in screen coordinates; a rect too short to say where its origin
        // is counts the missing numbers as 0.
        const JSON& rect = spec["rect"];
        for (const JSON& dot : dots.array()) {
            std::string digits = dot["fill"].string();
            std::erase(digits, '#');
            // With rect [100, 10, 32, 16] and cx 106, the dot's centre sits 6 points from the
            // frame's left edge.
            Point at { frame.x + dot["cx"].number() - rect[0].number(), frame.y + dot["cy"].number() - rect[1].number() };
            drawDot(ctx, at, dot["d"].number(), Color::hex(digits));
        }
        return;
    }
    static const char* const kColours[] = { "FF5F57", "FEBC2E", "28C840" };
    double rowWidth = 3 * kDot + 2 * kDotSpacing;
    for (int i = 0; i < 3; ++i) {
        // The row is 3·4 + 2·5 = 22 wide, so the centres fall at midX − 9, midX and midX + 9.
        Point at { frame.midX() - rowWidth / 2 + kDot / 2 + i * (kDot + kDotSpacing), frame.midY() };
        drawDot(ctx, at, kDot, Color::hex(kColours[i]));
    }
}

}
