/*
 * Builds the device body around a pane's screen, all in points multiplied by `scale`. The frame
 * size adds the body's bezel insets unless the body is a "window", whose corners are a fixed 31
 * instead. The outer radii grow each screen corner by the wider adjacent bezel, except on the
 * hinge edge. Bezel::draw clips to the outline, paints the body first, then draws the caller's
 * screen content translated to the screen origin and clipped to the screen corners, and only when
 * framed lays the chin, home button, camera, earpiece and cover spine on top, so hardware covers
 * content. The cover spine replaces the outline's left strip with its own rounded bar.
 */
#include "chrome/mobile/Bezel.h"

#include "chrome/kit/CairoGuard.h"

#include <algorithm>
#include <string>

namespace lumora {

namespace {

constexpr double kWindowRadius = 31;
constexpr double kSpineWidth = 11;
constexpr double kSpineTop = 4.3;
constexpr double kSpineShortening = 9.6;
constexpr double kSpineRadius = 6;

const Color kDefaultBodyFill = Color::hex("0B0B0C");
const Color kHomeButtonFill = Color::hex("101011");
const Color kHomeButtonRing = Color::hex("66666B");
const Color kCameraFill = Color::hex("191A20");
const Color kCameraRing = Color::hex("30313A");
const Color kEarpieceFill = Color::hex("30313A");
const Color kSpineFill = Color::hex("3A3A3D");

bool isWindow(const BodyGeometry& body)
{
    return body.style == "window";
}

bool contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

CornerRadii baseRadii(const ResolvedPane& resolved, const BodyGeometry& body)
{
    return isWindow(body) ? CornerRadii::uniform(kWindowRadius) : resolved.screenCorners();
}

// Only the "iphone-duo" device hinged on the left carries the spine.
bool hasCoverSpine(const ResolvedPane& resolved, const BodyGeometry& body)
{
    return resolved.selection()["device"].string() == "iphone-duo" && body.hingeEdge == "left";
}

// The body colour: "body" "fill" with every "#" removed, else the default.
Color bodyFill(const ResolvedPane& resolved)
{
    // "#0B0B0C" becomes "0B0B0C"; a missing or empty fill falls back to the default colour.
    std::string digits = resolved.raw["body"]["fill"].string();
    std::erase(digits, '#');
    return digits.empty() ? kDefaultBodyFill : Color::hex(digits);
}

// The part of a convex polygon at x ≥ `edge` (Sutherland–Hodgman against one half-plane).
std::vector<Point> rightOf(const std::vector<Point>& polygon, double edge)
{
    // Each edge a→b keeps a when it lies inside and adds the crossing point when the edge changes
    // side; e.g. edge 11, a (0,0), b (20,10): t = 0.55, point (11, 5.5). Since aIn differs from
    // bIn only when a.x ≠ b.x, the division never meets a zero width.
    std::vector<Point> kept;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        Point a = polygon[i];
        Point b = polygon[(i + 1) % polygon.size()];
        bool aIn = a.x >= edge;
        bool bIn = b.x >= edge;
        if (aIn)
            kept.push_back(a);
        if (aIn != bIn) {
            double t = (edge - a.x) / (b.x - a.x);
            kept.push_back({ edge, a.y + (b.y - a.y) * t });
        }
    }
    return kept;
}

}

CornerStyle cornerStyle(const ResolvedPane& resolved)
{
    const std::string& browser = resolved.selection()["browser"].string();
    // Android platform, or a browser identifier containing "android" or "samsung", gets circular
    // corners; every other pane gets continuous ones.
    if (resolved.behaviour()["platform"].string() == "android" || contains(browser, "android") || contains(browser, "samsung"))
        return CornerStyle::Circular;
    return CornerStyle::Continuous;
}

CornerRadii bezelOuterRadii(const ResolvedPane& resolved)
{
    BodyGeometry body = resolved.body();
    // Explicit body radii win outright, with no growth and no hinge handling.
    if (body.cornerRadii)
        return *body.cornerRadii;
    CornerRadii base = baseRadii(resolved, body);
    const Insets& b = body.bezel;
    // Each corner grows by the larger of its two neighbouring bezel widths; e.g. base 40, top 12,
    // left 10 gives topLeft 52.
    CornerRadii grown { base.topLeft + std::max(b.top, b.left), base.topRight + std::max(b.top, b.right),
        base.bottomRight + std::max(b.bottom, b.right), base.bottomLeft + std::max(b.bottom, b.left) };
    const std::string hinge = body.hingeEdge.value_or("");
    // Corners on the hinge edge keep the bare screen radius, so the body meets its partner
    // squarely there; no hinge matches none of these branches.
    if (hinge == "left") {
        grown.topLeft = base.topLeft;
        grown.bottomLeft = base.bottomLeft;
    } else if (hinge == "top") {
        grown.topLeft = base.topLeft;
        grown.topRight = base.topRight;
    } else if (hinge == "right") {
        grown.topRight = base.topRight;
        grown.bottomRight = base.bottomRight;
    } else if (hinge == "bottom") {
        grown.bottomRight = base.bottomRight;
        grown.bottomLeft = base.bottomLeft;
    }
    return grown;
}

CornerRadii outlineRadii(const ResolvedPane& resolved, bool bezel, double scale)
{
    BodyGeometry body = resolved.body();
    // A window uses its fixed radius whether or not the bezel is on.
    if (isWindow(body))
        return CornerRadii::uniform(kWindowRadius * scale);
    return (bezel ? bezelOuterRadii(resolved) : resolved.screenCorners()).scaled(scale);
}

Size deviceFrameSize(const ResolvedPane& resolved, bool bezel)
{
    Dimensions screen = resolved.screen();
    BodyGeometry body = resolved.body();
    // A window never adds bezel insets, even with the bezel on.
    if (bezel && !isWindow(body))
        return { screen.w + body.bezel.left + body.bezel.right, screen.h + body.bezel.top + body.bezel.bottom };
    return { screen.w, screen.h };
}

Path DeviceCornerShape::path(const Rect& rect) const
{
    Path path;
    path.addRoundedRect(rect, radii, style);
    return path;
}

Path PaneOutlineShape::path(const Rect& rect) const
{
    Path outline = DeviceCornerShape { radii, style }.path(rect);
    // Without a spine scale the outline is just the rounded rectangle.
    if (!coverSpineScale)
        return outline;
    double k = *coverSpineScale;
    Path result;
    for (const auto& polygon : outline.polygons()) {
        // Every polygon of the outline is cut at the spine's right edge, and polygons left with
        // fewer than three points are dropped.
        auto kept = rightOf(polygon, rect.minX() + kSpineWidth * k);
        if (kept.size() >= 3)
            result.addPolygon(kept);
    }
    // The spine strip replaces the cut part; only its left corners are rounded and it is shortened
    // so it sits inside the top and bottom curves.
    result.addRoundedRect({ rect.minX(), rect.minY() + kSpineTop * k, kSpineWidth * k, rect.height - kSpineShortening * k },
        CornerRadii { kSpineRadius * k, 0, 0, kSpineRadius * k }, CornerStyle::Continuous);
    return result;
}

bool Bezel::framed() const
{
    return enabled && !isWindow(resolved.body());
}

Size Bezel::size() const
{
    Size frame = deviceFrameSize(resolved, framed());
    return { frame.width * scale, frame.height * scale };
}

// The content origin is the scaled left and top bezel, or zero when unframed.
Point Bezel::screenOrigin() const
{
    if (!framed())
        return {};
    const Insets& b = resolved.body().bezel;
    return { b.left * scale, b.top * scale };
}

Path Bezel::outline() const
{
    BodyGeometry body = resolved.body();
    std::optional<double> spine;
    // The spine follows `enabled`, not `framed`, so only a window body with the bezel on differs.
    if (enabled && hasCoverSpine(resolved, body))
        spine = scale;
    Size device = size();
    return PaneOutlineShape { outlineRadii(resolved, enabled, scale), cornerStyle(resolved), spine }.path(
        { 0, 0, device.width, device.height });
}

void Bezel::draw(const DrawContext& ctx, const std::function<void(const DrawContext&)>& content) const
{
    cairo_t* cr = ctx.cr;
    const double s = scale;
    BodyGeometry body = resolved.body();
    Dimensions screen = resolved.screen();
    CornerStyle style = cornerStyle(resolved);
    Size device = size();
    Rect deviceRect { 0, 0, device.width, device.height };

    CairoGuard whole(cr);
    // Everything below stays inside the outline, so no hardware part can spill past the body.
    clip(cr, outline());

    // The body lies behind the screen even without the bezel, in the screen's own shape.
    Color bodyColor = bodyFill(resolved);
    // The body is painted before the screen so it shows behind the screen's rounded corners even
    // without a bezel.
    fill(cr, DeviceCornerShape { outlineRadii(resolved, enabled, s), style }.path(deviceRect), bodyColor);
    ctx.record(ItemKind::Shape, "body", deviceRect, bodyColor);

    {
        CairoGuard screenGuard(cr);
        Point origin = screenOrigin();
        // The content is drawn only if the translation succeeds.
        if (translate(cr, origin.x, origin.y)) {
            clip(cr, DeviceCornerShape { baseRadii(resolved, body).scaled(s), style }.path({ 0, 0, screen.w * s, screen.h * s }));
            content(ctx);
        }
    }

    // Without a frame there are no hardware parts, so drawing stops after the content.
    if (!framed())
        return;
    const double left = body.bezel.left;
    const double top = body.bezel.top;
    const JSON& bodyRaw = resolved.raw["body"];

    if (bodyRaw["chinFill"].exists()) {
        const JSON& insetKey = bodyRaw["chinInsetTop"];
        // The chin starts `inset` points (40 by default) below the screen and runs to the frame's
        // bottom; e.g. bottom bezel 100 gives a 60-point chin, and an inset larger than the bezel
        // gives zero height.
        double inset = insetKey.exists() ? insetKey.number() : 40;
        Rect chin { 0, (top + screen.h + inset) * s, device.width, std::max(body.bezel.bottom - inset, 0.0) * s };
        Color color = Color::hex(bodyRaw["chinFill"].string());
        fillRect(cr, chin, color);
        ctx.record(ItemKind::Shape, "chin", chin, color);
    }
    // Circle centres are relative to the screen origin; e.g. cx 50, d 10, left 20, scale 2 gives x
    // (20 + 50 − 5) × 2 = 130 and width 20.
    auto circleRect = [&](const BodyGeometry::Circle& c) {
        return Rect { (left + c.cx - c.d / 2) * s, (top + c.cy - c.d / 2) * s, c.d * s, c.d * s };
    };
    if (body.homeButton) {
        Rect r = circleRect(*body.homeButton);
        Path circle;
        circle.addEllipse(r);
        fill(cr, circle, kHomeButtonFill);
        stroke(cr, circle, StrokeStyle::butt(1.5 * s), kHomeButtonRing);
        ctx.record(ItemKind::Shape, "home-button", r, kHomeButtonFill);
    }
    if (body.camera) {
        Rect r = circleRect(*body.camera);
        Path circle;
        circle.addEllipse(r);
        fill(cr, circle, kCameraFill);
        // The ring lies inside the circle's edge.
        Path ring;
        // The ring is inset by half its stroke width so the whole stroke stays within the circle;
        // a circle no wider than one scaled point gets no ring.
        ring.addEllipse(r.insetBy(s / 2, s / 2));
        if (r.width > s)
            stroke(cr, ring, StrokeStyle::butt(s), kCameraRing);
        ctx.record(ItemKind::Shape, "camera", r, kCameraFill);
    }
    const JSON& earpiece = bodyRaw["earpiece"];
    // The earpiece is drawn only with a four-element "rect", whose offsets are relative to the
    // screen origin like the circles.
    if (earpiece["rect"].isArray() && earpiece["rect"].array().size() == 4) {
        const JSON& rect = earpiece["rect"];
        Rect r { (left + rect[0].number()) * s, (top + rect[1].number()) * s, rect[2].number() * s, rect[3].number() * s };
        Path shape;
        shape.addRoundedRect(r, earpiece["radius"].number() * s, CornerStyle::Continuous);
        fill(cr, shape, kEarpieceFill);
        ctx.record(ItemKind::Shape, "earpiece", r, kEarpieceFill);
    }
    if (hasCoverSpine(resolved, body)) {
        double height = deviceFrameSize(resolved, true).height;
        // The spine's width is at most the left bezel, so it never reaches into the screen, and
        // its height comes from the framed body height whatever `enabled` is.
        Rect r { 0, kSpineTop * s, std::min(left, kSpineWidth) * s, (height - kSpineShortening) * s };
        Path spine;
        spine.addRoundedRect(r, CornerRadii { kSpineRadius * s, 0, 0, kSpineRadius * s }, CornerStyle::Continuous);
        fill(cr, spine, kSpineFill);
        ctx.record(ItemKind::Shape, "cover-spine", r, kSpineFill);
    }
}

}
