#pragma once

// A widget as it is drawn now, written to a PNG file: the widget's paintable snapshotted over the
// window background colour, rendered by the renderer of the widget's window. The widget must be
// shown in a mapped window and laid out.

#include <gtk/gtk.h>

#include <string>

namespace lumora::viewshot {

// Empty on success, else why the file could not be written.
std::string writeWidgetPNG(GtkWidget* widget, const std::string& path);

}
