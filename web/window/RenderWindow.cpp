/*
 * Shows a page in an undecorated window that takes no focus or clicks, placed at the top-left
 * corner of a monitor's work area, and reports where the window server has put it. The window
 * holds either a LumoraRenderViewport, which gives a web view its layout's logical size and draws
 * it scaled down to fit the work area, or outside content that goes back to its owner on close. On
 * X11, hints set at realize keep the window off the taskbar and pager, unfocused and moved to the
 * margin. show empties the input region and asks for above and sticky state. After close, every
 * query reports a closed, empty window.
 */
#include "web/window/RenderWindow.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include <algorithm>
#include <charconv>
#include <cmath>

// The render window's child: allocates its one child at a logical size of its own and draws it
// scaled to the size it shows at. A GSK transform, never a smaller allocation: the allocation is
// the page's viewport.
struct LumoraRenderViewport {
    // Must stay first, so that a widget pointer can be cast to this struct.
    GtkWidget parent;
    // The scaled child, unparented on dispose or when the window closes.
    GtkWidget* child;
    // The size the child is allocated, its page's viewport.
    int logicalWidth;
    int logicalHeight;
    // The size this widget measures at, which the window takes on as its own size.
    int displayWidth;
    int displayHeight;
};

struct LumoraRenderViewportClass {
    GtkWidgetClass parent;
};

G_DEFINE_TYPE(LumoraRenderViewport, lumora_render_viewport, GTK_TYPE_WIDGET)

namespace {

// A plain cast, valid only for widgets of this type.
LumoraRenderViewport* viewportOf(GtkWidget* widget)
{
    return reinterpret_cast<LumoraRenderViewport*>(widget);
}

// Reports the display size as both minimum and natural, whatever the other dimension, with no
// baseline.
void viewportMeasure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int* minimumBaseline,
    int* naturalBaseline)
{
    auto* self = viewportOf(widget);
    *minimum = *natural = orientation == GTK_ORIENTATION_HORIZONTAL ? self->displayWidth : self->displayHeight;
    *minimumBaseline = *naturalBaseline = -1;
}

// One factor, taken from the widths, scales both axes: a logical width of 1280 shown at 640 gives
// 0.5. Without a child or with a zero logical size nothing is allocated, which also avoids
// dividing by zero.
void viewportAllocate(GtkWidget* widget, int width, int, int)
{
    auto* self = viewportOf(widget);
    if (!self->child || self->logicalWidth <= 0 || self->logicalHeight <= 0)
        return;
    float scale = static_cast<float>(width) / static_cast<float>(self->logicalWidth);
    gtk_widget_allocate(self->child, self->logicalWidth, self->logicalHeight, -1, gsk_transform_scale(nullptr, scale, scale));
}

// The child is unparented before the parent class disposes, and cleared so a second dispose does
// nothing.
void viewportDispose(GObject* object)
{
    auto* self = viewportOf(GTK_WIDGET(object));
    if (self->child) {
        gtk_widget_unparent(self->child);
        self->child = nullptr;
    }
    G_OBJECT_CLASS(lumora_render_viewport_parent_class)->dispose(object);
}

}

static void lumora_render_viewport_class_init(LumoraRenderViewportClass* klass)
{
    GTK_WIDGET_CLASS(klass)->measure = viewportMeasure;
    GTK_WIDGET_CLASS(klass)->size_allocate = viewportAllocate;
    G_OBJECT_CLASS(klass)->dispose = viewportDispose;
}

// Starting at 1 keeps the scale division defined before any geometry is set.
static void lumora_render_viewport_init(LumoraRenderViewport* self)
{
    self->child = nullptr;
    self->logicalWidth = self->logicalHeight = 1;
    self->displayWidth = self->displayHeight = 1;
    // Clips the child's drawing to this widget's bounds.
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

namespace lumora {

namespace {

constexpr int workAreaMargin = 12;

// Whole points from 1 to 100000; a non-finite length gives 1.
int wholePoints(double length)
{
    return std::isfinite(length) ? static_cast<int>(std::clamp(std::round(length), 1.0, 100000.0)) : 1;
}

// On X11 this is the work area, without panels; other backends use the monitor's full geometry,
// and no monitor gives an empty rectangle at 0, 0.
GdkRectangle workAreaOf(GdkMonitor* monitor)
{
    GdkRectangle area {};
    if (!monitor)
        return area;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_MONITOR(monitor)) {
        gdk_x11_monitor_get_workarea(monitor, &area);
        return area;
    }
#endif
    gdk_monitor_get_geometry(monitor, &area);
    return area;
}

#ifdef GDK_WINDOWING_X11
struct X11Window {
    Display* display = nullptr;
    Window window = 0;
    // The surface's scale factor, which turns GDK's logical coordinates into X's device pixels.
    int scale = 1;
};

std::optional<X11Window> x11Window(GtkWindow* window)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return std::nullopt;
    GdkDisplay* display = gdk_surface_get_display(surface);
    return X11Window { gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface), gdk_surface_get_scale_factor(surface) };
}
#endif

}

RenderWindow::RenderWindow(WebKitWebView* webView, GdkMonitor* monitor, const Geometry& layout)
    : RenderWindow(monitor, title)
{
    // Aligned to the start, so the viewport keeps its measured size instead of stretching to the
    // window.
    m_viewport = GTK_WIDGET(g_object_new(lumora_render_viewport_get_type(), nullptr));
    gtk_widget_set_halign(m_viewport, GTK_ALIGN_START);
    gtk_widget_set_valign(m_viewport, GTK_ALIGN_START);
    // The child is recorded before it is parented, so measuring and allocating can find it.
    viewportOf(m_viewport)->child = GTK_WIDGET(webView);
    gtk_widget_set_parent(GTK_WIDGET(webView), m_viewport);
    gtk_window_set_child(m_window, m_viewport);
    setGeometry(layout);
}

RenderWindow::RenderWindow(GtkWidget* content, GdkMonitor* monitor, std::string_view windowTitle)
    : RenderWindow(monitor, windowTitle)
{
    m_content = content;
    gtk_widget_set_halign(content, GTK_ALIGN_START);
    gtk_widget_set_valign(content, GTK_ALIGN_START);
    gtk_window_set_child(m_window, content);
}

// The shared setup both public constructors delegate to, with the work area read once from the
// monitor.
RenderWindow::RenderWindow(GdkMonitor* monitor, std::string_view windowTitle)
    : m_workArea(workAreaOf(monitor))
{
    m_window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(m_window, std::string(windowTitle).c_str());
    gtk_window_set_decorated(m_window, FALSE);
    // Not resizable: the window takes exactly its child's size, and follows it when it changes.
    gtk_window_set_resizable(m_window, FALSE);
    gtk_widget_set_opacity(GTK_WIDGET(m_window), opacity);
    // Takes the window out of pointer picking, so its widgets get no pointer events.
    gtk_widget_set_can_target(GTK_WIDGET(m_window), FALSE);

    // Hints that must be on the X window before it is mapped.
    g_signal_connect(m_window, "realize", G_CALLBACK(+[](GtkWidget*, gpointer self) { static_cast<RenderWindow*>(self)->applyHints(); }), this);
}

void RenderWindow::setTransientFor(GtkWindow* parent)
{
    if (!m_closed)
        gtk_window_set_transient_for(m_window, parent);
}

RenderWindow::~RenderWindow()
{
    close();
}

double RenderWindow::fitScale(double frameWidth, double frameHeight, double workWidth, double workHeight)
{
    // Never above 1. A 1920×1080 frame in a 1600×900 work area gives min(1, 1576/1920 ≈ 0.82,
    // 876/1080 ≈ 0.81), about 0.81.
    double scale = std::min({ 1.0, (workWidth - 2 * workAreaMargin) / frameWidth, (workHeight - 2 * workAreaMargin) / frameHeight });
    // A work area smaller than its margins still shows a sliver of the page.
    return std::isfinite(scale) && scale > 0 ? scale : 1.0 / 64;
}

void RenderWindow::setGeometry(const Geometry& layout)
{
    // A window with outside content has no viewport, so this does nothing for it.
    if (m_closed || !m_viewport)
        return;
    double k = fitScale(layout.frameWidth, layout.frameHeight, m_workArea.width, m_workArea.height);
    auto* viewport = viewportOf(m_viewport);
    viewport->logicalWidth = layout.allocatedWidth;
    viewport->logicalHeight = layout.allocatedHeight;
    // The logical size comes from the allocated size and the shown size from the frame size times
    // k, so the two need not match.
    viewport->displayWidth = wholePoints(layout.frameWidth * k);
    viewport->displayHeight = wholePoints(layout.frameHeight * k);
    gtk_widget_queue_resize(m_viewport);
}

void RenderWindow::applyHints()
{
#ifdef GDK_WINDOWING_X11
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(m_window));
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return;
    // User time 0: the window manager does not give the window the focus when it maps.
    gdk_x11_surface_set_user_time(surface, 0);
    gdk_x11_surface_set_skip_taskbar_hint(surface, TRUE);
    gdk_x11_surface_set_skip_pager_hint(surface, TRUE);
    // Moves the window to the work area's origin plus the margin, scaled to device pixels.
    if (auto x = x11Window(m_window))
        XMoveWindow(x->display, x->window, (m_workArea.x + workAreaMargin) * x->scale, (m_workArea.y + workAreaMargin) * x->scale);
#endif
}

void RenderWindow::applyStateHints()
{
#ifdef GDK_WINDOWING_X11
    auto x = x11Window(m_window);
    if (!x)
        return;
    // Above other windows and on every desktop, asked of the window manager as EWMH says; GDK
    // rewrites the state property itself when it maps the window.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = x->window;
    event.xclient.message_type = XInternAtom(x->display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // add
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(x->display, "_NET_WM_STATE_ABOVE", False));
    event.xclient.data.l[2] = static_cast<long>(XInternAtom(x->display, "_NET_WM_STATE_STICKY", False));
    event.xclient.data.l[3] = 1; // from an application
    // Sent to the root window with the substructure masks, the way EWMH expects state requests.
    XSendEvent(x->display, DefaultRootWindow(x->display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(x->display);
#endif
}

void RenderWindow::show()
{
    if (m_closed)
        return;
    // Never gtk_window_present: presenting activates the window and takes the input focus.
    gtk_widget_set_visible(GTK_WIDGET(m_window), TRUE);
    // An empty input region lets clicks fall through to the windows below.
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(m_window))) {
        cairo_region_t* nothing = cairo_region_create();
        gdk_surface_set_input_region(surface, nothing);
        cairo_region_destroy(nothing);
    }
    // Asked after mapping, since GDK rewrites the state property when it maps the window.
    applyStateHints();
}

void RenderWindow::close()
{
    if (m_closed)
        return;
    // Set first, so later calls, including the one from the destructor, return at once.
    m_closed = true;
    gtk_widget_set_visible(GTK_WIDGET(m_window), FALSE);
    if (m_viewport) {
        auto* viewport = viewportOf(m_viewport);
        // The web view is taken out of the viewport before the window is destroyed.
        if (viewport->child) {
            gtk_widget_unparent(viewport->child);
            viewport->child = nullptr;
        }
    }
    // Content that is not the window's own goes back to its owner, out of the window.
    if (m_content)
        gtk_window_set_child(m_window, nullptr);
    // Disconnects the realize handler, so it can no longer call into this object.
    g_signal_handlers_disconnect_by_data(m_window, this);
    gtk_window_destroy(m_window);
}

RenderWindow::Frame RenderWindow::frame() const
{
    if (m_closed)
        return {};
#ifdef GDK_WINDOWING_X11
    // On X11, the server's bounds in device pixels divided by the scale give logical units.
    // Otherwise the result is the widget size at the origin.
    if (auto bounds = serverBounds()) {
        double scale = 1;
        if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(m_window)))
            scale = gdk_surface_get_scale_factor(surface);
        return { bounds->x / scale, bounds->y / scale, bounds->width / scale, bounds->height / scale };
    }
#endif
    return { 0, 0, double(gtk_widget_get_width(GTK_WIDGET(m_window))), double(gtk_widget_get_height(GTK_WIDGET(m_window))) };
}

std::optional<RenderWindow::Frame> RenderWindow::serverBounds() const
{
    if (m_closed)
        return std::nullopt;
#ifdef GDK_WINDOWING_X11
    auto x = x11Window(m_window);
    if (!x)
        return std::nullopt;
    Window root = 0;
    int ignoredX = 0, ignoredY = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    // XGetGeometry's position is relative to the parent window, so the origin is translated to
    // root coordinates instead.
    if (!XGetGeometry(x->display, x->window, &root, &ignoredX, &ignoredY, &width, &height, &border, &depth))
        return std::nullopt;
    int left = 0, top = 0;
    Window child = 0;
    if (!XTranslateCoordinates(x->display, x->window, root, 0, 0, &left, &top, &child))
        return std::nullopt;
    return Frame { double(left), double(top), double(width), double(height) };
#else
    return std::nullopt;
#endif
}

std::string RenderWindow::describeBounds(const Frame& bounds)
{
    // Shortest round-trip text; whatever is no number reads 0.
    auto number = [](double value) {
        // Non-finite values and zeros, including −0, print as "0"; any other value prints its
        // shortest round-trip form, so 12.5 prints as "12.5".
        if (!std::isfinite(value) || value == 0)
            return std::string("0");
        char buffer[64];
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    };
    return "{X = " + number(bounds.x) + ", Y = " + number(bounds.y) + ", Width = " + number(bounds.width) + ", Height = "
        + number(bounds.height) + "}";
}

bool RenderWindow::isKey() const
{
    // Key means the window is GTK's active window.
    return !m_closed && gtk_window_is_active(m_window);
}

bool RenderWindow::isVisible() const
{
    // Needs both the widget's visible flag and its mapped state.
    return !m_closed && gtk_widget_get_visible(GTK_WIDGET(m_window)) && gtk_widget_get_mapped(GTK_WIDGET(m_window));
}

bool RenderWindow::isMapped() const
{
    if (m_closed)
        return false;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(m_window));
    // Checks the GDK surface's own mapped state rather than the widget's.
    return surface && gdk_surface_get_mapped(surface);
}

bool RenderWindow::isOnAScreen() const
{
    if (m_closed)
        return false;
    Frame own = frame();
    GListModel* monitors = gdk_display_get_monitors(gtk_widget_get_display(GTK_WIDGET(m_window)));
    for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
        // g_list_model_get_item returns a new reference, released once the geometry has been read.
        auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, i));
        GdkRectangle area {};
        gdk_monitor_get_geometry(monitor, &area);
        g_object_unref(monitor);
        // Strict comparisons: a frame only touching a monitor's edge does not count, and a
        // zero-sized frame never counts.
        bool meets = own.x < area.x + area.width && area.x < own.x + own.width && own.y < area.y + area.height
            && area.y < own.y + own.height;
        if (meets && own.width > 0 && own.height > 0)
            return true;
    }
    return false;
}

double RenderWindow::alpha() const
{
    // GTK keeps opacity in 8 bits (0.01 reads back as 3/255): the value asked for is reported.
    return m_closed ? 0 : opacity;
}

}
