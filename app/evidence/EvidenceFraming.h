#pragma once

// How an evidence window frames its board: the zoom at which every pane card of the board lies
// wholly inside the visible canvas, so that a picture of the window shows each pane it is about.
//
// A window image shows the canvas as it is scrolled; a card that lies partly outside the canvas
// (a row wider than the window, a device taller than it) is cut off in the picture. The canvas
// places its cards from the offered size and the zoom (BoardCanvasLayout); this works out where
// they land at a zoom, without the toolkit, so that the run can choose the largest zoom, up to
// the one it asks for, at which they all fit, then scroll the canvas to them. What a card adds
// to its device's height (header, captions, readouts) comes from the live card, measured at the
// width asked about. Pure: no toolkit, no clock.

#include "app/workspace/BoardCanvasLayout.h"
#include "chrome/kit/Geometry.h"

#include <functional>
#include <optional>
#include <vector>

namespace lumora::EvidenceFraming {

// The zoom the run asks for: boards are shown at it when they fit at it.
inline constexpr double largestZoom = 1.0;
// The zooms tried, from the largest down: steps of one per cent.
inline constexpr double zoomStep = 0.01;
// A card may pass the view's edge by this much (rounding of the allocation).
inline constexpr double edgeTolerance = 1;

struct Card {
    BoardCanvasLayout::PaneShape shape;
    // The card's height less its device's, for a card of the given width (for a pane that does
    // not resolve: the height of the line of text that stands for it).
    std::function<double(double width)> chrome;
};

// Each card's rectangle in the canvas content at `zoom`, for a canvas offered `offered`: the
// first rows wrapped as the canvas wraps them, every later row below them.
std::vector<Rect> cardBounds(Size offered, double zoom, const std::vector<Card>& cards);

// The smallest rectangle that holds every rectangle with the content padding around it; an
// empty rectangle for none.
Rect framed(const std::vector<Rect>& bounds);

// Whether `area` fits a view of size `view` (scrolled to it).
bool fits(const Rect& area, Size view);

// The largest zoom from `largest` down to `smallest`, in steps of `zoomStep`, at which every card
// with the padding around it fits a view of the offered size; nothing when none does. A board
// without cards fits at `largest`.
std::optional<double> fittingZoom(Size offered, const std::vector<Card>& cards, double largest, double smallest);

}
