#pragma once

// EdgeDocumentationGlyph: Edge's assistant button, the one toolbar glyph that is drawn from
// built-in artwork rather than line art or a recording. Two interlocking ribbons in blue, green,
// orange and violet gradients, designed in a 48 × 48 square and scaled to the frame it is given
// (a 24 × 24 canvas on every bar that shows it). It keeps its own colours whatever the ink of
// the bar around it; blending is in encoded sRGB, as Cairo's gradients always are.

#include "chrome/kit/Path.h"

#include <string_view>

typedef struct _cairo cairo_t;

namespace lumora {

struct EdgeDocumentationGlyph {
    // What assistive technology and the regions report call the glyph.
    static constexpr std::string_view accessibilityLabel = "Copilot";
    // The canvas the bars give it.
    static constexpr Size canvas { 24, 24 };
    static constexpr double designSide = 48;

    // The four outlines in design units: the upper-right cap, the lower-left cap, the large left
    // ribbon and the large right ribbon. Each stays inside its box: A x 21.48…40.82, y 4…20.41;
    // B x 7.69…26.59, y 27.33…44; C x −0.72…29.5, y 4…32.89; D x 18.5…48.71, y 15.11…44.
    enum class Outline { A, B, C, D };
    static const Path& outline(Outline);

    // Draws the glyph stretched to `frame` (the design square scaled by width / 48 and
    // height / 48), clipped to the frame. A frame that cannot be drawn draws nothing.
    void draw(cairo_t* cr, const Rect& frame) const;
};

}
