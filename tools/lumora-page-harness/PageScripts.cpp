#include "tools/lumora-page-harness/PageScripts.h"

#include <cmath>

#include "core/scripts/CaptureReadiness.h"

namespace lumora::harness {

namespace {

PageBridge::Values values(const JSON& object)
{
    PageBridge::Values result;
    for (const auto& [key, value] : object.object()) {
        if (value.isNumber())
            result[key] = value.number();
    }
    return result;
}

int angleOf(const JSON& orientation)
{
    double angle = orientation["angle"].number();
    if (!std::isfinite(angle) || angle < -360 || angle > 360)
        return 0;
    return static_cast<int>(angle);
}

}

Expected<std::vector<UserScript>, std::string> paneScripts(const PaneSetup& pane)
{
    std::vector<UserScript> scripts;
    scripts.push_back({ std::string(PageBridge::relayScript()), true, false, std::string(PageBridge::scriptWorldName) });
    scripts.push_back({ std::string(PageBridge::permissionScript()), true, false, {} });
    if (pane.theme)
        scripts.push_back({ PageBridge::colorSchemeScript(*pane.theme), true, false, {} });
    std::string readiness(pane.instrumented ? CaptureReadiness::bootstrap() : CaptureReadiness::passiveBootstrap());
    scripts.push_back({ readiness + "\n" + std::string(PageBridge::script()), false, false, {} });
    scripts.push_back({ std::string(PageBridge::viewportMetaScript()), false, true, {} });
    scripts.push_back({ std::string(PageBridge::editableFocusScript()), true, false, {} });
    if (pane.orientation.isObject())
        scripts.push_back({ PageBridge::orientationScript(pane.orientation["type"].string(), angleOf(pane.orientation)), true, false, {} });
    if (pane.emulation.isObject())
        scripts.push_back({ PageBridge::emulationScript(values(pane.emulation["insets"]), values(pane.emulation["units"])), false, false, {} });
    if (pane.mobile)
        scripts.push_back({ std::string(PageBridge::mobileScrollbarScript()), false, false, {} });
    return scripts;
}

Expected<std::string, std::string> pageScript(const std::string& name, const JSON& arguments)
{
    if (name == "bridge")
        return std::string(PageBridge::script());
    if (name == "relay")
        return std::string(PageBridge::relayScript());
    if (name == "editableFocus")
        return std::string(PageBridge::editableFocusScript());
    if (name == "viewportMeta")
        return std::string(PageBridge::viewportMetaScript());
    if (name == "mobileScrollbar")
        return std::string(PageBridge::mobileScrollbarScript());
    if (name == "permission")
        return std::string(PageBridge::permissionScript());
    if (name == "emulation")
        return PageBridge::emulationScript(values(arguments["insets"]), values(arguments["units"]));
    if (name == "emulationCall")
        return PageBridge::emulationCall(values(arguments["insets"]), values(arguments["units"]));
    if (name == "orientation")
        return PageBridge::orientationScript(arguments["type"].string(), angleOf(arguments));
    if (name == "setOrientation") {
        // As the application brings the page already shown in line.
        return "window.__lmSetOrientation?.(" + PageBridge::scriptString(arguments["type"].string()) + "," + std::to_string(angleOf(arguments)) + ")";
    }
    if (name == "colorScheme")
        return PageBridge::colorSchemeScript(arguments.string());
    if (name == "colorSchemeCall")
        return PageBridge::colorSchemeCall(arguments.string());
    if (name == "readinessBootstrap")
        return std::string(CaptureReadiness::bootstrap());
    if (name == "readinessStatus")
        return std::string(CaptureReadiness::status());
    if (name == "readinessContent")
        return std::string(CaptureReadiness::content());
    return Unexpected("no page script is named \"" + name + "\"");
}

}
