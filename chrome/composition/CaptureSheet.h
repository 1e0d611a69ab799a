#pragma once

// The capture sheet: pictures of panes side by side on one opaque sheet, each under its caption,
// the form every capture is delivered in (a single pane too).
//
// In points: 24 of margin on the left, the right, the bottom and between pictures; a caption band
// of 48 on top, in which each picture's caption box starts 4 below the top edge, is 40 tall and as
// wide as its picture. Pictures keep their own size and stand on the bottom margin, so the tallest
// one touches the band. Captions are the system face (Inter), semibold, 12 points, grey 1/3,
// wrapped to the box's width and cut off at its edges.

#include "chrome/composition/NativeChromeCapture.h"
#include "chrome/kit/Color.h"
#include "chrome/kit/Geometry.h"
#include "core/base/Expected.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct CaptureSheetGeometry {
    Size sheet;
    std::vector<Rect> pictures; // where each picture is drawn, in order
    std::vector<Rect> captions; // each picture's caption box

    bool operator==(const CaptureSheetGeometry&) const = default;
};

namespace CaptureSheet {

inline constexpr double margin = 24;
inline constexpr double captionBand = 48;
inline constexpr double captionTop = 4;
inline constexpr double captionHeight = 40;
inline constexpr double captionPoints = 12;
// ECEBE4 (0.925, 0.922, 0.894), given in bytes so that Cairo's rounding keeps those bytes.
inline constexpr Color background { 236.0 / 255, 235.0 / 255, 228.0 / 255, 1 };
inline constexpr Color captionInk { 1.0 / 3, 1.0 / 3, 1.0 / 3, 1 };
// Drawn for a picture that has no caption of its own.
inline constexpr std::string_view missingCaption = "Pane";

}

// Where everything goes for pictures of these sizes (points).
CaptureSheetGeometry captureSheetGeometry(const std::vector<Size>& pictures);

// Each caption in its box (the context in points); a missing one is drawn as `missingCaption`.
void drawCaptureSheetCaptions(cairo_t* cr, const CaptureSheetGeometry& geometry, const std::vector<std::string>& captions);

// The sheet at `scale` pixels per point; fails with NoImage when its bitmap cannot be made (a
// size beyond the largest picture, a scale that is no number).
Expected<NativeChromeCapture::Image, NativeChromeCapture::Failure> captureSheet(const std::vector<NativeChromeCapture::Image>& pictures,
    const std::vector<std::string>& captions, double scale);

}
