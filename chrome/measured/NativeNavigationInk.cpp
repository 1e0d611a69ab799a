/*
 * Turns a navigation glyph's paint into a colour and draws the class outline from
 * NativeNavigationPath in it. color() chooses the captured colour, else the measured one, unless
 * an override replaces it. draw() checks the style, then the colour, the frame and the outline in
 * turn, so any failing step leaves the context unpainted and records nothing.
 */
#include "chrome/measured/NativeNavigationInk.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/measured/NativeNavigationPath.h"

namespace lumora {

namespace {

constexpr double kStrokeWidth = 1.6;
// How far an overridden ink is dimmed under the "contrast" policy.
constexpr double kContrastOpacity = 0.6;

std::optional<Color> colorOf(const JSON& channels)
{
    if (!channels.isArray() || channels.array().size() != 3)
        return std::nullopt;
    return Color::bytes(channels[0].number(), channels[1].number(), channels[2].number());
}

}

// Without an override, a usable capture wins: capturedFillRGB [10, 20, 30] with fillRGB [0, 0, 0]
// gives bytes 10, 20, 30.
std::optional<Color> NativeNavigationInk::color() const
{
    if (!inkOverride) {
        if (auto captured = colorOf(paint["capturedFillRGB"]))
            return captured;
    }
    // An override is still drawn only when a usable fillRGB exists.
    auto measured = colorOf(paint["fillRGB"]);
    if (!measured)
        return std::nullopt;
    if (!inkOverride)
        return measured;
    // Only the exact policy "contrast" dims the override, to 0.6.
    double opacity = paint["colourPolicy"].string() == "contrast" ? kContrastOpacity : 1;
    return inkOverride->opacity(opacity);
}

void NativeNavigationInk::draw(const DrawContext& ctx, const Rect& frame) const
{
    const std::string& style = paint["style"].string();
    if (style != "filled" && style != "stroke")
        return;
    auto ink = color();
    if (!ink || !isFinite(frame))
        return;
    const std::string& pixelClass = paint["pixelClass"].string();
    Path outline = NativeNavigationPath { pixelClass }.path(frame);
    // An unknown class gives an empty outline, so nothing is drawn.
    if (outline.isEmpty() || !drawable(ctx.cr, outline))
        return;
    if (style == "filled")
        fill(ctx.cr, outline, *ink, CAIRO_FILL_RULE_WINDING);
    else
        stroke(ctx.cr, outline, StrokeStyle::round(kStrokeWidth), *ink);
    ctx.record(ItemKind::Mark, pixelClass, frame, *ink);
}

}
