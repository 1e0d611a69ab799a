#pragma once

// The pane that a lumora-core command works on, from the command line:
//   --pane FILE|-   a pane document (from standard input for "-"), or else
//   the catalogue's default pane for --device and --browser (either may be left out);
// then single fields: --version --layout --posture --orientation --os --theme --navigation
// --keyboard --collapsed --tab-count N --keyboard-height N --viewport-fit V
// --interactive-widget V; and for resolution --scroll-y N and --adapt-fit cover|auto.

#include "core/Catalogue.h"
#include "core/Pane.h"
#include "tools/lumora-core/Command.h"

#include <optional>
#include <string>

namespace lumora::cli {

struct PaneFlags {
    Pane pane;
    double scrollY = 0;
    // Adapt the resolved pane to the page's viewport-fit: true for cover, false for auto.
    std::optional<bool> adaptCover;
};

// The parsed numbers of the command line: from_chars, the whole word, finite.
std::optional<double> parseNumber(const std::string& text);
std::optional<std::int64_t> parseInteger(const std::string& text);

// Reads a pane document from FILE or standard input ("-"); nullopt after printing why (the
// command then exits with ExitFailure).
std::optional<Pane> readPane(Context& c, const std::string& file);

// Consumes the pane flags above. On failure prints why and sets `exitCode` (ExitFailure for
// an unreadable pane, ExitUsage for a bad flag value).
std::optional<PaneFlags> readPaneFlags(Context& c, const Catalogue& catalogue, int& exitCode);

}
