#pragma once

// RenderWindow: the window a web view is shown in for work nobody watches: a system-WebKit render
// of the provider program, a capture's offscreen copy of a pane. WebKitGTK lays a page out, runs
// its timers and animation frames at full rate and takes snapshots only while the view is in a
// mapped window, so the work needs one on screen; nobody is meant to see it or use it.
//
// The window is undecorated and nearly transparent (opacity 0.01), takes no input (an empty input
// region), never takes the keyboard focus (X11 user time 0, shown with gtk_widget_set_visible and
// never presented), stays off the taskbar and pager, above other windows and on every desktop. It
// sits at the top-left corner of the work area, 12 points in.
//
// For a render, its one child allocates the web view at the page's layout size in CSS pixels
// (L × round(H·L/W)) and draws it scaled by a GSK transform into the frame, W × H points, itself
// shrunk by k (the frame fits the work area less 12 points on every side) when it would not fit.
// The page thus keeps its whole viewport however small the window is drawn. Other content (a
// pane's device host) lays itself out and the window takes its size.
//
// Main thread only.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

class RenderWindow {
public:
    static constexpr double opacity = 0.01;
    static constexpr std::string_view title = "Lumora render";

    // How the web view is laid out: the frame it is drawn in (points) and its allocation (CSS
    // pixels, the page's viewport).
    struct Geometry {
        double frameWidth = 0;
        double frameHeight = 0;
        int allocatedWidth = 1;
        int allocatedHeight = 1;

        // Any layout that names its frame (frameWidth, frameHeight) and allocation
        // (allocatedWidth(), allocatedHeight()).
        template<typename Layout>
        static Geometry of(const Layout& layout)
        {
            return { layout.frameWidth, layout.frameHeight, layout.allocatedWidth(), layout.allocatedHeight() };
        }
    };

    // A window for `webView` on `monitor`'s work area, laid out as `layout`; not shown yet.
    RenderWindow(WebKitWebView* webView, GdkMonitor* monitor, const Geometry& layout);
    template<typename Layout>
    RenderWindow(WebKitWebView* webView, GdkMonitor* monitor, const Layout& layout)
        : RenderWindow(webView, monitor, Geometry::of(layout))
    {
    }
    // A window titled `title` for `content`, which sizes itself; the window holds it until closed.
    RenderWindow(GtkWidget* content, GdkMonitor* monitor, std::string_view title);
    ~RenderWindow();
    RenderWindow(const RenderWindow&) = delete;
    RenderWindow& operator=(const RenderWindow&) = delete;

    GtkWindow* window() const { return m_window; }
    // The monitor's work area the window was placed for.
    const GdkRectangle& workArea() const { return m_workArea; }
    // The window belongs to `parent` (a capture's copy to its board window).
    void setTransientFor(GtkWindow* parent);

    // Lays the web view out anew: the window follows the new frame.
    void setGeometry(const Geometry& layout);
    template<typename Layout>
    void setLayout(const Layout& layout)
    {
        setGeometry(Geometry::of(layout));
    }

    // k: the frame fits the work area less 12 points on every side, and is never enlarged.
    static double fitScale(double frameWidth, double frameHeight, double workWidth, double workHeight);
    // Maps the window without activating it.
    void show();
    // Hides the window, takes the web view out of it and destroys it. Safe to call twice.
    void close();

    struct Frame {
        double x = 0, y = 0, width = 0, height = 0;
    };
    // Where the window is, in the display's logical pixels (points).
    Frame frame() const;
    // The X server's own idea of the window: its position on the root window and its size, in
    // device pixels; nothing off X11.
    std::optional<Frame> serverBounds() const;
    // "{X = …, Y = …, Width = …, Height = …}"
    static std::string describeBounds(const Frame& bounds);

    // Whether it holds the keyboard focus.
    bool isKey() const;
    // Whether it is shown (visible, mapped).
    bool isVisible() const;
    // Whether its surface is mapped.
    bool isMapped() const;
    // Whether its frame meets one of the display's monitors.
    bool isOnAScreen() const;
    double alpha() const;

private:
    RenderWindow(GdkMonitor* monitor, std::string_view title);
    void applyHints();
    void applyStateHints();

    GtkWindow* m_window = nullptr;
    GtkWidget* m_viewport = nullptr; // a render's child
    GtkWidget* m_content = nullptr;  // other content
    GdkRectangle m_workArea {};
    bool m_closed = false;
};

}
