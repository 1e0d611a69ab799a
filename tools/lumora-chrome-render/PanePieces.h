#pragma once

// The pieces of a pane's chrome that --only names, and the account of what was drawn where that
// --regions prints. A piece is a name for one or more layers of the chrome composition (the
// bars are split by kind: status bars, the home indicator and the other bars), plus "bezel" for
// the device around the screen.

#include "chrome/composition/BrowserChromeView.h"
#include "chrome/kit/ItemRecorder.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::render {

// Every name --only accepts, in the composition's order.
const std::vector<std::string_view>& pieceNames();

// The piece an element of the composition belongs to.
std::string_view pieceOf(ChromeLayer, const ChromeBar*);

// One drawn view: a piece of the regions output.
struct DrawnPiece {
    std::string piece;
    std::string view;
    std::string bar;  // the bar's id, empty for a layer drawn over the whole screen
    std::string kind; // the bar's kind, empty likewise
    Rect rect;        // screen CSS pixels
};

// Draws the pieces asked for (and, with `onlyBar`, that one bar view alone), scopes the item
// recorder to each, and lists what was drawn.
class PieceFilter final : public ChromeDrawObserver {
public:
    PieceFilter(std::set<std::string, std::less<>> pieces, std::optional<std::string> onlyBar, ItemRecorder* recorder)
        : m_pieces(std::move(pieces))
        , m_onlyBar(std::move(onlyBar))
        , m_recorder(recorder)
    {
    }

    bool shouldDraw(ChromeLayer, const ChromeBar*) override;
    void willDraw(ChromeLayer, const ChromeBar*) override;
    void didDraw(ChromeLayer, const ChromeBar*, std::string_view view, const Rect&) override;

    const std::vector<DrawnPiece>& drawn() const { return m_drawn; }

private:
    std::set<std::string, std::less<>> m_pieces;
    std::optional<std::string> m_onlyBar;
    ItemRecorder* m_recorder;
    std::vector<DrawnPiece> m_drawn;
};

}
