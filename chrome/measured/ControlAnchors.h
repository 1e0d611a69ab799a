#pragma once

// ControlAnchors: where drawn controls report their frames while a measured-control probe
// records them. The measured artwork makes one at its layer's origin and carries it down to the
// measured shapes through the draw context; every glyph that a shape lays out reports its frame
// under its control key. Frames are kept in the layer's own coordinates (the user space current
// when the anchors were made), whatever transformation the reporting view draws under.
//
// A key reported twice keeps the later frame, as a later view drawn over an earlier one would.

#include "chrome/kit/Geometry.h"

#include <cairo.h>

#include <map>
#include <string>
#include <string_view>

namespace lumora {

class ControlAnchors {
public:
    using Rectangles = std::map<std::string, Rect, std::less<>>;

    // The current user space of `cr` is the layer's space.
    explicit ControlAnchors(cairo_t* cr);

    // Notes `rect`, given in the current user space of `cr`, under `key`, mapped to layer space
    // (the box around its four mapped corners). A rectangle with a non-finite number is ignored.
    void report(cairo_t* cr, std::string_view key, const Rect& rect);

    const Rectangles& rectangles() const { return m_rectangles; }

private:
    cairo_matrix_t m_deviceToLayer {};
    Rectangles m_rectangles;
};

}
