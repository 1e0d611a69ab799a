#pragma once

// AgentEngineSetupSheet: the sheet that gets the two engines agents need (Chromium and WebKit)
// installed. It shows their engine rows (no "Copy command", no "Remove") with the download total,
// checks the engine list first ("Checking browser engines…", or "Try again" when that failed),
// installs every missing one with "Install engines", and says when agent access is ready.
//
// A modal window, transient for the window of its host, 520 wide and as tall as its content. It
// is up exactly while the Sidecar's `presentEngineSetup` holds: `bind` presents and closes it as
// that value changes. Its leading button ("Not now", "Continue in background" or "Done"), Escape
// and closing the window all hide it through the Sidecar; installs that run go on. Everything it
// shows comes from AgentEngineSetupState; while it shows it counts as an engine observer.
//
// Widget names, for tools and tests: "agent-engine-setup" (the content), "agent-engine-setup-window",
// "agent-engine-setup-title", "agent-engine-setup-rows", "agent-engine-download-total",
// "agent-engines-ready", "agent-engines-checking", "agent-engines-unchecked",
// "agent-engines-try-again", "agent-engine-setup-leading", "agent-install-engines".

#include <gtk/gtk.h>

#include <memory>

namespace lumora {

class Sidecar;

namespace AgentEngineSetupSheet {

inline constexpr int width = 520;
inline constexpr int padding = 24;
inline constexpr int spacing = 18;

// The sheet's content; it follows `sidecar` until it is destroyed.
GtkWidget* create(std::shared_ptr<Sidecar> sidecar);

// From now until `host` is destroyed, shows the sheet over `host` whenever `presentEngineSetup`
// becomes true (at once when it is), and closes it when it becomes false. Binding the same host
// again changes nothing.
void bind(GtkWindow* host, std::shared_ptr<Sidecar> sidecar);

// The sheet bound to `host` while it is up; nothing otherwise.
GtkWindow* shown(GtkWindow* host);

}

}
