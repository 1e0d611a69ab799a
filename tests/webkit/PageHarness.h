#pragma once

// Runs lumora-page-harness scenarios against a private instance of the loopback fixture server
// (tests/support/FixtureServer.h) and reads back what the pages said.

#include "core/base/JSON.h"
#include "tests/support/FixtureServer.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lumora {
// Lets test failures show JSON values as text.
inline void PrintTo(const JSON& value, std::ostream* out) { *out << value.encode(); }
}

namespace lumora::test {

struct HarnessRun {
    int exitCode = -1;
    std::string errorOutput;
    std::vector<JSON> lines;

    // Page messages of a pane, in arrival order; with `type`, only those of that type.
    std::vector<JSON> messages(const std::string& pane = "a", const std::string& type = {}) const;
    // The harness lines (with their "t") of the messages of a type.
    std::vector<JSON> messageLines(const std::string& pane, const std::string& type) const;
    // The value of the step result with this label (null when missing or failed).
    JSON result(const std::string& label) const;
    std::string describe() const;
};

HarnessRun runHarness(const FixtureServer& server, const JSON& scenario, const std::vector<std::string>& extraArguments = {});

// Messages in an order of types, ignoring probes: e.g. {"leader","scroll","scroll"}.
std::vector<std::string> typesWithoutProbes(const std::vector<JSON>& messages);

}
