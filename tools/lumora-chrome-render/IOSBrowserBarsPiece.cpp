// Piece "bars" for Chrome, Firefox and Edge on iOS: each browser bar an IOSBrowserBars, which
// fills itself with the browser's toolbar colour.

#include "chrome/CairoGuard.h"
#include "chrome/IOSBrowserBars.h"
#include "tools/lumora-chrome-render/BrowserBarDispatch.h"
#include "tools/lumora-chrome-render/PanePieces.h"

namespace lumora::render {

bool takesIOSBrowserBar(const PaneScene& scene, const ChromeBar& bar)
{
    return reachesBrowserBarViews(scene, bar) && isOtherIOSBrowser(scene.pane.browserId);
}

std::string drawIOSBrowserBarsPiece(PieceContext& context, const ChromeBar& bar, const Rect& box)
{
    const PaneScene& scene = context.scene;
    if (!translate(context.draw.cr, box.x, box.y))
        return {};
    IOSBrowserBars { scene.pane, scene.resolved, bar, scene.host, scene.canGoBack, scene.canGoForward }.draw(context.draw, box.size());
    return "IOSBrowserBars";
}

}
