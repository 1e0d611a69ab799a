// Piece "bars", the "nav" bar of a pane with system navigation: the bar view is clear, so the
// page shows until the system navigation (piece "sysnav") draws over it.

#include "tools/lumora-chrome-render/BrowserBarDispatch.h"
#include "tools/lumora-chrome-render/PanePieces.h"

namespace lumora::render {

bool takesClearNavigationBar(const PaneScene& scene, const ChromeBar& bar)
{
    return isSystemNavigationBar(scene, bar);
}

std::string drawClearNavigationPiece(PieceContext&, const ChromeBar&, const Rect&)
{
    return "Clear";
}

}
