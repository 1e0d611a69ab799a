#include "chrome/mobile/TabletSafariBar.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Layout.h"
#include "chrome/kit/Path.h"
#include "chrome/mobile/BarItems.h"
#include "chrome/mobile/GlassShape.h"

#include <algorithm>

namespace lumora {

namespace {

constexpr double kCompactBelow = 500;
constexpr double kNewTabAbove = 650;
constexpr double kCompactSpacing = 10;
constexpr double kSpacing = 18;
constexpr double kRowPadding = 16;
constexpr double kWindowSpacer = 32;
constexpr double kSidebarPoints = 22;
constexpr double kNavigationGlyph = 26;
constexpr double kPlusGlyph = 25;
constexpr double kGlyphStroke = 1.8;
constexpr double kDimmed = 0.3;
constexpr double kFieldLargest = 36;
constexpr double kFieldSmallest = 24;
constexpr double kFieldMargin = 14;
constexpr double kFieldPadding = 13;
constexpr double kFieldSpacing = 8;
constexpr double kFieldHostPoints = 16;
constexpr double kSolidFieldRadius = 8;
constexpr double kGlassFieldRadius = 18;

}

TabletSafariBar::Derived TabletSafariBar::derived() const
{
    Derived d;
    d.width = resolved.current().w;
    d.compact = d.width < kCompactBelow;
    d.window = resolved.body().style == "window";
    d.safari18 = pane.browserVersion == "18";
    d.spacing = d.compact ? kCompactSpacing : kSpacing;
    d.fieldHeight = std::min(std::max(bar.height - kFieldMargin, kFieldSmallest), kFieldLargest);
    return d;
}

std::vector<std::string> TabletSafariBar::items() const
{
    Derived d = derived();
    std::vector<std::string> names;
    if (d.window)
        names.push_back("window-spacer");
    if (!d.compact)
        names.push_back("sidebar.left");
    names.push_back("back");
    if (d.safari18)
        names.push_back("forward");
    names.push_back("address-field");
    if (!d.compact)
        names.push_back("share");
    if (d.width > kNewTabAbove)
        names.push_back("plus");
    names.push_back("tabs");
    return names;
}

void TabletSafariBar::draw(const DrawContext& ctx, const Rect& frame) const
{
    Derived d = derived();
    Color ink = contrastingInk(background);
    fillRect(ctx.cr, frame, background);
    ctx.record(ItemKind::Shape, "background", frame, background);

    // The fixed items take their own widths; the field takes what is left.
    std::vector<std::string> names = items();
    auto fixedSize = [&](const std::string& name) -> Size {
        if (name == "window-spacer")
            return { kWindowSpacer, 0 };
        if (name == "sidebar.left")
            return SystemSymbol { name }.size(kSidebarPoints);
        if (name == "back" || name == "forward")
            return { kNavigationGlyph, kNavigationGlyph };
        if (name == "plus")
            return { kPlusGlyph, kPlusGlyph };
        if (name == "address-field")
            return { 0, d.fieldHeight };
        return SafariGlyph { name }.frameSize();
    };
    Rect row = frame.insetBy(kRowPadding, 0);
    double taken = d.spacing * double(names.size() - 1);
    for (const std::string& name : names)
        taken += fixedSize(name).width;
    double fieldWidth = std::max(row.width - taken, 0.0);
    double x = row.x + std::min(row.width - taken - fieldWidth, 0.0) / 2; // an overfull row stays centred

    for (const std::string& name : names) {
        Size size = fixedSize(name);
        if (name == "address-field")
            size.width = fieldWidth;
        Rect slot { x, frame.midY() - size.height / 2, size.width, size.height };
        x += size.width + d.spacing;
        if (name == "sidebar.left") {
            drawSymbol(ctx, SystemSymbol { name }, kSidebarPoints, slot, ink);
        } else if (name == "back" || name == "forward") {
            bool enabled = name == "back" ? canGoBack : canGoForward;
            drawChromeGlyph(ctx, ChromeGlyph { name, kNavigationGlyph, kGlyphStroke }, slot, enabled ? ink : ink.opacity(kDimmed));
        } else if (name == "plus") {
            drawChromeGlyph(ctx, ChromeGlyph { name, kPlusGlyph, kGlyphStroke }, slot, ink);
        } else if (name == "address-field") {
            drawField(ctx, d, slot, ink);
        } else if (name != "window-spacer") {
            drawSafariGlyph(ctx, SafariGlyph { name }, slot, ink);
        }
    }
}

void TabletSafariBar::drawField(const DrawContext& ctx, const Derived& d, const Rect& field, const Color& ink) const
{
    auto content = [&](const Color& contentInk) {
        Rect inner = field.insetBy(kFieldPadding, 0);
        SafariGlyph reload { "reload" };
        Size reloadSize = reload.frameSize();
        drawSafariGlyph(ctx, reload, { inner.maxX() - reloadSize.width, inner.y, reloadSize.width, inner.height }, contentInk);
        Rect hostFrame { inner.x, inner.y, std::max(inner.width - reloadSize.width - kFieldSpacing, 0.0), inner.height };
        drawLabel(ctx, Text(host, Font::system(kFieldHostPoints)), hostFrame, TextAlignment::Centre, contentInk);
    };

    if (!d.safari18) {
        GlassShape { background, kGlassFieldRadius, composited, true }.draw(ctx, field, "address-field", content);
        return;
    }
    if (!(field.width > 0 && field.height > 0))
        return;
    Color solid = Color::hex(pane.theme == "dark" ? "2C2C2E" : "FFFFFF");
    Path shape;
    shape.addRoundedRect(field, kSolidFieldRadius, CornerStyle::Continuous);
    fill(ctx.cr, shape, solid);
    ctx.record(ItemKind::Field, "address-field", field, solid);
    content(ink);
}

}
