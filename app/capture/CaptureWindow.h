#pragma once

// CaptureWindow: the window an offscreen copy of a pane is shown in while a light and dark pair is
// captured. GTK has no offscreen windows, and a web view that is not shown neither paints nor runs
// animation frames, so the copy's page would never report that it has drawn: the copy is shown,
// in a render window nobody is meant to see or use (undecorated, not resizable, opacity 0.01, no
// input, never presented, X11 user time 0, off the taskbar), titled "Lumora capture" and
// transient for the board window. On X11 it sits at the work area's top-left corner, 12 points in;
// elsewhere the compositor places it.
//
// It holds the copy's DeviceHost at the largest scale up to 1 at which the device fits the work
// area less 12 points on every side. Should the window take the keyboard focus from the board
// window on some display anyway, closing it gives the focus back.
//
// Main thread only.

#include "app/panes/DeviceHost.h"
#include "web/window/RenderWindow.h"

#include <gtk/gtk.h>

#include <memory>
#include <string_view>

namespace lumora {

class CaptureWindow {
public:
    static constexpr std::string_view title = "Lumora capture";

    // A window for `host` on the board window's monitor (else the display's first); nothing when
    // the display has no monitor. Not shown yet.
    static std::unique_ptr<CaptureWindow> create(DeviceHost& host, GtkWindow* boardWindow);
    ~CaptureWindow();
    CaptureWindow(const CaptureWindow&) = delete;
    CaptureWindow& operator=(const CaptureWindow&) = delete;

    // The host's scale in the window.
    double scale() const { return m_scale; }
    GtkWindow* window() const { return m_window->window(); }

    // Maps the window without activating it.
    void show();
    // Hides and destroys the window (the host's widget goes back to the host); safe twice.
    void close();

    CaptureWindow(std::unique_ptr<RenderWindow> window, GtkWindow* boardWindow, double scale);

private:
    std::unique_ptr<RenderWindow> m_window;
    GtkWindow* m_boardWindow = nullptr; // weak
    bool m_boardWindowHadFocus = false;
    double m_scale = 1;
    bool m_closed = false;
};

}
