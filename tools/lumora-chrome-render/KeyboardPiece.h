#pragma once

// The keyboard of the pane mode: layer 2 of the composition, and the account of its geometry
// that --keyboard-geometry prints.

#include "chrome/KeyboardView.h"
#include "core/JSON.h"
#include "tools/lumora-chrome-render/PaneScene.h"

namespace lumora::render {

// The pane's keyboard view, with the scene's keyboard tables and backdrop.
KeyboardView keyboardViewFor(const PaneScene&);

// {frame, drawFrame, content, keyAreaWidth, columnInsets, systemAreaInsets} with the iOS
// metrics (content "ios") or gboardKeyHeight (content "android"). Rects are [x, y, w, h] and
// insets [top, leading, bottom, trailing], in screen points rounded to 6 decimals.
JSON keyboardGeometryReport(const PaneScene&);

}
