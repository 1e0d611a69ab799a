#pragma once

// AgentAccessView: the "Agent access" pane of the settings window (and the QA evidence runner's
// window of its own). A 560 × 640 frame whose page scrolls, holding seven groups in order:
//   1 "Agent access"  the settings notice, the switch, the state, the status, "Install engines",
//                     the hint to switch on, the engine's error output with "Retry"
//   2 projects        ProjectsSection on the Sidecar's store (left out without a library)
//   3 connect         one-click registration with the agent clients
//   4 manual config   an expander with the three connection snippets, each with "Copy"
//   5 HTTP endpoint   a disclosure over the endpoint's address, Start/Stop HTTP and the token
//                     (masked, never in clear: the entry holds only a mask), Copy, Regenerate
//   6 "Engines"       install rows for the four full engines, built-in rows for the others (the
//                     iOS Simulator row carries the simulator budget), "Refresh"
//   7 "Activity"      "No activity yet" and the QC runs with "Open report" and "Show in File
//                     Manager"
//
// Everything it shows comes from AgentAccessState over the Sidecar and is redrawn on each of
// its changes; its own state is only whether the manual config and the HTTP endpoint are open,
// both closed whenever it is made. While it is mapped it counts as an engine observer and binds
// the engine set-up sheet to its window.
//
// Widget names, for tools and tests: "agent-access" (the frame), "agent-access-scroller",
// "agent-access-section", "settings-recovery-notice", "settings-notice-text",
// "settings-notice-dismiss", "agent-access-toggle" (the switch), "agent-access-explanation",
// "agent-access-state", "agent-access-status", "agent-engine-setup-button",
// "agent-engine-downloads-note", "agent-access-hint",
// "agent-access-error-tail", "agent-access-retry"; "agent-connect-section" (ConnectSection);
// "agent-manual-config" (the expander), "agent-snippet-ID" and "agent-snippet-copy-ID" (ID:
// claude-code, codex, cursor), "agent-data-dir-explanation", "agent-data-dir-example",
// "agent-data-dir-clients"; "agent-http-disclosure", "agent-http-explanation",
// "agent-http-endpoint", "agent-http-toggle", "agent-token", "agent-token-copy",
// "agent-token-regenerate"; "agent-engines-section", "engine-ID-builtin",
// "engine-ID-builtin-title", "engine-ID-builtin-state", "engine-ID-builtin-description",
// "simulator-settings" (SimulatorSettings, in the iOS Simulator row), "agent-engines-refresh"; "agent-activity-section", "agent-activity-empty", and per run
// "agent-run-ID", "agent-run-time-ID", "agent-run-url-ID", "agent-run-detail-ID",
// "agent-run-open-ID", "agent-run-reveal-ID".

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace lumora {

class Sidecar;

namespace AgentAccessView {

inline constexpr int width = 560;
inline constexpr int height = 640;

struct Hooks {
    // Shows a confirmation (gtk_window_present by default); the application hands its own alert
    // presenter, which tools watch.
    std::function<void(GtkWidget* dialog)> presentAlert;
    // Shows a run's folder in the file manager; by default the folder is opened.
    std::function<void(const std::filesystem::path& item, GtkWindow* parent)> showItem;
};

// A new pane; it follows `sidecar` until it is destroyed.
GtkWidget* create(std::shared_ptr<Sidecar> sidecar, Hooks hooks = {});

}

}
