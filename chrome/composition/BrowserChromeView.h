#pragma once

// BrowserChromeView: everything a pane shows apart from the web page itself, as one drawing of
// its screen. The browser and system bars, the software keyboard, the cutouts, the measured
// artwork, the Android system navigation, the dual-screen status clusters, the measured status
// bar, the fold band, the window controls, the safe-area shading, the fidelity label and the
// status seam are stacked as thirteen layers in a fixed order, back to front, in pane-screen CSS
// pixels (origin at the screen's top-left corner), clipped to the screen.
//
// A value: a pure function of the pane, its resolved geometry, the colours sampled from the page
// and a few flags. It keeps no state, so the device host, capture and the render tool each build
// a fresh one whenever an input changes. The toolbar animation belongs to the host that shows it.
//
// The same value answers the questions the layers are placed by: which view each bar gets
// (`barView`), the colour every bar paints (`barFill`), the host text browser bars show, the
// display pane while the keyboard is up, and whether measured shapes already show a bar. Each is
// recomputed on every call; nothing is cached.
//
// Lenient reading: a missing or mistyped JSON member reads as null, 0, empty or false; nothing
// here fails or reports.

#include "chrome/keyboards/KeyboardView.h"
#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "chrome/measured/MeasuredControlProbe.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

class KeyboardTables;
struct DesktopNativeResources;
struct MeasuredArtwork;

// What the place the chrome is shown in supplies, rather than the pane: the colour scheme in
// effect there and the probe a native-paint replay installs. Tools may also override the bar
// fill, the host text and the keyboard tables, to look at one case in isolation.
struct ChromeEnvironment {
    ColorScheme appScheme = ColorScheme::Light;
    std::shared_ptr<MeasuredControlProbe> probe {}; // absent unless a native-paint replay installs one
    // Inspection overrides; none in the application.
    std::optional<Color> fill {};                 // every bar's fill
    std::optional<std::string> host {};           // the host text of the browser bars
    const KeyboardTables* keyboardTables = nullptr; // null: the shipped catalogue's
    const DesktopNativeResources* desktopNativeResources = nullptr; // null: the process-wide ones
};

// The thirteen layers, back to front.
enum class ChromeLayer {
    BarViews = 1,
    SoftwareKeyboard,
    SideClusterCutouts,
    MeasuredArtwork,
    AndroidSystemNavigation,
    DuoStatusClusters,
    OtherCutouts,
    StatusBars,
    FoldBand,
    WindowControls,
    SafeAreaShading,
    DisclosureLabel,
    StatusSeam,
};
constexpr int kChromeLayerCount = 13;

// "bar-views", "software-keyboard", … "status-seam".
std::string_view chromeLayerName(ChromeLayer);

// The view a bar gets in the bar layer.
enum class BarViewKind {
    Clear,           // transparent: another layer draws the bar, or nothing does
    Fill,            // the bar fill as a plain colour
    Scrim,           // the collapsed-toolbar scrim, the status bar's clock and marks over it
    HomeIndicator,
    StatusBar,
    DesktopSystemBar,
    DesktopChrome,
    TabletTabStrip,
    TabletSafariBar,
    GlassBar,
    SafariBars,
    IOSBrowserBars,
    AndroidBars,
};

// "Clear", "Fill", "Scrim", "HomeIndicator", or the drawing view's own name.
std::string_view barViewName(BarViewKind);

// One layer of a composition: whether it is drawn and, for the per-bar layers (bar views,
// status clusters, status bars) and the seam, the bars it draws.
struct ChromeLayerState {
    ChromeLayer layer = ChromeLayer::BarViews;
    bool on = false;
    std::vector<ChromeBar> bars;
};

// Watches, and may filter, a composition as it draws: tools use it to draw one layer or one bar
// alone and to list what was drawn where.
class ChromeDrawObserver {
public:
    virtual ~ChromeDrawObserver() = default;
    // Whether an element is drawn; `bar` is null for the layers that are not drawn per bar.
    virtual bool shouldDraw(ChromeLayer, const ChromeBar*) { return true; }
    virtual void willDraw(ChromeLayer, const ChromeBar*) { }
    // After an element drew: the name of its view and its frame in screen CSS pixels.
    virtual void didDraw(ChromeLayer, const ChromeBar*, std::string_view /* view */, const Rect&) { }
};

struct BrowserChromeView {
    ChromeEnvironment environment {}; // the scheme and the probe where the view is placed
    Pane pane;
    ResolvedPane resolved;     // as adapted to the live page by the builder
    Color tint;                // page colour sampled at the page edge
    std::optional<Color> themeTint {}; // the page's declared theme colour
    std::optional<Color> topTint {};   // page colour sampled along the top edge
    std::optional<Color> sideTint {};  // page colour sampled along the side columns
    bool composited = false;   // drawn over a page snapshot for a capture
    std::string pageTitle {};
    std::map<std::string, Color> glassUnderlays {}; // page colours under glass shapes, by shape id
    bool canGoBack = false;
    bool canGoForward = false;
    bool nativePaintReplay = false;
    std::optional<KeyboardBackdrop> keyboardBackdrop {};
    std::optional<std::string> paneDisclosure {}; // fidelity notes, one per line
    // What lies under the chrome, which the glass material blurs; none in captures, which leave
    // the material out.
    std::optional<ScreenPicture> glassBackdrop {};

    // MARK: Drawing

    // Draws the composition with the screen's top-left corner at the current origin, clipped to
    // the screen. The items drawn go to `recorder` when one is given.
    void draw(cairo_t*) const;
    void draw(cairo_t*, ItemRecorder* recorder, ChromeDrawObserver* observer) const;

    // Every layer in order, with its condition and the bars it draws.
    std::vector<ChromeLayerState> layers() const;

    // MARK: Derived values

    // The colour scheme inside the composition: the pane's "dark", the place's for "system",
    // light otherwise.
    ColorScheme scheme() const;
    // `resolved`, or, while the keyboard is up on a phone without measured chrome, a copy that
    // keeps only its status, standalone, navigation and home-indicator bars, and on an Android
    // pane its top bars as well.
    ResolvedPane displayResolved() const;
    double barWidth(const ChromeBar&) const;
    bool clipsAddressBar(const ChromeBar&) const;
    bool isOpenDuoLandscapeCollapsed() const;
    bool isMeasuredSafari() const;
    bool hasMeasuredLandscapeKeyboard() const;
    bool isChromeTablet() const;
    bool isCompactSafari() const;
    bool hasMeasuredChrome() const;
    bool hasAndroidCorners() const;
    // The bar's box: `barWidth` wide and the bar's height, at x 0 on desktop browsers and at the
    // current viewport's x otherwise, at the bar's y.
    Rect barBox(const ChromeBar&) const;
    // The centre of the window controls, when a "window" body has a bar to anchor them on.
    std::optional<Point> windowControlsCentre() const;
    // The fidelity label's rectangle (its height follows the wrapped text); nothing without a
    // disclosure.
    std::optional<Rect> disclosureFrame() const;

    // MARK: Bar views and bar fill

    BarViewKind barView(const ChromeBar&) const;
    Color barFill(const ChromeBar&) const;
    // The page host shown by browser bars: the address's host (the address itself when it has
    // none) with every "www." removed.
    std::string hostText() const;
    bool showsCollapsedScrim() const;
    bool isTabletSafari() const;
    // 280 on iPads, 220 in landscape, else 134.
    double homeIndicatorWidth() const;
    // What the home indicator's bar is filled with, when anything: the bar fill for the iOS
    // browsers other than Safari, the fill of the opaque Safari bar right above it for Safari;
    // otherwise the page shows through.
    std::optional<Color> homeIndicatorBackground(const ChromeBar&) const;
    // The home indicator's capsule in screen coordinates for a bar drawn in `box`.
    Rect homeIndicatorCapsule(const ChromeBar&, const Rect& box) const;
    // The scrim's middle stop.
    static double scrimClearLocation(double barHeight);
    // The scrim's ink: black for a dark pane (or a "system" pane where the place is dark).
    Color scrimInk() const;
    // The tablet tab strip's count: the pane's tab count clamped to 1…12.
    std::int64_t tabletTabCount() const;
    // The status bar overlay's frame, or nothing for a bar without height.
    std::optional<Rect> statusOverlayFrame(const ChromeBar&) const;

    // MARK: Measured artwork

    // The measured artwork of layer 4: the display pane's bars, the theme colour only where the
    // pane declares theme colours supported.
    MeasuredArtwork measuredArtwork() const;

    // MARK: Measured coverage

    bool hasNavigationGlyphPaint() const;
    bool isDrawnByArtwork(const ChromeBar&) const;
    struct StatusSeam {
        ChromeBar bar;
        Rect rect;
    };
    std::optional<StatusSeam> statusSeam() const;

private:
    // The glass backdrop placed on the device with the screen's top-left corner at the current
    // origin; nothing without a usable one.
    std::optional<PlacedPicture> placedGlassBackdrop(cairo_t*) const;
    // Whether step 3 of the bar placement draws the bar.
    bool admitsBar(const ChromeBar&) const;
    // `fill`, when given, in place of the bar's own fill (a navigation bar over the keyboard).
    void drawBar(const DrawContext&, const ChromeBar&, BarViewKind, const Rect& box, std::optional<Color> fill = std::nullopt) const;
    // Returns the box around the clock and the ring.
    Rect drawDuoStatusCluster(const DrawContext&, const ChromeBar&) const;
    void drawSafeAreaShading(const DrawContext&) const;
    void drawDisclosure(const DrawContext&, const Rect& frame) const;
};

}
