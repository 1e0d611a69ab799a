// Piece "bars" for every other browser that is neither Safari nor desktop: each browser bar an
// AndroidBars on the bars' fill.

#include "chrome/AndroidBars.h"
#include "chrome/CairoGuard.h"
#include "tools/lumora-chrome-render/BrowserBarDispatch.h"
#include "tools/lumora-chrome-render/PanePieces.h"

namespace lumora::render {

bool takesAndroidBar(const PaneScene& scene, const ChromeBar& bar)
{
    return reachesBrowserBarViews(scene, bar) && !isOtherIOSBrowser(scene.pane.browserId);
}

std::string drawAndroidBarsPiece(PieceContext& context, const ChromeBar& bar, const Rect& box)
{
    const PaneScene& scene = context.scene;
    if (!translate(context.draw.cr, box.x, box.y))
        return {};
    AndroidBars { scene.pane, scene.resolved, bar, scene.host, scene.fill, scene.canGoBack, scene.canGoForward }.draw(context.draw);
    return "AndroidBars";
}

}
