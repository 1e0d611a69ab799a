/*
 * Readies gtkmm and libadwaita once per process, then installs the inspector's CSS on the default
 * display. A data key on the display holds the provider, so each display gets it at most once. It
 * also keeps each accessible label as widget data, so that accessibleLabel can read it back.
 */
#include "app/inspector/InspectorStyle.h"

#include <adwaita.h>
#include <gtkmm/init.h>

namespace lumora::InspectorStyle {

namespace {

constexpr const char* accessibleLabelKey = "lumora-accessible-label";

// The column is laid out in logical pixels, which are the points of its design: a 280-point
// column is 280 pixels wide, and its 11, 10 and 9 point texts are 11, 10 and 9 pixels high.
constexpr const char* css = R"(
.lumora-inspector { font-size: 11px; }
.lumora-10pt { font-size: 10px; }
.lumora-9pt { font-size: 9px; }
.lumora-medium { font-weight: 500; }
.lumora-semibold { font-weight: 600; }
.lumora-regular { font-weight: 400; }
.lumora-inspector row > box.header { min-height: 36px; }
.lumora-orientation > button { padding: 2px 8px; min-height: 20px; }
)";

}

void install()
{
    // A function-local flag, so the toolkit set-up runs on the first call only; later calls go
    // straight to the display check.
    static bool gtkmmReady = false;
    if (!gtkmmReady) {
        Gtk::init_gtkmm_internals();
        adw_init();
        gtkmmReady = true;
    }
    GdkDisplay* display = gdk_display_get_default();
    // With no display yet nothing is installed, and a later call tries again; the provider stored
    // under the key is what keeps a second one off the same display.
    if (!display || g_object_get_data(G_OBJECT(display), "lumora-inspector-style"))
        return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // From here the display holds the provider's only reference, released with g_object_unref when
    // the display is finalized or the key is set again.
    g_object_set_data_full(G_OBJECT(display), "lumora-inspector-style", provider, g_object_unref);
}

void setAccessibleLabel(GtkWidget* widget, const std::string& label)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    // The widget owns this copy of the text; g_free releases it when the widget goes or the label
    // is set again.
    g_object_set_data_full(G_OBJECT(widget), accessibleLabelKey, g_strdup(label.c_str()), g_free);
}

std::optional<std::string> accessibleLabel(GtkWidget* widget)
{
    auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), accessibleLabelKey));
    // Null for a widget whose label was never set through setAccessibleLabel.
    if (!label)
        return std::nullopt;
    return std::string(label);
}

}
