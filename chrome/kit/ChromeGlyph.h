#pragma once

// A glyph of the vocabulary as browser bars show it: stroked line art in a square frame.
// "http-warning-triangle" is the exception: bars show the filled warning symbol instead.

#include "chrome/kit/Geometry.h"

#include <string>

typedef struct _cairo cairo_t;

namespace lumora {

struct ChromeGlyph {
    std::string name;
    double size = 0;   // side of the square frame
    double stroke = 0; // line width

    // The frame is taken even when the name is unknown and nothing is drawn in it.
    Size frameSize() const { return { size, size }; }
    // Draws into the frame whose top-left corner is `origin`, in the context's current source:
    // the glyph stroked with round caps and joins, or the warning symbol filled and fitted.
    void draw(cairo_t* cr, Point origin) const;
};

}
