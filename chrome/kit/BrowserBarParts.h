#pragma once

// Pieces that the Android and iOS browser bars draw alike: a glyph of the vocabulary centred on
// a point, the tab counter, the assistant button and the cells of a toolbar. Each records what
// it drew when the draw context carries a recorder.

#include "chrome/kit/ChromeGlyph.h"
#include "chrome/kit/Color.h"
#include "chrome/kit/DrawContext.h"
#include "chrome/kit/Text.h"
#include "core/boards/Pane.h"

#include <string>
#include <string_view>

namespace lumora::barparts {

bool contains(std::string_view text, std::string_view part);

// `glyph` stroked in `ink`, its frame centred on `centre`. An unknown name draws nothing and is
// not recorded.
void drawGlyph(const DrawContext&, const ChromeGlyph& glyph, Point centre, const Color& ink);

// The pane's tab count in decimal, "1" when the pane has none.
std::string tabCountText(const Pane&);

// The tab counter: the count centred in a frame, the frame outlined by a rounded rectangle of
// corner 5 (butt caps, miter joins), all in `ink`. Records the text and the frame
// ("tab-counter").
struct TabCounter {
    std::string text;
    Font font;
    Size frame;
    double lineWidth = 2;

    void draw(const DrawContext&, Point centre, const Color& ink) const;
};

// Edge's assistant button on its 24 × 24 canvas, centred on `centre`, in its own colours;
// recorded as the glyph "copilot" with the identifier "Copilot" and the ink of the bar around it.
void drawCopilot(const DrawContext&, Point centre, const Color& surroundingInk);

// "back" and "forward" as the arrow variants of the vocabulary; every other name unchanged.
std::string arrowVariant(const std::string& name);

// The opacity of a toolbar cell: 0.3 for a back or forward control that cannot be used.
double cellOpacity(const std::string& control, bool canGoBack, bool canGoForward);

}
