/*
 * Works out, without the toolkit, where each pane card lands in the canvas at a given zoom, and
 * the largest zoom at which all of them fit. cardBounds plans the layout from the card shapes and
 * gives each card its planned width and a height of device plus chrome. It wraps the eager rows
 * with PaneRowsLayout and stacks every later row beneath them. framed pads the union of the cards,
 * fits checks it against the view, and fittingZoom steps the zoom down until that check passes.
 */
#include "app/evidence/EvidenceFraming.h"

#include <algorithm>
#include <cmath>

namespace lumora::EvidenceFraming {

using namespace BoardCanvasLayout;

namespace {

// A card's height is its chrome, measured at the planned width, plus the device frame height times
// the device scale. Chrome that is negative or not finite counts as 0. A shape that does not
// resolve gives chrome alone, and an empty scale adds no device height.
double heightOf(const Card& card, const Plan& plan, std::size_t index, double zoom)
{
    double width = plan.cardWidths[index];
    double chrome = card.chrome ? card.chrome(width) : 0;
    if (!std::isfinite(chrome) || chrome < 0)
        chrome = 0;
    if (!card.shape.resolves)
        return chrome;
    auto scale = deviceScale(card.shape, plan.fitWidths[index], plan.metrics.maxHeight, zoom);
    return (scale ? card.shape.frame.height * *scale : 0) + chrome;
}

}

std::vector<Rect> cardBounds(Size offered, double zoom, const std::vector<Card>& cards)
{
    std::vector<PaneShape> shapes;
    for (const Card& card : cards)
        shapes.push_back(card.shape);
    // Shapes are pushed in the order of `cards`, so index i of the plan's per-card vectors is read
    // as card i.
    const Plan layout = plan(offered.width, offered.height, zoom, shapes);
    std::vector<Size> sizes;
    for (std::size_t i = 0; i < cards.size(); ++i)
        sizes.push_back({ layout.cardWidths[i], heightOf(cards[i], layout, i, zoom) });

    std::vector<Rect> bounds(cards.size());
    // The first rows, in the wrapping layout.
    std::vector<std::size_t> eager;
    // The first eagerRows rows are flattened in order and handed to PaneRowsLayout. The check
    // against rows.size() keeps a plan with fewer rows than eagerRows from indexing past them.
    for (std::size_t r = 0; r < layout.eagerRows && r < layout.rows.size(); ++r)
        eager.insert(eager.end(), layout.rows[r].begin(), layout.rows[r].end());
    std::vector<Size> eagerSizes;
    for (std::size_t index : eager)
        eagerSizes.push_back(sizes[index]);
    PaneRowsLayout rows { layout.metrics.columns, columnGap, rowGap };
    auto arrangement = rows.arrange(eagerSizes, layout.metrics.availableWidth);
    for (std::size_t i = 0; i < eager.size(); ++i) {
        const Point& at = arrangement.offsets[i];
        // Arrangement offsets are relative to the content, so the padding is added on both axes.
        bounds[eager[i]] = { contentPadding + at.x, contentPadding + at.y, eagerSizes[i].width, eagerSizes[i].height };
    }

    // The later rows, one below the other.
    double y = contentPadding + arrangement.height;
    // Each later row starts one rowGap below the rows above it. Its cards run left to right from
    // the padding with columnGap between them, and the row is as tall as its tallest card.
    for (std::size_t r = layout.eagerRows; r < layout.rows.size(); ++r) {
        y += rowGap;
        double x = 0;
        double height = 0;
        for (std::size_t index : layout.rows[r]) {
            bounds[index] = { contentPadding + x, y, sizes[index].width, sizes[index].height };
            x += sizes[index].width + columnGap;
            height = std::max(height, sizes[index].height);
        }
        y += height;
    }
    return bounds;
}

// Example: cards spanning x 10 to 410 and y 10 to 610 give x 10−p, y 10−p, width 400+2p and height
// 600+2p, where p is contentPadding.
Rect framed(const std::vector<Rect>& bounds)
{
    if (bounds.empty())
        return {};
    double left = bounds.front().x;
    double top = bounds.front().y;
    double right = left + bounds.front().width;
    double bottom = top + bounds.front().height;
    for (const Rect& rect : bounds) {
        left = std::min(left, rect.x);
        top = std::min(top, rect.y);
        right = std::max(right, rect.x + rect.width);
        bottom = std::max(bottom, rect.y + rect.height);
    }
    return { left - contentPadding, top - contentPadding, right - left + 2 * contentPadding, bottom - top + 2 * contentPadding };
}

bool fits(const Rect& area, Size view)
{
    // Only the size is compared, since the view is scrolled to the area. A NaN or infinite width
    // or height never fits.
    return std::isfinite(area.width) && std::isfinite(area.height) && area.width <= view.width + edgeTolerance
        && area.height <= view.height + edgeTolerance;
}

std::optional<double> fittingZoom(Size offered, const std::vector<Card>& cards, double largest, double smallest)
{
    if (cards.empty())
        return largest;
    // Counted in whole steps from the largest, so that no step drifts.
    for (int step = 0;; ++step) {
        // Example: largest 1.0 and smallest 0.25 try 1.00, 0.99 and so on down to 0.25. The 1e-9
        // slack keeps 0.25 from being skipped when 1.0 − 75 × 0.01 rounds a hair below it. A
        // largest below smallest returns nothing at once.
        double zoom = largest - step * zoomStep;
        if (zoom < smallest - 1e-9)
            return std::nullopt;
        if (fits(framed(cardBounds(offered, zoom, cards)), offered))
            return zoom;
    }
}

}
