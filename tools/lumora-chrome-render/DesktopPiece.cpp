// Piece "bars" for desktop panes: a bar whose kind names a menu bar or taskbar is the operating
// system's bar (DesktopSystemBar); every other bar of a desktop browser is a browser-window bar
// (DesktopChrome). Only the clear navigation bar of a pane with system navigation comes first.

#include "chrome/DesktopChrome.h"
#include "chrome/DesktopSystemBar.h"
#include "tools/lumora-chrome-render/BrowserBarDispatch.h"
#include "tools/lumora-chrome-render/PanePieces.h"

#include <string_view>

namespace lumora::render {

namespace {

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

}

bool takesDesktopSystemBar(const PaneScene& scene, const ChromeBar& bar)
{
    if (isSystemNavigationBar(scene, bar))
        return false;
    return contains(bar.kind, "menubar") || contains(bar.kind, "menu-bar") || contains(bar.kind, "taskbar");
}

bool takesDesktopChromeBar(const PaneScene& scene, const ChromeBar& bar)
{
    return !isSystemNavigationBar(scene, bar) && !takesDesktopSystemBar(scene, bar) && contains(scene.pane.browserId, "desktop");
}

std::string drawDesktopSystemBarPiece(PieceContext& context, const ChromeBar& bar, const Rect& box)
{
    const PaneScene& scene = context.scene;
    DesktopSystemBar { scene.pane, scene.resolved, bar }.draw(context.draw, box);
    return "DesktopSystemBar";
}

std::string drawDesktopChromePiece(PieceContext& context, const ChromeBar& bar, const Rect& box)
{
    const PaneScene& scene = context.scene;
    DesktopChrome chrome { scene.pane, scene.resolved, bar, scene.host, scene.title, scene.canGoBack, scene.canGoForward,
        scene.desktopNativeResources.get() };
    chrome.draw(context.draw, box);
    return "DesktopChrome";
}

}
