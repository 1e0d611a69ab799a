#pragma once

// Small pieces the projects section and the project editor both build.

#include <gtk/gtk.h>

#include <initializer_list>
#include <string>

namespace lumora::ProjectViewParts {

// A label at the leading edge with the given style classes.
inline GtkWidget* leadingLabel(const std::string& text, std::initializer_list<const char*> classes = {})
{
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    for (const char* one : classes)
        gtk_widget_add_css_class(label, one);
    return label;
}

}
