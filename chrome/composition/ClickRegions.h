#pragma once

// ClickRegions: where the drawn chrome over a live page takes a click instead of letting it
// through to the page. Only two kinds of places do: a collapsed ("mini") browser bar, whose
// click expands the bars again, and a drawn address field, which cannot be focused and answers
// with a note. Everywhere else the page below gets the click.
//
// Regions are in the host's coordinates: pane-screen CSS pixels, origin top left. A rectangle
// holds its minimum edges and not its maximum edges; an empty one holds nothing.

#include "chrome/kit/Geometry.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <vector>

namespace lumora {

enum class ClickTarget { None, Mini, Address };

struct ClickRegions {
    std::vector<Rect> mini;
    std::vector<Rect> address;

    // The regions of a pane's chrome. `chrome` is the resolved pane the chrome is drawn from
    // (its bars), `current` the viewport of the adapted resolved pane.
    //
    // Mini: every bar whose kind contains "mini", across the viewport: (current.x, bar.y,
    // current.w, bar.height), where the bar is drawn. Address: the "rect" of every artwork shape
    // whose id is "address" (four elements; one that is not a number counts 0); without any,
    // an Android browser's "address" and "toolbar" bars less 60 at each side.
    static ClickRegions compute(const ResolvedPane& chrome, const Viewport& current, const Pane& pane);

    // Which region holds `point`: mini regions first.
    ClickTarget hit(Point point) const;
    bool contains(Point point) const { return hit(point) != ClickTarget::None; }

    bool operator==(const ClickRegions&) const = default;
};

// Whether `rect` holds `point` (minimum edges in, maximum edges out, empty holds nothing).
bool rectContains(const Rect& rect, Point point);

}
