#pragma once

// Counts a view as an engine observer of the Sidecar for exactly as long as it is mapped (shown
// in a shown window): +1 when it maps, −1 when it unmaps, so that opening and closing views in
// any order never leaves a count behind.

#include <gtk/gtk.h>

#include <memory>

namespace lumora {

class Sidecar;

void observeEnginesWhileShown(GtkWidget* view, std::weak_ptr<Sidecar> sidecar);

}
