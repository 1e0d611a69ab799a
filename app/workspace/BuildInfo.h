#pragma once

// What this build says about itself in the General settings tab: its version and build number
// (set when it is configured; empty ones show "2.0.2" and "2"), the support address behind the
// "Support" link and the three lines of version text.

#include <string>
#include <string_view>

namespace lumora::BuildInfo {

std::string version();
std::string buildNumber();
// "<version> (<build>)", as the About window and the General tab show it; an empty version or
// build shows "2.0.2" or "2".
std::string versionLine(std::string_view version, std::string_view build);
// The support address as a mailto: URL.
std::string supportURL();

// "Lumora <version> (<build>)", "Catalogue <catalogue version>" and the sentence about the
// built-in engine, one a line. An empty version or build shows "2.0.2" or "2".
std::string versionsText(std::string_view version, std::string_view build, std::string_view catalogueVersion);

}
