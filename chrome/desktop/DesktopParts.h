#pragma once

// Pieces that the desktop system bars and the generic desktop window draw alike: a row of items
// laid out the way a horizontal stack lays out its children, texts and symbols drawn at their
// ideal size, and a text cut to one line. Each records what it drew when the draw context
// carries a recorder.

#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "chrome/kit/Text.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumora::desktopparts {

// One child of a row: its ideal size, and whether it takes a share of the room left over.
struct RowItem {
    Size size;
    bool flexible = false;
    double minimum = 0; // the least width of a flexible item

    static RowItem fixed(Size size) { return { size, false, 0 }; }
    static RowItem fixed(double width, double height) { return { { width, height }, false, 0 }; }
    static RowItem spacer(double minimum = 0) { return { { 0, 0 }, true, minimum }; }
};

// The items side by side across `row`, `spacing` apart, each vertically centred on the row's
// middle. Fixed items keep their ideal widths; whatever width is left over is shared equally by
// the flexible items, each taking at least its minimum (the row may then overflow its end).
std::vector<Rect> layoutRow(const std::vector<RowItem>& items, const Rect& row, double spacing);

// `text` with its top-left corner at `origin`, in `ink`; returns the rectangle it took.
Rect drawText(const DrawContext&, const Text& text, Point origin, const Color& ink);
// `text` on one line inside `frame`, left-aligned and vertically centred, cut with an ellipsis
// where it is wider than the frame; returns the rectangle it took.
Rect drawTextLine(const DrawContext&, const Text& text, const Rect& frame, const Color& ink);

// The image size of a platform symbol set in the system font of `pointSize`.
Size symbolSize(std::string_view name, double pointSize);
// The symbol at that size, centred in `frame`, in `ink`; recorded with `label` as its identifier.
void drawSymbol(const DrawContext&, std::string_view name, double pointSize, const Rect& frame, const Color& ink,
    std::string_view label = {});

}
