#pragma once

// IPadWindowControls: the small grey capsule with three dots that iPadOS shows on a windowed
// app. Its size comes from the catalogue's "rect" (x, y, width, height, screen coordinates; 32 ×
// 16 unless it has exactly four elements), its dots from "dots" (each "cx", "cy", "d" and a
// "fill" with or without "#"), placed relative to the rect's origin. Without dots it shows the
// red, yellow and green ones, 4 wide and 5 apart, centred.

#include "chrome/kit/DrawContext.h"
#include "core/base/JSON.h"

namespace lumora {

struct IPadWindowControls {
    JSON spec; // the body's "windowControls" object

    Size size() const;

    // Draws the controls with their frame centred on `centre`.
    void draw(const DrawContext&, Point centre) const;
};

}
