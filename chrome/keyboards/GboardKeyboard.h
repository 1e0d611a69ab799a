#pragma once

// GboardKeyboard: the picture of the Android on-screen keyboard — a strip of three suggestion
// words over rows of keys whose widths follow relative weights, light or dark. Every size
// follows from the frame it is given, so it needs no device geometry; KeyboardView frames it
// clear of the system areas and lays the panel colour behind it.
//
// Labels are drawn as the text they are ("space" reads "space"), in the Android face; the
// characters it lacks (⇧ ⌫ ☺ ↵) come from the fallback face.

#include "chrome/kit/DrawContext.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumora {

using KeyRows = std::vector<std::vector<std::string>>;

// The fixed key labels of the Android keyboard, top row first.
const KeyRows& gboardRows();

struct GboardKeyboard {
    bool dark = false;
    KeyRows rows;

    static constexpr double kSuggestionStripHeight = 40;
    static constexpr double kRowPadding = 4; // above and below the key rows
    static constexpr double kRowGap = 11;
    static constexpr double kKeyGap = 5;

    // ((H − 40 − 8 − 33) × 0.25)⁺: four rows share what the strip, the paddings and three row
    // gaps leave, whatever `rows` holds.
    static double keyHeight(double height);
    // "space" 4.5; "?123" and "↵" 1.5; "⇧" and "⌫" 1.3; any other 1.
    static double keyWeight(std::string_view label);
    // A label's point size: 20 for one user-perceived character, else 15.
    static double labelSize(std::string_view label);
    // The size a label is drawn at in a key `width` wide: its label size when it fits, else
    // shrunk to fit but never below 0.7 of it (what is still too wide is then cut).
    static double fittedLabelSize(std::string_view label, double width);

    // One row laid out across a view `width` wide: its side inset, its unit width and each
    // key's x and width relative to the view's left edge. A row whose weights sum to 0 (an
    // empty row) has no unit and no keys.
    struct RowLayout {
        double inset = 0;
        double unit = 0;
        std::vector<Rect> keys; // y 0, height 0: the caller places the row
    };
    RowLayout rowLayout(std::size_t index, double width) const;

    // Draws into `frame` (the keyboard area inside the system-area padding).
    void draw(const DrawContext&, const Rect& frame) const;
};

}
