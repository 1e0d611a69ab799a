#pragma once

// The glyph sheet: every named glyph, mark and symbol of the chrome, each labelled with its
// name, on one picture, so a person can see the whole vocabulary at a glance.

typedef struct _cairo_surface cairo_surface_t;

namespace lumora::render {

// A new ARGB32 image surface of the sheet at `scale` device pixels per CSS pixel.
cairo_surface_t* drawGlyphSheet(double scale);

}
