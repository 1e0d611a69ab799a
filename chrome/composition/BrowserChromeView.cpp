/*
 * Turns a pane and its resolved description into a stack of chrome layers and draws them with
 * Cairo. Derived values (colour scheme, the bars kept while a keyboard is up, bar widths and
 * boxes, window-control and label placement) come first. `layers()` uses them to build one state
 * per layer, in drawing order. `draw()` walks those states and runs each enabled layer through a
 * wrapper that lets an optional observer skip, announce and report it. A keyboard view is built
 * once per draw and shared by two layers. Android navigation bars that overlap it are held back
 * until the keyboard has been drawn.
 */
#include "chrome/composition/BrowserChromeView.h"

#include "chrome/keyboards/KeyboardTables.h"
#include "chrome/kit/CairoGuard.h"
#include "chrome/kit/Path.h"
#include "chrome/kit/Text.h"
#include "chrome/measured/MeasuredArtwork.h"
#include "chrome/mobile/AndroidSystemNavigation.h"
#include "chrome/mobile/Bezel.h"
#include "chrome/mobile/Cutouts.h"
#include "chrome/mobile/FoldBand.h"
#include "chrome/mobile/IPadWindowControls.h"
#include "chrome/mobile/StatusBar.h"

#include <algorithm>
#include <array>

namespace lumora {

namespace {

// The toolkit's indigo, at the opacity the safe areas are shaded with.
constexpr std::string_view kShadingIndigo = "5856D6";
constexpr double kShadingOpacity = 0.25;

// The fidelity label: white 11-point medium text, 7 from its edges, on black at 86 % with
// corners of 6, 8 in from the viewport's sides and 4 below its top.
constexpr double kLabelFontSize = 11;
constexpr double kLabelMargin = 7;
constexpr double kLabelSideInset = 8;
constexpr double kLabelTopInset = 4;
constexpr double kLabelRadius = 6;
constexpr double kLabelOpacity = 0.86;

// Window controls without a rect of their own sit this far from the left edge.
constexpr double kWindowControlsX = 30;

// Substring test used to match `browserId` and `deviceId` against words such as "android",
// "samsung", "desktop" or "safari" anywhere in the id.
bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The system's bars (status, standalone, navigation, home indicator), which stay while the
// keyboard is up.
bool isSystemBar(const std::string& kind)
{
    return kind == "status" || kind == "standalone" || kind == "nav" || kind == "home-indicator";
}

}

// Gives each layer a fixed kebab-case name, one per enumerator.
std::string_view chromeLayerName(ChromeLayer layer)
{
    switch (layer) {
    case ChromeLayer::BarViews: return "bar-views";
    case ChromeLayer::SoftwareKeyboard: return "software-keyboard";
    case ChromeLayer::SideClusterCutouts: return "side-cluster-cutouts";
    case ChromeLayer::MeasuredArtwork: return "measured-artwork";
    case ChromeLayer::AndroidSystemNavigation: return "android-system-navigation";
    case ChromeLayer::DuoStatusClusters: return "duo-status-clusters";
    case ChromeLayer::OtherCutouts: return "other-cutouts";
    case ChromeLayer::StatusBars: return "status-bars";
    case ChromeLayer::FoldBand: return "fold-band";
    case ChromeLayer::WindowControls: return "window-controls";
    case ChromeLayer::SafeAreaShading: return "safe-area-shading";
    case ChromeLayer::DisclosureLabel: return "disclosure-label";
    case ChromeLayer::StatusSeam: return "status-seam";
    }
    // Reached only for a value outside the listed enumerators, which yields an empty view.
    return {};
}

// MARK: Derived values

ColorScheme BrowserChromeView::scheme() const
{
    // "system" follows the app's scheme from the environment; every other theme value except
    // "dark" gives the light scheme.
    if (pane.theme == "system")
        return environment.appScheme;
    return pane.theme == "dark" ? ColorScheme::Dark : ColorScheme::Light;
}

bool BrowserChromeView::hasMeasuredChrome() const
{
    return resolved.source()["chrome"]["kind"].string() == "measured";
}

bool BrowserChromeView::hasAndroidCorners() const
{
    // Android handling is keyed on the resolved pane's corner style being circular, not on a
    // platform field.
    return cornerStyle(resolved) == CornerStyle::Circular;
}

ResolvedPane BrowserChromeView::displayResolved() const
{
    // The bar list is left whole when no keyboard is open, on iPad devices, when a landscape
    // keyboard has been measured, or when the chrome itself is measured.
    if (!pane.keyboardOpen || pane.deviceId.starts_with("ipad") || hasMeasuredLandscapeKeyboard() || hasMeasuredChrome())
        return resolved;
    // An Android browser keeps its top bars while the keyboard is up: the page stays below them
    // and only what lies at the bottom goes under the keyboard.
    bool android = resolved.raw["platform"].string() == "android" || contains(pane.browserId, "android")
        || contains(pane.browserId, "samsung");
    // System bars always survive, and top-edge bars survive only for Android. For example, a pane
    // with status, a bottom-edge address bar and a home indicator keeps status and home-indicator
    // and drops the address bar.
    JSON::Array kept;
    for (const JSON& bar : resolved.raw["bars"].array()) {
        if (isSystemBar(bar["kind"].string()) || (android && bar["edge"].string() == "top"))
            kept.push_back(bar);
    }
    // A document that is not an object becomes one holding only the filtered bars.
    ResolvedPane display = resolved;
    // Only the copy is changed, so `resolved` still holds every bar for callers that read it
    // directly.
    display.raw = resolved.raw.with("bars", JSON(std::move(kept)));
    return display;
}

double BrowserChromeView::barWidth(const ChromeBar& bar) const
{
    Viewport current = resolved.current();
    // Desktop browsers span the whole screen width regardless of the bar's own width or the
    // viewport.
    if (contains(pane.browserId, "desktop"))
        return resolved.screen().w;
    const JSON& width = bar.spec["width"];
    if (!width.exists())
        return current.w;
    // The spec width is read as a right edge in screen points and clipped to the viewport. With x
    // 20 and viewport width 390: width 400 gives 380, width 500 gives 480 capped to 390, and width
    // 10 gives 0.
    double w = std::max(width.number() - current.x, 0.0);
    return w < current.w ? w : current.w;
}

bool BrowserChromeView::clipsAddressBar(const ChromeBar& bar) const
{
    // True only for address bars under 20 points high whose browser id mentions Android or
    // Samsung.
    return bar.kind == "address" && bar.height < 20 && (contains(pane.browserId, "android") || contains(pane.browserId, "samsung"));
}

bool BrowserChromeView::isOpenDuoLandscapeCollapsed() const
{
    const JSON& selection = resolved.selection();
    // An open (any posture except "closed") iphone-duo in landscape with a collapsed toolbar;
    // `layers()` uses this to leave out status clusters and status overlays.
    return pane.deviceId == "iphone-duo" && selection["posture"].string() != "closed"
        && selection["orientation"].string() == "landscape" && selection["toolbar"].string() == "collapsed";
}

bool BrowserChromeView::isMeasuredSafari() const
{
    return hasMeasuredChrome() && contains(pane.browserId, "safari");
}

bool BrowserChromeView::hasMeasuredLandscapeKeyboard() const
{
    return resolved.selection()["orientation"].string() == "landscape" && resolved.keyboard()["measurementStatus"].string() == "measured";
}

bool BrowserChromeView::isChromeTablet() const
{
    // Either one of the two named device ids or a presentation whose browser family is
    // "chrome-tablet".
    return pane.deviceId == "pixel-tablet" || pane.deviceId == "galaxy-tab-s10"
        || resolved.raw["chromePresentation"]["browserFamily"].string() == "chrome-tablet";
}

bool BrowserChromeView::isCompactSafari() const
{
    const JSON& presentation = resolved.raw["chromePresentation"];
    return presentation["sizeClass"].string() == "compact" && presentation["browserFamily"].string() == "safari-ios";
}

Rect BrowserChromeView::barBox(const ChromeBar& bar) const
{
    double x = contains(pane.browserId, "desktop") ? 0 : resolved.current().x;
    Rect box { x, bar.y, barWidth(bar), bar.height };
    // A side status column is drawn over the page: the browser's bars lay their controls out in
    // the rest of the width. The system's own strips keep theirs.
    const JSON& cutout = resolved.cutout();
    // The column width is clamped to between 0 and the screen width, so an oversized column cannot
    // push a box past the screen.
    double column = std::min(std::max(cutout["column"]["width"].number(), 0.0), resolved.screen().w);
    // Boxes are left as they are without a side cluster, when the column is not positive, or for
    // system bars.
    if (cutout["type"].string() != "side-cluster" || !(column > 0) || isSystemBar(bar.kind))
        return box;
    if (cutout["column"]["edge"].string() == "left") {
        // A left column moves the box's left edge to the column's right side. On a 400-wide screen
        // with a 40 column, a 0..400 box becomes x 40, width 360.
        double left = std::max(box.x, column);
        box.width = std::max(box.maxX() - left, 0.0);
        box.x = left;
    } else {
        // A right column pulls the right edge in to `screen.w - column`: the same 0..400 box
        // becomes 0..360. A box lying wholly inside the column gets width 0.
        box.width = std::max(std::min(box.maxX(), resolved.screen().w - column) - box.x, 0.0);
    }
    return box;
}

std::optional<Point> BrowserChromeView::windowControlsCentre() const
{
    // Window controls appear only for the "window" body style.
    if (resolved.body().style != "window")
        return std::nullopt;
    std::optional<ChromeBar> anchor;
    for (const ChromeBar& bar : resolved.bars()) {
        // The anchor is the first bar in resolved order that is not a status bar, home indicator
        // or tab strip; without one there are no controls.
        if (bar.kind != "status" && bar.kind != "home-indicator" && bar.kind != "tabs") {
            anchor = bar;
            break;
        }
    }
    if (!anchor)
        return std::nullopt;

    const JSON& rect = resolved.raw["body"]["windowControls"]["rect"];
    // A complete four-number rect wins and its centre is used: [10, 20, 60, 12] gives (40, 26).
    if (rect.array().size() == 4)
        return Point { rect[0].number() + rect[2].number() / 2, rect[1].number() + rect[3].number() / 2 };
    const auto& shapes = anchor->spec["artwork"]["shapes"].array();
    auto address = std::find_if(shapes.begin(), shapes.end(), [](const JSON& shape) {
        return shape["id"].isString() && shape["id"].string() == "address";
    });
    // Without an address shape, the controls sit at x 30 on the anchor bar's vertical middle. With
    // one, they take the address shape's vertical middle.
    if (address == shapes.end())
        return Point { kWindowControlsX, anchor->y + anchor->height / 2 };
    const JSON& shapeRect = (*address)["rect"];
    return Point { kWindowControlsX, shapeRect[1].number() + shapeRect[3].number() / 2 };
}

std::optional<Rect> BrowserChromeView::disclosureFrame() const
{
    if (!paneDisclosure)
        return std::nullopt;
    Viewport current = resolved.current();
    // For a 390-wide viewport the label is 374 wide, and its text wraps in 374 − 14 = 360. The
    // floor of 1 keeps the width positive on very narrow viewports.
    double width = std::max(current.w - 2 * kLabelSideInset, 1.0);
    Text text(*paneDisclosure, Font::system(kLabelFontSize, FontWeight::Medium));
    Size wrapped = text.wrappedSize(std::max(width - 2 * kLabelMargin, 0.0));
    // The height is the wrapped text height plus a 7-point margin above and below.
    // `drawDisclosure` wraps to the same width from `frame.width`, so its text fits this frame.
    return Rect { current.x + kLabelSideInset, current.y + kLabelTopInset, width, wrapped.height + 2 * kLabelMargin };
}

MeasuredArtwork BrowserChromeView::measuredArtwork() const
{
    // The theme tint is passed only when `themeColor.supported` is the boolean true; otherwise the
    // artwork gets none.
    const JSON& supported = resolved.behaviour()["themeColor"]["supported"];
    return MeasuredArtwork {
        .probe = environment.probe,
        .scheme = scheme(),
        .pane = pane,
        .resolved = displayResolved(),
        .tint = tint,
        .composited = composited,
        .themeTint = supported.isBool() && supported.boolean() ? themeTint : std::nullopt,
        .glassUnderlays = glassUnderlays,
        .canGoBack = canGoBack,
        .canGoForward = canGoForward,
        .nativePaintReplay = nativePaintReplay,
        .pageTitle = pageTitle,
    };
}

bool BrowserChromeView::admitsBar(const ChromeBar& bar) const
{
    // Zero, negative and NaN heights all fail this test, so such bars never get a view.
    if (!(bar.height > 0))
        return false;
    // A home indicator is drawn only when the raw `homeIndicator` field is the boolean true.
    if (bar.kind == "home-indicator" && !(resolved.raw["homeIndicator"].isBool() && resolved.raw["homeIndicator"].boolean()))
        return false;
    return true;
}

// MARK: Layers

std::vector<ChromeLayerState> BrowserChromeView::layers() const
{
    // Bar views and status clusters come from the keyboard-filtered bars, while status overlays
    // and the seam read the full `resolved` bars.
    ResolvedPane display = displayResolved();
    std::vector<ChromeBar> displayBars = display.bars();
    bool sideCluster = resolved.cutout()["type"].string() == "side-cluster";
    bool duoCollapsed = isOpenDuoLandscapeCollapsed();

    std::vector<ChromeLayerState> states;
    // Each of the 13 layers is added exactly once below, on or off. The order of the `add` calls
    // is the drawing order that `draw()` follows.
    states.reserve(kChromeLayerCount);
    auto add = [&](ChromeLayer layer, bool on, std::vector<ChromeBar> bars = {}) {
        states.push_back({ layer, on, std::move(bars) });
    };

    std::vector<ChromeBar> barViews;
    for (const ChromeBar& bar : displayBars) {
        if (admitsBar(bar))
            barViews.push_back(bar);
    }
    add(ChromeLayer::BarViews, !barViews.empty(), barViews);
    add(ChromeLayer::SoftwareKeyboard, KeyboardView::isShown(pane, resolved));
    // Side-cluster and other cutouts are exclusive and draw the same `Cutouts`; the only
    // difference is that side clusters go under the measured artwork and other cutouts go above
    // it.
    add(ChromeLayer::SideClusterCutouts, sideCluster);
    // The measured shapes' layer: always in the stack.
    add(ChromeLayer::MeasuredArtwork, true);
    add(ChromeLayer::AndroidSystemNavigation, resolved.raw["systemNavigation"].exists());

    std::vector<ChromeBar> clusters;
    if (!duoCollapsed) {
        for (const ChromeBar& bar : displayBars) {
            if (bar.spec.object().contains("statusCluster"))
                clusters.push_back(bar);
        }
    }
    add(ChromeLayer::DuoStatusClusters, !clusters.empty(), clusters);
    add(ChromeLayer::OtherCutouts, !sideCluster);

    std::vector<ChromeBar> statusBars;
    // Status overlays exist only for measured Safari, outside the collapsed Duo landscape, and
    // when no probe asks to omit status ink.
    if (isMeasuredSafari() && !duoCollapsed && !(environment.probe && environment.probe->omitStatusInk)) {
        for (const ChromeBar& bar : resolved.bars()) {
            // Only bars with an overlay frame are kept, which lets `draw()` dereference
            // `statusOverlayFrame` without checking.
            if ((bar.kind == "status" || bar.kind == "standalone") && statusOverlayFrame(bar))
                statusBars.push_back(bar);
        }
    }
    add(ChromeLayer::StatusBars, !statusBars.empty(), statusBars);
    add(ChromeLayer::FoldBand, resolved.fold().exists());
    add(ChromeLayer::WindowControls, windowControlsCentre().has_value());
    add(ChromeLayer::SafeAreaShading, pane.shadeSafeAreas);
    add(ChromeLayer::DisclosureLabel, paneDisclosure.has_value());
    auto seam = statusSeam();
    // The seam's bar is carried in the state so `draw()` can hand it to the observer.
    add(ChromeLayer::StatusSeam, seam.has_value(), seam ? std::vector<ChromeBar> { seam->bar } : std::vector<ChromeBar> {});
    return states;
}

// MARK: Drawing

std::optional<PlacedPicture> BrowserChromeView::placedGlassBackdrop(cairo_t* cr) const
{
    // Only image surfaces are accepted, because their pixel size is read to build the mapping.
    if (!glassBackdrop || !glassBackdrop->surface || cairo_surface_get_type(glassBackdrop->surface.get()) != CAIRO_SURFACE_TYPE_IMAGE)
        return std::nullopt;
    const Rect& frame = glassBackdrop->frame;
    int width = cairo_image_surface_get_width(glassBackdrop->surface.get());
    int height = cairo_image_surface_get_height(glassBackdrop->surface.get());
    if (width <= 0 || height <= 0 || !isFinite(frame) || !(frame.width > 0) || !(frame.height > 0))
        return std::nullopt;
    // Picture pixels to screen points, then the screen's points to the device.
    cairo_matrix_t toScreen;
    // Scales picture pixels into the frame. A 780-pixel-wide picture in a 390-point frame maps at
    // 0.5 points per pixel, and the stored density is 2 pixels per point.
    cairo_matrix_init(&toScreen, frame.width / width, 0, 0, frame.height / height, frame.x, frame.y);
    cairo_matrix_t toDevice;
    cairo_get_matrix(cr, &toDevice);
    // The screen mapping is applied first and the context's current matrix second.
    cairo_matrix_multiply(&toDevice, &toScreen, &toDevice);
    return PlacedPicture { glassBackdrop->surface, toDevice, width / frame.width };
}

void BrowserChromeView::draw(cairo_t* cr) const
{
    // Draws with no recorder and no observer.
    draw(cr, nullptr, nullptr);
}

void BrowserChromeView::draw(cairo_t* cr, ItemRecorder* recorder, ChromeDrawObserver* observer) const
{
    Dimensions screen = resolved.screen();
    Rect box { 0, 0, screen.w, screen.h };
    CairoGuard guard(cr);
    Path bounds;
    bounds.addRect(box);
    // Nothing is drawn if clipping to the screen fails; the guard still restores the Cairo state.
    if (!clip(cr, bounds))
        return;
    DrawContext ctx { cr, scheme(), recorder };
    // The backdrop is placed once, against the matrix in force before any layer translates. `ctx`
    // points at this local, which lives for the whole draw.
    std::optional<PlacedPicture> backdrop = placedGlassBackdrop(cr);
    ctx.backdrop = backdrop ? &*backdrop : nullptr;

    // Each element of a layer: asked for, announced, drawn in its own saved state, reported.
    auto element = [&](ChromeLayer layer, const ChromeBar* bar, auto&& drawElement) {
        // An observer can veto an element; a vetoed element is neither announced nor drawn.
        if (observer && !observer->shouldDraw(layer, bar))
            return;
        if (observer)
            observer->willDraw(layer, bar);
        std::pair<std::string_view, Rect> drawn;
        {
            // Each element's translations and clips are undone before the next element runs.
            CairoGuard elementGuard(cr);
            drawn = drawElement();
        }
        // An empty name means the element drew nothing, so nothing is reported.
        if (observer && !drawn.first.empty())
            observer->didDraw(layer, bar, drawn.first, drawn.second);
    };

    std::optional<KeyboardView> keyboard;
    // The same test turns the keyboard layer on in `layers()`, so `keyboard` is always set when
    // that case runs.
    if (KeyboardView::isShown(pane, resolved)) {
        if (environment.keyboardTables)
            keyboard.emplace(pane, resolved, keyboardBackdrop, *environment.keyboardTables);
        else
            keyboard.emplace(pane, resolved, keyboardBackdrop);
    }
    // The Android keyboard reaches down over the navigation bar: that bar is drawn over the
    // keyboard, on the keyboard's colour, as the system shows its navigation under a keyboard.
    std::optional<Color> keyboardPanel = keyboard ? keyboard->androidPanelColor() : std::nullopt;
    auto overKeyboard = [&](const ChromeBar& bar) {
        // Only navigation bars with the Android bar view count, and only while the keyboard has an
        // Android panel colour.
        if (!keyboardPanel || bar.kind != "nav" || barView(bar) != BarViewKind::AndroidBars)
            return false;
        Rect box = barBox(bar), board = keyboard->keyboardDrawFrame();
        // The overlap test is strict. A nav bar at y 800–848 overlaps a keyboard at 560–848, but
        // one that merely touches the keyboard's edge does not.
        return box.minY() < board.maxY() && box.maxY() > board.minY() && box.minX() < board.maxX() && box.maxX() > board.minX();
    };
    auto drawBarElement = [&](const ChromeBar& bar, std::optional<Color> fill) {
        element(ChromeLayer::BarViews, &bar, [&] {
            BarViewKind view = barView(bar);
            Rect frame = barBox(bar);
            drawBar(ctx, bar, view, frame, fill);
            return std::pair { barViewName(view), frame };
        });
    };
    // Filled while bar views are drawn and emptied in the keyboard case, which relies on bar views
    // coming before the keyboard in `layers()`.
    std::vector<ChromeBar> navigationOverKeyboard;

    for (const ChromeLayerState& state : layers()) {
        if (!state.on)
            continue;
        switch (state.layer) {
        case ChromeLayer::BarViews:
            for (const ChromeBar& bar : state.bars) {
                if (overKeyboard(bar))
                    navigationOverKeyboard.push_back(bar);
                else
                    drawBarElement(bar, std::nullopt);
            }
            break;
        case ChromeLayer::SoftwareKeyboard:
            element(state.layer, nullptr, [&] {
                keyboard->draw(ctx);
                return std::pair { std::string_view("KeyboardView"), keyboard->keyboardDrawFrame() };
            });
            // The held-back navigation bars are drawn after the keyboard, filled with its panel
            // colour.
            for (const ChromeBar& bar : navigationOverKeyboard)
                drawBarElement(bar, keyboardPanel);
            break;
        case ChromeLayer::SideClusterCutouts:
        case ChromeLayer::OtherCutouts:
            element(state.layer, nullptr, [&] {
                // A side tint, when set, overrides the general tint for cutouts.
                Cutouts { pane, resolved, sideTint.value_or(tint) }.draw(ctx);
                return std::pair { std::string_view("Cutouts"), box };
            });
            break;
        case ChromeLayer::MeasuredArtwork:
            element(state.layer, nullptr, [&] {
                MeasuredArtwork artwork = measuredArtwork();
                artwork.draw(ctx);
                // A pane without measured shapes draws an empty layer: nothing to report.
                std::vector<ChromeBar> bars = artwork.resolved.bars();
                // The layer is reported only if some displayed bar has measured shapes.
                bool drew = std::any_of(bars.begin(), bars.end(), [&](const ChromeBar& bar) { return !artwork.shapes(bar).empty(); });
                return std::pair { drew ? std::string_view("MeasuredArtwork") : std::string_view(), box };
            });
            break;
        case ChromeLayer::AndroidSystemNavigation:
            element(state.layer, nullptr, [&] {
                AndroidSystemNavigation navigation { pane, resolved.raw["systemNavigation"], tint, navigationReceipts(resolved) };
                auto rect = navigation.rect();
                // A missing or empty navigation rect draws nothing and reports nothing.
                if (!rect || !(rect->width > 0) || !(rect->height > 0))
                    return std::pair { std::string_view(), Rect {} };
                navigation.draw(ctx);
                return std::pair { std::string_view("AndroidSystemNavigation"), *rect };
            });
            break;
        case ChromeLayer::DuoStatusClusters:
            for (const ChromeBar& bar : state.bars) {
                element(state.layer, &bar, [&] {
                    Rect frame = drawDuoStatusCluster(ctx, bar);
                    return std::pair { std::string_view("DuoStatusCluster"), frame };
                });
            }
            break;
        case ChromeLayer::StatusBars:
            for (const ChromeBar& bar : state.bars) {
                element(state.layer, &bar, [&] {
                    Rect frame = *statusOverlayFrame(bar);
                    // The status bar is drawn only if translating to its frame succeeds, but the
                    // element is reported either way.
                    if (translate(cr, frame.x, frame.y))
                        StatusBar { pane, resolved, bar, barFill(bar), false }.draw(ctx);
                    return std::pair { std::string_view("StatusBar"), frame };
                });
            }
            break;
        case ChromeLayer::FoldBand:
            element(state.layer, nullptr, [&] {
                FoldBand band { resolved };
                band.draw(ctx);
                // Without a band rect, the whole screen is reported.
                return std::pair { std::string_view("FoldBand"), band.band().value_or(box) };
            });
            break;
        case ChromeLayer::WindowControls:
            element(state.layer, nullptr, [&] {
                IPadWindowControls controls { resolved.raw["body"]["windowControls"] };
                // This layer is on only when a centre exists, so the dereference holds.
                Point centre = *windowControlsCentre();
                controls.draw(ctx, centre);
                return std::pair { std::string_view("IPadWindowControls"), Rect::centred(centre, controls.size()) };
            });
            break;
        case ChromeLayer::SafeAreaShading:
            element(state.layer, nullptr, [&] {
                drawSafeAreaShading(ctx);
                return std::pair { std::string_view("SafeAreaShading"), box };
            });
            break;
        case ChromeLayer::DisclosureLabel:
            element(state.layer, nullptr, [&] {
                Rect frame = *disclosureFrame();
                drawDisclosure(ctx, frame);
                return std::pair { std::string_view("DisclosureLabel"), frame };
            });
            break;
        case ChromeLayer::StatusSeam:
            // `bars` holds the seam's bar whenever this layer is on. `statusSeam()` is recomputed
            // from the same inputs `layers()` used.
            element(state.layer, &state.bars.front(), [&] {
                auto seam = statusSeam();
                Color fill = barFill(seam->bar);
                fillRect(cr, seam->rect, fill);
                ctx.record(ItemKind::Shape, "status-seam", seam->rect, fill);
                return std::pair { std::string_view("StatusSeam"), seam->rect };
            });
            break;
        }
    }
}

void BrowserChromeView::drawSafeAreaShading(const DrawContext& ctx) const
{
    Insets insets(resolved.raw["safeArea"]);
    Dimensions screen = resolved.screen();
    Color indigo = Color::hex(kShadingIndigo).opacity(kShadingOpacity);
    // Top, bottom, left and right strips. On a 390×844 screen with insets 47 top and 34 bottom,
    // the strips are [0,0,390,47] and [0,810,390,34], and the zero-width sides are skipped.
    const std::array<Rect, 4> rects = {
        Rect { 0, 0, screen.w, insets.top },
        Rect { 0, screen.h - insets.bottom, screen.w, insets.bottom },
        Rect { 0, 0, insets.left, screen.h },
        Rect { screen.w - insets.right, 0, insets.right, screen.h },
    };
    for (const Rect& rect : rects) {
        if (!(rect.width > 0) || !(rect.height > 0))
            continue;
        fillRect(ctx.cr, rect, indigo);
        ctx.record(ItemKind::Shape, "safe-area", rect, indigo);
    }
}

void BrowserChromeView::drawDisclosure(const DrawContext& ctx, const Rect& frame) const
{
    Path background;
    // Continuous corners of radius 6, unlike the circular Android corner style.
    background.addRoundedRect(frame, kLabelRadius, CornerStyle::Continuous);
    Color black = Color::black().opacity(kLabelOpacity);
    fill(ctx.cr, background, black);
    ctx.record(ItemKind::Shape, "disclosure", frame, black, "pane-engine-disclosure");

    Text text(*paneDisclosure, Font::system(kLabelFontSize, FontWeight::Medium));
    // The same 7-point margins as `disclosureFrame()`, so the text wraps at the width the frame
    // was sized for.
    double width = std::max(frame.width - 2 * kLabelMargin, 0.0);
    Point origin { frame.x + kLabelMargin, frame.y + kLabelMargin };
    Color::white().setSource(ctx.cr);
    text.drawWrapped(ctx.cr, origin, width);
    // The recorded text rect comes from the wrapped size, not from the full label frame.
    Size size = text.wrappedSize(width);
    ctx.recordText(text, Rect::of(origin, size), Color::white());
}

}
