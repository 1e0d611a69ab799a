#pragma once

// Every page-script text the core hands out, by a name for messages: the constants and a few
// built texts with awkward arguments.

#include "core/PageBridge.h"

#include <string>
#include <utility>
#include <vector>

namespace lumora::test {

inline std::vector<std::pair<std::string, std::string>> allScriptTexts()
{
    std::vector<std::pair<std::string, std::string>> texts {
        { "bridge", std::string(PageBridge::script()) },
        { "relay", std::string(PageBridge::relayScript()) },
        { "editable-focus", std::string(PageBridge::editableFocusScript()) },
        { "viewport-meta", std::string(PageBridge::viewportMetaScript()) },
        { "mobile-scrollbar", std::string(PageBridge::mobileScrollbarScript()) },
        { "permission", std::string(PageBridge::permissionScript()) },
    };
    return texts;
}

}
