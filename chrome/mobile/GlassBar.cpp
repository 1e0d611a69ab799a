/*
 * Lays out and draws the floating glass bar of a mobile browser. `derived` reads the bar's
 * "floating" spec and the pane, and chooses one of four layouts: minimised pill, compact row,
 * toolbar capsule or address pill. `draw` places the chosen shapes inside the safe sides of the
 * given box, hangs them from the bar's visible top, and wraps each in a `GlassShape` whose
 * callback supplies the ink for its glyphs and labels. `drawAddressPill` is shared by the compact
 * row and the plain address layout.
 */
#include "chrome/mobile/GlassBar.h"

#include "chrome/kit/Layout.h"
#include "chrome/mobile/BarItems.h"
#include "chrome/mobile/GlassShape.h"
#include "chrome/mobile/SafariToolbar.h"

#include <algorithm>
#include <charconv>

namespace lumora {

namespace {

constexpr double kMiniHostPoints = 12;
constexpr double kMiniPadding = 14;
constexpr double kPillPadding = 14;
constexpr double kPillSpacing = 12;
constexpr double kPillGlyph = 20;
constexpr double kPillGlyphStroke = 1.6;
constexpr double kPillHostPoints = 16;
constexpr double kDimmed = 0.3;
// Browser versions whose whole-number value is at least this show a "tabs" button as the trailing
// control, whatever the spec names.
constexpr long long kTabsButtonVersion = 27;

// The number of a present key (0 when it is not a number), or `fallback` when it is absent.
double numberOr(const JSON& value, double fallback)
{
    return value.exists() ? value.number() : fallback;
}

// The text of a present key (empty when it is not text), or `fallback` when it is absent.
std::string stringOr(const JSON& value, std::string_view fallback)
{
    return value.exists() ? value.string() : std::string(fallback);
}

}

// Accepts only an optional sign followed by decimal digits: "+27" gives 27, "-3" gives −3, while
// "27.1", "" and "+" give nothing. Digits that overflow `long long` are rejected by `from_chars`.
std::optional<long long> wholeVersionNumber(std::string_view version)
{
    std::string_view digits = version;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return negative ? -value : value;
}

GlassBar::Derived GlassBar::derived() const
{
    Derived d;
    const JSON& floating = bar.spec["floating"];
    // The side inset prefers "floating.insetSide" and falls back to the general "inset.side".
    d.insetSide = floating["insetSide"].exists() ? floating["insetSide"].number() : bar.spec["inset"]["side"].number();
    d.pillHeight = numberOr(bar.spec["visualHeight"], bar.height);
    d.radius = numberOr(floating["radius"], d.pillHeight / 2);
    d.leadingDiameter = numberOr(floating["leadingDiameter"], d.pillHeight);
    d.trailingDiameter = numberOr(floating["trailingDiameter"], d.pillHeight);
    d.leading = stringOr(floating["leading"], "back");
    auto version = wholeVersionNumber(pane.browserVersion);
    d.trailing = version && *version >= kTabsButtonVersion ? std::string("tabs") : stringOr(floating["trailing"], "more");
    d.gap = numberOr(floating["gap"], 8);

    // The checks run in priority order: mini kinds first, then the compact pane layout, then a
    // toolbar role or kind, with the address pill as the default.
    if (bar.kind == "floating-mini" || bar.kind == "address-mini")
        d.layout = Layout::MinimisedPill;
    else if (pane.layoutId == "compact")
        d.layout = Layout::CompactRow;
    else if (bar.spec["role"].string() == "toolbar" || bar.kind == "toolbar")
        d.layout = Layout::Toolbar;
    else
        d.layout = Layout::AddressPill;
    return d;
}

void GlassBar::draw(const DrawContext& ctx, const Rect& box) const
{
    Derived d = derived();
    // The glass floats inside the safe area: in landscape it keeps clear of the screen's rounded
    // corners and of the camera at either side.
    Rect frame = withinSafeSides(resolved, box);
    // The content hangs from the bar's visible top.
    double top = frame.y + (bar.visualY() - bar.y);
    auto glass = [&](double radius) { return GlassShape { tint, radius, composited, false }; };

    switch (d.layout) {
    case Layout::MinimisedPill: {
        Text text(host, Font::system(kMiniHostPoints));
        double width = text.idealSize().width + 2 * kMiniPadding;
        Rect pill { frame.midX() - width / 2, top, width, d.pillHeight };
        glass(d.radius).draw(ctx, pill, "pill", [&](const Color& ink) {
            drawLabel(ctx, text, pill.insetBy(kMiniPadding, 0), TextAlignment::Centre, ink);
        });
        return;
    }
    case Layout::CompactRow: {
        double rowWidth = frame.width - 2 * d.insetSide;
        // The pill takes what the two circles and two gaps leave. Example: row 358, diameters 44,
        // gap 8 gives a pill of 254 and a total equal to the row. A row of 80 clamps the pill to
        // 0, and the total of 104 makes the offset −12, centring the overflow.
        double pillWidth = std::max(rowWidth - d.leadingDiameter - d.trailingDiameter - 2 * d.gap, 0.0);
        double total = d.leadingDiameter + d.gap + pillWidth + d.gap + d.trailingDiameter;
        double rowHeight = std::max({ d.leadingDiameter, d.pillHeight, d.trailingDiameter });
        double x = frame.x + d.insetSide + (rowWidth - total) / 2;
        double middle = top + rowHeight / 2;
        Rect leading { x, middle - d.leadingDiameter / 2, d.leadingDiameter, d.leadingDiameter };
        Rect pill { leading.maxX() + d.gap, middle - d.pillHeight / 2, pillWidth, d.pillHeight };
        Rect trailing { pill.maxX() + d.gap, middle - d.trailingDiameter / 2, d.trailingDiameter, d.trailingDiameter };

        // Only a "back" control is dimmed, and only when there is no history to go back to.
        bool dimmed = d.leading == "back" && !canGoBack;
        glass(d.leadingDiameter / 2).draw(ctx, leading, "circle", [&](const Color& ink) {
            drawSafariGlyph(ctx, SafariGlyph { d.leading }, leading, dimmed ? ink.opacity(kDimmed) : ink);
        });
        drawAddressPill(ctx, pill, d.radius);
        glass(d.trailingDiameter / 2).draw(ctx, trailing, "circle", [&](const Color& ink) {
            drawSafariGlyph(ctx, SafariGlyph { d.trailing }, trailing, ink);
        });
        return;
    }
    case Layout::Toolbar: {
        Rect capsule { frame.x + d.insetSide, top, frame.width - 2 * d.insetSide, d.pillHeight };
        glass(d.radius).draw(ctx, capsule, "toolbar", [&](const Color& ink) {
            SafariToolbar { canGoBack, canGoForward }.draw(ctx, capsule, ink);
        });
        return;
    }
    case Layout::AddressPill:
        drawAddressPill(ctx, { frame.x + d.insetSide, top, frame.width - 2 * d.insetSide, d.pillHeight }, d.radius);
        return;
    }
}

void GlassBar::drawAddressPill(const DrawContext& ctx, const Rect& pill, double radius) const
{
    GlassShape { tint, radius, composited, false }.draw(ctx, pill, "pill", [&](const Color& ink) {
        Rect inner = pill.insetBy(kPillPadding, 0);
        drawChromeGlyph(ctx, ChromeGlyph { std::string(pageMenuGlyphName(pane.browserVersion)), kPillGlyph, kPillGlyphStroke },
            { inner.x, inner.y, kPillGlyph, inner.height }, ink);
        drawChromeGlyph(ctx, ChromeGlyph { "reload", kPillGlyph, kPillGlyphStroke }, { inner.maxX() - kPillGlyph, inner.y, kPillGlyph, inner.height },
            ink);
        // The host label gets the width between the two 20-point glyphs and their 12-point gaps,
        // 64 in all, clamped at 0 for a narrow pill.
        Rect hostFrame { inner.x + kPillGlyph + kPillSpacing, inner.y, std::max(inner.width - 2 * (kPillGlyph + kPillSpacing), 0.0), inner.height };
        drawLabel(ctx, Text(host, Font::system(kPillHostPoints)), hostFrame, TextAlignment::Centre, ink);
    });
}

}
