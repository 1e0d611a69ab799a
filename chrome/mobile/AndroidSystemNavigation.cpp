#include "chrome/mobile/AndroidSystemNavigation.h"

#include "chrome/kit/CairoGuard.h"
#include "chrome/measured/NativeNavigationPath.h"
#include "chrome/mobile/AndroidBars.h"

#include <cmath>
#include <set>

namespace lumora {

namespace {

constexpr double kDefaultInkOpacity = 0.6;
// How far, per channel on the 0–255 scale, the fill may be from a receipt's strip.
constexpr double kStripTolerance = 8;

// The numbers of an array (0 for an element that is not a number).
std::vector<double> numbers(const JSON& value)
{
    std::vector<double> out;
    for (const JSON& element : value.array())
        out.push_back(element.number());
    return out;
}

// The devices whose Android 15 draws its navigation glyphs in a fixed grey on a light bar.
const std::set<std::string, std::less<>>& android15GreyDevices()
{
    static const std::set<std::string, std::less<>> devices { "pixel-9" };
    return devices;
}

Rect controlFrame(const JSON& control)
{
    return Rect::centred({ control["cx"].number(), control["cy"].number() }, { control["width"].number(), control["height"].number() });
}

}

// MARK: Receipts

NavigationReceipts navigationReceipts(const ResolvedPane& resolved)
{
    std::vector<JSON> shapes;
    for (const ChromeBar& bar : resolved.bars()) {
        for (const JSON& shape : bar.spec["artwork"]["shapes"].array())
            shapes.push_back(shape);
    }
    const JSON* paint = nullptr;
    for (const JSON& shape : shapes) {
        if (shape["id"].isString() && shape["id"].string() == "system-navigation-paint") {
            paint = &shape;
            break;
        }
    }
    if (!paint)
        return {};
    std::vector<double> strip = numbers((*paint)["fillRGB"]);
    if (strip.size() != 3)
        return {};

    NavigationReceipts receipts;
    for (const JSON& shape : shapes) {
        const JSON& glyphPaint = shape["glyphPaint"];
        if (!glyphPaint.exists())
            continue;
        const JSON& captured = glyphPaint["capturedFillRGB"];
        std::vector<double> ink = numbers(captured.exists() ? captured : glyphPaint["fillRGB"]);
        if (ink.size() == 3)
            receipts.insert_or_assign(shape["id"].string(), NativeNavigationReceipt { ink, strip });
    }
    return receipts;
}

// MARK: Glyphs

const std::vector<std::string_view>& AndroidNavigationGlyph::names()
{
    static const std::vector<std::string_view> all = { "back", "home", "recents", "one-ui-recents", "one-ui-home", "one-ui-back" };
    return all;
}

Path AndroidNavigationGlyph::path(const Rect& rect) const
{
    Path design;
    if (name == "back") {
        design.addPolygon({ { 1, 8 }, { 15, 0 }, { 15, 16 } });
    } else if (name == "home") {
        design.addEllipse({ 0, 0, 16, 16 });
    } else if (name == "recents") {
        design.addRoundedRect({ 0, 0, 16, 16 }, 2.5, CornerStyle::Continuous);
    } else if (name == "one-ui-recents") {
        for (double x : { 1.0, 7.0, 13.0 })
            design.addRoundedRect({ x, 0, 2, 16 }, 1, CornerStyle::Continuous);
    } else if (name == "one-ui-home") {
        design.addRoundedRect({ 0, 0, 16, 16 }, 4, CornerStyle::Continuous);
        design.addRoundedRect({ 1.8, 1.8, 12.4, 12.4 }, 2.2, CornerStyle::Continuous);
    } else if (name == "one-ui-back") {
        design.addPolygon({ { 11, 0 }, { 13, 2 }, { 6, 8 }, { 13, 14 }, { 11, 16 }, { 3, 8 } });
    }
    // A rectangle without area scales the glyph to a point: nothing to draw.
    double s = std::min(rect.width, rect.height) / 16;
    if (design.isEmpty() || !isFinite(rect) || !std::isfinite(s) || !(s > 0))
        return {};
    return design.transformed(s, s, rect.midX() - 8 * s, rect.midY() - 8 * s);
}

// MARK: The bar

Color AndroidSystemNavigation::fill() const
{
    const JSON& palette = spec["palette"][pane.theme == "dark" ? "darkRGB" : "lightRGB"];
    const std::string& policy = spec["fillPolicy"].string();
    if (policy == "surface" && palette.isArray() && palette.array().size() == 3)
        return Color::bytes(palette[0].number(), palette[1].number(), palette[2].number());
    if (policy == "toolbar")
        return androidToolbarColor(pane, true);
    return page;
}

std::optional<Rect> AndroidSystemNavigation::rect() const
{
    const JSON& r = spec["rect"];
    if (!r.isArray() || r.array().size() != 4)
        return std::nullopt;
    return Rect { r[0].number(), r[1].number(), r[2].number(), r[3].number() };
}

Color AndroidSystemNavigation::ink(const JSON& control, const Color& fill) const
{
    // The colour the glyph was captured with, while the bar is the strip it was captured on.
    auto receipt = receipts.find(control["glyph"].string());
    if (receipt != receipts.end()) {
        const NativeNavigationReceipt& r = receipt->second;
        double channels[] = { fill.red * 255, fill.green * 255, fill.blue * 255 };
        bool matches = true;
        for (std::size_t i = 0; i < std::min<std::size_t>(r.strip.size(), 3); ++i)
            matches = matches && std::abs(channels[i] - r.strip[i]) <= kStripTolerance;
        if (matches && r.ink.size() == 3)
            return Color::bytes(r.ink[0], r.ink[1], r.ink[2]);
    }
    // Android 15 on the Pixel 9 draws its glyphs in a fixed grey on a light bar; the weight is
    // taken of the encoded components, not the linear ones.
    double weighted = 0.2126 * fill.red + 0.7152 * fill.green + 0.0722 * fill.blue;
    if (pane.osVersion == "15" && android15GreyDevices().contains(pane.deviceId) && weighted > 0.6)
        return Color::bytes(68, 70, 79);
    const JSON& opacity = spec["inkOpacity"];
    return contrastingInk(fill).opacity(opacity.exists() ? opacity.number() : kDefaultInkOpacity);
}

AndroidSystemNavigation::Shape AndroidSystemNavigation::shape(const JSON& control, const Rect& frame) const
{
    const std::string& pixelClass = control["pixelClass"].string();
    if (pixelClass != "filled-capsule" && spec["style"].string() == "one-ui")
        return { AndroidNavigationGlyph { control["glyph"].string() }.path(frame), CAIRO_FILL_RULE_EVEN_ODD, frame };
    Rect glyph = frame;
    if (!(spec["nativeArtwork"].isBool() && spec["nativeArtwork"].boolean()))
        glyph = seedGlyphFrame(pixelClass, frame);
    return { NativeNavigationPath { pixelClass }.path(glyph), CAIRO_FILL_RULE_WINDING, glyph };
}

Rect AndroidSystemNavigation::seedGlyphFrame(std::string_view pixelClass, const Rect& frame)
{
    // Android draws its three buttons in a 28-unit icon box: the back triangle 14 × 16.8, the
    // home circle 14 across, the recents square 12.
    double unit = std::min(frame.width, frame.height) / 28;
    Size size = frame.size();
    if (pixelClass == "filled-left-triangle")
        size = { 14 * unit, 16.8 * unit };
    else if (pixelClass == "filled-circle")
        size = { 14 * unit, 14 * unit };
    else if (pixelClass == "filled-rounded-square")
        size = { 12 * unit, 12 * unit };
    return Rect::centred(frame.centre(), size);
}

void AndroidSystemNavigation::draw(const DrawContext& ctx) const
{
    auto bar = rect();
    if (!bar || !isFinite(*bar) || !(bar->width > 0) || !(bar->height > 0) || !drawable(ctx.cr, *bar))
        return;
    CairoGuard guard(ctx.cr);
    Color background = fill();

    // The bar's edge is pixel-sharp: the clip is not antialiased. The glyphs inside are.
    Path outline;
    outline.addRect(*bar);
    cairo_set_antialias(ctx.cr, CAIRO_ANTIALIAS_NONE);
    bool clipped = clip(ctx.cr, outline);
    cairo_set_antialias(ctx.cr, CAIRO_ANTIALIAS_DEFAULT);
    if (!clipped)
        return;
    {
        // Painting the clip rather than filling the rectangle keeps the fill's edge as sharp as
        // the clip's.
        CairoGuard paintGuard(ctx.cr);
        background.setSource(ctx.cr);
        cairo_paint(ctx.cr);
    }
    ctx.record(ItemKind::Shape, "system-navigation", *bar, background);

    for (const JSON& control : spec["controls"].array()) {
        Rect frame = controlFrame(control);
        if (!(frame.width > 0) || !(frame.height > 0))
            continue; // a control without area has nothing to show
        Shape s = shape(control, frame);
        if (s.path.isEmpty() || !drawable(ctx.cr, s.path))
            continue;
        Color controlInk = ink(control, background);
        lumora::fill(ctx.cr, s.path, controlInk, s.rule);
        ctx.record(ItemKind::Mark, control["glyph"].string(), s.frame, controlInk);
    }
}

}
