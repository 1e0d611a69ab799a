// Piece "bars", floating bars and the bars of Safari 26 and later: GlassBar in the bar's box,
// tinted by the bar fill.

#include "chrome/GlassBar.h"
#include "tools/lumora-chrome-render/PanePieces.h"

namespace lumora::render {

std::string drawGlassBarPiece(PieceContext& context, const ChromeBar& bar, const Rect& box)
{
    const PaneScene& scene = context.scene;
    GlassBar { scene.pane, scene.resolved, bar, scene.host, scene.fill, scene.composited, scene.canGoBack, scene.canGoForward }.draw(
        context.draw, box);
    return "GlassBar";
}

}
