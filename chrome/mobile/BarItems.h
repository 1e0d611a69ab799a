#pragma once

// The small elements the browser bar views are built from — glyphs, symbols, one-line labels,
// fields — each drawn and noted on the draw context's recorder in one step, so that every bar
// view records what it shows the same way. Each takes its ink with its opacity in the alpha.

#include "chrome/kit/ChromeGlyph.h"
#include "chrome/kit/DrawContext.h"
#include "chrome/kit/SystemSymbol.h"
#include "chrome/kit/Text.h"
#include "chrome/mobile/SafariGlyph.h"
#include "core/resolver/ResolvedPane.h"

namespace lumora {

// The part of a bar's `box` (screen points) between the screen's left and right safe-area
// insets: where a phone in landscape keeps its bar's controls, clear of the rounded corners and
// the camera. A box already inside the safe area is returned as it is.
Rect withinSafeSides(const ResolvedPane&, const Rect& box);

// A Safari glyph at its own frame size, centred in `frame`; returns where it was drawn.
Rect drawSafariGlyph(const DrawContext&, const SafariGlyph&, const Rect& frame, const Color& ink);
// A chrome glyph in its square frame, centred in `frame`.
Rect drawChromeGlyph(const DrawContext&, const ChromeGlyph&, const Rect& frame, const Color& ink);
// A system symbol set in a font of `pointSize`, centred in `frame`.
Rect drawSymbol(const DrawContext&, const SystemSymbol&, double pointSize, const Rect& frame, const Color& ink);
// One line of text in `frame`, vertically centred and aligned as asked; a text wider than the
// frame is cut with an ellipsis. Returns the rectangle the text takes.
Rect drawLabel(const DrawContext&, const Text&, const Rect& frame, TextAlignment, const Color& ink, std::string_view id = {});

}
