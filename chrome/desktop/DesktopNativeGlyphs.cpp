// The glyph controls of recorded desktop chrome: which glyph a control shows (its recorded ink,
// a built-in drawing, a platform symbol or a glyph of the vocabulary) and how it is drawn.

#include "chrome/desktop/DesktopNative.h"

#include "chrome/desktop/DesktopParts.h"
#include "chrome/kit/BrowserBarParts.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Layout.h"

#include <algorithm>

namespace lumora {

namespace {

constexpr double kDisabledOpacity = 0.35;
constexpr double kSymbolSize = 20;
// The platform's default text size, which the tab list's chevron is set in.
constexpr double kDefaultFontSize = 13;
constexpr double kTabSearchSide = 28;
constexpr double kTabSearchRadius = 8;
constexpr double kSiteInfoBackdropSide = 24;

}

std::string DesktopNative::glyphName(std::string_view id, std::string_view family)
{
    bool edge = family == "edge";
    if (id == "site-info")
        return "tune";
    // Firefox's own controls: the tracking-protection shield in the address field and the
    // application menu's three lines.
    if (id == "tracking-protection")
        return "shield";
    if (id == "app-menu")
        return "hamburger";
    if (id == "tab-favicon")
        return "favicon";
    if (id == "tab-close")
        return "close-tab";
    if (id == "new-tab")
        return "plus";
    // Safari's tab overview: the tab in front of the tab behind.
    if (id == "tab-overview")
        return "tabs";
    if (id == "more")
        return edge ? "more" : "menu";
    if (id == "back")
        return edge ? "arrow-back" : "back";
    if (id == "forward")
        return edge ? "arrow-forward" : "forward";
    return std::string(id);
}

DesktopGlyphChoice DesktopNative::glyphChoice(std::string_view id, const JSON& ink, const Rect& rect) const
{
    DesktopGlyphChoice choice;
    bool disabled = (id == "back" && !canGoBack) || (id == "forward" && !canGoForward);
    double opacity = disabled ? kDisabledOpacity : 1;
    std::string_view family = this->family();
    bool dark = darkAppearance();

    if (id == "tab-search") {
        choice.kind = DesktopGlyphChoice::Kind::TabSearch;
        choice.name = "down";
        choice.size = 18;
        choice.stroke = 1.6;
    } else if (ink["paths"].exists()) {
        choice.kind = DesktopGlyphChoice::Kind::Recorded;
        std::optional<Color> inkOverride;
        if ((dark && family != "safari") || (family == "firefox" && pane.browserVersion == "144"))
            inkOverride = paletteColor("ink");
        bool transparent = transparentBackdropControls(family).contains(id);
        choice.recorded = NativeDesktopGlyph { ink, dark, false, inkOverride, transparent };
        choice.opacity = opacity;
    } else if (id == "copilot") {
        choice.kind = DesktopGlyphChoice::Kind::Copilot;
    } else if (id == "profile" || id == "profile-glyph") {
        choice.kind = DesktopGlyphChoice::Kind::Symbol;
        choice.name = "person.crop.circle";
        choice.size = kSymbolSize;
    } else if (id == "extension") {
        choice.kind = DesktopGlyphChoice::Kind::Symbol;
        choice.name = "puzzlepiece.extension";
        choice.size = kSymbolSize;
    } else if (id == "tab-list") {
        choice.kind = DesktopGlyphChoice::Kind::Symbol;
        choice.name = "chevron.down";
        choice.size = kDefaultFontSize;
    } else {
        choice.kind = DesktopGlyphChoice::Kind::Vocabulary;
        choice.name = glyphName(id, family);
        choice.size = std::min(std::max(rect.width, rect.height), 22.0);
        choice.stroke = 1.5;
        choice.opacity = opacity;
    }
    return choice;
}

void DesktopNative::drawGlyphControl(const DrawContext& ctx, const JSON& control, const Rect& placed) const
{
    const std::string& id = control["id"].string();
    JSON ink = recordedInk(id);
    bool enabled = (id == "back" && canGoBack) || (id == "forward" && canGoForward);
    if (enabled && ink["enabledPaths"].exists())
        ink = ink.merged(JSON { { "paths", ink["enabledPaths"] } });
    if (!drawable(ctx.cr, placed))
        return;

    Color inkColor = paletteColor("ink");
    if (id == "site-info" && family() == "chrome") {
        Rect backdrop { placed.x - 4, placed.y - 3, kSiteInfoBackdropSide, kSiteInfoBackdropSide };
        Path circle;
        circle.addEllipse(backdrop);
        fill(ctx.cr, circle, paletteColor("toolbar"));
    }

    DesktopGlyphChoice choice = glyphChoice(id, ink, placed);
    switch (choice.kind) {
    case DesktopGlyphChoice::Kind::TabSearch: {
        Rect button = centred({ kTabSearchSide, kTabSearchSide }, placed);
        Path square;
        square.addRoundedRect(button, kTabSearchRadius, CornerStyle::Continuous);
        fill(ctx.cr, square, darkAppearance() ? Color::clear() : paletteColor("toolbar"));
        barparts::drawGlyph(ctx, ChromeGlyph { choice.name, choice.size, choice.stroke }, button.centre(), inkColor);
        break;
    }
    case DesktopGlyphChoice::Kind::Recorded: {
        CairoGuard guard(ctx.cr);
        cairo_push_group(ctx.cr);
        choice.recorded->draw(ctx.cr, placed);
        cairo_pop_group_to_source(ctx.cr);
        cairo_paint_with_alpha(ctx.cr, choice.opacity);
        ctx.record(ItemKind::Glyph, id, placed, (choice.recorded->inkOverride ? *choice.recorded->inkOverride : inkColor).opacity(choice.opacity),
            "recorded");
        break;
    }
    case DesktopGlyphChoice::Kind::Copilot:
        barparts::drawCopilot(ctx, placed.centre(), inkColor);
        break;
    case DesktopGlyphChoice::Kind::Symbol:
        desktopparts::drawSymbol(ctx, choice.name, choice.size, placed, inkColor);
        break;
    case DesktopGlyphChoice::Kind::Vocabulary:
        barparts::drawGlyph(ctx, ChromeGlyph { choice.name, choice.size, choice.stroke }, placed.centre(), inkColor.opacity(choice.opacity));
        break;
    }
}

}
