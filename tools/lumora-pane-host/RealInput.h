#pragma once

// Real pointer and keyboard input for the tool's window, sent through XTest to the X server, so
// that it reaches the panes exactly as a user's would (GTK cannot re-inject events into a
// widget). Points are given in a widget's own coordinates (a web view's are the page's CSS
// pixels) and follow every transform between it and the window. Needs GDK's X11 backend.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace lumora::panehost {

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

class RealInput {
public:
    // Nothing when the display is not an X11 one or has no XTest.
    static std::optional<RealInput> open();

    // The point (x, y) of `widget` on the screen, or nothing when the widget is not shown.
    std::optional<ScreenPoint> onScreen(GtkWidget* widget, double x, double y) const;
    // Moves the pointer there and clicks the primary button.
    void click(ScreenPoint point) const;
    // Presses and releases the key of an X keysym name ("Tab", "a", "Escape"); false when the
    // name names no key of the keyboard.
    bool key(const std::string& name) const;
    // Moves the pointer there and turns the wheel `steps` notches ("up", "down", "left" or
    // "right"), one every `intervalMilliseconds`, then calls `done`. False (and no call) for
    // an unknown direction.
    bool wheel(ScreenPoint point, int steps, const std::string& direction, std::function<void()> done) const;

    static constexpr unsigned intervalMilliseconds = 20;

private:
    explicit RealInput(void* display)
        : m_display(display)
    {
    }
    void moveTo(ScreenPoint point) const;

    void* m_display;
};

}
