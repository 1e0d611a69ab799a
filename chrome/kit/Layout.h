#pragma once

// Small layout arithmetic shared by the chrome views: placing a thing of known size in a frame,
// splitting a bar into equal cells and laying out a row of items at their ideal sizes.

#include "chrome/kit/Geometry.h"

#include <vector>

namespace lumora {

enum class Alignment { Leading, Centre, Trailing };

// `content` placed in `frame`: horizontally and vertically as asked (Leading is left or top).
// The content keeps its size even where it is larger than the frame.
Rect aligned(Size content, const Rect& frame, Alignment horizontal = Alignment::Centre, Alignment vertical = Alignment::Centre);
inline Rect centred(Size content, const Rect& frame)
{
    return aligned(content, frame);
}

// The largest size of `content`'s aspect ratio that fits in `frame` (aspect fit); zero when
// either has no area.
Size fitted(Size content, Size frame);

// `count` cells of equal width side by side across `row`, separated by `spacing`; none for a
// count below 1. Cells never get a negative width.
std::vector<Rect> equalCells(const Rect& row, int count, double spacing = 0);

// A horizontal row of items at their ideal sizes, `spacing` apart, each centred vertically on
// the row's middle. `size` is the row's ideal size; `items` are relative to the row's origin.
struct RowLayout {
    Size size;
    std::vector<Rect> items;
};
RowLayout layoutRow(const std::vector<Size>& items, double spacing);

}
