#pragma once

// SimulatorChoices: what the simulator controls of the iOS Simulator engine row offer and say:
// the choices of the three pickers (kept and booted limits over the ranges the provider program
// accepts, the seven idle times shown in minutes), where a stored value stands among them, the
// row texts, and which guard-command text the field may hand to the Sidecar. Pure functions;
// SimulatorSettings builds the controls from them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::SimulatorChoices {

inline constexpr std::string_view keptLead = "Keeps up to";
inline constexpr std::string_view keptTitle = "Maximum simulators kept";
inline constexpr std::string_view keptTail = "simulators for reuse.";
inline constexpr std::string_view bootedLead = "Uses real iOS Safari in up to";
inline constexpr std::string_view bootedTitle = "Maximum booted simulators";
inline constexpr std::string_view bootedTail = "simulator(s).";
inline constexpr std::string_view idleLead = "Each is reused and shut down after";
inline constexpr std::string_view idleTitle = "Simulator idle shutdown";
inline constexpr std::string_view idleTail = "idle.";
inline constexpr std::string_view namesText = "They appear in simctl as \"tmp-lumora-mcp-…\".";
inline constexpr std::string_view guardPlaceholder = "Use an external budget tool";
inline constexpr std::string_view guardHelp
    = "Optional absolute path. The tool admits boots; Lumora reuses devices and deletes the least recently used above the kept limit.";
inline constexpr std::string_view removeTitle = "Remove Lumora simulators";
inline constexpr std::string_view removeHeading = "Remove Lumora simulators?";
inline constexpr std::string_view removeBody = "Only Lumora's own temporary simulators will be shut down and deleted.";

struct Choice {
    int value = 0; // what the Sidecar stores
    std::string label; // what the picker shows
    bool operator==(const Choice&) const = default;
};

// 1 to 8, as decimal numbers.
std::vector<Choice> keptChoices();
// 1 to 4.
std::vector<Choice> bootedChoices();
// 60, 120, 300, 600, 900, 1800 and 3600 seconds, each as its whole minutes and " min".
std::vector<Choice> idleChoices();

// The position of `value` among `choices`; nothing for a value none offers (an idle time of 450
// seconds from an edited settings file), which the picker shows as no selection.
std::optional<std::size_t> position(const std::vector<Choice>& choices, int value);

// What the guard field commits: `draft` when it may be stored (empty, or beginning with "/"
// exactly as typed) and differs from `stored`; nothing otherwise, so that a relative or
// half-typed path never reaches the settings file.
std::optional<std::string> guardCommit(std::string_view draft, std::string_view stored);

}
