/*
 * Supplies what the build says about itself from configure-time macros, each an empty string when
 * undefined, and composes them into the version line and the three-line versions text.
 */
#include "app/workspace/BuildInfo.h"

#ifndef LUMORA_VERSION
#define LUMORA_VERSION ""
#endif
#ifndef LUMORA_BUILD_NUMBER
#define LUMORA_BUILD_NUMBER ""
#endif
#ifndef LUMORA_SUPPORT_EMAIL
#define LUMORA_SUPPORT_EMAIL ""
#endif

namespace lumora::BuildInfo {

std::string version()
{
    return LUMORA_VERSION;
}

std::string buildNumber()
{
    return LUMORA_BUILD_NUMBER;
}

std::string supportURL()
{
    return std::string("mailto:") + LUMORA_SUPPORT_EMAIL;
}

std::string versionLine(std::string_view version, std::string_view build)
{
    // Each part falls back on its own: version "3.1" with an empty build gives "3.1 (2)".
    std::string text(version.empty() ? "2.0.2" : version);
    text += " (";
    text += build.empty() ? "2" : build;
    text += ")";
    return text;
}

std::string versionsText(std::string_view version, std::string_view build, std::string_view catalogueVersion)
{
    std::string text = "Lumora " + versionLine(version, build);
    text += "\nCatalogue ";
    text += catalogueVersion;
    text += "\nBuilt-in System WebKit is always available. Manage optional browser engines in Engines.";
    return text;
}

}
