// Piece "cutouts": the Cutouts view over the whole screen, tinted by the page's edge colour. A
// side column lies under the bars' artwork and the status clusters (layer 3); every other
// cutout over them (layer 7). Exactly one of the two draws.

#include "chrome/Cutouts.h"
#include "tools/lumora-chrome-render/PanePieces.h"

namespace lumora::render {

namespace {

bool isSideCluster(const PaneScene& scene)
{
    return scene.resolved.cutout()["type"].string() == "side-cluster";
}

std::string drawCutouts(PieceContext& context)
{
    const PaneScene& scene = context.scene;
    Cutouts { scene.pane, scene.resolved, scene.tint }.draw(context.draw);
    return "Cutouts";
}

}

std::string drawSideClusterCutoutsPiece(PieceContext& context)
{
    return isSideCluster(context.scene) ? drawCutouts(context) : std::string();
}

std::string drawOtherCutoutsPiece(PieceContext& context)
{
    return isSideCluster(context.scene) ? std::string() : drawCutouts(context);
}

}
