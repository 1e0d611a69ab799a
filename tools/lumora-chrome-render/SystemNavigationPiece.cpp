// Piece "sysnav": the Android system navigation bar, over the bars, when the resolved document
// describes one. The page behind it is the page's edge colour, and its glyph inks come from the
// pane's measured artwork where that carries them.

#include "chrome/AndroidSystemNavigation.h"
#include "chrome/CairoGuard.h"
#include "tools/lumora-chrome-render/PanePieces.h"

namespace lumora::render {

std::string drawSystemNavigationPiece(PieceContext& context)
{
    const PaneScene& scene = context.scene;
    // The resolver writes the member at the top of the document.
    const JSON& spec = scene.resolved.raw["systemNavigation"];
    if (!spec.exists())
        return {};
    AndroidSystemNavigation navigation { scene.pane, spec, scene.tint, navigationReceipts(scene.resolved) };
    auto rect = navigation.rect();
    if (!rect || !(rect->width > 0) || !(rect->height > 0) || !drawable(context.draw.cr, *rect))
        return {};
    navigation.draw(context.draw);
    context.drawnRect = *rect;
    return "AndroidSystemNavigation";
}

}
