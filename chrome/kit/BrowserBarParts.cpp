/*
 * Draws the bar pieces shared by both platforms. Each function first checks its frame with
 * drawable and returns before drawing or recording anything if the frame is out of reach. Colour
 * and stroke changes happen inside a CairoGuard, so they end with the block. The record call comes
 * after the guard, so only pieces that passed the check are recorded.
 */
#include "chrome/kit/BrowserBarParts.h"

#include "chrome/desktop/EdgeDocumentationGlyph.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Glyph.h"
#include "chrome/kit/Path.h"

#include <charconv>

namespace lumora::barparts {

namespace {

constexpr double kDisabledOpacity = 0.3;
constexpr double kCounterCorner = 5;

}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

void drawGlyph(const DrawContext& ctx, const ChromeGlyph& glyph, Point centre, const Color& ink)
{
    // "http-warning-triangle" has no Glyph design, but ChromeGlyph draws it as a system symbol, so
    // that name is let through before the empty-design test.
    if (glyph.name != "http-warning-triangle" && Glyph::design(glyph.name).isEmpty())
        return;
    Rect frame = Rect::centred(centre, glyph.frameSize());
    // An unreachable frame means nothing is drawn and nothing is recorded, so recordings never
    // list a piece that is missing from the picture.
    if (!drawable(ctx.cr, frame))
        return;
    {
        CairoGuard guard(ctx.cr);
        ink.setSource(ctx.cr);
        glyph.draw(ctx.cr, frame.origin());
    }
    ctx.record(ItemKind::Glyph, glyph.name, frame, ink);
}

std::string tabCountText(const Pane& pane)
{
    if (!pane.tabCount)
        return "1";
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, *pane.tabCount);
    // A to_chars error, such as a buffer too short for the number, falls back to "1", the same
    // text as a pane with no count.
    return error == std::errc() ? std::string(digits, end) : std::string("1");
}

void TabCounter::draw(const DrawContext& ctx, Point centre, const Color& ink) const
{
    Rect box = Rect::centred(centre, frame);
    // Only the box is checked; the label is centred on the same point, so a label wider than the
    // frame spills past the outline.
    if (!drawable(ctx.cr, box))
        return;
    Text label(text, font);
    Size size = label.idealSize();
    Rect textRect = Rect::centred(centre, size);
    {
        CairoGuard guard(ctx.cr);
        ink.setSource(ctx.cr);
        label.draw(ctx.cr, textRect.origin());
        Path outline;
        outline.addRoundedRect(box, kCounterCorner, CornerStyle::Continuous);
        // The outline takes `ink` from the source set inside this guard.
        stroke(ctx.cr, outline, StrokeStyle::butt(lineWidth));
    }
    ctx.recordText(text, textRect, ink);
    ctx.record(ItemKind::Shape, "tab-counter", box, ink);
}

void drawCopilot(const DrawContext& ctx, Point centre, const Color& surroundingInk)
{
    Rect frame = Rect::centred(centre, EdgeDocumentationGlyph::canvas);
    if (!drawable(ctx.cr, frame))
        return;
    // This draw sets its own colours, so no source is set here; `surroundingInk` is used only in
    // the record.
    EdgeDocumentationGlyph {}.draw(ctx.cr, frame);
    ctx.record(ItemKind::Glyph, "copilot", frame, surroundingInk, EdgeDocumentationGlyph::accessibilityLabel);
}

std::string arrowVariant(const std::string& name)
{
    return name == "back" || name == "forward" ? "arrow-" + name : name;
}

double cellOpacity(const std::string& control, bool canGoBack, bool canGoForward)
{
    // Any control other than "back" or "forward" stays fully opaque whatever the flags say.
    if ((control == "back" && !canGoBack) || (control == "forward" && !canGoForward))
        return kDisabledOpacity;
    return 1;
}

}
