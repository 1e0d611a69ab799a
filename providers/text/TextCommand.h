#pragma once

// system-webkit text: turns a text job into a PNG image of the text.
//
// Job (standard input): {"text": at most 1000 user-perceived characters, "outPath": where to write
// the PNG, "fontSize": optional number, default 28, clamped to 4…128}. The text is drawn in the
// system face (Inter) SemiBold, near-black, at one pixel per point, on a transparent image
// (ceil(width) + 4) × (ceil(height) + 4) of the text's measured line box.
//
// outPath must be absolute, end in ".png" (any case), lie in an existing folder and, where
// something is already there, name a regular file. The image is written to a new private file
// in that folder and renamed over outPath, so a symbolic link at outPath is replaced, never
// written through, and no other kind of file (a dot-file, a device, a folder) can be overwritten.
//
// A text too wide for one image (Cairo's images are at most 32767 pixels a side; 1000 "W" at 128
// points take some 120,000) is laid out on several lines, wrapped at that width (between words,
// inside a word only where it alone is too long), so the job asks nothing the command cannot
// draw. Only a text that even wrapped stays taller than 32767 pixels or larger than 60 million
// pixels (a thousand line breaks, stacked combining marks) is drawn at a smaller size, the
// largest that fits; the image stays at one pixel per point either way.
//
// Answer: {"path": outPath, "width": …, "height": …} with status 0; every failure is the failure
// record with code "provider_failed" and status 2.

#include "chrome/kit/Geometry.h"
#include "core/base/JSON.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

struct ProviderAnswer {
    JSON record;
    int status = 0;
};

class TextCommand {
public:
    static constexpr std::size_t maximumCharacters = 1000;
    static constexpr double defaultFontSize = 28;
    static constexpr double smallestFontSize = 4;
    static constexpr double largestFontSize = 128;
    static constexpr std::string_view refusal = "Text requires text and an absolute regular PNG outPath";

    // Runs the job in `input` (the bytes read from standard input).
    static ProviderAnswer run(std::string_view input);
};

// How a text job's text is drawn: its font size (the job's, or smaller when nothing else fits),
// the width its lines wrap at (none: one line as written) and the image size in points.
struct TextFit {
    double fontSize = 0;
    std::optional<double> wrapWidth;
    Size size;
};

// The fit of `text` at `fontSize`: its natural size plus the 2-point margins when that fits an
// image, else wrapped at the widest image, else at smaller sizes. Nothing when no size fits.
std::optional<TextFit> fitText(const std::string& text, double fontSize);

}
