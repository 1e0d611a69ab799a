#pragma once

// The pane a command line describes, read the same way by every tool that takes one:
//
//   --pane JSON|@FILE|-|FILE   a pane document: given inline (text starting with "{"), from a
//                              file ("@" and the path, or the path alone) or from standard input
//   --device D, --browser B    without --pane: the catalogue's default pane of that device and
//                              browser; with --pane: replace the pane's device or browser
//   --version V --layout L --posture P --orientation O --os V --theme T --navigation M
//   --keyboard --collapsed --tab-count N --keyboard-height N --viewport-fit V
//   --interactive-widget V     single fields of the pane
//   --scroll-y N               the page's scroll offset the pane is resolved at
//   --adapt-fit cover|auto     adapt the resolved pane to the page's viewport-fit choice
//
// A --posture is chosen as the inspector's posture picker chooses it: with an orientation, version
// and layout the posture has (the other flags still set their own). A --version whose browser
// version does not run on the pane's OS version takes the newest of the device's OS versions it
// runs on, and one without the pane's layout takes its default layout, unless --os or --layout
// name them.
//
// Without --pane, --device or --browser, a `selection` (the "selection" member of a resolved
// document) picks the device, browser and the other selected fields instead, so that a resolved
// document given to a tool is drawn for the pane it was resolved from.

#include "core/base/Expected.h"
#include "core/base/JSON.h"
#include "core/boards/Pane.h"
#include "core/catalogue/Catalogue.h"
#include "tools/common/Arguments.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::cli {

struct PaneRequest {
    Pane pane;
    double scrollY = 0;
    std::optional<bool> adaptFitCover; // --adapt-fit: true for "cover", false for "auto"
};

struct PaneOptionsError {
    int exitCode = 64; // 1 when a pane document could not be read or decoded, 64 for usage
    std::string message;
};

// Numbers of the command line: std::from_chars over the whole word; a number must be finite.
std::optional<double> parseNumber(const std::string& text);
std::optional<std::int64_t> parseInteger(const std::string& text);

// A pane document given as --pane takes it (inline JSON, @FILE, FILE, or "-" for `in`).
Expected<Pane, PaneOptionsError> readPaneDocument(const std::string& value, std::istream& in, const std::string& program);

// The options above, for help texts (lines of "[--flag ARG]" groups).
std::string_view paneOptionsUsage();

// True when `args` holds any of the options above.
bool hasPaneOptions(const Arguments& args);

// Consumes the options above from `args` and builds the pane. `in` is read for "--pane -".
Expected<PaneRequest, PaneOptionsError> readPaneOptions(Arguments& args, const Catalogue& catalogue, std::istream& in,
    const JSON& selection = JSON());

}
