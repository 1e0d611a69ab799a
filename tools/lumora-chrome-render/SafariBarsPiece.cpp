// Piece "bars", Safari phone bars before version 26 (and the phone tab row of every version):
// SafariBars in the bar's box.

#include "chrome/SafariBars.h"
#include "tools/lumora-chrome-render/PanePieces.h"

namespace lumora::render {

std::string drawSafariBarsPiece(PieceContext& context, const ChromeBar& bar, const Rect& box)
{
    const PaneScene& scene = context.scene;
    SafariBars { scene.pane, scene.resolved, bar, scene.host, scene.canGoBack, scene.canGoForward }.draw(context.draw, box);
    return "SafariBars";
}

}
