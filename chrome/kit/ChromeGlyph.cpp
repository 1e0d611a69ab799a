/*
 * Draws a vocabulary glyph into the frame at `origin`: one name becomes the filled system warning
 * symbol, every other name is stroked with round caps.
 */
#include "chrome/kit/ChromeGlyph.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Glyph.h"
#include "chrome/kit/SystemSymbol.h"

namespace lumora {

void ChromeGlyph::draw(cairo_t* cr, Point origin) const
{
    Rect frame = Rect::of(origin, frameSize());
    if (name == "http-warning-triangle") {
        SystemSymbol { "exclamationmark.triangle.fill" }.draw(cr, frame);
        return;
    }
    lumora::stroke(cr, Glyph { name }.path(frame), StrokeStyle::round(stroke));
}

}
