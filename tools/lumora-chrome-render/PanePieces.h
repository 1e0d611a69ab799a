#pragma once

// The pieces of a pane's chrome that the pane mode draws, and the order they are drawn in.
//
// The screen is drawn back to front in the layer order of the chrome composition: the bar views
// (each bar by the first bar piece that takes it), then the screen pieces by layer. A piece is a
// function in its own file; adding one is that file and one line in the tables of
// PanePieces.cpp. Every piece draws in screen CSS pixels, with the recorder of the draw context
// scoped to it, and tells what it drew so that --regions can list it.

#include "chrome/DrawContext.h"
#include "core/Geometry.h"
#include "tools/lumora-chrome-render/PaneScene.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::render {

// One drawn view: a piece of the regions output.
struct DrawnPiece {
    std::string piece;
    std::string view;
    std::string bar;  // the bar's id, empty for a screen piece
    std::string kind; // the bar's kind, empty for a screen piece
    Rect rect;        // screen CSS pixels
};

struct PieceContext {
    DrawContext draw; // user space: screen CSS pixels, origin at the screen's top-left corner
    const PaneScene& scene;
    // Where a screen piece that covers only part of the screen drew (screen CSS pixels); unset,
    // the piece is listed with the whole screen.
    std::optional<Rect> drawnRect = std::nullopt;
};

// A bar piece draws one bar into `box` (screen CSS pixels) and returns the name of the view it
// drew, or empty text when it drew nothing.
using BarPieceFunction = std::string (*)(PieceContext&, const ChromeBar& bar, const Rect& box);
// A screen piece draws over the whole screen and returns the view's name, or empty text.
using ScreenPieceFunction = std::string (*)(PieceContext&);

struct BarPiece {
    std::string_view name;
    bool (*takes)(const PaneScene&, const ChromeBar&);
    BarPieceFunction draw; // null until the piece is built
};

struct ScreenPiece {
    int layer; // the composition's layer number
    std::string_view name;
    ScreenPieceFunction draw; // null until the piece is built
};

const std::vector<BarPiece>& barPieces();
const std::vector<ScreenPiece>& screenPieces();

// Every piece name --only accepts: the bar and screen pieces and "bezel".
const std::vector<std::string_view>& pieceNames();
// The pieces drawn when --only is not given: those already built.
std::vector<std::string_view> builtPieceNames();

// Draws the screen's pieces in order (the page colour is already down) and returns what was
// drawn.
std::vector<DrawnPiece> drawScreenPieces(const DrawContext&, const PaneScene&);

}
