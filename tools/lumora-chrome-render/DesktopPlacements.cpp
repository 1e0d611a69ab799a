#include "tools/lumora-chrome-render/DesktopPlacements.h"

#include "chrome/desktop/DesktopNative.h"

#include <charconv>
#include <ostream>
#include <string>

namespace lumora::render {

namespace {

std::string shortest(double value)
{
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value + 0.0);
    return error == std::errc() ? std::string(buffer, end) : std::string("nan");
}

}

void printDesktopPlacements(const BrowserChromeView& chrome, std::ostream& out)
{
    if (!chrome.resolved.desktopChrome.exists())
        return;
    DesktopNative native { chrome.pane, chrome.resolved, chrome.resolved.desktopChrome, chrome.pageTitle, chrome.canGoBack,
        chrome.canGoForward, chrome.scheme(), chrome.environment.desktopNativeResources };
    auto print = [&](const JSON& element) {
        Rect r = native.placedRect(element);
        out << element["id"].string() << " " << shortest(r.x) << " " << shortest(r.y) << " " << shortest(r.width) << " "
            << shortest(r.height) << "\n";
    };
    for (const JSON& control : native.descriptor["controls"].array())
        print(control);
    for (const JSON& surface : native.surfaces())
        print(surface);
}

}
