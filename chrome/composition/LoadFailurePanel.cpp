/*
 * Lays out and paints the load-failure card with cairo. layout derives the card rectangle and the
 * wrapped text heights from the area and the reason. frame and draw both go through it, so the
 * rectangle one reports is the one the other paints. draw then stacks a three-ring shadow, the
 * card, the warning icon, the title, the optional reason and a pill-shaped button, advancing one y
 * cursor by the same heights layout summed.
 */
#include "chrome/composition/LoadFailurePanel.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Text.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace lumora::LoadFailurePanel {

namespace {

// The card's measures (its style sheet's, in CSS pixels, taken as points).
constexpr double margin = 18;
constexpr double padding = 18;
constexpr double spacing = 12;
constexpr double radius = 12;
constexpr double iconSize = 22;
constexpr double titleSize = 13;
constexpr double reasonSize = 11;
constexpr double buttonTextSize = 14.67;
constexpr double buttonHeight = 42;
constexpr double buttonPadding = 32;

// The toolkit's accent for a suggested action, and the label on it.
constexpr Color accent { 0x35 / 255.0, 0x84 / 255.0, 0xe4 / 255.0, 1 };

Text titleText()
{
    return Text(std::string(title), Font::system(titleSize, FontWeight::Bold));
}

Text reasonText(const std::string& reason)
{
    return Text(reason, Font::system(reasonSize));
}

Text buttonText()
{
    return Text(std::string(retry), Font::system(buttonTextSize, FontWeight::Semibold));
}

struct Layout {
    Rect panel;
    double contentWidth = 0;
    double titleHeight = 0;
    double reasonHeight = 0;
};

Layout layout(const Rect& area, const std::string& reason)
{
    Layout result;
    // The card spans the area less 18 at each side. An area narrower than 36 gives width 0, and
    // draw then paints nothing.
    double width = std::max(0.0, area.width - 2 * margin);
    result.contentWidth = std::max(0.0, width - 2 * padding);
    result.titleHeight = titleText().wrappedSize(result.contentWidth).height;
    result.reasonHeight = reason.empty() ? 0 : reasonText(reason).wrappedSize(result.contentWidth).height;
    // Example: a one-line title 16 high and no reason give 36 + 22 + 12 + 16 + 12 + 0 + 12 + 42 =
    // 152. The spacing after an empty reason still counts, matching the unconditional advance in
    // draw.
    double height = 2 * padding + iconSize + spacing + result.titleHeight + spacing + result.reasonHeight + spacing + buttonHeight;
    // Centred vertically, so a card taller than the area overhangs its top and bottom by equal
    // amounts.
    result.panel = { area.x + margin, area.y + (area.height - height) / 2, width, height };
    return result;
}

void roundedRect(cairo_t* cr, const Rect& r, double corner)
{
    // The radius is capped at half the shorter side so the arcs never cross. The button passes
    // half its height, which turns its ends into semicircles.
    double c = std::clamp(corner, 0.0, std::min(r.width, r.height) / 2);
    cairo_new_sub_path(cr);
    // The arcs run clockwise from the top-right corner, and cairo joins each arc to the previous
    // one with a straight line, so the four arcs form the sides of one rounded rectangle.
    cairo_arc(cr, r.x + r.width - c, r.y + c, c, -M_PI / 2, 0);
    cairo_arc(cr, r.x + r.width - c, r.y + r.height - c, c, 0, M_PI / 2);
    cairo_arc(cr, r.x + c, r.y + r.height - c, c, M_PI / 2, M_PI);
    cairo_arc(cr, r.x + c, r.y + c, c, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The warning triangle of the card's icon (a 16-unit design), outlined, with its mark.
void drawWarning(cairo_t* cr, const Rect& box, const Color& colour)
{
    CairoGuard guard(cr);
    cairo_translate(cr, box.x, box.y);
    cairo_scale(cr, box.width / 16, box.height / 16);
    colour.setSource(cr);
    // Even-odd filling turns the inner triangle, added after the outer outline, into a hole,
    // leaving a ring. The bar and the dot are filled separately afterwards.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_new_path(cr);
    cairo_move_to(cr, 8, 1.2);
    cairo_curve_to(cr, 7.5, 1.2, 7.05, 1.47, 6.8, 1.9);
    cairo_line_to(cr, 0.68, 12.9);
    cairo_curve_to(cr, 0.18, 13.8, 0.83, 14.8, 1.88, 14.8);
    cairo_line_to(cr, 14.12, 14.8);
    cairo_curve_to(cr, 15.17, 14.8, 15.82, 13.8, 15.32, 12.9);
    cairo_line_to(cr, 9.2, 1.9);
    cairo_curve_to(cr, 8.95, 1.47, 8.5, 1.2, 8, 1.2);
    cairo_close_path(cr);
    cairo_move_to(cr, 8, 2.7);
    cairo_line_to(cr, 14.1, 13.3);
    cairo_line_to(cr, 1.9, 13.3);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_rectangle(cr, 7.25, 5.5, 1.5, 4.2);
    cairo_fill(cr);
    cairo_arc(cr, 8, 11.5, 0.9, 0, 2 * M_PI);
    cairo_fill(cr);
}

}

Color ink(bool dark)
{
    // The window's text colour over the card: white on dark, black at 80 % on light.
    return dark ? Color::white() : Color { 0, 0, 0, 0.8 };
}

Color background(bool dark)
{
    // The card colour over the window's: white on light, white at 8 % over #242424 on dark.
    return dark ? Color::bytes(54, 54, 54) : Color::white();
}

Rect frame(const Rect& area, const std::string& reason)
{
    return layout(area, reason).panel;
}

void draw(cairo_t* cr, const Rect& area, const std::string& reason, bool dark)
{
    Layout l = layout(area, reason);
    // This guard is reached when the area is narrower than the margins, or when a size is NaN.
    if (!(l.panel.width > 0) || !(l.panel.height > 0))
        return;
    CairoGuard guard(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // A soft shadow a point below the panel.
    for (int ring = 3; ring >= 1; --ring) {
        // Each ring grows 0.7 further out, so ring 3 reaches 2.1 past the card. The three 4 %
        // fills overlap, so the shadow darkens toward the card's edge.
        Rect shadow { l.panel.x - ring * 0.7, l.panel.y + 1 - ring * 0.7, l.panel.width + ring * 1.4, l.panel.height + ring * 1.4 };
        roundedRect(cr, shadow, radius + ring * 0.7);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.04);
        cairo_fill(cr);
    }
    roundedRect(cr, l.panel, radius);
    background(dark).setSource(cr);
    cairo_fill(cr);

    double x = l.panel.x + padding;
    double y = l.panel.y + padding;
    double centre = l.panel.x + l.panel.width / 2;
    Color text = ink(dark);
    drawWarning(cr, { centre - iconSize / 2, y, iconSize, iconSize }, text);
    y += iconSize + spacing;
    text.setSource(cr);
    titleText().drawWrapped(cr, { x, y }, l.contentWidth, TextAlignment::Centre);
    y += l.titleHeight + spacing;
    if (!reason.empty()) {
        text.setSource(cr);
        reasonText(reason).drawWrapped(cr, { x, y }, l.contentWidth, TextAlignment::Centre);
    }
    y += l.reasonHeight + spacing;

    Text label = buttonText();
    // The button is as wide as its label plus 32 at each side, whatever the card's width.
    double buttonWidth = label.idealSize().width + 2 * buttonPadding;
    Rect button { centre - buttonWidth / 2, y, buttonWidth, buttonHeight };
    roundedRect(cr, button, buttonHeight / 2);
    accent.setSource(cr);
    cairo_fill(cr);
    Color::white().setSource(cr);
    label.drawCentred(cr, { centre, y + buttonHeight / 2 });
}

}
