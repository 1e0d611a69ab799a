/*
 * Maps each element of the chrome composition to a piece name and filters and records the drawing
 * through the draw observer. For every element, shouldDraw decides whether it is drawn, willDraw
 * scopes the item recorder to its piece and bar, and didDraw appends a DrawnPiece to the list
 * drawn() returns.
 */
#include "tools/lumora-chrome-render/PanePieces.h"

namespace lumora::render {

const std::vector<std::string_view>& pieceNames()
{
    // pieceOf never yields "bezel", so naming it affects no composition layer here.
    static const std::vector<std::string_view> names = { "status", "bars", "home-indicator", "keyboard", "cutouts", "artwork", "sysnav",
        "clusters", "fold", "window-controls", "shading", "disclosure", "seam", "bezel" };
    return names;
}

std::string_view pieceOf(ChromeLayer layer, const ChromeBar* bar)
{
    switch (layer) {
    case ChromeLayer::BarViews:
        // A null bar falls through to "bars"; the StatusBars layer also maps to "status", so that
        // piece covers both.
        if (bar && (bar->kind == "status" || bar->kind == "standalone"))
            return "status";
        if (bar && bar->kind == "home-indicator")
            return "home-indicator";
        return "bars";
    case ChromeLayer::SoftwareKeyboard: return "keyboard";
    case ChromeLayer::SideClusterCutouts:
    case ChromeLayer::OtherCutouts: return "cutouts";
    case ChromeLayer::MeasuredArtwork: return "artwork";
    case ChromeLayer::AndroidSystemNavigation: return "sysnav";
    case ChromeLayer::DuoStatusClusters: return "clusters";
    case ChromeLayer::StatusBars: return "status";
    case ChromeLayer::FoldBand: return "fold";
    case ChromeLayer::WindowControls: return "window-controls";
    case ChromeLayer::SafeAreaShading: return "shading";
    case ChromeLayer::DisclosureLabel: return "disclosure";
    case ChromeLayer::StatusSeam: return "seam";
    }
    // An unlisted layer gets an empty name, which matches no entry of pieceNames.
    return {};
}

bool PieceFilter::shouldDraw(ChromeLayer layer, const ChromeBar* bar)
{
    // A bar id overrides the piece set: only the bar view with that id draws, and every other
    // layer is skipped.
    if (m_onlyBar)
        return layer == ChromeLayer::BarViews && bar && bar->id == *m_onlyBar;
    // The transparent comparator lets the string_view be looked up without building a string.
    return m_pieces.contains(pieceOf(layer, bar));
}

void PieceFilter::willDraw(ChromeLayer layer, const ChromeBar* bar)
{
    // Layers drawn over the whole screen scope the recorder with an empty bar id.
    if (m_recorder)
        m_recorder->setScope(std::string(pieceOf(layer, bar)), bar ? bar->id : std::string());
}

// Entries are appended in draw order, and nothing here clears them.
void PieceFilter::didDraw(ChromeLayer layer, const ChromeBar* bar, std::string_view view, const Rect& rect)
{
    // Bars of the status seam's layer are its status bar, not a bar it draws in.
    bool perBar = bar && layer != ChromeLayer::StatusSeam;
    m_drawn.push_back({ std::string(pieceOf(layer, bar)), std::string(view), perBar ? bar->id : std::string(),
        perBar ? bar->kind : std::string(), rect });
}

}
