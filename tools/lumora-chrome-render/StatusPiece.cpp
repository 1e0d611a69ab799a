// Piece "status": the "status" and "standalone" bars, each a StatusBar on the bar fill.

#include "chrome/CairoGuard.h"
#include "chrome/StatusBar.h"
#include "tools/lumora-chrome-render/PanePieces.h"

namespace lumora::render {

std::string drawStatusPiece(PieceContext& context, const ChromeBar& bar, const Rect& box)
{
    const PaneScene& scene = context.scene;
    if (!translate(context.draw.cr, box.x, box.y))
        return {};
    StatusBar { scene.pane, scene.resolved, bar, scene.fill, true }.draw(context.draw);
    return "StatusBar";
}

}
