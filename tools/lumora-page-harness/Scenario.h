#pragma once

// A harness scenario: panes to open on loopback pages and timed steps to run in them.
//
// {
//   "panes": [ { "name": "a", "path": "/bridge.html", "width": 390, "height": 700,
//                "scripts": true,              // install the page scripts (default true)
//                "theme": "dark",              // colour-scheme script: "light", "dark", "system"
//                "emulation": { "insets": {…}, "units": {…} },   // emulation script
//                "orientation": { "type": "portrait-primary", "angle": 0 },
//                "mobile": true,               // mobile scroll-bar script
//                "readiness": "passive",       // or "instrumented"
//                "analytics": true } ],        // or a list of URL filters
//   "steps": [ { "pane": "a", "after": 100, "evaluate": "return document.title", "label": "t" },
//              { "pane": "a", "inject": "bridge" },
//              { "pane": "a", "scroll": { "by": 40, "count": 5, "interval": 16 } },
//              { "pane": "a", "click": "#email" },
//              { "wait": 200 } ],
//   "settle": 300 }
//
// "after" delays a step; "settle" is the time to keep listening after the last step.

#include "core/base/Expected.h"
#include "core/base/JSON.h"

#include <optional>
#include <string>
#include <vector>

namespace lumora::harness {

struct PaneSetup {
    std::string name;
    std::string path;
    int width = 390;
    int height = 700;
    bool scripts = true;
    std::optional<std::string> theme;
    JSON emulation;   // object with "insets" and "units", or null
    JSON orientation; // object with "type" and "angle", or null
    bool mobile = false;
    bool instrumented = false;
    bool analytics = false;
    std::optional<std::vector<std::string>> analyticsFilters; // nullopt: the library's blocklist
};

struct Step {
    enum class Kind { Evaluate, Inject, Scroll, Click, Wait, Navigate };
    Kind kind = Kind::Wait;
    std::string pane;
    int after = 0;   // ms before the step runs
    std::string label;
    std::string text; // evaluate: function body; inject: script name; click: selector; navigate: path
    JSON arguments;   // inject: the script's arguments
    double scrollBy = 0;
    std::optional<double> scrollTo;
    int count = 1;
    int interval = 16;
    int wait = 0;
};

struct Scenario {
    std::vector<PaneSetup> panes;
    std::vector<Step> steps;
    int settle = 300;

    static Expected<Scenario, std::string> parse(const JSON& document);
};

}
