/*
 * Turns a page colour into an opaque glass tint and paints a glass capsule in a fixed order:
 * shadow, tint, optional recess, field record, material, clipped content, then the edge hairline.
 * glassTint sends each channel through tintChannel with a scale and lift per scheme, and only the
 * light scheme derives a whitening strength from the page colour's chroma.
 */
#include "chrome/mobile/GlassShape.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/DropShadow.h"
#include "chrome/kit/Path.h"
#include "chrome/mobile/GlassMaterial.h"

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

constexpr double kMaterialOpacity = 0.08;
constexpr double kRecessOpacity = 0.06;
constexpr double kEdgeOpacity = 0.3;
constexpr double kEdgeWidth = 0.5;
const ShadowStyle kShadow { Color::black().opacity(0.12), 16, { 0, 4 } };

// One channel of the tint: the page channel scaled and lifted, then pulled towards white by
// `strength` and shifted by `shift` times the strength; rounded half away from zero.
double tintChannel(double component, double scale, double lift, double strength, double shift)
{
    // Example, light scheme: a zero channel gives base 127.5 and rounds to 128 at strength 0; a
    // full channel gives 249.9, which at strength 0.55 with green's shift of 18 becomes 262.6 and
    // is capped at 255.
    double base = component * scale * 255 + lift;
    double value = std::round((255 - base) * strength + base + shift * strength);
    // The negated test sends NaN as well as negative values to 0.
    if (!(value > 0))
        return 0;
    return std::min(value, 255.0) / 255;
}

}

Color glassTint(const Color& page, ColorScheme scheme)
{
    // One non-finite channel makes the whole page colour white; only red, green and blue are read.
    Color colour = allFinite(page.red, page.green, page.blue) ? page : Color::white();
    bool dark = scheme == ColorScheme::Dark;
    double scale = dark ? 0.7 : 0.48;
    double lift = dark ? 33.15 : 127.5;
    double strength = 0;
    if (!dark) {
        double chroma = std::max({ colour.red, colour.green, colour.blue }) - std::min({ colour.red, colour.green, colour.blue });
        // A chroma of 0.2 or less gives no strength, 0.5 gives x 0.6 and strength 0.33, and 0.7 or
        // more reaches the cap of 0.55.
        double x = (chroma - 0.2) * 2;
        strength = x <= 0 ? 0 : std::min(x, 1.0) * 0.55;
    }
    return Color::rgb(tintChannel(colour.red, scale, lift, strength, 0), tintChannel(colour.green, scale, lift, strength, 18),
        tintChannel(colour.blue, scale, lift, strength, -18));
}

Color GlassShape::ink(ColorScheme scheme)
{
    return scheme == ColorScheme::Dark ? Color::white() : Color::black();
}

Path GlassShape::shape(const Rect& frame) const
{
    // A 100 × 36 frame with radius 40 gets 18; a NaN or infinite radius gives square corners.
    double largest = std::max(0.0, std::min(frame.width, frame.height) / 2);
    double r = std::isfinite(radius) ? std::clamp(radius, 0.0, largest) : 0;
    Path path;
    path.addRoundedRect(frame, r, CornerStyle::Continuous);
    return path;
}

void GlassShape::draw(const DrawContext& ctx, const Rect& frame, std::string_view field,
    const std::function<void(const Color& ink)>& content) const
{
    if (!(frame.width > 0 && frame.height > 0) || !drawable(ctx.cr, frame))
        return;
    cairo_t* cr = ctx.cr;
    Path outline = shape(frame);

    dropShadow(cr, outline, kShadow);
    Color tinted = glassTint(tint, ctx.scheme);
    fill(cr, outline, tinted);
    if (recessed)
        fill(cr, outline, Color::black().opacity(kRecessOpacity));
    if (!field.empty()) {
        // Recorded in the colour it shows, the material's faint wash left out.
        double keep = recessed ? 1 - kRecessOpacity : 1;
        // Black at 0.06 over the tint scales each channel by 0.94, so the recorded colour matches
        // the composite.
        ctx.record(ItemKind::Field, field, frame, Color::rgb(tinted.red * keep, tinted.green * keep, tinted.blue * keep));
    }
    if (!composited)
        GlassMaterial {}.draw(ctx, outline, kMaterialOpacity);
    if (content) {
        // The guard drops the clip before the hairline, so the edge is stroked unclipped and over
        // the content.
        CairoGuard guard(cr);
        if (clip(cr, outline))
            content(ink(ctx.scheme));
    }
    stroke(cr, outline, StrokeStyle::butt(kEdgeWidth), Color::white().opacity(kEdgeOpacity));
}

}
