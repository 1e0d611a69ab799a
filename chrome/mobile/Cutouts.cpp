/*
 * Paints what covers a pane's screen, in the screen's CSS pixels. `Cutouts::draw` reads the
 * resolved "cutout" object and first fills a black strip left of a shifted Android page. It then
 * draws one of three cutout forms: camera circles, a notch, or a rounded rectangle. For
 * "side-cluster" it finishes with a status column. Cutout shapes are filled black and recorded on
 * the context under a kind and a name. `NotchShape` builds the outline that `draw` positions, and
 * the dual-screen column reuses `DuoStatusTime` and `DuoBatteryRing`.
 */
#include "chrome/mobile/Cutouts.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/ChromeGlyph.h"
#include "chrome/mobile/Bezel.h"
#include "chrome/mobile/NativeStatusMark.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace lumora {

namespace {

// Clock and ring placement for the dual-screen column, used when the catalogue's "time" object
// gives no "cx" or "cy"; the ring's y and side are fixed.
constexpr double kDuoClockX = 418;
constexpr double kDuoClockY = 92;
constexpr double kDuoRingY = 130;
constexpr double kDuoRingSide = 41;
// Gaps along the generic status strip: 16 is both the leading padding and the gap after the clock,
// 6 the gap between the marks.
constexpr double kStripSpacing = 16;
constexpr double kStripMarkSpacing = 6;
// The signal dots of the iOS status marks are grey, as the status bar draws them.
const Color kSignalGrey = Color::hex("BDBDBD");

// Paints `text` centred on `centre` and records it with the same frame, so the record matches the
// painted position; the guard keeps the ink source from leaking into later drawing.
Rect drawnText(const DrawContext& ctx, const Text& text, Point centre, const Color& ink)
{
    Size size = text.idealSize();
    Rect frame = Rect::centred(centre, size);
    {
        CairoGuard guard(ctx.cr);
        ink.setSource(ctx.cr);
        text.draw(ctx.cr, frame.origin());
    }
    ctx.recordText(text, frame, ink);
    return frame;
}

}

Path NotchShape::path(const Rect& rect) const
{
    // Without `bodyWidth`, the body spans the rect's long side along the edge (height in
    // landscape, width in portrait); the other side is the depth.
    double along = bodyWidth.value_or(landscape ? rect.height : rect.width);
    double depth = landscape ? rect.width : rect.height;
    double b = along;
    double t = topWidth.value_or(b);
    // `i` is how far the flared top overhangs the body on each side. Example: top 200, body 160
    // gives i = 20, so the top edge runs from 0 to 200 and the body from 20 to 180. A top narrower
    // than the body gives i = 0, with no overhang.
    double i = std::max((t - b) / 2, 0.0);

    // The outline is built in portrait space, with the top edge at y = 0, and is then either
    // translated to the rect or turned.
    Path outline;
    outline.moveTo({ 0, 0 });
    outline.lineTo({ 2 * i + b, 0 });
    outline.quadTo({ i + b, 6 }, { i + b, 0 });
    outline.lineTo({ i + b, depth - 20 });
    outline.quadTo({ i + b - 20, depth }, { i + b, depth });
    outline.lineTo({ i + 20, depth });
    outline.quadTo({ i, depth - 20 }, { i, depth });
    outline.lineTo({ i, 6 });
    outline.quadTo({ 0, 0 }, { i, 0 });
    outline.close();
    if (!landscape)
        return outline.transformed(1, 1, rect.x, rect.y);

    // A quarter turn: (x, y) becomes (y, 2i + b − x), so the wide side lies along the left edge.
    auto turn = [&](Point p) { return Point { rect.x + p.y, rect.y + 2 * i + b - p.x }; };
    // The turn is applied element by element, with each stored point mapped through `turn`, so
    // curves keep their control points relative to their ends.
    Path turned;
    for (const Path::Element& e : outline.elements()) {
        switch (e.verb) {
        case Path::Verb::Move:
            turned.moveTo(turn(e.points[0]));
            break;
        case Path::Verb::Line:
            turned.lineTo(turn(e.points[0]));
            break;
        case Path::Verb::Curve:
            turned.curveTo(turn(e.points[0]), turn(e.points[1]), turn(e.points[2]));
            break;
        case Path::Verb::Close:
            turned.close();
            break;
        }
    }
    return turned;
}

Text DuoStatusTime::text() const
{
    // The size comes from the spec's "fontSize" when present, else from the caller's fallback (17
    // in the column).
    double size = spec["fontSize"].exists() ? spec["fontSize"].number() : fallbackSize;
    FontWeight weight = FontWeight::Semibold;
    const JSON& value = spec["fontWeight"];
    if (value.exists()) {
        double w = value.number();
        // A present weight that is not a number gives Regular; a numeric one is bucketed, so 650
        // gives Semibold and 450 gives Regular. An absent weight stays Semibold.
        weight = !value.isNumber() ? FontWeight::Regular
            : w >= 700             ? FontWeight::Bold
            : w >= 600             ? FontWeight::Semibold
            : w >= 500             ? FontWeight::Medium
                                   : FontWeight::Regular;
    }
    return Text("9:41", Font::system(size, weight));
}

void DuoStatusTime::draw(const DrawContext& ctx, Point centre, const Color& ink) const
{
    drawnText(ctx, text(), centre, ink);
}

void DuoBatteryRing::draw(const DrawContext& ctx, const Rect& frame, const Color& ink) const
{
    Point c = frame.centre();
    // The ring is padded by 2 inside its frame; the open quarter faces down.
    double radius = std::min(frame.width, frame.height) / 2 - 2;
    if (radius > 0) {
        Path ring;
        ring.addArc(c, radius, 54.5 + 90, 305.5 + 90);
        stroke(ctx.cr, ring, StrokeStyle::round(3.3), ink);
    }
    ctx.record(ItemKind::Shape, "battery-ring", frame, ink);

    // The wifi mark sits 1 above the ring's centre; the four dots below are placed by fixed
    // offsets from that centre, not scaled with the frame.
    Rect wifi = Rect::centred({ c.x, c.y - 1 }, { 21, 16 });
    fill(ctx.cr, NativeStatusMark { "wifi" }.path(wifi), ink);
    ctx.record(ItemKind::Mark, "wifi", wifi, ink);

    Path dots;
    for (Point offset : { Point { -9.7, 16.3 }, Point { -3.3, 19 }, Point { 3.7, 19 }, Point { 10, 16.3 } })
        dots.addEllipse(Rect::centred({ c.x + offset.x, c.y + offset.y }, { 4, 4 }));
    fill(ctx.cr, dots, ink);
}

void Cutouts::draw(const DrawContext& ctx) const
{
    // Restores the Cairo state on return, whichever branch below has drawn.
    CairoGuard guard(ctx.cr);
    const JSON& cutout = resolved.cutout();
    const std::string& type = cutout["type"].string();
    Dimensions screen = resolved.screen();
    Viewport current = resolved.current();
    Color ink = contrastingInk(tint);
    const Color black = Color::black();

    // The strip left of an Android page that starts right of the screen's edge.
    if (cornerStyle(resolved) == CornerStyle::Circular && current.x > 0) {
        Rect strip { 0, 0, current.x, screen.h };
        fillRect(ctx.cr, strip, black);
        ctx.record(ItemKind::Shape, "android-strip", strip, black);
    }

    const JSON& rect = cutout["rect"];
    // Circle types ignore "rect" entirely; each circle is a d × d ellipse centred on its "cx" and
    // "cy".
    if (type == "camera-cluster" || type == "circles") {
        for (const JSON& circle : cutout["circles"].array()) {
            double d = circle["d"].number();
            Rect frame = Rect::centred({ circle["cx"].number(), circle["cy"].number() }, { d, d });
            Path path;
            path.addEllipse(frame);
            fill(ctx.cr, path, black);
            ctx.record(ItemKind::Shape, "circle", frame, black);
        }
    } else if (rect.isArray() && rect.array().size() == 4) {
        double x = rect[0].number(), y = rect[1].number(), w = rect[2].number(), h = rect[3].number();
        // On a browser id containing "desktop" the notch is a plain rectangle, rounded only on its
        // last two corners, by 5.
        if (type == "notch" && pane.browserId.find("desktop") != std::string::npos) {
            Rect frame { x, y, w, h };
            Path path;
            path.addRoundedRect(frame, CornerRadii { 0, 0, 5, 5 }, CornerStyle::Continuous);
            fill(ctx.cr, path, black);
            ctx.record(ItemKind::Shape, "notch", frame, black);
        } else if (type == "notch") {
            bool landscape = resolved.selection()["orientation"].string() == "landscape";
            double span = landscape ? h : w;
            const JSON& top = cutout["topWidth"];
            // The frame is widened across the notch's span so that `NotchShape`'s overhang lands
            // outside the catalogue rect. Example: span 160, "topWidth" 200 gives inset 20, so a
            // portrait frame starts 20 further left and is 40 wider. A top no wider than the span
            // gives inset 0.
            double inset = std::max((top.number() - span) / 2, 0.0);
            std::optional<double> topWidth;
            if (top.exists())
                topWidth = top.number();
            Rect frame = landscape ? Rect { x, y - inset, w, h + 2 * inset } : Rect { x - inset, y, w + 2 * inset, h };
            // `span` is passed as `bodyWidth` so the body keeps the catalogue width even though
            // the frame has grown.
            fill(ctx.cr, NotchShape { landscape, topWidth, span }.path(frame), black);
            ctx.record(ItemKind::Shape, "notch", frame, black);
        } else {
            Rect frame { x, y, w, h };
            // A punch hole is rounded by half its shorter side, a circle for a square rect; every
            // other type becomes a capsule rounded by half its height.
            double radius = type == "punch-hole" ? std::min(w, h) / 2 : h / 2;
            Path path;
            path.addRoundedRect(frame, radius, CornerStyle::Continuous);
            fill(ctx.cr, path, black);
            // An empty type is recorded as "cutout" so the record always carries a name.
            ctx.record(ItemKind::Shape, type.empty() ? std::string("cutout") : type, frame, black);
            // On a shifted page the hole also gets a faint white hairline ring, which is not
            // recorded.
            if (type == "punch-hole" && current.x > 0) {
                Path ring;
                ring.addEllipse(frame);
                stroke(ctx.cr, ring, StrokeStyle::butt(0.5), Color::white().opacity(0.12));
            }
        }
    }

    if (type == "side-cluster")
        drawSideColumn(ctx, ink);
}

void Cutouts::drawSideColumn(const DrawContext& ctx, const Color& ink) const
{
    const JSON& column = resolved.cutout()["column"];
    double width = column["width"].number();
    const std::string& edge = column["edge"].string();
    Dimensions screen = resolved.screen();

    // The dual-screen device's right column has its own fixed layout, so it returns before the
    // generic strip below.
    if (pane.deviceId == "iphone-duo" && edge == "right") {
        Rect strip { screen.w - width, 0, width, screen.h };
        fillRect(ctx.cr, strip, tint);
        ctx.record(ItemKind::Shape, "column", strip, tint);
        const JSON& time = column["status"]["time"];
        double clockX = time["cx"].exists() ? time["cx"].number() : kDuoClockX;
        double clockY = time["cy"].exists() ? time["cy"].number() : kDuoClockY;
        DuoStatusTime { time, 17 }.draw(ctx, { clockX, clockY }, ink);
        // The ring sits under the clock, on the clock's own x: the column is only 44 wide.
        DuoBatteryRing {}.draw(ctx, Rect::centred({ clockX, kDuoRingY }, { kDuoRingSide, kDuoRingSide }), ink);
        return;
    }

    // A status strip along the column: the clock, then the phone's own status marks, signal,
    // wifi and battery, at the sizes of its status bar's row and centred on the clock's line.
    Text clock("9:41", Font::system(17, FontWeight::Semibold));
    struct Item {
        Size size;
        std::function<void(const Rect&)> draw;
        double gapAfter;
    };
    // Each mark draws the named status path into its frame and records it under the same name; the
    // name and colour are copied into the returned closure, while `ctx` is held by reference for
    // this call.
    auto mark = [&](const char* name, const Color& colour) {
        return [&ctx, name, colour](const Rect& r) {
            fill(ctx.cr, NativeStatusMark { name }.path(r), colour);
            ctx.record(ItemKind::Mark, name, r, colour);
        };
    };
    // The items capture `ctx`, `clock` and `ink` by reference; they are only used within this
    // call.
    std::vector<Item> items = {
        { clock.idealSize(), [&](const Rect& r) { drawnText(ctx, clock, r.centre(), ink); }, kStripSpacing },
        { { 20, 5 }, mark("signal", kSignalGrey), kStripMarkSpacing },
        { { 19, 14 }, mark("wifi", ink), kStripMarkSpacing },
        { { 29, 14 }, mark("battery", ink), 0 },
    };

    bool horizontal = edge == "top" || edge == "bottom";
    // Top and bottom columns span the screen's width with `width` as their height; any other edge
    // is taken as vertical, on the left for "left" and otherwise on the right.
    Rect strip = horizontal ? Rect { 0, edge == "bottom" ? screen.h - width : 0, screen.w, width }
                            : Rect { edge == "left" ? 0 : screen.w - width, 0, width, screen.h };
    fillRect(ctx.cr, strip, tint);
    ctx.record(ItemKind::Shape, "column", strip, tint);
    // Items are stacked along the strip and centred across it. Example in a vertical strip: the
    // clock's frame starts at y = 16, and the signal mark follows at 16 + clock height + 16. Wifi
    // then follows 11 further down (5 tall plus 6), and the battery 20 after that.
    double along = kStripSpacing; // the leading padding
    for (const Item& item : items) {
        Rect frame = horizontal ? Rect { strip.x + along, strip.midY() - item.size.height / 2, item.size.width, item.size.height }
                                : Rect { strip.midX() - item.size.width / 2, strip.y + along, item.size.width, item.size.height };
        item.draw(frame);
        along += (horizontal ? item.size.width : item.size.height) + item.gapAfter;
    }
}

}
