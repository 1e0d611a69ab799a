#include "tools/lumora-chrome-render/BrowserBarDispatch.h"

#include <string_view>

namespace lumora::render {

namespace {

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

}

bool isSystemNavigationBar(const PaneScene& scene, const ChromeBar& bar)
{
    return bar.kind == "nav" && scene.resolved.raw.object().contains("systemNavigation");
}

bool isOtherIOSBrowser(const std::string& browserId)
{
    return browserId == "chrome-ios" || browserId == "firefox-ios" || browserId == "edge-ios";
}

bool reachesBrowserBarViews(const PaneScene& scene, const ChromeBar& bar)
{
    const std::string& kind = bar.kind;
    const std::string& browser = scene.pane.browserId;
    if (isSystemNavigationBar(scene, bar))
        return false;
    if (contains(kind, "menubar") || contains(kind, "menu-bar") || contains(kind, "taskbar") || contains(browser, "desktop"))
        return false;
    if (kind == "status" || kind == "standalone" || kind == "home-indicator")
        return false;
    // Measured chrome and bars with shapes of their own are shown by the measured artwork.
    bool measured = scene.resolved.source()["chrome"]["kind"].string() == "measured";
    if (measured && kind != "nav")
        return false;
    if (!bar.spec["artwork"]["shapes"].array().empty())
        return false;
    return !kind.starts_with("floating") && !contains(browser, "safari");
}

}
