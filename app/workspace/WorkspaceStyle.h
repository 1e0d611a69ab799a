#pragma once

// The look of the board window: its colours (the workspace background in light and dark, indigo
// for the selection and linking, orange for warnings, readouts and status badges, green for a
// page drawn by the real engine), the text sizes of the pane cards, and our symbolic icons.
// Lengths are logical pixels, the points of the window's design.
//
// `install` readies gtkmm, libadwaita, the style classes below and the icons once per display;
// every view of the workspace calls it when it is made.

#include "chrome/kit/Color.h"

#include <gtk/gtk.h>

namespace lumora::WorkspaceStyle {

// The workspace background: 0.1, 0.11, 0.14 in dark and 0.925, 0.922, 0.894 in light.
inline constexpr Color darkBackground { 0.1, 0.11, 0.14, 1 };
inline constexpr Color lightBackground { 0.925, 0.922, 0.894, 1 };
// The system's indigo, orange and green.
inline constexpr Color indigo { 88.0 / 255, 86.0 / 255, 214.0 / 255, 1 };
inline constexpr Color orange { 1, 149.0 / 255, 0, 1 };
inline constexpr Color green { 52.0 / 255, 199.0 / 255, 89.0 / 255, 1 };

// Style classes.
inline constexpr const char* workspace = "lumora-workspace"; // the workspace background
inline constexpr const char* dark = "lumora-dark";           // on the workspace in dark
inline constexpr const char* card = "lumora-card";
inline constexpr const char* selected = "lumora-selected";   // on a selected card
inline constexpr const char* banner = "lumora-banner";
inline constexpr const char* badge = "lumora-badge";
inline constexpr const char* readoutCapsule = "lumora-readout-capsule";
inline constexpr const char* errorLine = "lumora-error-line";
inline constexpr const char* errorPanel = "lumora-error-panel";
inline constexpr const char* confirmation = "lumora-confirmation";

// Icon names of the drawn symbols (symbolic SVGs in the application's resources).
inline constexpr const char* exclamationTriangle = "lumora-exclamationmark-triangle-symbolic";
inline constexpr const char* sidebarRight = "lumora-sidebar-right-symbolic";
inline constexpr const char* checkmarkCircleFill = "lumora-checkmark-circle-fill-symbolic";
inline constexpr const char* clock = "lumora-clock-symbolic";
inline constexpr const char* ellipsis = "lumora-ellipsis-symbolic";
inline constexpr const char* expandVertical = "lumora-rectangle-expand-vertical-symbolic";
inline constexpr const char* compressVertical = "lumora-rectangle-compress-vertical-symbolic";
inline constexpr const char* plus = "lumora-plus-symbolic";

void install();

// The colour as GDK takes it.
GdkRGBA rgba(const Color& color, double opacity = 1);

}
