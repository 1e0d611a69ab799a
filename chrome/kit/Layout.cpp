/*
 * Stateless geometry helpers: each result is computed from the arguments alone.
 */
#include "chrome/kit/Layout.h"

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

double place(double start, double length, double content, Alignment alignment)
{
    switch (alignment) {
    case Alignment::Leading:
        return start;
    case Alignment::Centre:
        // Start 10, length 100, content 40 gives 40; content wider than the frame gets a negative
        // offset and overhangs both sides.
        return start + (length - content) / 2;
    case Alignment::Trailing:
        return start + length - content;
    }
    return start;
}

}

Rect aligned(Size content, const Rect& frame, Alignment horizontal, Alignment vertical)
{
    return { place(frame.x, frame.width, content.width, horizontal), place(frame.y, frame.height, content.height, vertical),
        content.width, content.height };
}

Size fitted(Size content, Size frame)
{
    // The negated form also sends NaN sizes to zero.
    if (!(content.width > 0 && content.height > 0 && frame.width > 0 && frame.height > 0))
        return {};
    // Content 200×100 in a 50×50 frame scales by min(0.25, 0.5) to 50×25.
    double scale = std::min(frame.width / content.width, frame.height / content.height);
    return { content.width * scale, content.height * scale };
}

std::vector<Rect> equalCells(const Rect& row, int count, double spacing)
{
    std::vector<Rect> cells;
    if (count < 1)
        return cells;
    // Width 100, 3 cells, spacing 5: (100 − 10) / 3 = 30 per cell, placed at x 0, 35 and 70.
    double width = std::max(0.0, (row.width - spacing * (count - 1)) / count);
    cells.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        cells.push_back({ row.x + i * (width + spacing), row.y, width, row.height });
    return cells;
}

RowLayout layoutRow(const std::vector<Size>& items, double spacing)
{
    RowLayout row;
    // The tallest item sets the row's height before any item is centred on it; an empty list gives
    // a 0×0 row.
    double height = 0;
    for (const Size& item : items)
        height = std::max(height, item.height);
    double x = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            x += spacing;
        row.items.push_back({ x, (height - items[i].height) / 2, items[i].width, items[i].height });
        x += items[i].width;
    }
    row.size = { x, height };
    return row;
}

}
