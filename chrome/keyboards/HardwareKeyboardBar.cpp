/*
 * Draws the capsule shown instead of keys. capsule insets the frame, items places the three
 * symbols inside that capsule, and draw clips to the rounded capsule, lays the backdrop and a
 * translucent scheme fill, then paints and records each symbol in the frame items gave it. draw
 * and items both start from the same frame, so the material and the symbols share one capsule.
 */
#include "chrome/keyboards/HardwareKeyboardBar.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Layout.h"
#include "chrome/kit/Path.h"
#include "chrome/kit/SystemSymbol.h"

namespace lumora {

namespace {

constexpr double kOuterPadding = 10;
constexpr double kSidePadding = 22;
constexpr double kSpacing = 18;
constexpr double kSymbolSize = 18;
constexpr double kMaterialOpacity = 0.72;

}

Rect HardwareKeyboardBar::capsule(const Rect& frame)
{
    return { frame.x + kOuterPadding, frame.y + kOuterPadding, std::max(0.0, frame.width - 2 * kOuterPadding),
        std::max(0.0, frame.height - 2 * kOuterPadding) };
}

HardwareKeyboardBar::Items HardwareKeyboardBar::items(const Rect& frame)
{
    Rect bar = capsule(frame);
    // The symbols are set in the bar's font size, and never taller than the capsule that holds them.
    auto sized = [&](const char* name) {
        Size size = SystemSymbol { name }.size(kSymbolSize);
        // A symbol 20 tall in a capsule 10 high scales by 0.5 both ways, keeping its proportions.
        double shrink = size.height > bar.height ? bar.height / size.height : 1;
        return Size { size.width * shrink, size.height * shrink };
    };
    // Each symbol is centred vertically on the capsule's middle.
    auto place = [&](Size size, double x) { return Rect { x, bar.midY() - size.height / 2, size.width, size.height }; };
    Items items;
    items.undo = place(sized("arrow.uturn.backward"), bar.x + kSidePadding);
    items.redo = place(sized("arrow.uturn.forward"), items.undo.maxX() + kSpacing);
    Size dismiss = sized("keyboard.chevron.compact.down");
    // Dismiss ends 22 in from the capsule's right edge, so its x depends on its own width.
    items.dismiss = place(dismiss, bar.maxX() - kSidePadding - dismiss.width);
    return items;
}

void HardwareKeyboardBar::draw(const DrawContext& ctx, const Rect& frame) const
{
    cairo_t* cr = ctx.cr;
    Rect bar = capsule(frame);
    Path shape;
    // Half the shorter side as radius makes the ends fully round.
    shape.addRoundedRect(bar, std::min(bar.width, bar.height) / 2, CornerStyle::Continuous);
    Color material = (ctx.dark() ? Color::hex("1E1E1E") : Color::white()).opacity(kMaterialOpacity);
    {
        // The guard restores the cairo state at the block's end, so the clip does not reach the
        // symbols.
        CairoGuard guard(cr);
        // When the clip fails no material is painted, yet the bar is still recorded below.
        if (clip(cr, shape)) {
            if (backdrop)
                drawKeyboardBackdrop(cr, *backdrop, screen);
            fillRect(cr, bar, material);
        }
    }
    ctx.record(ItemKind::Shape, "hardware-keyboard-bar", bar, material, kAccessibilityLabel);

    Color ink = ctx.dark() ? Color::white() : Color::black();
    // items is given the frame, not the capsule, since it insets the frame itself.
    Items placed = items(frame);
    std::pair<const char*, Rect> symbols[] = {
        { "arrow.uturn.backward", placed.undo },
        { "arrow.uturn.forward", placed.redo },
        { "keyboard.chevron.compact.down", placed.dismiss },
    };
    for (const auto& [name, rect] : symbols) {
        ink.setSource(cr);
        SystemSymbol { name }.draw(cr, rect);
        ctx.record(ItemKind::Symbol, name, rect, ink);
    }
}

}
