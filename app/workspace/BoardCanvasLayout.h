#pragma once

// The arithmetic of the board canvas and its pane cards: how many columns the offered size
// holds, how wide a card is, the height a device must fit in, which panes share a row, how many
// rows are built at once, where the wrapping layout puts each card and at what scale a card
// draws its device. Pure values in, values out; the canvas and the card widgets only apply them.
//
// All lengths are logical pixels (the canvas) or CSS pixels (device frames). Numbers may come
// from the page or the catalogue: a frame that is zero or not finite draws no device and never
// widens a card.

#include "chrome/kit/Geometry.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace lumora {

namespace BoardCanvasLayout {

inline constexpr double contentPadding = 28;
inline constexpr double columnGap = 28;
inline constexpr double rowGap = 30;
inline constexpr double columnPitch = 288;
inline constexpr double minimumCardWidth = 260;
inline constexpr double heightReserve = 150;
inline constexpr double minimumMaxHeight = 200;
// The largest fitted device scale, and the zoom at which cards have their fit width.
inline constexpr double referenceScale = 0.65;
// Twice a card's padding: added to a scaled device width for a card width.
inline constexpr double cardAllowance = 24;
inline constexpr double desktopScale = 0.4;
inline constexpr double fitTolerance = 0.01;
// Rows are built at once until they hold more than this many panes.
inline constexpr std::size_t eagerPaneLimit = 11;
inline constexpr double emptyStateMinimumWidth = 400;
inline constexpr double contentMinimumWidth = 300;

// What the offered size W × H and the pane count give.
struct Metrics {
    int columns = 1;
    double cardWidth = minimumCardWidth;
    double maxHeight = minimumMaxHeight;
    double availableWidth = 0;

    bool operator==(const Metrics&) const = default;
};

Metrics metrics(double width, double height, std::size_t paneCount);

// What the canvas needs to know of one pane to size its card.
struct PaneShape {
    // The pane resolved against the catalogue; an unresolvable pane shows a line of text.
    bool resolves = false;
    // The catalogue device's family is "phone" or "foldable".
    bool phoneLike = false;
    // The resolved orientation is "landscape".
    bool landscape = false;
    // The pane's browser id contains "desktop".
    bool desktop = false;
    // The drawn device frame (the pane's bezel setting), CSS pixels.
    Size frame;

    bool operator==(const PaneShape&) const = default;
};

// A landscape phone's width: its frame scaled to fit `maxHeight` (at most the reference scale),
// plus the card allowance, at least `width` and at most `availableWidth`. Any other pane, and a
// frame without a usable height, keeps `width`.
double landscapeWidth(const PaneShape& pane, double width, double maxHeight, double availableWidth);

// The width a pane takes in the row model: the card width, widened for a landscape phone.
double rowWidth(const PaneShape& pane, const Metrics& metrics);

// The width a card's device is fitted to: the row width in a canvas `viewportWidth` wide, and for
// a desktop browser at least its frame at the desktop scale plus the allowance.
double fitWidth(const PaneShape& pane, const Metrics& metrics, double viewportWidth);

// The card's width at `zoom`: the fit width, widened in proportion above the reference zoom.
double zoomedWidth(double fitWidth, double zoom);

// The panes (indexes) of each row, in board order: a row closes when it holds `columns` panes
// or the next pane would pass the available width.
std::vector<std::vector<std::size_t>> rows(const std::vector<double>& widths, int columns, double availableWidth);

// How many rows, from the first, are built at once: up to and including the row in which the
// running pane count passes the eager limit; all rows when it never does.
std::size_t eagerRowCount(const std::vector<std::vector<std::size_t>>& rows);

// Points per CSS pixel for a card's device: the frame fitted into the fit width less the
// allowance and into `maxHeight`, never above the reference scale (a desktop browser at least
// the desktop scale), then times zoom relative to the reference. Nothing for a frame that is
// zero or not finite, or a result that is not a positive finite number.
std::optional<double> deviceScale(const PaneShape& pane, double fitWidth, double maxHeight, double zoom);

// The wrapping layout of the eager rows: up to `columns` items a row, `spacing` between them,
// `rowSpacing` between rows; an item that does not fit beside the others starts a new row, and
// the first item of a row always stays in it.
struct PaneRowsLayout {
    int columns = 1;
    double spacing = columnGap;
    double rowSpacing = rowGap;

    struct Arrangement {
        std::vector<Point> offsets;
        double width = 0;
        double height = 0;

        bool operator==(const Arrangement&) const = default;
    };
    // `maxWidth` may be infinite (no limit).
    Arrangement arrange(const std::vector<Size>& sizes, double maxWidth) const;
};

// Everything the canvas lays out for one offered size and zoom.
struct Plan {
    Metrics metrics;
    std::vector<std::vector<std::size_t>> rows;
    std::size_t eagerRows = 0;
    // Per pane, in board order.
    std::vector<double> fitWidths;
    std::vector<double> cardWidths;
};

Plan plan(double width, double height, double zoom, const std::vector<PaneShape>& panes);

}

}
