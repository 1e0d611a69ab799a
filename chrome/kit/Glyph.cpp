/*
 * Holds the chrome's icon vocabulary as vector drawings on a 24 × 24 design box, with y growing
 * downwards. Each table row pairs a name with a builder that appends subpaths to an empty Path,
 * and rows sharing a builder draw the same icon. `designs()` runs every builder once, on first
 * use, into a map keyed by name. `Glyph::design` looks names up in that map and `Glyph::path`
 * scales the result onto a rectangle, while `Glyph::names` lists the names in table order.
 */
#include "chrome/kit/Glyph.h"

#include <cmath>
#include <map>
#include <numbers>

namespace lumora {

namespace {

using Builder = void (*)(Path&);

// The roof is an open chevron and the walls a U open at the top, so both house names share one
// outline and differ only in the door.
void home(Path& p, bool door)
{
    p.addPolyline({ { 2, 11 }, { 12, 3 }, { 22, 11 } });
    p.addPolyline({ { 5, 10 }, { 5, 21 }, { 19, 21 }, { 19, 10 } });
    // The door spans x 10 to 14 and stands on the walls' base line at y = 21.
    if (door)
        p.addRect({ 10, 14, 4, 7 });
}

void tabs(Path& p)
{
    // The corner of the tab behind, then the tab in front.
    p.moveTo({ 18, 5 });
    // The back tab's outline runs from (18, 5) over its top to x = 1, then down, ending at (5,
    // 18). It stops short of the front tab, which starts at x = 6 and y = 6.
    p.lineTo({ 18, 4 });
    p.quadTo({ 15, 1 }, { 18, 1 });
    p.lineTo({ 4, 1 });
    p.quadTo({ 1, 4 }, { 1, 1 });
    p.lineTo({ 1, 15 });
    p.quadTo({ 4, 18 }, { 1, 18 });
    p.lineTo({ 5, 18 });
    // The front tab is the square from (6, 6) to (23, 23), with corners of radius 3.
    p.addRoundedRect({ 6, 6, 17, 17 }, 3, CornerStyle::Continuous);
}

void plus(Path& p)
{
    p.addPolyline({ { 3, 12 }, { 21, 12 } });
    p.addPolyline({ { 12, 3 }, { 12, 21 } });
}

void dots(Path& p)
{
    p.addEllipse({ 4, 11, 2, 2 });
    p.addEllipse({ 11, 11, 2, 2 });
    p.addEllipse({ 18, 11, 2, 2 });
}

void shield(Path& p)
{
    // A hexagon with its point at (12, 2), shoulders at (3, 5) and (21, 5), and its tip at (12,
    // 22).
    p.addPolygon({ { 12, 2 }, { 3, 5 }, { 4, 15 }, { 12, 22 }, { 20, 15 }, { 21, 5 } });
}

void tune(Path& p)
{
    p.addPolyline({ { 3, 6 }, { 21, 6 } });
    p.addPolyline({ { 3, 12 }, { 21, 12 } });
    p.addPolyline({ { 3, 18 }, { 21, 18 } });
    p.addEllipse({ 6, 4, 4, 4 });
    p.addEllipse({ 14, 10, 4, 4 });
}

struct Entry {
    std::string_view name;
    Builder build;
};

// The vocabulary, in order. Rows that share a builder are aliases of one drawing.
const Entry kEntries[] = {
    { "back", [](Path& p) { p.addPolyline({ { 15, 4 }, { 7, 12 }, { 15, 20 } }); } },
    { "forward", [](Path& p) { p.addPolyline({ { 9, 4 }, { 17, 12 }, { 9, 20 } }); } },
    { "down", [](Path& p) { p.addPolyline({ { 5, 9 }, { 12, 16 }, { 19, 9 } }); } },
    { "reload",
        [](Path& p) {
            // The ring leaves open the 70° from 330° round to 40° on its right side. It ends at
            // 330°, near (19, 8), beside the arrowhead.
            p.addArc({ 12, 12 }, 8, 40, 330);
            p.addPolyline({ { 20, 3 }, { 20, 9 }, { 14, 9 } });
        } },
    { "home", [](Path& p) { home(p, true); } },
    { "home-outline", [](Path& p) { home(p, false); } },
    { "share",
        [](Path& p) {
            p.addPolyline({ { 5, 10 }, { 5, 21 }, { 19, 21 }, { 19, 10 } });
            p.addPolyline({ { 12, 16 }, { 12, 2 } });
            p.addPolyline({ { 7, 7 }, { 12, 2 }, { 17, 7 } });
        } },
    { "bookmarks",
        [](Path& p) {
            // A single outline of two facing pages, curved at top and bottom, with the spine at x
            // = 12.
            p.moveTo({ 12, 6 });
            p.quadTo({ 3, 4 }, { 8, 2 });
            p.lineTo({ 3, 20 });
            p.quadTo({ 12, 22 }, { 8, 18 });
            p.quadTo({ 21, 20 }, { 16, 18 });
            p.lineTo({ 21, 4 });
            p.quadTo({ 12, 6 }, { 16, 2 });
            p.lineTo({ 12, 22 });
        } },
    { "tabs", tabs },
    { "close-tab",
        [](Path& p) {
            p.addPolyline({ { 4, 4 }, { 20, 20 } });
            p.addPolyline({ { 20, 4 }, { 4, 20 } });
        } },
    { "favicon",
        [](Path& p) {
            p.addEllipse({ 2, 2, 20, 20 });
            p.addEllipse({ 7, 2, 10, 20 });
            p.addPolyline({ { 2, 12 }, { 22, 12 } });
        } },
    { "bookmark",
        [](Path& p) {
            std::vector<Point> star;
            for (int i = 0; i < 10; ++i) {
                // Ten points 36° apart, alternating between radius 10 and 4.5, start at −90°,
                // which with y downwards is straight up. The first point is (12, 2); the second,
                // at −54° and radius 4.5, is an inner corner.
                double angle = (i * 36.0 - 90) * std::numbers::pi / 180;
                double radius = i % 2 == 0 ? 10 : 4.5;
                star.push_back({ 12 + radius * std::cos(angle), 12 + radius * std::sin(angle) });
            }
            p.addPolygon(star);
        } },
    { "download",
        [](Path& p) {
            p.addPolyline({ { 12, 2 }, { 12, 16 } });
            p.addPolyline({ { 6, 10 }, { 12, 16 }, { 18, 10 } });
            p.addPolyline({ { 4, 18 }, { 4, 22 }, { 20, 22 }, { 20, 18 } });
        } },
    { "voice-search",
        [](Path& p) {
            // A capsule 6 wide, from y = 2 to 15; its radius of 3 rounds the ends fully.
            p.addRoundedRect({ 9, 2, 6, 13 }, 3, CornerStyle::Continuous);
            // The cradle is a stroke of its own, not a line on from the capsule.
            p.moveTo({ 19, 11 });
            // Going from 0° to 180°, the arc passes 90°, which with y downwards is its bottom
            // point (12, 18), where the stem starts.
            p.addArc({ 12, 11 }, 7, 0, 180);
            p.addPolyline({ { 12, 18 }, { 12, 22 } });
            p.addPolyline({ { 8, 22 }, { 16, 22 } });
        } },
    { "plus", plus },
    { "new-tab", plus },
    { "hamburger",
        [](Path& p) {
            p.addPolyline({ { 3, 5 }, { 21, 5 } });
            p.addPolyline({ { 3, 12 }, { 21, 12 } });
            p.addPolyline({ { 3, 19 }, { 21, 19 } });
        } },
    { "arrow-back",
        [](Path& p) {
            p.addPolyline({ { 21, 12 }, { 3, 12 } });
            p.addPolyline({ { 11, 4 }, { 3, 12 }, { 11, 20 } });
        } },
    { "arrow-forward",
        [](Path& p) {
            p.addPolyline({ { 3, 12 }, { 21, 12 } });
            p.addPolyline({ { 13, 4 }, { 21, 12 }, { 13, 20 } });
        } },
    { "menu",
        [](Path& p) {
            // A column of dots centred on x = 11, as the bars have always drawn it.
            p.addEllipse({ 10, 4, 2, 2 });
            p.addEllipse({ 10, 11, 2, 2 });
            p.addEllipse({ 10, 18, 2, 2 });
        } },
    { "dots", dots },
    { "more", dots },
    { "more-ellipsis", dots },
    { "dots-horizontal", dots },
    { "lock",
        [](Path& p) {
            // The body's outline starts on its top edge, so the shackle joins it without a seam.
            p.addRoundedRect({ 5, 10, 14, 12 }, 2, CornerStyle::Continuous);
            // The shackle runs over the top from (7, 10) to (17, 10), both on the body's top edge.
            p.addArc({ 12, 10 }, 5, 180, 360);
        } },
    { "shield", shield },
    { "tracking-shield-off",
        [](Path& p) {
            shield(p);
            p.addPolyline({ { 2, 2 }, { 22, 22 } });
        } },
    { "search",
        [](Path& p) {
            p.addEllipse({ 3, 3, 13, 13 });
            p.addPolyline({ { 15, 15 }, { 22, 22 } });
        } },
    { "tune", tune },
    { "page-menu", tune },
    { "page-menu-lines",
        [](Path& p) {
            p.addPolyline({ { 4, 7 }, { 20, 7 } });
            p.addPolyline({ { 4, 12 }, { 20, 12 } });
            p.addPolyline({ { 4, 17 }, { 13, 17 } });
        } },
    { "page-format-display",
        [](Path& p) {
            p.addRoundedRect({ 3, 2, 18, 10 }, 2, CornerStyle::Continuous);
            p.addPolyline({ { 3, 17 }, { 21, 17 } });
            p.addPolyline({ { 3, 22 }, { 14, 22 } });
        } },
    { "http-warning-triangle",
        [](Path& p) {
            p.addPolygon({ { 12, 2 }, { 23, 21 }, { 1, 21 } });
            p.addPolyline({ { 12, 8 }, { 12, 14 } });
            p.addEllipse({ 11.5, 17, 1, 1 });
        } },
    { "update-menu",
        [](Path& p) {
            p.addEllipse({ 2, 2, 20, 20 });
            p.addPolyline({ { 12, 18 }, { 12, 6 } });
            p.addPolyline({ { 7, 11 }, { 12, 6 }, { 17, 11 } });
        } },
    { "previous", [](Path& p) { p.addPolyline({ { 5, 16 }, { 12, 8 }, { 19, 16 } }); } },
    { "next", [](Path& p) { p.addPolyline({ { 5, 8 }, { 12, 16 }, { 19, 8 } }); } },
    { "done", [](Path& p) { p.addPolyline({ { 4, 12 }, { 9, 18 }, { 21, 5 } }); } },
    { "sidebar",
        [](Path& p) {
            p.addRoundedRect({ 2, 3, 20, 18 }, 2, CornerStyle::Continuous);
            p.addPolyline({ { 8, 3 }, { 8, 21 } });
            p.addPolyline({ { 4, 8 }, { 6, 8 } });
            p.addPolyline({ { 4, 12 }, { 6, 12 } });
            p.addPolyline({ { 4, 16 }, { 6, 16 } });
        } },
    { "triangle", [](Path& p) { p.addPolygon({ { 4, 12 }, { 20, 3 }, { 20, 21 } }); } },
    { "circle", [](Path& p) { p.addEllipse({ 3, 3, 18, 18 }); } },
    { "square", [](Path& p) { p.addRect({ 3, 3, 18, 18 }); } },
    { "wifi",
        [](Path& p) {
            // Three arcs over the top; each ends where a straight segment leads to the next.
            p.addArc({ 12, 20 }, 9, 225, 315);
            p.addArc({ 12, 20 }, 6, 225, 315);
            p.addArc({ 12, 20 }, 3, 225, 315);
        } },
    { "signal",
        [](Path& p) {
            // Four bars 3 wide, with left edges 6 apart, all ending at y = 16 and standing 4, 8,
            // 12 and 16 high.
            p.addRect({ 0, 12, 3, 4 });
            p.addRect({ 6, 8, 3, 8 });
            p.addRect({ 12, 4, 3, 12 });
            p.addRect({ 18, 0, 3, 16 });
        } },
    { "battery",
        [](Path& p) {
            p.addRoundedRect({ 1, 6, 20, 12 }, 3.5, CornerStyle::Continuous);
            // The terminal stands 2 units right of the body, which ends at x = 21. The inner bar
            // is inset 3 from each side of the body.
            p.addRect({ 23, 10, 1, 4 });
            p.addRect({ 4, 9, 14, 6 });
        } },
};

// Built once, on the first call. The keys view the table's string literals, which last for the
// whole program, and a repeated name would keep its first drawing because `emplace` does not
// replace.
const std::map<std::string_view, Path>& designs()
{
    static const std::map<std::string_view, Path> table = [] {
        std::map<std::string_view, Path> built;
        for (const Entry& entry : kEntries) {
            Path path;
            entry.build(path);
            built.emplace(entry.name, std::move(path));
        }
        return built;
    }();
    return table;
}

}

const Path& Glyph::design(std::string_view name)
{
    // An unknown name gets this shared empty path, so the returned reference stays valid and
    // `path()` yields an empty path.
    static const Path empty;
    auto& table = designs();
    auto it = table.find(name);
    return it == table.end() ? empty : it->second;
}

const std::vector<std::string_view>& Glyph::names()
{
    // Kept in table order with aliases included, unlike the map, which sorts its names.
    static const std::vector<std::string_view> all = [] {
        std::vector<std::string_view> list;
        for (const Entry& entry : kEntries)
            list.push_back(entry.name);
        return list;
    }();
    return all;
}

Path Glyph::path(const Rect& rect) const
{
    const Path& box = design(name);
    if (box.isEmpty())
        return {};
    // Design units are divided by 24, then placed at the rectangle's corner. A 48 × 48 rectangle
    // at (10, 20) doubles the drawing and takes its centre (12, 12) to (34, 44).
    return box.transformed(rect.width / 24, rect.height / 24, rect.x, rect.y);
}

}
