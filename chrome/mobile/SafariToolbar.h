#pragma once

// SafariToolbar: the bottom toolbar of Safari on a phone — back, forward, share, bookmarks and
// tabs, each centred in an equal share of the bar's width. Back and forward are dimmed to 0.3
// while the page cannot go that way.

#include "chrome/kit/DrawContext.h"

#include <string_view>
#include <vector>

namespace lumora {

struct SafariToolbar {
    bool canGoBack = false;
    bool canGoForward = false;

    // "back", "forward", "share", "bookmarks", "tabs".
    static const std::vector<std::string_view>& items();

    // Draws the five glyphs across `frame` in `ink`.
    void draw(const DrawContext&, const Rect& frame, const Color& ink) const;
};

}
