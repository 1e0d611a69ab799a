#pragma once

// A Safari toolbar mark as Safari's bars show it: at its measured proportions, shrunk (never
// enlarged) to fit a largest side, with the line weight shrinking along. "reload" and "lock"
// are the platform's symbols instead. Also the choice of Safari's page-menu glyph.

#include "chrome/kit/Geometry.h"

#include <limits>
#include <string>
#include <string_view>

typedef struct _cairo cairo_t;

namespace lumora {

struct SafariGlyph {
    std::string name;
    // The largest side the glyph may take; infinite means no limit.
    double maximum = std::numeric_limits<double>::infinity();

    // The frame the glyph occupies.
    Size frameSize() const;
    // The line width the mark is stroked with; 0 where it is filled or a symbol.
    double lineWidth() const;
    // Draws into the frame whose top-left corner is `origin`, in the context's current source
    // ("lock" always in grey).
    void draw(cairo_t* cr, Point origin) const;

private:
    double scale() const;
};

// "page-menu-lines" for a Safari version whose major number is above 26, else
// "page-format-display" (also for an empty or unreadable version).
std::string_view pageMenuGlyphName(std::string_view osVersion);

}
