// Piece "fold": the fold band of a foldable, when the resolved pane has a fold.

#include "chrome/FoldBand.h"
#include "tools/lumora-chrome-render/PanePieces.h"

namespace lumora::render {

std::string drawFoldPiece(PieceContext& context)
{
    const PaneScene& scene = context.scene;
    if (!scene.resolved.fold().exists())
        return {};
    FoldBand { scene.resolved }.draw(context.draw);
    return "FoldBand";
}

}
