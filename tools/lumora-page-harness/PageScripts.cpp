#include "tools/lumora-page-harness/PageScripts.h"

namespace lumora::harness {

Expected<std::vector<UserScript>, std::string> paneScripts(const PaneSpec& pane)
{
    std::vector<UserScript> scripts;
    scripts.push_back({ std::string(PageBridge::relayScript()), true, false, std::string(PageBridge::scriptWorldName) });
    scripts.push_back({ std::string(PageBridge::permissionScript()), true, false, {} });
    scripts.push_back({ std::string(PageBridge::script()), false, false, {} });
    scripts.push_back({ std::string(PageBridge::viewportMetaScript()), false, true, {} });
    scripts.push_back({ std::string(PageBridge::editableFocusScript()), true, false, {} });
    if (pane.mobile)
        scripts.push_back({ std::string(PageBridge::mobileScrollbarScript()), false, false, {} });
    return scripts;
}

Expected<std::string, std::string> pageScript(const std::string& name, const JSON&)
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
    return Unexpected("no page script is named \"" + name + "\"");
}

}
