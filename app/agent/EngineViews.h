#pragma once

// What the engine views (the Engines tab, the agent engine set-up sheet) share: being counted as
// an engine observer of the Sidecar for exactly as long as they are mapped (shown in a shown
// window), +1 when one maps and −1 when it unmaps, so that opening and closing views in any order
// never leaves a count behind; and an engine's row as a row of a boxed list.

#include "app/sidecar/EngineInstallRow.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace lumora {

class Sidecar;

void observeEnginesWhileShown(GtkWidget* view, std::weak_ptr<Sidecar> sidecar);

// The EngineInstallRow of `id`, padded as a list row; its accessible name is the engine's.
GtkWidget* engineListRow(const std::shared_ptr<Sidecar>& sidecar, const std::string& id, EngineInstallRow::Options options);

}
