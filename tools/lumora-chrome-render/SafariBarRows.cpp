/*
 * Decides which drawing path takes each bar of a pane through a chain of predicates.
 * takenBeforeBrowserBars comes first, and the tablet tab strip, the tablet Safari bar, the glass
 * bar and the plain Safari bars each exclude every earlier claim, so at most one of these
 * predicates holds for a bar. The checks read the pane's browser id and version, the resolved
 * pane's raw presentation and cutout, and the artwork shapes of all bars.
 */
#include "tools/lumora-chrome-render/SafariBarRows.h"

#include "chrome/Bezel.h"
#include "chrome/GlassBar.h"
#include "chrome/KeyboardTables.h"
#include "tools/lumora-chrome-render/BrowserBarDispatch.h"

#include <string_view>

namespace lumora::render {

namespace {

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool isSafari(const PaneScene& scene)
{
    // Substring match: any browser id containing "safari" counts.
    return contains(scene.pane.browserId, "safari");
}

bool hasOwnShapes(const ChromeBar& bar)
{
    return !bar.spec["artwork"]["shapes"].array().empty();
}

// Whether some artwork shape of the pane's bars satisfies `test`.
template<typename Test>
bool anyShape(const PaneScene& scene, Test test)
{
    // Shapes of every bar are scanned, so one bar's measured shapes can claim a different bar.
    for (const ChromeBar& bar : scene.resolved.bars()) {
        for (const JSON& shape : bar.spec["artwork"]["shapes"].array()) {
            if (test(shape))
                return true;
        }
    }
    return false;
}

bool hasShapeWithId(const PaneScene& scene, std::initializer_list<std::string_view> ids)
{
    return anyShape(scene, [&](const JSON& shape) {
        // Shapes without a string id never match.
        if (!shape["id"].isString())
            return false;
        for (std::string_view id : ids) {
            if (shape["id"].string() == id)
                return true;
        }
        return false;
    });
}

// A bar without shapes of its own that the measured shapes of the other bars already show.
// (The composition asks this of the bars it displays; with the keyboard up on a phone those
// are fewer, but then no browser bar is displayed at all.)
bool drawnByArtwork(const PaneScene& scene, const ChromeBar& bar)
{
    if (hasOwnShapes(bar))
        return false;
    const std::string& kind = bar.kind;
    // The corner check comes before the Safari one; for example, a tabs bar on a circular screen
    // is drawn by artwork once any bar has a "browser-tabstrip" shape.
    if (cornerStyle(scene.resolved) == CornerStyle::Circular) {
        if (kind == "tabs")
            return hasShapeWithId(scene, { "browser-tabstrip" });
        if (kind == "address" || kind == "toolbar" || kind == "floating-bar")
            return hasShapeWithId(scene, { "browser-toolbar", "address" });
    }
    if (isSafari(scene)) {
        if (kind == "address" || kind == "floating-address" || kind == "address-mini" || kind == "floating-mini")
            return anyShape(scene, [](const JSON& shape) { return shapeHasGlyph(shape, "host") || shapeHasGlyph(shape, "url"); });
        if (kind == "toolbar")
            return anyShape(scene, [](const JSON& shape) { return shapeHasGlyph(shape, "tabs"); });
    }
    return false;
}

bool versionAbove25(const PaneScene& scene)
{
    // A whole version number of 26 passes and 25 does not; no number gives false.
    auto version = wholeVersionNumber(scene.pane.browserVersion);
    return version && *version > 25;
}

}

bool isCompactSafari(const PaneScene& scene)
{
    const JSON& presentation = scene.resolved.raw["chromePresentation"];
    return presentation["sizeClass"].string() == "compact" && presentation["browserFamily"].string() == "safari-ios";
}

bool isTabletSafari(const PaneScene& scene)
{
    if (!isSafari(scene) || isCompactSafari(scene))
        return false;
    // A window body narrower than 600 screen pixels is never treated as a tablet, even on an iPad.
    if (scene.resolved.body().style == "window" && scene.resolved.screen().w < 600)
        return false;
    if (contains(scene.resolved.deviceName, "iPad"))
        return true;
    // This device counts as a tablet unless its cutout is a side cluster.
    if (scene.pane.deviceId == "iphone-duo")
        return scene.resolved.cutout()["type"].string() != "side-cluster";
    return false;
}

bool takenBeforeBrowserBars(const PaneScene& scene, const ChromeBar& bar)
{
    const std::string& kind = bar.kind;
    const Pane& pane = scene.pane;
    // System chrome kinds are claimed before anything else is checked.
    if (kind == "status" || kind == "standalone" || kind == "home-indicator")
        return true;
    if (isSystemNavigationBar(scene, bar)
        || (kind == "nav" && anyShape(scene, [](const JSON& shape) { return shape["glyphPaint"].exists(); })))
        return true;
    if (contains(kind, "menubar") || contains(kind, "menu-bar") || contains(kind, "taskbar") || contains(pane.browserId, "desktop"))
        return true;
    if (drawnByArtwork(scene, bar))
        return true;
    // Measured chrome claims every remaining bar, so the own-shapes check matters only for other
    // sources.
    if (scene.resolved.source()["chrome"]["kind"].string() == "measured")
        return true;
    return hasOwnShapes(bar);
}

bool takesTabletTabStrip(const PaneScene& scene, const ChromeBar& bar)
{
    return bar.kind == "tabs" && isTabletSafari(scene) && !takenBeforeBrowserBars(scene, bar);
}

bool takesTabletSafariBar(const PaneScene& scene, const ChromeBar& bar)
{
    const std::string& kind = bar.kind;
    // "tabs" is left out, so this never overlaps the tab-strip predicate.
    bool tabletKind = kind == "address" || kind == "toolbar" || kind == "floating-address" || kind == "ipad-toolbar";
    return tabletKind && isTabletSafari(scene) && !takenBeforeBrowserBars(scene, bar);
}

bool takesGlassBar(const PaneScene& scene, const ChromeBar& bar)
{
    const std::string& kind = bar.kind;
    // Any kind starting with "floating" qualifies for every browser, but tablet Safari bars are
    // excluded below; a floating-address bar on an iPad goes to the tablet bar instead.
    bool glass = kind.starts_with("floating")
        || (isSafari(scene) && versionAbove25(scene) && (kind == "address" || kind == "toolbar" || kind == "address-mini"));
    return glass && !takenBeforeBrowserBars(scene, bar) && !takesTabletTabStrip(scene, bar) && !takesTabletSafariBar(scene, bar);
}

bool takesSafariBars(const PaneScene& scene, const ChromeBar& bar)
{
    // This is the fallback for Safari bars that no earlier predicate took.
    return isSafari(scene) && !takenBeforeBrowserBars(scene, bar) && !takesTabletTabStrip(scene, bar)
        && !takesTabletSafariBar(scene, bar) && !takesGlassBar(scene, bar);
}

}
