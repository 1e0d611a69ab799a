#pragma once

// The work area of a window's monitor: the screen less its panels, which is what a window may
// fill.

#include <gtk/gtk.h>

#include <optional>

namespace lumora::MonitorWorkArea {

// The height of the work area of the monitor `window` is on (the first monitor while it is on
// none yet, or without a window); the monitor's whole height where the display has no work
// area; nothing without a monitor.
std::optional<int> height(GtkWindow* window);

}
