#pragma once

// NativeNavigationInk: a navigation glyph of a measured shape, painted as the native browser or
// system bar painted it. The paint object (a shape's "glyphPaint") names the glyph's outline
// class, its measured colour ("fillRGB") and, when a native capture confirmed it, the captured
// colour ("capturedFillRGB"), and whether it is filled or stroked. The user may supply its own
// ink instead of the measured colour; the paint's "contrast" policy then dims that ink.
//
// Colours are three numbers 0–255 (a non-number counts as 0) and usable only as lists of exactly
// three. A paint without a usable "fillRGB", a class without an outline or a style other than
// "filled" and "stroke" draws nothing; classes and styles are compared exactly.

#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "core/base/JSON.h"

#include <optional>

namespace lumora {

struct NativeNavigationInk {
    JSON paint;                       // the shape's "glyphPaint"
    std::optional<Color> inkOverride; // replaces the measured colour when set

    // The colour the glyph is painted in, its opacity included; none when nothing is drawn for
    // want of a usable colour.
    std::optional<Color> color() const;

    // Paints the outline of the paint's class in `frame`, and records it as a mark named by the
    // class. A frame with a non-finite number draws nothing.
    void draw(const DrawContext&, const Rect& frame) const;
};

}
