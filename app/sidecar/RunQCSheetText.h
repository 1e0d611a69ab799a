#pragma once

// RunQCSheetText: what the Run QC sheet and its result cards say and how tall they are, from the
// report and the catalogue: a card's title, chip, fidelity caption, check titles and item lines,
// its estimated height, the results list's and the sheet's heights, the scope line and the
// owner-height rule. Pure functions; whether a screenshot loads comes in as a predicate.

#include "core/base/JSON.h"
#include "core/catalogue/Catalogue.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::RunQCSheetText {

// "iPhone 17 · Safari 27 · light"
std::string targetTitle(const JSON& target, const Catalogue& catalogue);
// "error"; "n/a" for a target captured but not checked; else its status.
std::string chipStatus(const JSON& target);
// "Captured · not checked" for a target captured but not checked.
std::optional<std::string> chipLabel(const JSON& target);
// "Engine couldn't start", "Real device software · …", "Real engine · WebKit",
// "Layout match · drawn by …" or "Desktop browser engine".
std::string fidelityCaption(const JSON& target);
std::string checkTitle(const JSON& check);
// "Rule title · label — detail" (the rule's id removed from the detail), or "label — detail".
std::string itemText(const JSON& item, const Catalogue& catalogue);
// The thumbnail's file: with chrome, else plain, else the viewport screenshot.
std::string thumbnailPath(const JSON& target);

using Loads = std::function<bool(const std::string& path)>;
double estimatedHeight(const JSON& target, const Loads& loads);
// `screenHeight`: the monitor's work area height, nothing without a monitor.
double resultsHeight(const JSON& report, const Loads& loads, std::optional<double> screenHeight);
// Before the lower bound of 240 the frame applies.
double sheetHeight(const JSON& report, const Loads& loads, std::optional<double> screenHeight, bool engineUnavailable, bool running,
    double ownerHeight);
inline constexpr double minimumSheetHeight = 240;
// The owner height kept after a report of `reported`: changes of 1 point or less are ignored.
double ownerHeightAfter(double current, double reported);
// "Checks all N panes on the current board." or "Checks the 1 pane on the current board."
std::string scopeText(std::optional<std::size_t> panesOfActiveBoard);
// Without a board window, what the pickers make: "Checks 1 target: iPhone 17 · Safari · Light."
// ("Light and Dark" and 2 targets for the theme "both"); names that are empty are left out.
std::string pickedScopeText(std::string_view deviceName, std::string_view browserName, std::string_view theme);
// The height the sheet opens at: its estimate, or its content's natural height when that is
// taller, capped by the owner's content height less 32, and never below 240.
double openingHeight(double estimate, double contentHeight, double ownerHeight);

}
