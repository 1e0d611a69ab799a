#pragma once

// The texts and steps behind the board window's controls: the board header's subtitle and zoom
// label, the zoom steps of the header's buttons and of the View menu, the status line, and the
// sidebar's entries (device symbols, platform labels, the device filter and the device a browser
// entry adds its pane on). Pure functions of their arguments; the views call them on every redraw.

#include "core/base/JSON.h"
#include "core/boards/Board.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::BoardControls {

// MARK: Header and status line

// "4 panes · Linked by scroll progress", "1 pane · Independent navigation".
std::string subtitle(const Board& board);
// "65% zoom": the zoom in per cent, truncated towards zero.
std::string zoomLabel(double zoom);

inline constexpr double zoomStep = 0.1;
inline constexpr double smallestZoom = 0.25;
// The header's buttons stop at 1.5, the View menu at 2.0.
inline constexpr double largestHeaderZoom = 1.5;
inline constexpr double largestMenuZoom = 2.0;
// Every card at its fit width (the zoom a new session starts at).
inline constexpr double fitZoom = 0.65;

// Plain additions on the stored value, never snapped to tenths.
double zoomedOut(double zoom);
double headerZoomedIn(double zoom);
double menuZoomedIn(double zoom);

// "Scroll, navigation and reload are linked" or "Panes move independently".
std::string_view linkingText(bool linking);
inline constexpr std::string_view engineStatus = "WebKit · native on Linux";
inline constexpr std::string_view captureSaved = "Capture saved";
// "Capture saved" while a capture is shown, else the notice, else the engine.
std::string statusText(const std::optional<std::filesystem::path>& captureURL, const std::optional<std::string>& notice);

// MARK: Browser bars

// The state "Toggle Browser Bars" and a card's bars button ask for, from the live toolbar state:
// "expanded" when the bars are collapsed, "collapsed" for every other state ("expanded", "none").
std::string_view toggledToolbarState(std::string_view toolbarState);

// MARK: Sidebar

// The symbol names (without the icon theme's prefix and suffix) of a device and of a board.
std::string_view deviceSymbol(const JSON& device);
std::string_view boardSymbol(const Board& board);
// "iOS", "iPadOS", …; any other platform unchanged.
std::string platformLabel(std::string_view platform);
// Whether a device's name contains `search` by case folding; every name contains the empty text.
bool deviceNameMatches(std::string_view name, std::string_view search);
// The devices whose name matches `search`, in catalogue order.
std::vector<JSON> filteredDevices(const JSON::Array& devices, std::string_view search);
// The device a browser entry adds its pane on: "pixel-10" for Android, "iphone-17" for iOS, and
// none for every other platform, so that the catalogue's default device for the browser is used
// (an iPhone would leave iPadOS and desktop browsers without a layout).
std::optional<std::string> browserDevice(const JSON& browser);

}
