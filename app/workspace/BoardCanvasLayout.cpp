/*
 * Turns the offered canvas size, the zoom and each pane's shape into card widths and rows. plan()
 * first calls metrics() for the column count, card width and height bound. For each pane it then
 * derives a row width, a fit width and a zoomed card width, groups the row widths into rows and
 * counts the eager rows. deviceScale() and PaneRowsLayout::arrange() take values from such a plan.
 * Inputs that are not finite fall back to the lower bounds or to the unwidened width rather than
 * producing a length that is not a number.
 */
#include "app/workspace/BoardCanvasLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumora::BoardCanvasLayout {

namespace {

bool usable(double length)
{
    // NaN and infinities fail isfinite, and zero or negative lengths fail the second test.
    return std::isfinite(length) && length > 0;
}

}

Metrics metrics(double width, double height, std::size_t paneCount)
{
    // trunc((W − 28) / 288), taken only when it is a number of columns worth having; the board
    // window always offers a finite size, anything else gets one column.
    double fitting = std::trunc((width - contentPadding) / columnPitch);
    // Capped by the pane count so there are never more columns than panes: width 900 gives
    // trunc(872 / 288) = 3, but with 2 panes only 2.
    double columns = std::min(static_cast<double>(paneCount), std::isfinite(fitting) ? fitting : 0.0);
    Metrics result;
    // Zero panes, a narrow width or a negative fit all end up as one column.
    result.columns = columns < 2 ? 1 : static_cast<int>(columns);
    // A size that is no number leaves the lower bounds, never a length of no number.
    double maxHeight = height - heightReserve;
    result.maxHeight = std::isfinite(maxHeight) ? std::max(maxHeight, minimumMaxHeight) : minimumMaxHeight;
    // Width 900 with 3 columns gives (900 − 56 − 56) / 3 ≈ 262.7; with a tiny width the result is
    // negative and the minimum of 260 is taken.
    double cardWidth = (width - 2 * contentPadding - columnGap * (result.columns - 1)) / result.columns;
    result.cardWidth = std::isfinite(cardWidth) ? std::max(cardWidth, minimumCardWidth) : minimumCardWidth;
    // Not clamped, so a canvas narrower than twice the padding gives a negative available width.
    result.availableWidth = width - 2 * contentPadding;
    return result;
}

double landscapeWidth(const PaneShape& pane, double width, double maxHeight, double availableWidth)
{
    // Only a resolved, phone-like, landscape pane with a usable frame is widened.
    if (!pane.phoneLike || !pane.resolves || !pane.landscape || !usable(pane.frame.width) || !usable(pane.frame.height))
        return width;
    // A frame of 844 × 390 with maxHeight 400 gives min(1.03, 0.65) = 0.65, so the width becomes
    // 0.65 × 844 + 24 ≈ 572.6.
    double scale = std::min(maxHeight / pane.frame.height, referenceScale);
    double scaled = std::min(scale * pane.frame.width + cardAllowance, availableWidth);
    // The max comes last, so a card is never narrower than `width`, even when `availableWidth` is
    // smaller.
    return std::isfinite(scaled) ? std::max(width, scaled) : width;
}

double rowWidth(const PaneShape& pane, const Metrics& metrics)
{
    return landscapeWidth(pane, metrics.cardWidth, metrics.maxHeight, metrics.availableWidth);
}

double fitWidth(const PaneShape& pane, const Metrics& metrics, double viewportWidth)
{
    double fit = landscapeWidth(pane, metrics.cardWidth, metrics.maxHeight, viewportWidth - 2 * contentPadding);
    // A desktop frame 1440 wide needs at least 1440 × 0.4 + 24 = 600.
    if (pane.desktop && pane.resolves && usable(pane.frame.width))
        fit = std::max(fit, pane.frame.width * desktopScale + cardAllowance);
    return fit;
}

double zoomedWidth(double fitWidth, double zoom)
{
    // Zoom 1.3 gives a factor of 2 and twice the fit width; any zoom at or below 0.65, including
    // zero, keeps the fit width.
    double factor = zoom / referenceScale;
    return std::isfinite(factor) ? std::max(factor, 1.0) * fitWidth : fitWidth;
}

std::vector<std::vector<std::size_t>> rows(const std::vector<double>& widths, int columns, double availableWidth)
{
    std::vector<std::vector<std::size_t>> result;
    std::vector<std::size_t> current;
    double currentWidth = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        double t = widths[i];
        // The comparison is done as signed, so a column count of zero or less makes every row hold
        // one pane.
        bool full = static_cast<long long>(current.size()) >= columns;
        // The first pane of a row always stays in it, even when it alone is wider than the
        // available width.
        if (!current.empty() && (full || currentWidth + columnGap + t > availableWidth + fitTolerance)) {
            result.push_back(std::move(current));
            current.clear();
            currentWidth = 0;
        }
        // The gap is counted only between panes, not before the first.
        currentWidth += t + (current.empty() ? 0 : columnGap);
        current.push_back(i);
    }
    if (!current.empty())
        result.push_back(std::move(current));
    return result;
}

std::size_t eagerRowCount(const std::vector<std::vector<std::size_t>>& rows)
{
    std::size_t total = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        total += rows[i].size();
        // For rows of 4, 4 and 4 panes the running totals are 4, 8 and 12, so the result is 3; for
        // 4, 4 and 3 the total never passes 11 and all 3 rows are returned.
        if (total > eagerPaneLimit)
            return i + 1;
    }
    return rows.size();
}

std::optional<double> deviceScale(const PaneShape& pane, double fitWidth, double maxHeight, double zoom)
{
    if (!usable(pane.frame.width) || !usable(pane.frame.height))
        return std::nullopt;
    // A fit width of 572.6 with an 844 × 390 frame and maxHeight 400 gives min(0.65, 1.03, 0.65) =
    // 0.65.
    double s = std::min({ (fitWidth - cardAllowance) / pane.frame.width, maxHeight / pane.frame.height, referenceScale });
    if (pane.desktop)
        s = std::max(s, desktopScale);
    double scale = s * zoom / referenceScale;
    // A zero, negative or non-finite zoom gives no scale.
    if (!usable(scale))
        return std::nullopt;
    return scale;
}

PaneRowsLayout::Arrangement PaneRowsLayout::arrange(const std::vector<Size>& sizes, double maxWidth) const
{
    Arrangement result;
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    int inRow = 0;
    for (const Size& size : sizes) {
        // The same wrapping rule as rows(); with an infinite maxWidth only the column count starts
        // a new row.
        if (inRow > 0 && (inRow >= columns || x + size.width > maxWidth + fitTolerance)) {
            y += rowHeight + rowSpacing;
            x = 0;
            rowHeight = 0;
            inRow = 0;
        }
        result.offsets.push_back({ x, y });
        ++inRow;
        // The right edge of the widest row, with no trailing spacing.
        result.width = std::max(result.width, x + size.width);
        x += size.width + spacing;
        rowHeight = std::max(rowHeight, size.height);
    }
    result.height = sizes.empty() ? 0 : y + rowHeight;
    return result;
}

Plan plan(double width, double height, double zoom, const std::vector<PaneShape>& panes)
{
    Plan result;
    result.metrics = metrics(width, height, panes.size());
    std::vector<double> widths;
    widths.reserve(panes.size());
    for (const PaneShape& pane : panes) {
        widths.push_back(rowWidth(pane, result.metrics));
        // The offered width serves as the viewport, so the fit width is bounded by the same
        // available width the rows use.
        double fit = fitWidth(pane, result.metrics, width);
        result.fitWidths.push_back(fit);
        result.cardWidths.push_back(zoomedWidth(fit, zoom));
    }
    result.rows = rows(widths, result.metrics.columns, result.metrics.availableWidth);
    result.eagerRows = eagerRowCount(result.rows);
    return result;
}

}
