#pragma once

// DesktopSystemBar: the operating system's own bar on a desktop pane — the macOS menu bar, or the
// Windows taskbar for a bar whose kind contains "taskbar". A fixed picture: the clock, date,
// network and battery never change and say nothing about the machine Lumora runs on.
//
// The theme is dark only when it is exactly "dark" ("system" draws the light bar). Texts are set
// in the system face, the taskbar clock in the desktop interface font.

#include "chrome/kit/DrawContext.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"

#include <array>
#include <string_view>

namespace lumora {

struct DesktopSystemBar {
    static constexpr std::array<std::string_view, 7> menuBarTitles = { "File", "Edit", "View", "History", "Bookmarks", "Window",
        "Help" };
    static constexpr std::string_view menuBarClock = "Fri 20 Nov  9:41";
    static constexpr std::string_view taskbarTime = "9:41";
    static constexpr std::string_view taskbarDate = "20/11/2026";

    Pane pane;
    ResolvedPane resolved;
    ChromeBar bar;

    // The browser named in the menu bar: "Chrome", "Firefox", "Microsoft Edge", else "Safari".
    static std::string_view browserName(std::string_view browserId);
    bool isTaskbar() const;

    // Draws the bar filling `frame`.
    void draw(const DrawContext&, const Rect& frame) const;

private:
    void drawMenuBar(const DrawContext&, const Rect& frame, const Color& ink) const;
    void drawTaskbar(const DrawContext&, const Rect& frame, const Color& ink) const;
};

}
