/*
 * Draws an iOS Chrome, Edge or Firefox bar. draw fills and records the whole frame in the toolbar
 * colour, picks the ink that contrasts with it, then branches on bar.kind. The toolbar spreads
 * toolbarControls over cells inside a side inset. The address layout sizes its field from
 * fieldGeometry, lays out RowElements inward from the field's two ends and centres the host in the
 * room left, all clipped to the field's shape. Every drawn piece is recorded on the context with
 * its kind, name, frame and colour.
 */
#include "chrome/mobile/IOSBrowserBars.h"

#include "chrome/kit/BrowserBarParts.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/ChromeGlyph.h"
#include "chrome/kit/Glyph.h"
#include "chrome/kit/Layout.h"
#include "chrome/kit/Path.h"
#include "chrome/kit/SystemSymbol.h"
#include "chrome/kit/Text.h"
#include "chrome/mobile/AndroidBars.h"
#include "chrome/mobile/SafariGlyph.h"

#include <algorithm>
#include <functional>

namespace lumora {

namespace {

constexpr Size kShareFrame { 31, 28 };
constexpr double kRowSpacing = 10;
constexpr double kRowInset = 12;

// The shape "share" in its frame, stroked the way the iOS bars draw it. The design keeps its
// proportions (a box taller than wide) in the square centred in the frame.
void drawShare(const DrawContext& ctx, const Rect& frame, const Color& ink)
{
    if (!drawable(ctx.cr, frame))
        return;
    double side = std::min(frame.width, frame.height);
    // A 31 × 28 frame gives a 28-point square inset 1.5 points from each side, so the glyph is not
    // stretched.
    Rect square = centred({ side, side }, frame);
    stroke(ctx.cr, Glyph { "share" }.path(square), StrokeStyle::round(1.5), ink);
    ctx.record(ItemKind::Shape, "share", square, ink);
}

// One element of the address row: its width and how it draws into its frame.
struct RowElement {
    // The element's advance along the row; draw receives a rect of this width and the row's full
    // height.
    double width;
    std::function<void(const Rect&)> draw;
};

}

std::vector<std::string> IOSBrowserBars::toolbarControls() const
{
    const JSON& listed = bar.spec["ui"]["controls"];
    // An existing "controls" entry wins even when it is empty, so "buttons" is read only when
    // "controls" is absent.
    const JSON& source = listed.exists() ? listed : bar.spec["buttons"];
    bool hamburger = pane.browserId == "edge-ios" || pane.browserId == "firefox-ios";
    std::vector<std::string> controls;
    for (const JSON& element : source.array()) {
        std::string name = element.string();
        if (name == "counted-tabs")
            name = "tabs";
        else if (name == "menu")
            name = hamburger ? "hamburger" : "more";
        controls.push_back(std::move(name));
    }
    // Defaults apply only when the chosen list yields no names.
    if (!controls.empty())
        return controls;
    if (pane.browserId == "firefox-ios")
        return { "back", "forward", "plus", "dots-horizontal", "tabs" };
    if (pane.browserId == "edge-ios")
        return { "back", "forward", "copilot", "tabs", "hamburger" };
    return { "back", "forward", "new-tab", "tabs", "more" };
}

IOSBrowserBars::FieldGeometry IOSBrowserBars::fieldGeometry() const
{
    bool firefox = pane.browserId == "firefox-ios";
    const JSON& field = bar.spec["ui"]["field"];
    FieldGeometry geometry;
    if (field["height"].exists())
        geometry.height = field["height"].number();
    else
        geometry.height = firefox ? 44 : std::min(std::max(bar.height - 12, 20.0), 38.0);
    // The radius is fixed per browser; the record cannot change it.
    geometry.radius = firefox ? 22 : 19;
    geometry.insetSide = field["insetSide"].exists() ? field["insetSide"].number() : (firefox ? 8 : 16);
    return geometry;
}

void IOSBrowserBars::draw(const DrawContext& ctx, Size size) const
{
    // NaN, infinite or negative sizes draw nothing; a zero size still fills and records an empty
    // background.
    if (!allFinite(size.width, size.height) || size.width < 0 || size.height < 0)
        return;
    CairoGuard guard(ctx.cr);
    Color toolbar = androidToolbarColor(pane, false);
    Rect whole = Rect::of({}, size);
    fillRect(ctx.cr, whole, toolbar);
    ctx.record(ItemKind::Shape, "background", whole, toolbar);
    Color ink = contrastingInk(toolbar);
    // Any kind other than "toolbar" takes the address layout.
    if (bar.kind == "toolbar")
        drawToolbar(ctx, size, ink);
    else
        drawAddress(ctx, size, ink);
}

void IOSBrowserBars::drawToolbar(const DrawContext& ctx, Size size, const Color& ink) const
{
    bool chrome = pane.browserId == "chrome-ios";
    double inset = pane.browserId == "firefox-ios" ? 16 : 12;
    std::vector<std::string> controls = toolbarControls();
    // The cells span the width inside the side insets: a 390-wide bar with inset 12 shares 366
    // points among the controls.
    std::vector<Rect> cells = equalCells({ inset, 0, size.width - 2 * inset, size.height }, int(controls.size()));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string& control = controls[i];
        // Each cell's ink takes the opacity barparts::cellOpacity gives for the control and the
        // back and forward flags.
        Color cellInk = ink.opacity(barparts::cellOpacity(control, canGoBack, canGoForward));
        Point centre = cells[i].centre();
        if (control == "tabs") {
            barparts::TabCounter { barparts::tabCountText(pane), Font::system(12), { 24, 24 }, 1.5 }.draw(ctx, centre, cellInk);
        } else if (control == "copilot") {
            barparts::drawCopilot(ctx, centre, cellInk);
        } else if (chrome && (control == "plus" || control == "new-tab")) {
            // Chrome's new-tab button: the plus on a grey circle.
            Rect circle = Rect::centred(centre, { 32, 32 });
            Color circleFill = Color::hex(pane.theme == "dark" ? "5F6368" : "E8EAED");
            Path disc;
            disc.addEllipse(circle);
            fill(ctx.cr, disc, circleFill);
            ctx.record(ItemKind::Shape, "new-tab-circle", circle, circleFill);
            barparts::drawGlyph(ctx, ChromeGlyph { "plus", 24, 1.8 }, centre, cellInk);
        } else {
            // Chrome maps each name through barparts::arrowVariant; the other browsers use the
            // control name as the glyph name.
            barparts::drawGlyph(ctx, ChromeGlyph { chrome ? barparts::arrowVariant(control) : control, 24, 1.5 }, centre, cellInk);
        }
    }
}

void IOSBrowserBars::drawAddress(const DrawContext& ctx, Size size, const Color& ink) const
{
    FieldGeometry geometry = fieldGeometry();
    // The field is centred and spans the width less both insets: 390 wide with inset 16 gives 358,
    // starting at x 16.
    Rect field = Rect::centred({ size.width / 2, size.height / 2 }, { size.width - 2 * geometry.insetSide, geometry.height });
    // A bar too narrow for its insets, or one with non-finite sizes, keeps only the background.
    if (!(field.width > 0) || !(field.height > 0) || !isFinite(field))
        return;
    Color fieldFill = androidAddressFieldColor(pane, false);
    Path shape;
    shape.addRoundedRect(field, geometry.radius, CornerStyle::Continuous);
    fill(ctx.cr, shape, fieldFill);
    ctx.record(ItemKind::Field, "address-field", field, fieldFill);

    // The row: the leading group, the host centred in the room left, the trailing group.
    std::vector<RowElement> leading, trailing;
    if (pane.browserId == "firefox-ios") {
        leading.push_back({ kShareFrame.width, [&](const Rect& r) { drawShare(ctx, aligned(kShareFrame, r), ink); } });
        SystemSymbol shield { "checkmark.shield.fill" };
        Size shieldSize = shield.size(16);
        // shield and shieldSize go out of scope before the row is drawn, so they are copied; ctx
        // and ink outlive the drawing loop and are taken by reference.
        leading.push_back({ shieldSize.width, [&, shield, shieldSize](const Rect& r) {
                               Rect frame = aligned(shieldSize, r);
                               {
                                   CairoGuard guard(ctx.cr);
                                   ink.setSource(ctx.cr);
                                   shield.draw(ctx.cr, frame);
                               }
                               ctx.record(ItemKind::Symbol, shield.name, frame, ink);
                           } });
    } else if (pane.browserId == "edge-ios") {
        ChromeGlyph lock { "lock", 17, 1.6 };
        leading.push_back({ lock.size, [&, lock](const Rect& r) { barparts::drawGlyph(ctx, lock, r.centre(), ink); } });
    }
    if (pane.browserId == "firefox-ios" || pane.browserId == "edge-ios") {
        SafariGlyph reload { "reload" };
        Size reloadSize = reload.frameSize();
        trailing.push_back({ reloadSize.width, [&, reload, reloadSize](const Rect& r) {
                                Rect frame = aligned(reloadSize, r);
                                {
                                    CairoGuard guard(ctx.cr);
                                    ink.setSource(ctx.cr);
                                    reload.draw(ctx.cr, frame.origin());
                                }
                                ctx.record(ItemKind::Symbol, "reload", frame, ink);
                            } });
    } else {
        trailing.push_back({ kShareFrame.width, [&](const Rect& r) { drawShare(ctx, aligned(kShareFrame, r), ink); } });
    }

    // Continuing the example, the row runs 12 points inside the field's ends, from x 28 to 362.
    Rect row = field.insetBy(kRowInset, 0);
    CairoGuard guard(ctx.cr);
    // When the field's shape cannot be clipped, the field stays drawn but none of the row is.
    if (!clip(ctx.cr, shape))
        return;
    double x = row.x;
    for (const RowElement& element : leading) {
        element.draw({ x, row.y, element.width, row.height });
        // The spacing follows each leading element, so x ends 10 points past the last one.
        x += element.width + kRowSpacing;
    }
    double right = row.maxX();
    // Walking backwards from the right end keeps the list's order reading left to right, with its
    // last element at the edge.
    for (auto element = trailing.rbegin(); element != trailing.rend(); ++element) {
        right -= element->width;
        element->draw({ right, row.y, element->width, row.height });
        right -= kRowSpacing;
    }
    // With one 31-point share on the right and nothing leading, right becomes 362 − 31 − 10 = 321,
    // leaving 293 points starting at 28.
    Rect room { x, row.y, right - x, row.height };
    if (room.width > 0) {
        Text text(host, Font::system(17));
        {
            CairoGuard textGuard(ctx.cr);
            ink.setSource(ctx.cr);
            text.draw(ctx.cr, room, TextAlignment::Centre, true);
        }
        // The recorded frame is the text's ideal size, its width capped to the room, centred in
        // the room as the text is drawn.
        Size ideal = text.idealSize();
        double width = std::min(ideal.width, room.width);
        ctx.recordText(host, { room.midX() - width / 2, room.midY() - ideal.height / 2, width, ideal.height }, ink);
    }
}

}
