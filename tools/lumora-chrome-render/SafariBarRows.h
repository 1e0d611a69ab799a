#pragma once

// Which bars of a Safari pane the Safari bar views draw, in the order the chrome composition
// tries them: the tablet tab strip, the tablet bar, the glass bar, then the phone bars. Each
// test also holds back bars that an earlier choice of the composition takes (system and status
// bars, desktop windows, the home indicator, and bars that measured artwork draws or hides).

#include "tools/lumora-chrome-render/PaneScene.h"

namespace lumora::render {

// The resolved "chromePresentation" says both "sizeClass" "compact" and "browserFamily"
// "safari-ios".
bool isCompactSafari(const PaneScene&);
// Safari with the iPad layout: an iPad, or the dual-screen phone unless its cutout is a side
// cluster; never a compact Safari, nor a "window" body narrower than 600.
bool isTabletSafari(const PaneScene&);
// The composition draws `bar` with a view chosen before any browser bar: a system or desktop
// bar, a status bar, a plain fill or nothing for measured artwork, or the home indicator.
bool takenBeforeBrowserBars(const PaneScene&, const ChromeBar&);

bool takesTabletTabStrip(const PaneScene&, const ChromeBar&);
bool takesTabletSafariBar(const PaneScene&, const ChromeBar&);
bool takesGlassBar(const PaneScene&, const ChromeBar&);
bool takesSafariBars(const PaneScene&, const ChromeBar&);

}
