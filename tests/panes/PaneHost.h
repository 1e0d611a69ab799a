#pragma once

// Runs lumora-pane-host on panes of the shipped catalogue and reads back what it printed.

#include "core/base/JSON.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {
inline void PrintTo(const JSON& value, std::ostream* out) { *out << value.encode(); }
}

namespace lumora::test {

// JSON text a test wrote; a test failure (and null) when it does not decode.
JSON parse(std::string_view text);

// The default pane of a catalogue device, showing `url`, with `changes` merged in. Panes are
// unlinked unless `changes` says otherwise, so that one pane's navigation stays its own. The
// shipped catalogue's, or that of the catalogue file `catalogue`.
JSON devicePane(const std::string& device, const std::string& url, const JSON& changes = JSON::emptyObject(),
    const std::string& catalogue = {});

struct PaneHostRun {
    int exitCode = -1;
    std::string errorOutput;
    std::vector<JSON> lines;

    // Lines of one event kind, of one pane (every pane when nothing).
    std::vector<JSON> events(const std::string& event, std::optional<int> pane = std::nullopt) const;
    // The final line of a pane (null when missing).
    JSON final(int pane) const;
    // The value of the eval step with this label (null when missing or failed).
    JSON result(const std::string& label) const;
    // The time of the first line of an event kind and pane that satisfies nothing more.
    std::optional<double> firstTime(const std::string& event, int pane, const std::string& call = {}) const;
    std::string describe() const;
};

struct PaneHostOptions {
    JSON steps;                            // null: no steps
    std::vector<std::string> arguments;    // further arguments
    std::vector<std::string> environment;  // "NAME=value" entries for the tool
    std::optional<std::string> filterStore; // nothing: a fresh private store
    std::optional<bool> linking;           // set: the panes form one board (--board) with this linking
};

PaneHostRun runPaneHost(const std::vector<JSON>& panes, const PaneHostOptions& options = {});

}
