/*
 * Works out where a pane's open keyboard sits on the screen, which of its sides cutouts, the safe
 * area and system areas claim, and then draws one of three contents there. The rectangle comes
 * from `rectWithSource`: the first keyboard-glyph artwork shape, else the catalogue's landscape
 * table for an inferred landscape phone, else a bottom strip of the resolved height.
 * `keyboardFrame`, the inset methods, `keyAreaWidth` and `iosMetrics` all rebuild on that each
 * time they are called, so one draw repeats the shape and table lookups several times. `draw`
 * picks the content and passes it `keyboardDrawFrame`.
 */
#include "chrome/keyboards/KeyboardView.h"

#include "chrome/keyboards/GboardKeyboard.h"
#include "chrome/keyboards/HardwareKeyboardBar.h"
#include "chrome/kit/CairoGuard.h"

#include <cmath>

namespace lumora {

namespace {

// A resolved keyboard "presentation" equal to this selects the hardware shortcut bar over any
// other content.
constexpr std::string_view kHardwarePresentation = "hardware-keyboard-attached";
// The room the keys keep from a cutout beside them.
constexpr double kCutoutClearance = 8;
// The height of the compact landscape phone keyboard, which spans the whole screen width.
constexpr double kCompactLandscapeHeight = 224;

// Catalogue order is x, y, width, height.
Rect rectFrom(const KeyboardRect& r)
{
    return { r[0], r[1], r[2], r[3] };
}

// A rectangle with a negative width or height turned into the same area with positive ones.
Rect standardized(Rect r)
{
    // For example, x 10 with width −4 becomes x 6 with width 4.
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

// The common part of two rectangles; nothing when they share no area (touching edges share
// none, so a strip that only borders the keyboard covers none of it).
std::optional<Rect> intersection(const Rect& first, const Rect& second)
{
    Rect a = standardized(first), b = standardized(second);
    double x0 = std::max(a.minX(), b.minX()), x1 = std::min(a.maxX(), b.maxX());
    double y0 = std::max(a.minY(), b.minY()), y1 = std::min(a.maxY(), b.maxY());
    // Negated comparisons also reject NaN. For {0,0,10,10} and {5,5,10,10} the result is
    // {5,5,5,5}.
    if (!(x1 > x0) || !(y1 > y0))
        return std::nullopt;
    return Rect { x0, y0, x1 - x0, y1 - y0 };
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

}

std::string_view keyboardContentName(KeyboardContent content)
{
    switch (content) {
    case KeyboardContent::IOS:
        return "ios";
    case KeyboardContent::Android:
        return "android";
    case KeyboardContent::Hardware:
        return "hardware";
    }
    // Reached only for a value outside the enumerators.
    return "ios";
}

KeyboardView::KeyboardView(Pane pane, ResolvedPane resolved, std::optional<KeyboardBackdrop> backdrop, const KeyboardTables& tables)
    : m_pane(std::move(pane))
    , m_resolved(std::move(resolved))
    , m_backdrop(std::move(backdrop))
    , m_tables(&tables)
{
}

bool KeyboardView::isShown(const Pane& pane, const ResolvedPane& resolved)
{
    const JSON& height = resolved.keyboard()["height"];
    // A height that is missing or stored as text fails `isNumber`, so an open keyboard without a
    // numeric height is not drawn.
    return pane.keyboardOpen && height.isNumber() && height.number() > 0;
}

// MARK: Geometry

bool KeyboardView::usesAndroidKeyboard() const
{
    if (m_resolved.raw["platform"].string() == "android")
        return true;
    // Matching is case-sensitive, so "Samsung" would not match.
    return contains(m_pane.browserId, "android") || contains(m_pane.browserId, "samsung");
}

std::vector<JSON> KeyboardView::artworkShapes() const
{
    // Copies every shape of every bar on each call, in bar order.
    std::vector<JSON> shapes;
    for (const ChromeBar& bar : m_resolved.bars()) {
        for (const JSON& shape : bar.spec["artwork"]["shapes"].array())
            shapes.push_back(shape);
    }
    return shapes;
}

JSON KeyboardView::keyboardShape() const
{
    for (const JSON& shape : artworkShapes()) {
        if (shapeHasGlyph(shape, kSystemKeyboardGlyph))
            return shape;
    }
    // Null JSON gives an empty "rect" list, so `rectOf` on it yields nothing.
    return JSON();
}

bool KeyboardView::isLandscapePhone() const
{
    const JSON& selection = m_resolved.selection();
    return selection["orientation"].string() == "landscape" && m_tables->isPhone(selection["device"].string());
}

bool KeyboardView::infersLandscapeKeyboard() const
{
    // A four-element shape rect counts as measured, so the table is never consulted.
    if (rectOf(keyboardShape()["rect"]))
        return false;
    if (usesAndroidKeyboard())
        return false;
    return isLandscapePhone();
}

std::pair<std::optional<KeyboardRect>, KeyboardView::RectSource> KeyboardView::rectWithSource() const
{
    // Only the first keyboard shape counts, even when its rect is unusable.
    if (auto rect = rectOf(keyboardShape()["rect"]))
        return { rect, RectSource::Shape };
    if (infersLandscapeKeyboard()) {
        // An inferred phone whose device has no table entries falls through to `None` and the
        // height strip.
        if (auto rect = m_tables->landscapeKeyboardRect(m_resolved.selection()["device"].string(), m_pane.osVersion))
            return { rect, RectSource::Table };
    }
    return { std::nullopt, RectSource::None };
}

std::optional<KeyboardRect> KeyboardView::keyboardRect() const
{
    return rectWithSource().first;
}

bool KeyboardView::isLandscapePhoneKeyboard() const
{
    // Repeats the full rectangle lookup through `keyboardRect`.
    return keyboardRect() && isLandscapePhone();
}

Rect KeyboardView::keyboardFrame() const
{
    Dimensions screen = m_resolved.screen();
    auto [rect, source] = rectWithSource();
    switch (source) {
    case RectSource::Shape:
        return rectFrom(*rect);
    case RectSource::Table:
        // The table's y belongs to the screen it was measured on: the keyboard sits on the
        // bottom edge of this one.
        return { (*rect)[0], screen.h - (*rect)[3], (*rect)[2], (*rect)[3] };
    case RectSource::None:
        break;
    }
    double height = m_resolved.keyboard()["height"].number();
    // On a 390×844 screen with height 300 this gives {0, 544, 390, 300}.
    return { 0, screen.h - height, screen.w, height };
}

KeyboardInsets KeyboardView::columnInsets() const
{
    const JSON& column = m_resolved.cutout()["column"];
    Dimensions screen = m_resolved.screen();
    // Clamps the column's width to between 0 and the screen width.
    double width = std::max(0.0, std::min(column["width"].number(), screen.w));
    if (!(width > 0))
        return {};
    const std::string& edge = column["edge"].string();
    // Any edge other than "left" puts the band on the right, yet only "left" and "right" set an
    // inset below, so another edge value yields no insets.
    Rect band = edge == "left" ? Rect { 0, 0, width, screen.h } : Rect { screen.w - width, 0, width, screen.h };
    // For a right column 47 wide on an 844-wide screen and a full-width keyboard, the trailing
    // inset is 47.
    auto covered = intersection(band, keyboardFrame());
    if (!covered)
        return {};
    KeyboardInsets insets;
    if (edge == "left")
        insets.leading = covered->width;
    else if (edge == "right")
        insets.trailing = covered->width;
    return insets;
}

KeyboardInsets KeyboardView::keyInsets() const
{
    KeyboardInsets insets = columnInsets();
    // The Android keyboard keeps only the column insets; the safe-area and cutout rules below
    // apply to iOS.
    if (usesAndroidKeyboard())
        return insets;
    Rect frame = keyboardFrame();
    if (isLandscapePhone()) {
        Insets safe(m_resolved.raw["safeArea"]);
        double screenWidth = m_resolved.screen().w;
        // The safe area is measured from the screen edge, so the frame's own offset is subtracted.
        // With safe.left 59 and the frame at x 0 the inset is 59; at x 47 it is 12, and the
        // column's 47 wins.
        insets.leading = std::max(insets.leading, std::min(safe.left - frame.minX(), frame.width));
        insets.trailing = std::max(insets.trailing, std::min(safe.right - (screenWidth - frame.maxX()), frame.width));
    }
    // A cutout beside the keyboard (a landscape punch hole) keeps the keys clear of it; the rows
    // stay centred, as iOS keeps its keyboard, so both sides take the larger room.
    const JSON& cutout = m_resolved.cutout();
    std::vector<Rect> holes;
    // A cutout rect counts unless its type is "none"; each circle becomes a square of side `d`
    // centred on (cx, cy).
    if (auto rect = rectOf(cutout["rect"]); rect && cutout["type"].string() != "none")
        holes.push_back(standardized(rectFrom(*rect)));
    for (const JSON& circle : cutout["circles"].array())
        holes.push_back(Rect::centred({ circle["cx"].number(), circle["cy"].number() }, { circle["d"].number(), circle["d"].number() }));
    double room = 0;
    for (const Rect& hole : holes) {
        // Strict comparisons skip holes that only touch the frame.
        if (!(hole.maxY() > frame.minY()) || !(hole.minY() < frame.maxY()) || !(hole.maxX() > frame.minX()) || !(hole.minX() < frame.maxX()))
            continue;
        // A hole in the left half is measured from the frame's left edge, otherwise from its
        // right. For frame x 0–844 and a hole spanning x 20–50, side is 50 and room is 58.
        double side = hole.midX() < frame.midX() ? hole.maxX() - frame.minX() : frame.maxX() - hole.minX();
        // Capped at half the frame width, so the two sides together never exceed it.
        room = std::max(room, std::min(side + kCutoutClearance, frame.width / 2));
    }
    insets.leading = std::max(insets.leading, room);
    insets.trailing = std::max(insets.trailing, room);
    return insets;
}

double KeyboardView::keyAreaWidth() const
{
    KeyboardInsets sides = keyInsets();
    double width = std::max(0.0, keyboardFrame().width - sides.leading - sides.trailing);
    // iPads are recognised by the "ipad" device id prefix; those and landscape keyboards skip the
    // cap.
    if (m_pane.deviceId.starts_with("ipad") || isLandscapePhoneKeyboard() || infersLandscapeKeyboard())
        return width;
    // A portrait keyboard grows its keys only part of the way as the screen widens beyond the
    // narrowest measured phone keyboard.
    double narrowest = m_tables->narrowestPortraitKeyboardWidth;
    // With narrowest 375 the cap is (375 − 55) × 1.25 + 55 = 455, so a 500-wide key area becomes
    // 455 and a 430-wide one stays 430. A narrowest of 55 or less, including 0 for none, applies
    // no cap.
    if (narrowest > 55)
        return std::min(width, (narrowest - 55) * 1.25 + 55);
    return width;
}

KeyboardInsets KeyboardView::systemAreaInsets() const
{
    Rect frame = keyboardFrame();
    std::vector<JSON> systemShapes;
    for (const JSON& shape : artworkShapes()) {
        const std::string& id = shape["id"].string();
        if (id == "system-navigation-paint" || id == "cutout-letterbox")
            systemShapes.push_back(shape);
    }

    KeyboardInsets insets;
    // Any matching shape, even one with an unusable rect, suppresses the navigation-bar fallback
    // below.
    if (!systemShapes.empty()) {
        for (const JSON& shape : systemShapes) {
            auto rect = rectOf(shape["rect"]);
            if (!rect)
                continue;
            auto covered = intersection(rectFrom(*rect), frame);
            if (!covered)
                continue;
            // A wider-than-tall overlap is a bottom band, inset from its top down to the frame's
            // bottom. For a frame ending at y 800 and a shape starting at 752, bottom is 48. A
            // taller one is a side, chosen by which half holds its centre.
            if (covered->width > covered->height)
                insets.bottom = std::max(insets.bottom, frame.maxY() - covered->minY());
            else if (covered->midX() > frame.midX())
                insets.trailing = std::max(insets.trailing, frame.maxX() - covered->minX());
            else
                insets.leading = std::max(insets.leading, covered->maxX() - frame.minX());
        }
        return insets;
    }

    for (const ChromeBar& bar : m_resolved.bars()) {
        if (bar.kind != "nav" || bar.edge != "bottom")
            continue;
        // Only the vertical overlap of each bottom "nav" bar with the frame counts; the largest
        // wins.
        double overlap = std::max(0.0, std::min(bar.y + bar.height, frame.maxY()) - std::max(bar.y, frame.minY()));
        insets.bottom = std::max(insets.bottom, overlap);
    }
    return insets;
}

Rect KeyboardView::keyboardDrawFrame() const
{
    Rect frame = keyboardFrame();
    // Within one point of 224, e.g. frame {47, 166, 750, 224} on an 844-wide screen becomes {0,
    // 166, 844, 224}.
    if (isLandscapePhoneKeyboard() && std::abs(frame.height - kCompactLandscapeHeight) < 1)
        return { 0, frame.minY(), m_resolved.screen().w, frame.height };
    return frame;
}

KeyboardContent KeyboardView::content() const
{
    // Hardware presentation is checked first, so it wins even on Android panes.
    if (m_resolved.keyboard()["presentation"].string() == kHardwarePresentation)
        return KeyboardContent::Hardware;
    if (usesAndroidKeyboard())
        return KeyboardContent::Android;
    return KeyboardContent::IOS;
}

IOSKeyboardMetrics KeyboardView::iosMetrics() const
{
    Rect frame = keyboardFrame();
    double homeIndicator = 0;
    for (const ChromeBar& bar : m_resolved.bars()) {
        // Only the first home-indicator bar counts; the height is 0 without one.
        if (bar.kind == "home-indicator") {
            homeIndicator = bar.height;
            break;
        }
    }
    return IOSKeyboardMetrics::compute({
        .measured = keyboardRect().has_value(),
        .compact = isLandscapePhoneKeyboard() && std::abs(frame.height - kCompactLandscapeHeight) < 1,
        .accessoryRequest = m_resolved.keyboard()["accessoryBar"].number(),
        .homeIndicatorHeight = homeIndicator,
        .keyAreaWidth = keyAreaWidth(),
        .height = frame.height,
    });
}

// MARK: Drawing

void drawKeyboardBackdrop(cairo_t* cr, const KeyboardBackdrop& backdrop, Size screen)
{
    cairo_surface_t* surface = backdrop.surface.get();
    // A null surface or one in an error state draws nothing.
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return;
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    Rect frame = backdrop.frame.value_or(Rect { 0, 0, screen.width, screen.height });
    if (width <= 0 || height <= 0 || !(frame.width > 0) || !(frame.height > 0))
        return;
    CairoGuard guard(cr);
    // Through the guarded moves: a size that would make the matrix singular draws nothing.
    if (!translate(cr, frame.x, frame.y) || !scale(cr, frame.width / width, frame.height / height))
        return;
    cairo_set_source_surface(cr, surface, 0, 0);
    // Pad extension repeats edge pixels, so filtering at the image border does not fade to
    // transparent.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // In pixel units after the scale, so the fill covers exactly the frame.
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
}

void KeyboardView::draw(const DrawContext& ctx) const
{
    Rect frame = keyboardDrawFrame();
    // A frame built from non-finite JSON numbers draws nothing at all.
    if (!isFinite(frame))
        return;
    switch (content()) {
    case KeyboardContent::Hardware: {
        Dimensions screen = m_resolved.screen();
        // The bar takes the keyboard's whole frame, a home indicator reaching into it included: its
        // capsule is that frame inset by 10, and a frame cut short there leaves no room for the
        // symbols.
        HardwareKeyboardBar { m_backdrop, { screen.w, screen.h } }.draw(ctx, frame);
        return;
    }
    case KeyboardContent::Android:
        drawAndroid(ctx, frame);
        return;
    case KeyboardContent::IOS:
        drawIOS(ctx, frame);
        return;
    }
}

std::optional<Color> KeyboardView::androidPanelColor() const
{
    if (content() != KeyboardContent::Android)
        return std::nullopt;
    // Any theme other than "dark" gets the light panel.
    return Color::hex(m_pane.theme == "dark" ? "1F1F1F" : "F2F3F5");
}

void KeyboardView::drawAndroid(const DrawContext& ctx, const Rect& frame) const
{
    bool dark = m_pane.theme == "dark";
    // Reached only through `draw`'s Android case, where `content()` is Android, so the colour is
    // present.
    Color panel = *androidPanelColor();
    Rect panelRect { frame.x, frame.y, std::max(0.0, frame.width), std::max(0.0, frame.height) };
    fillRect(ctx.cr, panelRect, panel);
    ctx.record(ItemKind::Shape, "keyboard-panel", panelRect, panel);

    KeyboardInsets insets = systemAreaInsets();
    // The keys keep clear of side and bottom system areas; their top stays at the frame's top.
    Rect keys { frame.x + insets.leading, frame.y, std::max(0.0, frame.width - insets.leading - insets.trailing),
        std::max(0.0, frame.height - insets.bottom) };
    GboardKeyboard { dark, gboardRows() }.draw(ctx, keys);
}

}
