#pragma once

// Which bars reach the browser bar views of the non-Safari browsers: every bar that no earlier
// choice of the bar view takes — not a desktop system bar or desktop window, not a status or
// home-indicator bar, not a navigation bar the system navigation draws, not a bar the measured
// artwork shows (measured chrome, or shapes of its own), not a floating bar and not Safari's.
// The measured-coverage tests of the artwork (glyph paint, bars drawn by other bars' shapes)
// are left to the artwork's own pieces.

#include "tools/lumora-chrome-render/PaneScene.h"

namespace lumora::render {

// The "nav" bar of a pane whose resolved document describes the system navigation: the bar
// view stays clear and the system navigation draws it.
bool isSystemNavigationBar(const PaneScene&, const ChromeBar&);

bool reachesBrowserBarViews(const PaneScene&, const ChromeBar&);

// The three iOS browsers that draw their own bars.
bool isOtherIOSBrowser(const std::string& browserId);

}
