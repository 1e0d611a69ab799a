#pragma once

// The account of a pane's keyboard geometry that --keyboard-geometry prints.

#include "chrome/keyboards/KeyboardView.h"
#include "core/base/JSON.h"

namespace lumora::render {

// {frame, drawFrame, content, keyAreaWidth, columnInsets, systemAreaInsets} with the iOS
// metrics (content "ios") or gboardKeyHeight (content "android"). Rects are [x, y, w, h] and
// insets [top, leading, bottom, trailing], in screen points rounded to 6 decimals.
JSON keyboardGeometryReport(const KeyboardView&);

}
