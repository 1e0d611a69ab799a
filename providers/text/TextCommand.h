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
// Answer: {"path": outPath, "width": …, "height": …} with status 0; every failure is the failure
// record with code "provider_failed" and status 2.

#include "core/base/JSON.h"

#include <cstddef>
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

}
