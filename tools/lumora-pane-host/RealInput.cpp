/*
 * Fakes real X input through XTest: open succeeds only on an X11 GDK display with the extension,
 * onScreen turns a widget point into root-window pixels, and the other methods send pointer,
 * button and key events there, with wheel notches spaced on the main loop.
 */
#include "tools/lumora-pane-host/RealInput.h"

#include "app/panes/MainLoopTask.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

#include <cmath>
#include <memory>

namespace lumora::panehost {

namespace {

Display* xDisplay(void* display)
{
    return static_cast<Display*>(display);
}

}

std::optional<RealInput> RealInput::open()
{
    // Gives nothing unless the default GDK display is X11 and XTest answers; the reported version
    // is not used.
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return std::nullopt;
    Display* x = gdk_x11_display_get_xdisplay(display);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(x, &event, &error, &major, &minor))
        return std::nullopt;
    return RealInput(x);
}

std::optional<ScreenPoint> RealInput::onScreen(GtkWidget* widget, double x, double y) const
{
    // Maps the widget point to its native's coordinates, adds the surface offset, then translates
    // to the root window; an unmapped widget or one without a native gives nothing.
    GtkNative* native = gtk_widget_get_native(widget);
    if (!native || !gtk_widget_get_mapped(widget))
        return std::nullopt;
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    graphene_point_t out;
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out))
        return std::nullopt;
    // The window's widgets sit at an offset in its surface (client-side shadows, if any).
    double offsetX = 0, offsetY = 0;
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    double surfaceX = out.x + offsetX;
    double surfaceY = out.y + offsetY;
    // Keeps non-finite or far-off values from being rounded into int for Xlib.
    if (!std::isfinite(surfaceX) || !std::isfinite(surfaceY) || std::fabs(surfaceX) > 1e6 || std::fabs(surfaceY) > 1e6)
        return std::nullopt;
    Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(native));
    int rootX = 0, rootY = 0;
    Window child = 0;
    Display* display = xDisplay(m_display);
    XTranslateCoordinates(display, xid, DefaultRootWindow(display), static_cast<int>(std::lround(surfaceX)),
        static_cast<int>(std::lround(surfaceY)), &rootX, &rootY, &child);
    return ScreenPoint { rootX, rootY };
}

void RealInput::moveTo(ScreenPoint point) const
{
    Display* display = xDisplay(m_display);
    // Through a neighbouring point first, so that the pointer always moves (and enters).
    XTestFakeMotionEvent(display, -1, point.x + 1, point.y + 1, CurrentTime);
    XTestFakeMotionEvent(display, -1, point.x, point.y, CurrentTime);
}

void RealInput::click(ScreenPoint point) const
{
    Display* display = xDisplay(m_display);
    moveTo(point);
    // Button 1 down then up, after the move, so the click lands at the new place.
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

bool RealInput::key(const std::string& name) const
{
    Display* display = xDisplay(m_display);
    // An unknown keysym name, or one with no key in the current keymap, sends nothing and returns
    // false.
    KeySym symbol = XStringToKeysym(name.c_str());
    KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    return true;
}

bool RealInput::wheel(ScreenPoint point, int steps, const std::string& direction, std::function<void()> done) const
{
    // The core protocol's wheel buttons.
    unsigned button = direction == "up" ? 4 : direction == "down" ? 5 : direction == "left" ? 6 : direction == "right" ? 7 : 0;
    if (button == 0)
        return false;
    moveTo(point);
    XFlush(xDisplay(m_display));
    struct Turn {
        Display* display;
        unsigned button;
        int left;
        std::function<void()> done;
        // Sends one notch per call and reschedules itself; the shared pointer keeps the state
        // alive between calls. With steps 3, done runs on the fourth call; steps of zero or less
        // run it on the first.
        static void next(std::shared_ptr<Turn> turn)
        {
            if (turn->left <= 0) {
                turn->done();
                return;
            }
            --turn->left;
            XTestFakeButtonEvent(turn->display, turn->button, True, CurrentTime);
            XTestFakeButtonEvent(turn->display, turn->button, False, CurrentTime);
            XFlush(turn->display);
            MainLoopTask::detached(intervalMilliseconds, [turn] { next(turn); });
        }
    };
    auto turn = std::make_shared<Turn>(Turn { xDisplay(m_display), button, steps, std::move(done) });
    // The pointer arrives before the first notch.
    MainLoopTask::detached(intervalMilliseconds, [turn] { Turn::next(turn); });
    return true;
}

}
