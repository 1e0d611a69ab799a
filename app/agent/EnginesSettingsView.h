#pragma once

// EnginesSettingsView: the "Engines" tab of the settings window. A 560 × 610 frame holding the
// group "Browser engines" with one EngineInstallRow per engine (Chromium, Firefox, WebKit, System
// WebKit; each with its "Copy command" link and, once installed, "Remove"), a "Refresh engines"
// button that is never insensitive, and, while the Sidecar's status says the QC engine could not
// start, a group with that sentence, the error's tail and "Retry".
//
// It keeps no state: the Sidecar's status and error tail redraw it, and the rows follow the
// engine fields themselves. While it shows it counts as an engine observer (and lists the engines
// when there is no list yet).
//
// Widget names, for tools and tests: "engines-settings", "engines-group", "engines-refresh",
// "engines-failure" (the failure group), "engines-failure-text", "engines-failure-tail",
// "engines-retry"; the rows name their own parts ("engine-ID-…").

#include <gtk/gtk.h>

#include <array>
#include <memory>
#include <string_view>

namespace lumora {

class Sidecar;

namespace EnginesSettingsView {

inline constexpr int width = 560;
inline constexpr int height = 610;
inline constexpr std::array<std::string_view, 4> engineIDs { "chromium", "firefox", "webkit", "system-webkit" };
inline constexpr std::string_view explanation
    = "Install the Playwright builds for real browser rendering and QC. Downloads stay on this computer.";

// A new view; it follows `sidecar` until it is destroyed.
GtkWidget* create(std::shared_ptr<Sidecar> sidecar);

}

}
