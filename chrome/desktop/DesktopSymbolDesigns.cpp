#include "chrome/desktop/DesktopSymbolDesigns.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Path.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace lumora::desktopsymbols {

namespace {

constexpr double kLine = 1.6; // the regular weight's line in design units

}

// Box 20 × 14.4: a dot and two arcs fanning up from one point.
void wifi(cairo_t* cr)
{
    Point base { 10, 13.2 };
    for (double radius : { 6.6, 11.4 }) {
        Path arc;
        arc.addArc(base, radius, 225, 315);
        stroke(cr, arc, StrokeStyle::round(1.9));
    }
    Path dot;
    dot.moveTo(base);
    dot.addArc(base, 2.9, 225, 315);
    dot.close();
    fill(cr, dot);
    stroke(cr, dot, StrokeStyle::round(0.9));
}

// Box 22.6 × 16.3: a speaker cone and two sound waves.
void speakerWave2(cairo_t* cr)
{
    Path speaker;
    speaker.moveTo({ 1.6, 5.4 });
    speaker.lineTo({ 4.6, 5.4 });
    speaker.lineTo({ 9.2, 1.3 });
    speaker.lineTo({ 9.2, 15 });
    speaker.lineTo({ 4.6, 10.9 });
    speaker.lineTo({ 1.6, 10.9 });
    speaker.close();
    fill(cr, speaker);
    stroke(cr, speaker, StrokeStyle::round(1.2));
    for (double radius : { 4.4, 8.6 }) {
        Path wave;
        wave.addArc({ 10.6, 8.15 }, radius, 312, 408);
        stroke(cr, wave, StrokeStyle::round(kLine));
    }
}

// Box 21.6 × 18.5: a window in front of another one, the one behind showing round its corner.
void rectangleOnRectangle(cairo_t* cr)
{
    Rect front { 0.8, 5.6, 14.8, 12.1 };
    Rect back { 5.8, 0.8, 15, 12.1 };
    Path frontOutline;
    frontOutline.addRoundedRect(front, 2.6, CornerStyle::Continuous);
    stroke(cr, frontOutline, StrokeStyle::butt(kLine));

    // The back window's outline only where the front one does not cover it.
    CairoGuard guard(cr);
    Path outside;
    outside.addRect({ -2, -2, 26, 23 });
    outside.addRoundedRect(front.insetBy(-2.2, -2.2), 4.2, CornerStyle::Continuous);
    outside.appendTo(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    Path backOutline;
    backOutline.addRoundedRect(back, 2.6, CornerStyle::Continuous);
    stroke(cr, backOutline, StrokeStyle::butt(kLine));
}

// Box 16.6 × 16.6: a lens and its handle towards the lower right.
void magnifyingGlass(cairo_t* cr)
{
    Path lens;
    lens.addEllipse({ 0.9, 0.9, 12, 12 });
    stroke(cr, lens, StrokeStyle::butt(1.8));
    Path handle;
    handle.addPolyline({ { 11.1, 11.1 }, { 15.5, 15.5 } });
    stroke(cr, handle, StrokeStyle::round(2.2));
}

// Box 18.5 × 12.5: three bars.
void line3Horizontal(cairo_t* cr)
{
    Path lines;
    for (double y : { 1.0, 6.25, 11.5 }) {
        lines.moveTo({ 1, y });
        lines.lineTo({ 17.5, y });
    }
    stroke(cr, lines, StrokeStyle::round(1.8));
}

// Box 18 × 10.5: a chevron pointing down (the tab list of recorded desktop chrome).
void chevronDown(cairo_t* cr)
{
    Path chevron;
    chevron.addPolyline({ { 1.2, 1.2 }, { 9, 9.3 }, { 16.8, 1.2 } });
    stroke(cr, chevron, StrokeStyle::round(2));
}

// Box 20 × 19: the outline of a five-pointed star.
void star(cairo_t* cr)
{
    Point centre { 10, 10.2 };
    std::vector<Point> points;
    for (int i = 0; i < 10; ++i) {
        double radius = i % 2 == 0 ? 9.2 : 3.9;
        double angle = (-90 + 36 * i) * std::numbers::pi / 180;
        points.push_back({ centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle) });
    }
    Path outline;
    outline.addPolygon(points);
    stroke(cr, outline, StrokeStyle::round(1.5));
}

// Box 20 × 19.5: a puzzle piece with knobs on its top and right edges.
void puzzlePieceExtension(cairo_t* cr)
{
    Path piece;
    piece.moveTo({ 3, 5 });
    piece.addArc({ 8, 3.4 }, 2.8, 150, 390);
    piece.lineTo({ 13, 5 });
    piece.quadTo({ 15, 7 }, { 15, 5 });
    piece.addArc({ 16.4, 11.75 }, 2.8, 240, 480);
    piece.lineTo({ 15, 16.5 });
    piece.quadTo({ 13, 18.5 }, { 15, 18.5 });
    piece.lineTo({ 3, 18.5 });
    piece.quadTo({ 1, 16.5 }, { 1, 18.5 });
    piece.lineTo({ 1, 7 });
    piece.quadTo({ 3, 5 }, { 1, 5 });
    piece.close();
    stroke(cr, piece, StrokeStyle::round(1.5));
}

// Box 20 × 20: a head and shoulders inside a circle.
void personCropCircle(cairo_t* cr)
{
    Rect ring { 0.8, 0.8, 18.4, 18.4 };
    Path circle;
    circle.addEllipse(ring);
    stroke(cr, circle, StrokeStyle::butt(1.5));
    Path head;
    head.addEllipse(Rect::centred({ 10, 7.8 }, { 6.6, 6.6 }));
    stroke(cr, head, StrokeStyle::butt(1.5));

    CairoGuard guard(cr);
    if (!clip(cr, circle))
        return;
    Path shoulders;
    shoulders.addArc({ 10, 19.6 }, 6.6, 198, 342);
    stroke(cr, shoulders, StrokeStyle::round(1.5));
}

// Box 15 × 18: an apple of two lobes with a bite out of its right side and a leaf on top. The
// bite is cut inside a group of its own, so whatever lies under the mark shows through it.
void appleMark(cairo_t* cr)
{
    Path body;
    body.moveTo({ 7.5, 5.6 });
    body.curveTo({ 9.4, 4.4 }, { 12.4, 4.1 }, { 13.9, 6.6 });
    body.curveTo({ 15.2, 8.6 }, { 14.8, 13 }, { 12.6, 15.9 });
    body.curveTo({ 11.4, 17.5 }, { 9.6, 17.9 }, { 7.5, 16.9 });
    body.curveTo({ 5.4, 17.9 }, { 3.6, 17.5 }, { 2.4, 15.9 });
    body.curveTo({ 0.2, 13 }, { -0.2, 8.6 }, { 1.1, 6.6 });
    body.curveTo({ 2.6, 4.1 }, { 5.6, 4.4 }, { 7.5, 5.6 });
    body.close();
    Path leaf;
    leaf.moveTo({ 7.4, 4.3 });
    leaf.quadTo({ 10.9, 0.4 }, { 7.6, 0.9 });
    leaf.quadTo({ 7.4, 4.3 }, { 10.7, 3.8 });
    leaf.close();

    cairo_push_group(cr);
    fill(cr, body);
    fill(cr, leaf);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    Path bite;
    bite.addEllipse(Rect::centred({ 15.6, 9.6 }, { 5, 5 }));
    fill(cr, bite, Color::black());
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
}

}
