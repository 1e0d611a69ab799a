/*
 * Lists each page-script text the core hands out, as pairs of a name for messages and the text,
 * for the node syntax check, which uses each name as a file name. Constant scripts are copied from
 * string views into strings. Built scripts get edge-case arguments such as 1e300, negative zero,
 * quotes, backslashes, line and paragraph separators and a closing script tag, so escaping
 * mistakes would show up as syntax errors.
 */
#pragma once

// Every page-script text the core hands out, by a name for messages: the constants and a few
// built texts with awkward arguments.

#include "core/linking/PageBridge.h"
#include "core/scripts/CaptureReadiness.h"

#include <string>
#include <utility>
#include <vector>

namespace lumora::test {

// Declared inline so the header can be included by more than one test file without duplicate
// definitions.
inline std::vector<std::pair<std::string, std::string>> allScriptTexts()
{
    std::vector<std::pair<std::string, std::string>> texts {
        { "bridge", std::string(PageBridge::script()) },
        { "relay", std::string(PageBridge::relayScript()) },
        { "editable-focus", std::string(PageBridge::editableFocusScript()) },
        { "viewport-meta", std::string(PageBridge::viewportMetaScript()) },
        { "mobile-scrollbar", std::string(PageBridge::mobileScrollbarScript()) },
        { "permission", std::string(PageBridge::permissionScript()) },
        { "emulation", PageBridge::emulationScript({ { "top", 47 }, { "bottom", 34 } }, { { "svh", 664 }, { "vh", 750 } }) },
        { "emulation-empty", PageBridge::emulationScript({}, {}) },
        { "emulation-odd-keys", PageBridge::emulationScript({ { "top", 1e300 } }, { { "we\"ird\\\n\u2028", 0.1 } }) },
        { "emulation-call", PageBridge::emulationCall({ { "left", -0.0 } }, { { "dvh", 1e-7 } }) },
        { "orientation", PageBridge::orientationScript("landscape-primary", 90) },
        { "orientation-odd-type", PageBridge::orientationScript("a\"b\\c\n\u2029</script>", -270) },
        { "color-scheme-dark", PageBridge::colorSchemeScript("dark") },
        { "color-scheme-system", PageBridge::colorSchemeScript("system") },
        { "color-scheme-call", PageBridge::colorSchemeCall("light") },
        { "readiness-bootstrap", std::string(CaptureReadiness::bootstrap()) },
        { "readiness-passive", std::string(CaptureReadiness::passiveBootstrap()) },
        { "readiness-status", std::string(CaptureReadiness::status()) },
        { "readiness-content", std::string(CaptureReadiness::content()) },
    };
    return texts;
}

}
