#pragma once

// ConnectSection: the "Connect" group of the agent access settings: one row per agent client
// (Claude Code, Codex, Cursor) from which the user registers Lumora's MCP server with that
// client, removes the registration, or copies the terminal command that registers it.
//
// Stateless: every row shows the installer's and the Sidecar's values (ConnectRowState) and is
// updated in place when one of them changes; every button is a call into the installer or puts
// text on the clipboard. Each time the group comes on screen the installer re-reads installs.json,
// so a registration made in a terminal with the copied command shows from then on.

#include <gtk/gtk.h>

#include <memory>

namespace lumora {
class Sidecar;
}

namespace lumora::ConnectSection {

// The group, an AdwPreferencesGroup named "agent-connect-section", over the Sidecar's installer.
GtkWidget* create(std::shared_ptr<Sidecar> sidecar);

}
