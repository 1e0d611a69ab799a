#pragma once

// How long an engine command may take before it is ended, one table for every kind of command
// (milliseconds; tools override entries):
//
//   list, cancel, remove, projects, presets, mcp   60 s   engines list/cancel/remove, projects,
//                                                         presets, mcp install/uninstall
//   install                                        300 s  without a line on standard output
//   run                                            600 s  one target of a QC run
//   announce                                        30 s  the agent-access server, until it
//                                                         announces its address
//
// A command of no listed kind has no limit. Pure value type.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

class CommandTimeouts {
public:
    struct Limit {
        double milliseconds = 0;
        // The limit restarts with every line on standard output (an install that still reports
        // progress is alive however long it takes).
        bool restartsOnOutput = false;
        bool operator==(const Limit&) const = default;
    };

    CommandTimeouts();

    // The kind of an engine command by its arguments ("engines list …" → "list"); empty for none.
    static std::string kindOf(const std::vector<std::string>& arguments);

    std::optional<Limit> limit(std::string_view kind) const;
    std::optional<Limit> limitFor(const std::vector<std::string>& arguments) const { return limit(kindOf(arguments)); }

    // Replaces one entry from "KIND=MS" (MS a positive number); false when the text is not one.
    bool override(std::string_view assignment);

private:
    std::map<std::string, Limit, std::less<>> m_limits;
};

}
