/*
 * Sizes and draws a named browser toolbar mark. frameSize and lineWidth both depend on scale,
 * which shrinks the mark's measured design size until its larger side fits maximum and never
 * enlarges it. draw lays the mark's path into that frame, filling the dot marks and stroking the
 * rest with the scaled line. The names "reload" and "lock" bypass the mark table and use platform
 * symbols instead. pageMenuGlyphName picks one of two page-menu marks from a version string.
 */
#include "chrome/mobile/SafariGlyph.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Color.h"
#include "chrome/kit/SystemSymbol.h"
#include "chrome/mobile/SafariToolbarMark.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace lumora {

namespace {

constexpr double kReloadLargestPoints = 18;
constexpr double kLockPoints = 10;

// Must list the same aliases as the copy in SafariToolbarMark.cpp. There they pick the dots design
// and size; here they switch on filling and set the line width to 0.
bool isDots(std::string_view name)
{
    return name == "dots" || name == "more" || name == "more-ellipsis" || name == "dots-horizontal";
}

// The point size of the reload symbol: the maximum, at most 18 points.
double reloadPoints(double maximum)
{
    // A NaN maximum is treated as no limit; the infinite default also ends at 18 through the min.
    if (std::isnan(maximum))
        return kReloadLargestPoints;
    return std::min(maximum, kReloadLargestPoints);
}

}

double SafariGlyph::scale() const
{
    Size size = safariToolbarMarkSize(name);
    if (std::isnan(maximum))
        return 1;
    // Example: a maximum of 12 on the 24 × 20 bookmarks mark gives 0.5. An infinite maximum clamps
    // to 1, and a maximum of 0 or below clamps to 0, collapsing the frame and the line.
    return std::clamp(maximum / std::max(size.width, size.height), 0.0, 1.0);
}

Size SafariGlyph::frameSize() const
{
    if (name == "reload")
        return SystemSymbol { "arrow.clockwise" }.size(reloadPoints(maximum));
    if (name == "lock")
        return SystemSymbol { "lock.fill" }.size(kLockPoints);
    Size size = safariToolbarMarkSize(name);
    double s = scale();
    return { size.width * s, size.height * s };
}

double SafariGlyph::lineWidth() const
{
    if (name == "reload" || name == "lock" || isDots(name))
        return 0;
    bool heavy = name == "back" || name == "forward" || name == "plus" || name == "new-tab";
    // The same 2 or 1.7 at full scale shrinks with the mark, so a half-size mark gets a half-width
    // line.
    return (heavy ? 2 : 1.7) * scale();
}

void SafariGlyph::draw(cairo_t* cr, Point origin) const
{
    Rect frame = Rect::of(origin, frameSize());
    if (name == "reload") {
        SystemSymbol { "arrow.clockwise" }.draw(cr, frame);
        return;
    }
    if (name == "lock") {
        // The grey source is set inside the guard's scope. Reload, by contrast, draws in whatever
        // source the caller set.
        CairoGuard guard(cr);
        Color::gray().setSource(cr);
        SystemSymbol { "lock.fill" }.draw(cr, frame);
        return;
    }
    // The frame is already scaled, so the path fills it at the same scale the line width assumes.
    Path mark = SafariToolbarMark { name }.path(frame);
    if (isDots(name))
        fill(cr, mark);
    else
        stroke(cr, mark, StrokeStyle::round(lineWidth()));
}

std::string_view pageMenuGlyphName(std::string_view osVersion)
{
    // The first piece of the version that is not empty, read as a whole decimal integer.
    std::string_view major;
    // Empty pieces are skipped: ".26.1" reads "26". An empty string or "..." leaves major empty,
    // which counts as unreadable.
    while (!osVersion.empty()) {
        auto dot = osVersion.find('.');
        std::string_view piece = osVersion.substr(0, dot);
        if (!piece.empty()) {
            major = piece;
            break;
        }
        if (dot == std::string_view::npos)
            break;
        osVersion.remove_prefix(dot + 1);
    }
    // One leading '+' is accepted, but another sign after it is not: "+27" reads as 27, while
    // "+-27" and "++27" fall back.
    if (major.starts_with('+')) {
        major.remove_prefix(1);
        if (major.starts_with('-') || major.starts_with('+'))
            return "page-format-display";
    }
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(major.data(), major.data() + major.size(), number);
    // The whole piece must be consumed, so "27b" is unreadable and an overflowing number gives an
    // error. Example: "27" or "27.0" give page-menu-lines; "26" or "-30" give page-format-display.
    bool readable = !major.empty() && error == std::errc() && end == major.data() + major.size();
    return readable && number > 26 ? "page-menu-lines" : "page-format-display";
}

}
