#include "chrome/ChromeGlyph.h"

#include "chrome/CairoGuard.h"
#include "chrome/Glyph.h"
#include "chrome/SystemSymbol.h"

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
