// Piece "bars", the address and toolbar bars of Safari with the iPad layout: TabletSafariBar in
// the bar's box, on the bar fill.

#include "chrome/TabletSafariBar.h"
#include "tools/lumora-chrome-render/PanePieces.h"

namespace lumora::render {

std::string drawTabletSafariBarPiece(PieceContext& context, const ChromeBar& bar, const Rect& box)
{
    const PaneScene& scene = context.scene;
    TabletSafariBar { scene.pane, scene.resolved, bar, scene.host, scene.fill, scene.composited, scene.canGoBack, scene.canGoForward }
        .draw(context.draw, box);
    return "TabletSafariBar";
}

}
