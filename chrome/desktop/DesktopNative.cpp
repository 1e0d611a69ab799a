/*
 * Replays a desktop browser's window chrome from the pane's descriptor and the family's recorded
 * resources. family() picks both the resource slice and the palette rules. paletteColor and
 * barFill derive every colour, falling back from dark palettes to dark-adapted recorded colours.
 * placedRect carries each recorded rectangle from the reference width to the screen width, and
 * linuxPlaced finishes that placement. draw paints back to front: each control goes through
 * drawControl to the glyph or shape path, and every painted item is then recorded in the
 * DrawContext with its placed rectangle and colour.
 */
#include "chrome/desktop/DesktopNative.h"

#include "chrome/desktop/GnomeWindowButtons.h"
#include "chrome/desktop/WindowsCaptionButtons.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Path.h"

#include <cairo.h>

#include <algorithm>
#include <map>

namespace lumora {

namespace {

// The least width of a stretched control, as the resolver keeps it.
constexpr double kLeastStretchedWidth = 80;
// The least width of Safari's address field, and the room it keeps from its neighbours.
constexpr double kLeastAddressWidth = 80;
// Taken off both halves of the room around the field's centre, so the refitted Safari field keeps
// this gap from each neighbour.
constexpr double kAddressClearance = 8;
// Where the resolver puts Windows' tab list: this far left of the window's right edge.
constexpr double kWindowsTabListInset = 168;
// Where a Windows tab-search button goes outside Chrome: clear of the caption buttons.
constexpr double kWindowsTabSearchInset = 138 + 38;
// The traffic lights are drawn at this size, centred on the placed control's centre, whatever size
// was recorded.
constexpr double kWindowButtonDiameter = 15;
// The floor for the caption and GNOME button heights, used when "tabStripHeight" is smaller,
// missing or not a number (then read as 0).
constexpr double kLeastCaptionHeight = 32;

using Palette = std::map<std::string, std::string_view, std::less<>>;

// The dark colours of the browsers whose descriptors carry no dark palette of their own.
const Palette& darkChromeEdgePalette()
{
    // The keys match those paletteColor asks for; std::less<> lets find take a string_view without
    // building a string.
    static const Palette palette = { { "tabs", "1F2020" }, { "toolbar", "3C3C3C" }, { "address", "282828" },
        { "capsule", "282828" }, { "ink", "E8EAED" } };
    return palette;
}

// Consulted only in dark appearance, when the descriptor's dark palette has no entry for the key.
const Palette& darkFirefoxPalette()
{
    static const Palette palette = { { "tabs", "1C1B22" }, { "toolbar", "2B2A33" }, { "address", "42414D" },
        { "capsule", "42414D" }, { "ink", "FBFBFE" } };
    return palette;
}

// A [r, g, b] list of exactly three elements as an opaque colour; a non-number counts as 0.
std::optional<Color> triple(const JSON& value)
{
    // Anything but a three-element array, such as a four-element list, gives nullopt, so callers
    // take their fallback.
    if (!value.isArray() || value.array().size() != 3)
        return std::nullopt;
    return Color::bytes(value[0].number(), value[1].number(), value[2].number());
}

// The numbers of a "rect"; a non-number element reads as 0.
std::vector<double> numbers(const JSON& rect)
{
    // Keeps the array's length, so callers test for four elements themselves before indexing.
    std::vector<double> values;
    for (const JSON& element : rect.array())
        values.push_back(element.number());
    return values;
}

bool hasFourNumbers(const JSON& rect)
{
    const auto& elements = rect.array();
    // Stricter than numbers(): every one of the four elements must itself be a number.
    return elements.size() == 4 && std::all_of(elements.begin(), elements.end(), [](const JSON& e) { return e.isNumber(); });
}

}

std::string_view DesktopNative::windowButtonColor(std::string_view id)
{
    // Every id other than close and the two minimise spellings falls through to green, including
    // "window-zoom", "window-maximise" and unknown ids.
    if (id == "window-close")
        return "FF5F57";
    // Both spellings of minimise are the yellow button.
    if (id == "window-minimize" || id == "window-minimise")
        return "FEBC2E";
    return "28C840";
}

// MARK: The descriptor and the resources

std::string_view DesktopNative::family() const
{
    if (pane.browserId == "desktop-chrome")
        return "chrome";
    if (pane.browserId == "firefox-desktop")
        return "firefox";
    if (pane.browserId == "edge-desktop")
        return "edge";
    return "safari";
}

bool DesktopNative::isWindows() const
{
    // Any one of the three tests suffices; the resolved platform wins even for a device with
    // another name.
    return resolved.raw["platform"].string() == "windows" || pane.deviceId.starts_with("windows-") || pane.deviceId == "surface-pro";
}

bool DesktopNative::darkAppearance() const
{
    if (pane.theme == "dark")
        return true;
    // Any theme other than "dark" or "system", including an empty one, is light.
    return pane.theme == "system" && colorScheme == ColorScheme::Dark;
}

Color DesktopNative::color(const JSON& value, const Color& fallback) const
{
    // Only a valid triple is adapted; `fallback` is returned exactly as given.
    auto recorded = triple(value);
    return recorded ? darkAdaptedColor(*recorded, darkAppearance()) : fallback;
}

Color DesktopNative::paletteColor(std::string_view key) const
{
    bool dark = darkAppearance();
    // "darkPalette" is used only when it holds this very key; otherwise "paletteDark" is read,
    // where the key may be missing too.
    const JSON& darkPalette = descriptor["darkPalette"][key].exists() ? descriptor["darkPalette"] : descriptor["paletteDark"];
    if (dark) {
        // A colour from the descriptor's dark palette is already dark and is returned without
        // adaptation.
        if (auto value = triple(darkPalette[key]))
            return *value;
        // Safari has no built-in dark palette and falls through to the dark-adapted recorded
        // colour.
        if (family() != "safari") {
            const Palette& builtIn = family() == "firefox" ? darkFirefoxPalette() : darkChromeEdgePalette();
            if (auto found = builtIn.find(key); found != builtIn.end())
                return Color::hex(found->second);
        }
    }
    // Reached in light appearance, or in dark appearance when no dark colour was found; a missing
    // key gives clear.
    auto recorded = triple(descriptor["palette"][key]);
    return recorded ? darkAdaptedColor(*recorded, dark) : Color::clear();
}

const JSON::Array& DesktopNative::surfaces() const
{
    // Injected resources take precedence; with none, the process-wide surfaces are read.
    const JSON& all = resources ? resources->surfaces : desktopNativeSurfaces();
    return all[family()]["surfaces"].array();
}

const JSON& DesktopNative::recordedInk(std::string_view id) const
{
    const JSON& all = resources ? resources->ink : desktopNativeInk();
    // A missing family, "glyphs" table or id yields a null JSON, which callers test.
    return all[family()]["glyphs"][id];
}

// MARK: Layout

Rect DesktopNative::placedRect(const JSON& element) const
{
    std::vector<double> recorded = numbers(element["rect"]);
    // A rect with anything but four elements yields an empty rect, and that empty rect skips the
    // Linux step too.
    if (recorded.size() != 4)
        return {};
    Rect r { recorded[0], recorded[1], recorded[2], recorded[3] };
    // A resolver-placed descriptor skips the anchor arithmetic but still gets the Linux
    // adjustment.
    if (descriptor["controlsResolved"].isBool() && descriptor["controlsResolved"].boolean())
        return linuxPlaced(element, r);

    double screenWidth = resolved.screen().w;
    double referenceWidth = descriptor["referenceSize"]["w"].number();
    // For example, a screen of 1440 and a reference of 1280 give a delta of 160. A centred control
    // moves 80, a right-anchored one moves 160, and a stretched one grows by 160 but is never
    // narrower than 80.
    double delta = screenWidth - referenceWidth;
    const std::string& id = element["id"].string();
    const std::string& anchor = element["anchor"].string();

    // The address field, as recorded.
    const JSON* address = &JSON::null();
    // The first control with id "address". Without one, `address` stays the null JSON, its rect is
    // empty and fieldHasRect is false.
    for (const JSON& control : descriptor["controls"].array()) {
        if (control["id"].string() == "address") {
            address = &control;
            break;
        }
    }
    std::vector<double> field = numbers((*address)["rect"]);
    bool fieldHasRect = field.size() == 4;
    // A control lying wholly inside a centred field's recorded span follows the field's centre,
    // whatever its own anchor says.
    bool insideCentredField = (*address)["anchor"].string() == "center" && fieldHasRect && id != "address"
        && recorded[0] >= field[0] && recorded[0] + recorded[2] <= field[0] + field[2];

    // The centred case is tested first, so it wins over a control's own "right" or "stretch"
    // anchor.
    if (anchor == "center" || insideCentredField)
        r.x += delta * 0.5;
    else if (anchor == "right")
        r.x += delta;
    else if (anchor == "stretch")
        r.width = std::max(kLeastStretchedWidth, r.width + delta);

    // Safari centres its address field in the room its neighbours leave.
    if (family() == "safari" && fieldHasRect) {
        // The room starts as the whole screen and is narrowed by the field's neighbours on each
        // side.
        double left = 0;
        double right = screenWidth;
        for (const JSON& control : descriptor["controls"].array()) {
            std::vector<double> other = numbers(control["rect"]);
            const std::string& otherId = control["id"].string();
            // A left neighbour is any non-window control ending at or before the field's recorded
            // left edge. hasFourNumbers guards the reads of other[0] and other[2].
            if (hasFourNumbers(control["rect"]) && other[0] + other[2] <= field[0] && !otherId.starts_with("window-"))
                left = std::max(left, other[0] + other[2]);
            // A right neighbour is a right-anchored control starting at or after the field's
            // recorded right edge, shifted by delta as its anchor shifts it.
            double otherX = other.empty() ? 0 : other[0];
            if (control["anchor"].string() == "right" && otherX >= field[0] + field[2])
                right = std::min(right, otherX + screenWidth - referenceWidth);
        }
        // For example, a field at x 400, width 480, with delta 160 gives a centre of 720. With
        // left 300 and right 1100, the room is 2 × min(412, 372) = 744, so the width stays at the
        // recorded 480.
        double centre = field[0] + delta * 0.5 + field[2] * 0.5;
        double width = std::min(field[2],
            std::max(kLeastAddressWidth, 2 * std::min(centre - left - kAddressClearance, right - centre - kAddressClearance)));
        if (id == "address") {
            r.x = centre - width * 0.5;
            r.width = width;
        } else if (insideCentredField && field[2] != 0) {
            // A glyph inside the field keeps its fraction of the field's width. A field without
            // width has no fractions; the glyph keeps its anchored place.
            r.x = (centre - width * 0.5) + width * (recorded[0] - field[0]) / field[2];
        }
    }

    // Windows: the tab row moves as the resolver moves it.
    if (isWindows()) {
        // A missing height reads as 0, so no control counts as lying in the strip.
        double tabStripHeight = descriptor["tabStripHeight"].number();
        // The tab-leading offset moves each control that starts above the strip's bottom, except
        // right-anchored ones and window buttons.
        if (r.y < tabStripHeight && anchor != "right" && !id.starts_with("window-"))
            r.x += descriptor["platformAdaptation"]["windows"]["tabLeadingOffset"].number();
        // Set after the offset, so the tab list always sits at the fixed inset from the right
        // edge.
        if (id == "tab-list")
            r.x = screenWidth - kWindowsTabListInset;
        // The following moves apply only to controls that lie wholly within the strip.
        if (tabStripHeight >= r.y + r.height) {
            if (id == "tab-search")
                r.x = family() == "chrome" ? 8 : screenWidth - kWindowsTabSearchInset;
            else if (id == "profile-glyph" && family() == "edge")
                r.x = 12;
        }
    }
    return linuxPlaced(element, r);
}

bool DesktopNative::isLinux() const
{
    return isLinuxDesktop(resolved, pane.deviceId);
}

Rect DesktopNative::linuxPlaced(const JSON& element, Rect r) const
{
    const std::string& id = element["id"].string();
    double tabStripHeight = descriptor["tabStripHeight"].number();
    // Only Linux windows, and only non-window controls wholly inside the strip; a NaN edge fails
    // the `<=` test and is left alone.
    if (!isLinux() || id.starts_with("window-") || !(r.maxY() <= tabStripHeight))
        return r;
    double screenWidth = resolved.screen().w;
    // Judged by the control's midpoint: one right of the screen's middle counts as trailing.
    if (r.midX() > screenWidth / 2) {
        // The GNOME window buttons take the strip's trailing end.
        r.x -= GnomeWindowButtons::width;
        return r;
    }
    // No traffic lights on the leading end: the tab row moves into their room.
    std::optional<double> lights, row;
    // Collects the leftmost x of the window buttons and of the other controls in the strip's
    // leading half.
    for (const JSON& control : descriptor["controls"].array()) {
        std::vector<double> rect = numbers(control["rect"]);
        if (rect.size() != 4 || !(rect[1] + rect[3] <= tabStripHeight) || rect[0] + rect[2] / 2 > screenWidth / 2)
            continue;
        std::optional<double>& least = control["id"].string().starts_with("window-") ? lights : row;
        least = least ? std::min(*least, rect[0]) : rect[0];
    }
    // For example, lights at 12 and the row at 80 shift the control 68 to the left. Nothing moves
    // when either set is empty or the row already starts left of the lights.
    if (lights && row && *row > *lights)
        r.x -= *row - *lights;
    return r;
}

bool DesktopNative::isHidden(const JSON& control) const
{
    if (control["hidden"].isBool() && control["hidden"].boolean())
        return true;
    return family() == "firefox" && pane.browserVersion == "157" && control["id"].string() == "share";
}

DesktopBarFill DesktopNative::barFill(std::string_view key) const
{
    DesktopBarFill fill { paletteColor(key), {} };
    // The samples are read under "toolbarSamples" or "tabsSamples", from the light palette only.
    const JSON::Array& samples = descriptor["palette"][std::string(key) + "Samples"].array();
    double referenceWidth = descriptor["referenceSize"]["w"].number();
    // Without a reference width the samples have no place along the bar.
    if (samples.empty() || darkAppearance() || referenceWidth == 0)
        return fill;
    for (const JSON& sample : samples) {
        const JSON& rgb = sample["rgb"];
        // Each location is the sample's x over the reference width: a point at 640 with a
        // reference of 1280 gives 0.5.
        fill.stops.push_back({ sample["point"][0].number() / referenceWidth, Color::bytes(rgb[0].number(), rgb[1].number(), rgb[2].number()) });
    }
    return fill;
}

cairo_pattern_t* DesktopBarFill::pattern(const Rect& frame) const
{
    if (stops.empty())
        return cairo_pattern_create_rgba(solid.red, solid.green, solid.blue, solid.alpha);
    // A horizontal gradient along the frame's vertical centre, so its colour varies only with x.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(frame.minX(), frame.midY(), frame.maxX(), frame.midY());
    for (const Stop& stop : stops) {
        // A stop with any non-finite component is left out; the other stops still make the
        // gradient.
        if (allFinite(stop.location, stop.color.red, stop.color.green, stop.color.blue, stop.color.alpha))
            cairo_pattern_add_color_stop_rgba(gradient, stop.location, stop.color.red, stop.color.green, stop.color.blue, stop.color.alpha);
    }
    return gradient;
}

void DesktopBarFill::fill(cairo_t* cr, const Rect& rect, const Rect& frame) const
{
    if (!drawable(cr, rect) || !drawable(cr, frame))
        return;
    CairoGuard guard(cr);
    cairo_pattern_t* source = pattern(frame);
    cairo_set_source(cr, source);
    // The context holds its own reference to the source, so releasing the pattern here leaves the
    // fill intact.
    cairo_pattern_destroy(source);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
}

// MARK: Drawing

double DesktopNative::height() const
{
    return descriptor["barHeight"].number();
}

void DesktopNative::draw(const DrawContext& ctx, Point origin) const
{
    double width = resolved.screen().w;
    CairoGuard guard(ctx.cr);
    // When the translation cannot be made, nothing at all is drawn or recorded.
    if (!translate(ctx.cr, origin.x, origin.y))
        return;

    Rect frame { 0, 0, width, height() };
    DesktopBarFill toolbar = barFill("toolbar");
    // Each bar's gradient spans its own full rectangle.
    toolbar.fill(ctx.cr, frame, frame);
    ctx.record(ItemKind::Shape, "toolbar-background", frame, toolbar.solid);
    const JSON& tabStripHeight = descriptor["tabStripHeight"];
    // The strip is drawn only when "tabStripHeight" is a positive number.
    if (tabStripHeight.isNumber() && tabStripHeight.number() > 0) {
        Rect strip { 0, 0, width, tabStripHeight.number() };
        DesktopBarFill tabs = barFill("tabs");
        tabs.fill(ctx.cr, strip, strip);
        ctx.record(ItemKind::Shape, "tab-strip-background", strip, tabs.solid);
    }

    // Controls are drawn before surfaces and window buttons, so those later layers paint over
    // them.
    for (const JSON& control : descriptor["controls"].array())
        drawControl(ctx, control);
    // Read on every drawing, so the surfaces resource is loaded the first time any window is.
    for (const JSON& surface : surfaces())
        drawSurface(ctx, surface);
    drawWindowButtons(ctx, width);
    if (family() == "safari")
        drawSafariLines(ctx, width);
}

void DesktopNative::drawControl(const DrawContext& ctx, const JSON& control) const
{
    const std::string& id = control["id"].string();
    // Window-button ids are skipped here; drawWindowButtons draws the ones whose ids begin with
    // "window-".
    if (isHidden(control) || std::find(windowControlIds.begin(), windowControlIds.end(), id) != windowControlIds.end())
        return;
    Rect placed = placedRect(control);
    // Only the "glyph" role takes the glyph path; every other role, or none, is drawn as a filled
    // shape.
    if (control["role"].string() == "glyph")
        drawGlyphControl(ctx, control, placed);
    else
        drawShapeControl(ctx, control, placed);
}

DesktopControlShape DesktopNative::controlShape(const JSON& control, const Rect& placed) const
{
    std::string_view family = this->family();
    bool isTab = control["role"].string() == "tab";
    // By default a capsule whose corner radius is half the control's height.
    double radius = placed.height * 0.5;
    // The Firefox 144 radius of 4 applies to tabs as well; Firefox's other tabs stay capsules.
    if (family == "firefox" && pane.browserVersion == "144")
        radius = 4;
    else if (isTab && family != "firefox")
        radius = 9;
    return { isTab && family == "chrome", radius };
}

Color DesktopNative::controlFill(const JSON& control) const
{
    const std::string& id = control["id"].string();
    // The VPN button is filled with clear, so it shows only its label.
    if (id == "vpn")
        return Color::clear();
    if (id == "profile" && family() == "chrome")
        return paletteColor("tabs");
    if (control["role"].string() == "tab")
        return paletteColor("toolbar");
    return paletteColor(id == "address" ? "address" : "capsule");
}

void DesktopNative::drawShapeControl(const DrawContext& ctx, const JSON& control, const Rect& placed) const
{
    const std::string& id = control["id"].string();
    bool isAddress = id == "address";
    bool isTab = control["role"].string() == "tab";
    bool isChromeProfile = id == "profile" && family() == "chrome";
    bool isVPN = id == "vpn";

    // A control that cannot be drawn is neither filled nor recorded.
    if (!drawable(ctx.cr, placed))
        return;
    Color fillColor = controlFill(control);
    fill(ctx.cr, controlShape(control, placed).path(placed), fillColor);
    ItemKind kind = isAddress ? ItemKind::Field : isTab ? ItemKind::Tab : ItemKind::Shape;
    std::string_view label = isAddress ? "Browser address" : isTab ? "Browser tab" : "Browser controls";
    ctx.record(kind, id, placed, fillColor, label);

    drawOutline(ctx, isAddress, isTab, placed);
    if (auto text = controlText(isAddress, isTab, isChromeProfile, isVPN, placed)) {
        // A text squeezed to no width shows nothing, not a lone ellipsis.
        if (!drawable(ctx.cr, text->frame) || (text->oneLine && !(text->frame.width > 0)))
            return;
        {
            CairoGuard guard(ctx.cr);
            text->ink.setSource(ctx.cr);
            text->text.draw(ctx.cr, text->frame, text->alignment, text->oneLine);
        }
        // Recorded where the run stands: a centred text stands in the middle of its frame.
        Size ideal = text->text.idealSize();
        Rect taken = text->frame;
        // The recorded width is the text's ideal width, capped at the frame's width; a negative
        // frame width counts as 0.
        taken.width = std::min(ideal.width, std::max(taken.width, 0.0));
        // For example, a centred run 80 wide in a frame at x 100, 200 wide, is recorded at x 160.
        if (text->alignment == TextAlignment::Centre)
            taken.x = text->frame.midX() - taken.width / 2;
        else if (text->alignment == TextAlignment::Trailing)
            taken.x = text->frame.maxX() - taken.width;
        ctx.recordText(text->text, taken, text->ink);
    }
}

void DesktopNative::drawOutline(const DrawContext& ctx, bool isAddress, bool isTab, const Rect& placed) const
{
    std::string_view family = this->family();
    bool dark = darkAppearance();
    bool firefox144 = family == "firefox" && pane.browserVersion == "144";

    // Two cases are outlined: Firefox's address field in light appearance, and every Safari
    // control except tabs.
    if ((isAddress && family == "firefox" && !dark) || (family == "safari" && !isTab)) {
        double radius = firefox144 ? 4 : placed.height * 0.5;
        // Stroked inside the control's bounds.
        Path border;
        // Inset by half a pixel, with the radius shrunk to match, so the one-pixel line falls
        // inside the control.
        border.addRoundedRect(placed.insetBy(0.5, 0.5), std::max(radius - 0.5, 0.0), CornerStyle::Continuous);
        StrokeStyle line = StrokeStyle::butt(1);
        if (family != "safari" || dark) {
            stroke(ctx.cr, border, line, Color::hex(dark ? "424242" : "D6D5DA"));
        } else {
            // Safari's light border is darker at its two rounded ends, each as wide as the radius.
            stroke(ctx.cr, border, line, Color::hex("D4D4D4"));
            // The ends are measured on a row at least twice the radius, so the two end strips meet
            // rather than cross.
            double row = std::max(placed.width, 2 * radius);
            double left = placed.midX() - row / 2;
            Path ends;
            ends.addRect({ left, placed.y, radius, placed.height });
            ends.addRect({ left + row - radius, placed.y, radius, placed.height });
            CairoGuard guard(ctx.cr);
            // The second, darker stroke shows only inside the two end strips, over the first
            // stroke.
            if (clip(ctx.cr, ends))
                stroke(ctx.cr, border, line, Color::hex("C1C1C1"));
        }
    }

    // Firefox 157 tabs get an extra gradient ring stroked along their full capsule.
    if (isTab && family == "firefox" && pane.browserVersion == "157") {
        Path ring;
        ring.addRoundedRect(placed, placed.height * 0.5, CornerStyle::Continuous);
        if (!drawable(ctx.cr, ring))
            return;
        CairoGuard guard(ctx.cr);
        cairo_pattern_t* gradient = cairo_pattern_create_linear(placed.minX(), placed.midY(), placed.maxX(), placed.midY());
        Color from = Color::hex("A78BFA"), to = Color::hex("FF9A5C");
        cairo_pattern_add_color_stop_rgb(gradient, 0, from.red, from.green, from.blue);
        cairo_pattern_add_color_stop_rgb(gradient, 1, to.red, to.green, to.blue);
        cairo_set_source(ctx.cr, gradient);
        cairo_pattern_destroy(gradient);
        stroke(ctx.cr, ring, StrokeStyle::butt(1));
    }
}

void DesktopNative::drawSurface(const DrawContext& ctx, const JSON& surface) const
{
    const std::string& id = surface["id"].string();
    // Surfaces are drawn only for Safari, and not under the "redraw" policy. The history capsule
    // and address ids are left out here.
    if (family() != "safari" || descriptor["surfacePolicy"].string() == "redraw" || id == "history-capsule" || id == "address")
        return;
    const JSON& rect = surface["rect"];
    if (rect.array().size() != 4)
        return;
    Rect placed = placedRect(surface);
    if (!drawable(ctx.cr, placed))
        return;
    // The glyph is given the recorded width and height while being drawn into the placed
    // rectangle.
    JSON description = surface.merged(JSON { { "width", rect[2] }, { "height", rect[3] } });
    Path frame;
    frame.addRect(placed);
    CairoGuard guard(ctx.cr);
    // Clipped to the placed rectangle, so the surface's ink cannot spill past it.
    if (!clip(ctx.cr, frame))
        return;
    NativeDesktopGlyph { description, darkAppearance(), false, std::nullopt, false }.draw(ctx.cr, placed);
    ctx.record(ItemKind::Shape, id, placed, Color::clear());
}

void DesktopNative::drawWindowButtons(const DrawContext& ctx, double width) const
{
    if (isWindows()) {
        // The caption buttons, at least 32 high, are set against the drawing's right edge.
        WindowsCaptionButtons buttons { std::max(descriptor["tabStripHeight"].number(), kLeastCaptionHeight) };
        buttons.draw(ctx, { width - buttons.size().width, 0 }, contrastingInk(paletteColor("tabs")));
        return;
    }
    if (isLinux()) {
        // The GNOME buttons get the whole strip width to lay themselves out in.
        GnomeWindowButtons {}.draw(ctx, { 0, 0, width, std::max(descriptor["tabStripHeight"].number(), kLeastCaptionHeight) },
            contrastingInk(paletteColor("tabs")));
        return;
    }
    // Otherwise traffic lights are drawn, one for each control whose id begins with "window-";
    // "traffic-lights" itself does not.
    for (const JSON& control : descriptor["controls"].array()) {
        const std::string& id = control["id"].string();
        if (!id.starts_with("window-"))
            continue;
        Rect circle = Rect::centred(placedRect(control).centre(), { kWindowButtonDiameter, kWindowButtonDiameter });
        Color color = Color::hex(windowButtonColor(id));
        Path dot;
        dot.addEllipse(circle);
        fill(ctx.cr, dot, color);
        ctx.record(ItemKind::Shape, id, circle, color);
    }
}

void DesktopNative::drawSafariLines(const DrawContext& ctx, double width) const
{
    bool dark = darkAppearance();
    for (const JSON& control : descriptor["controls"].array()) {
        // Only the first history capsule gets a divider, drawn at its placed centre.
        if (control["id"].string() != "history-capsule")
            continue;
        Rect divider = Rect::centred(placedRect(control).centre(), { 1, 20 });
        Color color = Color::hex(dark ? "535353" : "BCBCBC");
        fillRect(ctx.cr, divider, color);
        ctx.record(ItemKind::Shape, "history-divider", divider, color);
        break;
    }
    const JSON& barHeight = descriptor["barHeight"];
    // The separator is the bar's last pixel row; a missing "barHeight" puts it at −1, above the
    // drawing.
    Rect separator { 0, (barHeight.isNumber() ? barHeight.number() : 0) - 1, width, 1 };
    Color color = Color::hex(dark ? "424242" : "E8E8E8");
    fillRect(ctx.cr, separator, color);
    ctx.record(ItemKind::Shape, "bottom-separator", separator, color);
}

}
