#pragma once

// Small pieces the agent views (projects, connect, simulator settings) share.

#include <gtk/gtk.h>

#include <initializer_list>
#include <memory>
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

// Keeps `held` on `widget` under `key` for as long as the widget lives.
template<typename T>
void keep(GtkWidget* widget, const char* key, std::shared_ptr<T> held)
{
    g_object_set_data_full(G_OBJECT(widget), key, new std::shared_ptr<T>(std::move(held)),
        [](gpointer data) { delete static_cast<std::shared_ptr<T>*>(data); });
}

// What `keep` put under `key` on `widget` or on its nearest ancestor that has it; null without.
template<typename T>
std::shared_ptr<T> keptAbove(GtkWidget* widget, const char* key)
{
    for (; widget; widget = gtk_widget_get_parent(widget)) {
        if (auto* held = static_cast<std::shared_ptr<T>*>(g_object_get_data(G_OBJECT(widget), key)))
            return *held;
    }
    return nullptr;
}

}
