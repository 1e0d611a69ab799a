#pragma once

// The blurred copy of the page that the iOS keyboard shows through its panel.
//
// The result stands for the pane's screen. The page image covers `pageFrame` of it (the whole
// screen by default: a snapshot already placed where the page shows); its pixels per point
// s = pixel width ÷ frame width set the result's pixel size and the blur: a standard deviation
// of 1.5 points, 1.5 × s pixels. Beyond the page's own edges its edge pixels extend without end,
// so that a keyboard reaching past the page (below the viewport, beside it in a cutout column)
// shows the page's last rows blurred, not a seam into nothing.
//
// Only `region` (the keyboard's draw frame, with two pixels to spare around it) is blurred, from
// the extended page within 3 standard deviations around it, and only that band is kept: the
// result covers its frame of the screen, as the keyboard never shows anything else of it. The
// blur is the fast one: this runs on the main thread at every refresh of a live pane.

#include "chrome/composition/NativeChromeCapture.h"
#include "chrome/keyboards/KeyboardView.h"
#include "core/resolver/ResolvedPane.h"

#include <optional>

namespace lumora {

// Blur of the backdrop, in screen points.
inline constexpr double kKeyboardBackdropBlurPoints = 1.5;

// Nothing unless the resolved keyboard's "open" is the boolean true, for a screen or page frame
// without width (no pixel scale), a page without pixels or a region off the screen. Otherwise
// the band at the page's pixels per point, standing for the screen size and covering its
// `frame`; `region` and `pageFrame` in screen points, both the whole screen when absent. Fails
// when the result cannot be made.
Expected<std::optional<KeyboardBackdrop>, NativeChromeCapture::Failure> keyboardBackdrop(const NativeChromeCapture::Image& page,
    const ResolvedPane& resolved, std::optional<Rect> region = std::nullopt, std::optional<Rect> pageFrame = std::nullopt);

}
