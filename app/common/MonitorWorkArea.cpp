/*
 * Picks the window's monitor, or the display's first monitor when there is no window or surface
 * monitor, and reads that monitor's height.
 */
#include "app/common/MonitorWorkArea.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace lumora::MonitorWorkArea {

std::optional<int> height(GtkWindow* window)
{
    GdkDisplay* display = window ? gtk_widget_get_display(GTK_WIDGET(window)) : gdk_display_get_default();
    if (!display)
        return std::nullopt;
    GdkSurface* surface = window ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
    GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_surface(display, surface) : nullptr;
    if (!monitor) {
        GListModel* monitors = gdk_display_get_monitors(display);
        if (g_list_model_get_n_items(monitors) > 0) {
            monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0));
            g_object_unref(monitor); // the list keeps it
        }
    }
    if (!monitor)
        return std::nullopt;
    GdkRectangle area {};
#ifdef GDK_WINDOWING_X11
    // Only X11 monitors give a work area here; on other backends the monitor's full geometry
    // height is returned, panels included.
    if (GDK_IS_X11_MONITOR(monitor)) {
        gdk_x11_monitor_get_workarea(monitor, &area);
        return area.height;
    }
#endif
    gdk_monitor_get_geometry(monitor, &area);
    return area.height;
}

}
