/*
 * Creates and runs the near-invisible window of a capture copy. `create` picks a monitor, fits the
 * device host's scale to that monitor's work area and builds the window. The constructor keeps a
 * weak pointer to the board window. `show` records whether the board window was active. `close`,
 * which the destructor also calls, runs once and presents the board window again if it lost focus.
 */
#include "app/capture/CaptureWindow.h"

namespace lumora {

namespace {

GdkMonitor* monitorFor(GtkWindow* boardWindow)
{
    GdkDisplay* display = boardWindow ? gtk_widget_get_display(GTK_WIDGET(boardWindow)) : gdk_display_get_default();
    if (!display)
        return nullptr;
    if (boardWindow) {
        // The board window may have no surface yet, for instance before it is realized; the
        // display's first monitor is used then.
        if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(boardWindow))) {
            if (GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, surface))
                return monitor;
        }
    }
    GListModel* monitors = gdk_display_get_monitors(display);
    if (g_list_model_get_n_items(monitors) == 0)
        return nullptr;
    // g_list_model_get_item returns a new reference. It is dropped at once and the monitor is
    // returned borrowed, valid while the display keeps it.
    auto* first = GDK_MONITOR(g_list_model_get_item(monitors, 0));
    // The display keeps its monitors; the list hands out a reference of its own.
    g_object_unref(first);
    return first;
}

}

std::unique_ptr<CaptureWindow> CaptureWindow::create(DeviceHost& host, GtkWindow* boardWindow)
{
    GdkMonitor* monitor = monitorFor(boardWindow);
    if (!monitor)
        return nullptr;
    auto window = std::make_unique<RenderWindow>(host.widget().gobj(), monitor, title);
    Dimensions screen = host.resolved().screen();
    const GdkRectangle& area = window->workArea();
    double scale = RenderWindow::fitScale(screen.w, screen.h, area.width, area.height);
    // The host takes the fitted scale before the wrapper exists, so the device is laid out at that
    // size from the start.
    host.setScale(scale);
    return std::make_unique<CaptureWindow>(std::move(window), boardWindow, scale);
}

CaptureWindow::CaptureWindow(std::unique_ptr<RenderWindow> window, GtkWindow* boardWindow, double scale)
    : m_window(std::move(window))
    , m_boardWindow(boardWindow)
    , m_scale(scale)
{
    if (m_boardWindow) {
        // GLib clears m_boardWindow when the board window is destroyed, so later checks skip it.
        // The destructor removes the pointer only while it is still set.
        g_object_add_weak_pointer(G_OBJECT(m_boardWindow), reinterpret_cast<gpointer*>(&m_boardWindow));
        m_window->setTransientFor(m_boardWindow);
    }
}

CaptureWindow::~CaptureWindow()
{
    close();
    if (m_boardWindow)
        g_object_remove_weak_pointer(G_OBJECT(m_boardWindow), reinterpret_cast<gpointer*>(&m_boardWindow));
}

void CaptureWindow::show()
{
    m_boardWindowHadFocus = m_boardWindow && gtk_window_is_active(m_boardWindow);
    m_window->show();
}

void CaptureWindow::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_window->close();
    // The board window is presented again only when it was active at `show` and is not active now.
    if (m_boardWindowHadFocus && m_boardWindow && !gtk_window_is_active(m_boardWindow))
        gtk_window_present(m_boardWindow);
}

}
