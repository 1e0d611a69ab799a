#pragma once

// Wording of the quirk check's 100vh finding: an element sized with 100vh is taller than what the
// user sees while the mobile toolbar is expanded, so its bottom hides under the toolbar on load.
// The application shows the finding followed by the caveat, joined by one space.

#include <string>
#include <string_view>

namespace lumora::QuirkWording {

// "On <browser> this 100vh <subject> is N px taller than the visible area, …" where N is
// large - small with the fraction dropped (0 when negative or NaN).
std::string page100vhFinding(std::string_view browser, double small, double large, std::string_view subject);

// How far the hidden height can be trusted: "measured" (exactly) reads as a measured profile,
// anything else as a modelled one.
std::string toolbarModelCaveat(std::string_view kind);

}
