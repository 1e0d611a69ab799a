#pragma once

// The resolved pane adapted to the live page. The resolver works from the catalogue alone; some
// of a pane's geometry depends on its page: whether the page declares viewport-fit=cover, which
// interactive-widget mode its viewport meta asks for, how far it is scrolled (some browsers give
// the page another safe area at the top of the page than while it is scrolled), and whether an
// iPad keyboard that the catalogue knows only as a shortcut bar can be shown as a software
// keyboard. Pure functions; the runtime supplies what it knows about its page.

#include "core/boards/Pane.h"
#include "core/catalogue/Catalogue.h"
#include "core/resolver/ResolvedPane.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumora {

struct PageAdaptation {
    PageAdaptation() = delete;

    // What the runtime knows about its page.
    struct Page {
        double scrollY = 0;                      // the page's vertical scroll offset, CSS px
        std::optional<std::string> viewportMeta; // the reported viewport meta content
        bool hasViewportMetaReport = false;      // the page has reported its viewport meta
    };

    // A keyboard lower than this is a shortcut bar, not a software keyboard.
    static constexpr double softwareKeyboardMinimumHeight = 100;

    // `resolved` (the catalogue's resolution of `pane`) adapted to the page. Every step that
    // re-resolves needs the catalogue; without one (no session) only the viewport fit adapts. A
    // step whose re-resolution fails keeps the value it started from; this never fails.
    static ResolvedPane adapt(const Pane& pane, const ResolvedPane& resolved, const Catalogue* catalogue, const Page& page);

    // The viewport meta content asks for viewport-fit=cover: "viewport-fit", blanks, "=",
    // blanks, "cover", anywhere in the content and in any case.
    static bool asksForCover(std::string_view meta);

    // The resolved pane's safe area depends on whether the page is scrolled away from its top.
    static bool dependsOnScroll(const ResolvedPane& resolved);
    // Going from `oldY` to `newY` crosses the page's top (one is above 0, the other is not).
    static bool crossesTop(double oldY, double newY) { return (oldY > 0) != (newY > 0); }
};

}
