#pragma once

// SheetOwnerHeight: tells a sheet how tall the content of the window it belongs to is, so that
// the sheet never grows past it. The owner is the window the sheet is transient for (the sheet's
// own window when it has none); its content is what lies below its header bar. The height is
// read after each layout of the owner's surface and delivered from an idle of the main loop, so
// the callback never runs inside the layout that caused it, and never after the sheet is gone.
// Main thread only.

#include <gtk/gtk.h>

#include <functional>

namespace lumora::SheetOwnerHeight {

// Calls `changed` with the owner's content height once `sheet` is realized and after each
// layout of the owner, until `sheet` is destroyed.
void follow(GtkWindow* sheet, std::function<void(double)> changed);

// The height of `owner` below the bottom of its first header bar (its whole height without one).
double contentHeight(GtkWindow* owner);

}
