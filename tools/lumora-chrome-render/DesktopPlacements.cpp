#include "tools/lumora-chrome-render/DesktopPlacements.h"

#include "chrome/DesktopNative.h"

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

void printDesktopPlacements(const PaneScene& scene, std::ostream& out)
{
    if (!scene.resolved.desktopChrome.exists())
        return;
    DesktopNative native { scene.pane, scene.resolved, scene.resolved.desktopChrome, scene.title, scene.canGoBack, scene.canGoForward,
        scene.scheme, scene.desktopNativeResources.get() };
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
