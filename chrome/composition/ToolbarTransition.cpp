#include "chrome/composition/ToolbarTransition.h"

#include "chrome/kit/CairoGuard.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace lumora {

namespace {

// The curve's second control point; the first is the origin.
constexpr double kControlX = 0.58;
constexpr double kControlY = 1;

// One coordinate of the curve at parameter s, with control values 0 and `c`.
double bezier(double s, double c)
{
    double u = 1 - s;
    return 3 * u * s * s * c + s * s * s;
}

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// The bars of a raw document by the id the resolved pane gives them ("top-0", "bottom-1").
std::map<std::string, const JSON*> barsById(const JSON& raw)
{
    std::map<std::string, const JSON*> bars;
    int top = 0, bottom = 0;
    for (const JSON& bar : raw["bars"].array()) {
        const std::string& edge = bar["edge"].string();
        if (edge == "top")
            bars["top-" + std::to_string(top++)] = &bar;
        else if (edge == "bottom")
            bars["bottom-" + std::to_string(bottom++)] = &bar;
    }
    return bars;
}

}

bool ToolbarTransition::animates(const Pane& before, const Pane& after)
{
    return before.collapsed() != after.collapsed();
}

double ToolbarTransition::ease(double time)
{
    if (!(time > 0))
        return 0;
    if (!(time < 1))
        return 1;
    // x(s) rises monotonically from 0 to 1: bisection finds the parameter whose x is `time`.
    double low = 0, high = 1;
    for (int i = 0; i < 40; ++i) {
        double mid = (low + high) / 2;
        (bezier(mid, kControlX) < time ? low : high) = mid;
    }
    return bezier((low + high) / 2, kControlY);
}

ResolvedPane ToolbarTransition::tweened(const ResolvedPane& base, const ResolvedPane& from, const ResolvedPane& to, double progress)
{
    if (!std::isfinite(progress))
        progress = 1;
    progress = std::clamp(progress, 0.0, 1.0);
    auto fromBars = barsById(from.raw);
    auto toBars = barsById(to.raw);

    JSON::Array bars;
    int top = 0, bottom = 0;
    for (const JSON& bar : base.raw["bars"].array()) {
        const std::string& edge = bar["edge"].string();
        std::string id;
        if (edge == "top")
            id = "top-" + std::to_string(top++);
        else if (edge == "bottom")
            id = "bottom-" + std::to_string(bottom++);
        auto a = fromBars.find(id), b = toBars.find(id);
        if (id.empty() || a == fromBars.end() || b == toBars.end()) {
            bars.push_back(bar);
            continue;
        }
        const JSON& start = *a->second;
        const JSON& end = *b->second;
        bars.push_back(bar.with("y", lerp(start["y"].number(), end["y"].number(), progress))
                           .with("height", lerp(start["height"].number(), end["height"].number(), progress)));
    }

    Viewport start = from.current(), end = to.current();
    const JSON& viewport = base.raw["viewport"];
    JSON current = viewport["current"].with("w", lerp(start.w, end.w, progress)).with("h", lerp(start.h, end.h, progress));
    ResolvedPane result = base;
    // The current viewport's y follows the top bars' heights; its x is set outright.
    result.raw = base.raw.with("bars", JSON(std::move(bars)))
                     .with("viewport", viewport.with("current", current).with("x", lerp(start.x, end.x, progress)));
    return result;
}

void ToolbarTransition::draw(cairo_t* cr, double time) const
{
    double progress = ease(time);
    auto moving = [&](const BrowserChromeView& view) {
        BrowserChromeView placed = view;
        placed.resolved = tweened(view.resolved, from.resolved, to.resolved, progress);
        return placed;
    };
    if (!(progress > 0)) {
        moving(from).draw(cr);
        return;
    }
    if (!(progress < 1)) {
        moving(to).draw(cr);
        return;
    }
    // A dissolve: the two drawings are added, weighted, so that where both are opaque the
    // result stays opaque all the way through.
    CairoGuard guard(cr);
    cairo_push_group(cr);
    cairo_push_group(cr);
    moving(from).draw(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 1 - progress);
    cairo_push_group(cr);
    moving(to).draw(cr);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    cairo_paint_with_alpha(cr, progress);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
}

}
