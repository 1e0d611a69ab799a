#include "chrome/kit/SystemSymbol.h"

#include "chrome/desktop/DesktopSymbolDesigns.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Layout.h"
#include "chrome/kit/Path.h"

#include <cmath>

namespace lumora {

namespace {

// Design units that a design's strokes may reach beyond its box.
constexpr double kDesignMargin = 4;

struct Design {
    std::string_view name;
    Size box;            // design units
    double heightPerPoint; // image height for a font of 1 point
    void (*draw)(cairo_t*);
};

// A closed polygon whose corners are rounded off by `cut` design units along each edge.
Path roundedPolygon(const std::vector<Point>& points, double cut)
{
    Path p;
    std::size_t n = points.size();
    auto toward = [](Point from, Point to, double distance) {
        double dx = to.x - from.x, dy = to.y - from.y;
        double length = std::hypot(dx, dy);
        double t = length > 0 ? std::min(distance / length, 0.5) : 0;
        return Point { from.x + dx * t, from.y + dy * t };
    };
    for (std::size_t i = 0; i < n; ++i) {
        Point corner = points[i];
        Point before = toward(corner, points[(i + n - 1) % n], cut);
        Point after = toward(corner, points[(i + 1) % n], cut);
        if (i == 0)
            p.moveTo(before);
        else
            p.lineTo(before);
        p.quadTo(after, corner);
    }
    p.close();
    return p;
}

void arrowClockwise(cairo_t* cr)
{
    // A circle nearly closed, its arrowhead at the top pointing the clockwise way.
    Path arc;
    arc.addArc({ 10, 13 }, 8.2, 325, 268);
    stroke(cr, arc, StrokeStyle::round(2.1));
    fill(cr, roundedPolygon({ { 9.2, 1.0 }, { 14.6, 4.8 }, { 9.2, 8.6 } }, 0.6));
}

void lockFill(cairo_t* cr)
{
    Path shackle;
    shackle.moveTo({ 3.4, 10 });
    shackle.lineTo({ 3.4, 7 });
    shackle.addArc({ 8, 7 }, 4.6, 180, 360);
    shackle.lineTo({ 12.6, 10 });
    stroke(cr, shackle, StrokeStyle::butt(2.2));
    Path body;
    body.addRoundedRect({ 0.5, 9, 15, 12.5 }, 2.6, CornerStyle::Continuous);
    fill(cr, body);
}

void exclamationTriangleFill(cairo_t* cr)
{
    // The mark is cut out of the triangle, so the background shows through it.
    Path p = roundedPolygon({ { 13, 0.8 }, { 25.4, 22.2 }, { 0.6, 22.2 } }, 2.4);
    p.addRoundedRect({ 11.85, 7.4, 2.3, 8.6 }, 1.15, CornerStyle::Circular);
    p.addEllipse({ 11.7, 17.3, 2.6, 2.6 });
    fill(cr, p, CAIRO_FILL_RULE_EVEN_ODD);
}

// The keyboards' symbols: keys, the emoji and dictation row, and the hardware keyboard bar.

void shiftFill(cairo_t* cr)
{
    fill(cr, roundedPolygon({ { 10, 0.8 }, { 19.2, 10.2 }, { 14.3, 10.2 }, { 14.3, 18.2 }, { 5.7, 18.2 }, { 5.7, 10.2 }, { 0.8, 10.2 } }, 1.3));
}

void deleteLeft(cairo_t* cr)
{
    stroke(cr, roundedPolygon({ { 1, 10 }, { 8.6, 1.2 }, { 26, 1.2 }, { 26, 18.8 }, { 8.6, 18.8 } }, 2.2), StrokeStyle::round(1.9));
    Path cross;
    cross.addPolyline({ { 13.2, 6.4 }, { 20.4, 13.6 } });
    cross.addPolyline({ { 20.4, 6.4 }, { 13.2, 13.6 } });
    stroke(cr, cross, StrokeStyle::round(1.9));
}

void returnArrow(cairo_t* cr)
{
    Path p;
    p.addPolyline({ { 18.6, 1.2 }, { 18.6, 10.4 }, { 2, 10.4 } });
    p.addPolyline({ { 7.2, 5.2 }, { 2, 10.4 }, { 7.2, 15.6 } });
    stroke(cr, p, StrokeStyle::round(2));
}

void faceSmiling(cairo_t* cr)
{
    Path face;
    face.addEllipse({ 1, 1, 18, 18 });
    stroke(cr, face, StrokeStyle::round(1.8));
    Path eyes;
    eyes.addEllipse({ 6.1, 5.9, 1.9, 2.9 });
    eyes.addEllipse({ 12, 5.9, 1.9, 2.9 });
    fill(cr, eyes);
    Path smile;
    smile.addArc({ 10, 10.2 }, 5, 25, 155);
    stroke(cr, smile, StrokeStyle::round(1.8));
}

void mic(cairo_t* cr)
{
    Path capsule;
    capsule.addRoundedRect({ 3.6, 0.9, 6.8, 12.4 }, 3.4, CornerStyle::Circular);
    stroke(cr, capsule, StrokeStyle::round(1.8));
    Path stand;
    stand.addArc({ 7, 8.4 }, 6, 0, 180);
    stand.moveTo({ 7, 14.4 });
    stand.lineTo({ 7, 19.6 });
    stand.moveTo({ 3.8, 19.6 });
    stand.lineTo({ 10.2, 19.6 });
    stroke(cr, stand, StrokeStyle::round(1.8));
}

// The filled microphone: a solid capsule on its stand.
void micFill(cairo_t* cr)
{
    Path capsule;
    capsule.addRoundedRect({ 3.2, 0.4, 7.6, 13.4 }, 3.8, CornerStyle::Circular);
    fill(cr, capsule);
    Path stand;
    stand.addArc({ 7, 8.4 }, 6, 0, 180);
    stand.moveTo({ 7, 14.4 });
    stand.lineTo({ 7, 19.6 });
    stand.moveTo({ 3.8, 19.6 });
    stand.lineTo({ 10.2, 19.6 });
    stroke(cr, stand, StrokeStyle::round(1.8));
}

// A U-turn arrow: the head at the top left pointing left, the bend on the right, the tail
// back towards the left at the bottom. `mirrored` turns it to point right.
void uturn(cairo_t* cr, bool mirrored)
{
    Path p;
    p.addPolyline({ { 6.2, 1.4 }, { 1.6, 6 }, { 6.2, 10.6 } });
    p.moveTo({ 1.6, 6 });
    p.lineTo({ 12.8, 6 });
    p.addArc({ 12.8, 11.25 }, 5.25, 270, 450);
    p.lineTo({ 7, 16.5 });
    if (mirrored)
        p = p.transformed(-1, 1, 20, 0);
    stroke(cr, p, StrokeStyle::round(1.9));
}

void uturnBackward(cairo_t* cr)
{
    uturn(cr, false);
}

void uturnForward(cairo_t* cr)
{
    uturn(cr, true);
}

void keyboardChevronDown(cairo_t* cr)
{
    Path body;
    body.addRoundedRect({ 1, 1, 24, 14.6 }, 2.6, CornerStyle::Continuous);
    stroke(cr, body, StrokeStyle::round(1.6));
    Path keys;
    for (int i = 0; i < 6; ++i) {
        keys.addRoundedRect({ 4.1 + i * 3.2, 4, 2, 1.9 }, 0.5, CornerStyle::Circular);
        keys.addRoundedRect({ 4.1 + i * 3.2, 7.2, 2, 1.9 }, 0.5, CornerStyle::Circular);
    }
    keys.addRoundedRect({ 8.4, 10.6, 9.2, 1.9 }, 0.5, CornerStyle::Circular);
    fill(cr, keys);
    Path chevron;
    chevron.addPolyline({ { 10, 18.4 }, { 13, 20.8 }, { 16, 18.4 } });
    stroke(cr, chevron, StrokeStyle::round(1.6));
}

// A shield with a check mark cut out of it. The mark is cut inside a group of its own, so only
// the shield loses its pixels and whatever lies under the symbol shows through.
void checkmarkShieldFill(cairo_t* cr)
{
    Path shield;
    shield.moveTo({ 10, 0.6 });
    shield.curveTo({ 12.6, 2.2 }, { 15.8, 3.2 }, { 19.2, 3.6 });
    shield.lineTo({ 19.2, 10.2 });
    shield.curveTo({ 19.2, 16 }, { 15.4, 20 }, { 10, 22.4 });
    shield.curveTo({ 4.6, 20 }, { 0.8, 16 }, { 0.8, 10.2 });
    shield.lineTo({ 0.8, 3.6 });
    shield.curveTo({ 4.2, 3.2 }, { 7.4, 2.2 }, { 10, 0.6 });
    shield.close();
    Path check;
    check.addPolyline({ { 5.9, 11.4 }, { 8.8, 14.5 }, { 14.2, 7.6 } });

    cairo_push_group(cr);
    fill(cr, shield);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    stroke(cr, check, StrokeStyle::round(2.2), Color::black());
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
}

void sidebarLeft(cairo_t* cr)
{
    // A window outline split near its left edge, three short lines in the narrow pane.
    Path frame;
    frame.addRoundedRect({ 1, 1, 22, 16 }, 3.6, CornerStyle::Continuous);
    frame.addPolyline({ { 9.2, 1 }, { 9.2, 17 } });
    stroke(cr, frame, StrokeStyle::round(1.9));
    Path lines;
    for (double y : { 5.2, 8.3, 11.4 })
        lines.addPolyline({ { 4.1, y }, { 6.5, y } });
    stroke(cr, lines, StrokeStyle::round(1.4));
}

const Design kDesigns[] = {
    { "arrow.clockwise", { 20, 23 }, 1.03, arrowClockwise },
    { "lock.fill", { 16, 22 }, 1.12, lockFill },
    { "exclamationmark.triangle.fill", { 26, 23 }, 1.0, exclamationTriangleFill },
    { "shift.fill", { 20, 19 }, 1.0, shiftFill },
    { "delete.left", { 27, 20 }, 1.0, deleteLeft },
    { "return", { 20, 17 }, 0.9, returnArrow },
    { "face.smiling", { 20, 20 }, 1.12, faceSmiling },
    { "mic", { 14, 21 }, 1.2, mic },
    { "mic.fill", { 14, 21 }, 1.2, micFill },
    { "arrow.uturn.backward", { 20, 18 }, 1.0, uturnBackward },
    { "arrow.uturn.forward", { 20, 18 }, 1.0, uturnForward },
    { "keyboard.chevron.compact.down", { 26, 22 }, 1.25, keyboardChevronDown },
    { "checkmark.shield.fill", { 20, 23 }, 1.2, checkmarkShieldFill },
    { "sidebar.left", { 24, 18 }, 0.78, sidebarLeft },
    // The desktop system bars and the generic desktop window.
    { "wifi", { 20, 14.4 }, 0.84, desktopsymbols::wifi },
    { "speaker.wave.2", { 22.6, 16.3 }, 0.96, desktopsymbols::speakerWave2 },
    { "rectangle.on.rectangle", { 21.6, 18.5 }, 1.09, desktopsymbols::rectangleOnRectangle },
    { "magnifyingglass", { 16.6, 16.6 }, 0.98, desktopsymbols::magnifyingGlass },
    { "line.3.horizontal", { 18.5, 12.5 }, 0.74, desktopsymbols::line3Horizontal },
    { "star", { 20, 19 }, 1.12, desktopsymbols::star },
    { "puzzlepiece.extension", { 20, 19.5 }, 1.15, desktopsymbols::puzzlePieceExtension },
    { "person.crop.circle", { 20, 20 }, 1.17, desktopsymbols::personCropCircle },
    { "apple.logo", { 15, 18 }, 1.06, desktopsymbols::appleMark },
    { "chevron.down", { 18, 10.5 }, 0.56, desktopsymbols::chevronDown },
};

const Design* find(std::string_view name)
{
    for (const Design& design : kDesigns) {
        if (design.name == name)
            return &design;
    }
    return nullptr;
}

}

const std::vector<std::string_view>& SystemSymbol::names()
{
    static const std::vector<std::string_view> all = [] {
        std::vector<std::string_view> list;
        for (const Design& design : kDesigns)
            list.push_back(design.name);
        return list;
    }();
    return all;
}

bool SystemSymbol::known() const
{
    return find(name) != nullptr;
}

Size SystemSymbol::size(double pointSize) const
{
    const Design* design = find(name);
    if (!design || !std::isfinite(pointSize) || pointSize <= 0)
        return {};
    double height = design->heightPerPoint * pointSize;
    return { height * design->box.width / design->box.height, height };
}

void SystemSymbol::draw(cairo_t* cr, const Rect& frame) const
{
    const Design* design = find(name);
    if (!design || !isFinite(frame))
        return;
    Rect placed = centred(fitted(design->box, frame.size()), frame);
    if (placed.width <= 0)
        return;
    CairoGuard guard(cr);
    if (!translate(cr, placed.x, placed.y) || !scale(cr, placed.width / design->box.width, placed.height / design->box.height))
        return;
    // Bounded to the design box and a margin for strokes: a design that composes in a group
    // would otherwise get a group the size of the whole picture. The bound is taken out to whole
    // device pixels, a clip that costs nothing to draw through (a clip with fractional edges
    // would make every fill of the symbol go through a mask).
    cairo_matrix_t toDevice;
    cairo_get_matrix(cr, &toDevice);
    Rect bound = transformedBounds(toDevice,
        { -kDesignMargin, -kDesignMargin, design->box.width + 2 * kDesignMargin, design->box.height + 2 * kDesignMargin });
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, std::floor(bound.minX()), std::floor(bound.minY()), std::ceil(bound.maxX()) - std::floor(bound.minX()),
        std::ceil(bound.maxY()) - std::floor(bound.minY()));
    cairo_clip(cr);
    cairo_set_matrix(cr, &toDevice);
    design->draw(cr);
}

}
