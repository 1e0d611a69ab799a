#pragma once

// The blurred copy of the page that the iOS keyboard shows through its panel.
//
// The page image stands for the pane's screen (a snapshot placed where the page shows on it);
// its pixels per point s = pixel width ÷ screen width set the blur: a standard deviation of
// 1.5 points, 1.5 × s pixels. Only `region` (the keyboard's draw frame) is blurred, from itself
// and 3 standard deviations of page around it; the rest of the result is the page as it was,
// which the keyboard never shows. The blur is the fast one: this runs on the main thread at
// every refresh of a live pane.

#include "chrome/composition/NativeChromeCapture.h"
#include "core/resolver/ResolvedPane.h"

#include <optional>

namespace lumora {

// Blur of the backdrop, in screen points.
inline constexpr double kKeyboardBackdropBlurPoints = 1.5;

// Nothing unless the resolved keyboard's "open" is the boolean true, or for a screen without
// width (no pixel scale) or a page without pixels. Otherwise an image of the page's pixel size
// standing for the screen size; `region` in screen points, the whole screen when absent. Fails
// when the result cannot be made.
Expected<std::optional<NativeChromeCapture::Image>, NativeChromeCapture::Failure> keyboardBackdrop(
    const NativeChromeCapture::Image& page, const ResolvedPane& resolved, std::optional<Rect> region = std::nullopt);

}
