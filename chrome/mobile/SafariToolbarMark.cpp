/*
 * Holds the measured design sizes and outline paths of browser toolbar marks and fits them into
 * rectangles. For each name, safariToolbarMarkSize and design must agree. path scales the design
 * uniformly by the smaller of the width and height ratios to that size, then centres it. Names
 * without a mark of their own fall back to the general glyph vocabulary in a 24 × 24 box, which is
 * also the size given for them.
 */
#include "chrome/mobile/SafariToolbarMark.h"

#include "chrome/kit/Glyph.h"

#include <algorithm>

namespace lumora {

namespace {

// Must list the same aliases as the copy in SafariGlyph.cpp, which fills these marks instead of
// stroking them.
bool isDots(std::string_view name)
{
    return name == "dots" || name == "more" || name == "more-ellipsis" || name == "dots-horizontal";
}

}

const std::vector<std::string_view>& SafariToolbarMark::ownNames()
{
    // Matches the named branches of design, so every name here has its own outline.
    static const std::vector<std::string_view> names = {
        "back", "forward", "share", "bookmarks", "tabs", "plus", "new-tab", "page-menu-lines", "page-format-display",
        "dots", "more", "more-ellipsis", "dots-horizontal",
    };
    return names;
}

Size safariToolbarMarkSize(std::string_view name)
{
    if (name == "back" || name == "forward")
        return { 11, 19 };
    if (name == "share")
        return { 20.5, 24 };
    if (name == "bookmarks")
        return { 24, 20 };
    if (name == "tabs")
        return { 22, 22 };
    if (name == "plus" || name == "new-tab")
        return { 17.7, 17.7 };
    if (name == "page-menu-lines")
        return { 16.3, 12 };
    if (name == "page-format-display")
        return { 15, 16 };
    if (isDots(name))
        return { 20, 4 };
    // Matches the 24 × 24 box that design's fallback draws in.
    return { 24, 24 };
}

Path SafariToolbarMark::design(std::string_view name)
{
    Path p;
    if (name == "back") {
        p.addPolyline({ { 10, 1 }, { 1, 9.5 }, { 10, 18 } });
    } else if (name == "forward") {
        p.addPolyline({ { 1, 1 }, { 10, 9.5 }, { 1, 18 } });
    } else if (name == "share") {
        // A box with rounded lower corners, open at the top, under an arrow.
        p.moveTo({ 6.5, 8.5 });
        p.lineTo({ 4.5, 8.5 });
        p.quadTo({ 0.85, 12.15 }, { 0.85, 8.5 });
        p.lineTo({ 0.85, 19.5 });
        p.quadTo({ 4.5, 23.15 }, { 0.85, 23.15 });
        p.lineTo({ 16, 23.15 });
        p.quadTo({ 19.65, 19.5 }, { 19.65, 23.15 });
        p.lineTo({ 19.65, 12.15 });
        p.quadTo({ 16, 8.5 }, { 19.65, 8.5 });
        p.lineTo({ 14, 8.5 });
        // 0.85 is half the 1.7 line width of the lighter marks, so a stroke centred on it just
        // reaches the box edge.
        p.addPolyline({ { 10.25, 15.5 }, { 10.25, 0.85 } });
        p.addPolyline({ { 4.5, 6.6 }, { 10.25, 0.85 }, { 16, 6.6 } });
    } else if (name == "bookmarks") {
        p.moveTo({ 12, 3 });
        p.quadTo({ 0.85, 1.7 }, { 6, 0.3 });
        p.lineTo({ 0.85, 17.5 });
        p.quadTo({ 12, 19.15 }, { 6, 16 });
        p.quadTo({ 23.15, 17.5 }, { 18, 16 });
        p.lineTo({ 23.15, 1.7 });
        p.quadTo({ 12, 3 }, { 18, 0.3 });
        p.lineTo({ 12, 19.15 });
    } else if (name == "tabs") {
        // Drawn from the glyph vocabulary, but in a 22 × 22 box that matches this mark's size.
        p = Glyph { "tabs" }.path({ 0, 0, 22, 22 });
    } else if (name == "plus" || name == "new-tab") {
        // 8.85 is the middle of the 17.7 box, so the two strokes cross at its centre.
        p.addPolyline({ { 8.85, 1 }, { 8.85, 16.7 } });
        p.addPolyline({ { 1, 8.85 }, { 16.7, 8.85 } });
    } else if (name == "page-menu-lines") {
        p.addPolyline({ { 0.85, 0.85 }, { 15.45, 0.85 } });
        p.addPolyline({ { 0.85, 6 }, { 15.45, 6 } });
        p.addPolyline({ { 0.85, 11.15 }, { 10.5, 11.15 } });
    } else if (name == "page-format-display") {
        p.addRoundedRect({ 0.85, 0.85, 13.3, 7 }, 1.3, CornerStyle::Continuous);
        p.addPolyline({ { 0.85, 11.3 }, { 14.15, 11.3 } });
        p.addPolyline({ { 0.85, 15.15 }, { 9, 15.15 } });
    } else if (isDots(name)) {
        // Three 4 × 4 dots, 4 apart, spanning the 20 × 4 box.
        p.addEllipse({ 0, 0, 4, 4 });
        p.addEllipse({ 8, 0, 4, 4 });
        p.addEllipse({ 16, 0, 4, 4 });
    } else {
        p = Glyph { std::string(name) }.path({ 0, 0, 24, 24 });
    }
    return p;
}

Path SafariToolbarMark::path(const Rect& rect) const
{
    Path box = design(name);
    // An unknown name whose glyph path is empty stops here, before the transform.
    if (box.isEmpty())
        return {};
    Size size = safariToolbarMarkSize(name);
    // Example: bookmarks (24 × 20) in a 48 × 30 rect gives s = min(2, 1.5) = 1.5 and a 36 × 30
    // mark starting 18 left of midX. A rect with negative sides clamps s to 0, collapsing the path
    // to the rect's centre.
    double s = std::max(0.0, std::min(rect.width / size.width, rect.height / size.height));
    return box.transformed(s, s, rect.midX() - size.width * s / 2, rect.midY() - size.height * s / 2);
}

}
