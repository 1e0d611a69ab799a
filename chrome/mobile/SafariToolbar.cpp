/*
 * Lays the five toolbar glyphs into equal cells of the frame, in the order items() gives. Back and
 * forward are dimmed according to the canGo flags.
 */
#include "chrome/mobile/SafariToolbar.h"

#include "chrome/kit/Layout.h"
#include "chrome/mobile/BarItems.h"

namespace lumora {

namespace {

constexpr double kDimmed = 0.3;

}

const std::vector<std::string_view>& SafariToolbar::items()
{
    static const std::vector<std::string_view> names = { "back", "forward", "share", "bookmarks", "tabs" };
    return names;
}

void SafariToolbar::draw(const DrawContext& ctx, const Rect& frame, const Color& ink) const
{
    auto cells = equalCells(frame, int(items().size()));
    // Names and cells share an index, so reordering items() moves each glyph together with its
    // dimming.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        std::string_view name = items()[i];
        bool dimmed = (name == "back" && !canGoBack) || (name == "forward" && !canGoForward);
        drawSafariGlyph(ctx, SafariGlyph { std::string(name) }, cells[i], dimmed ? ink.opacity(kDimmed) : ink);
    }
}

}
