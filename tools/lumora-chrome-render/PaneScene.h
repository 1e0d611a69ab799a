#pragma once

// What the pane mode of lumora-chrome-render draws from: the pane, its resolved geometry and
// the values the application would take from the live page (colours, title, navigation state).

#include "chrome/Color.h"
#include "chrome/DesktopNativeResources.h"
#include "chrome/DrawContext.h"
#include "chrome/KeyboardTables.h"
#include "chrome/KeyboardView.h"
#include "core/Pane.h"
#include "core/ResolvedPane.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace lumora::render {

struct PaneScene {
    Pane pane;
    ResolvedPane resolved;
    std::optional<Color> page; // the page's colour under the chrome; none leaves it transparent
    Color tint;                // the page's edge colour
    Color fill;                // the bars' fill
    ColorScheme scheme = ColorScheme::Light; // the scheme the chrome is drawn in
    std::string host = "example.com";
    std::string title = "New tab";
    bool canGoBack = false;
    bool canGoForward = false;
    bool composited = false;
    std::set<std::string, std::less<>> only; // the pieces to draw
    std::shared_ptr<const KeyboardTables> keyboardTables; // of the tool's catalogue; null: the shared one
    std::optional<KeyboardBackdrop> keyboardBackdrop;     // the blurred page behind the keyboard
    std::shared_ptr<const DesktopNativeResources> desktopNativeResources; // of the tool's resources; null: the shared ones
};

}
