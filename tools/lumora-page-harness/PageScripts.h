#pragma once

// The page scripts of a pane as the application installs them, and the scripts a harness step
// can evaluate by name.

#include "core/base/Expected.h"
#include "core/base/JSON.h"
#include "core/linking/PageBridge.h"
#include "tools/lumora-page-harness/Scenario.h"

#include <string>
#include <vector>

namespace lumora::harness {

struct UserScript {
    std::string source;
    bool allFrames = false;
    bool atEnd = false;
    std::string world; // empty: the page's own world
};

// In injection order.
Expected<std::vector<UserScript>, std::string> paneScripts(const PaneSetup& pane);

// A script text by name ("bridge", "relay", "editableFocus", "viewportMeta", "mobileScrollbar",
// "permission", …), built with `arguments` where the script takes any.
Expected<std::string, std::string> pageScript(const std::string& name, const JSON& arguments);

}
