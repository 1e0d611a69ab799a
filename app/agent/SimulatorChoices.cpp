/*
 * Builds the picker choice lists from an inclusive integer range or a fixed table of idle seconds,
 * finds where a stored value sits among them, and filters the guard-command draft before it may be
 * stored; no function keeps state.
 */
#include "app/agent/SimulatorChoices.h"

#include "app/sidecar/SettingsFile.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace lumora::SimulatorChoices {

namespace {

std::string decimal(int value)
{
    // Sixteen chars hold any 32-bit int with its sign, so the end pointer from to_chars is used
    // without checking its error code.
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

std::vector<Choice> range(int first, int last)
{
    std::vector<Choice> choices;
    // Both ends inclusive: range(1, 4) gives four choices labelled "1" to "4"; first above last
    // gives none.
    for (int value = first; value <= last; ++value)
        choices.push_back({ value, decimal(value) });
    return choices;
}

}

std::vector<Choice> keptChoices() { return range(SimulatorBudget::minKept, SimulatorBudget::maxKeptLimit); }

std::vector<Choice> bootedChoices() { return range(SimulatorBudget::minBooted, SimulatorBudget::maxBootedLimit); }

std::vector<Choice> idleChoices()
{
    static constexpr std::array seconds { 60, 120, 300, 600, 900, 1800, 3600 };
    std::vector<Choice> choices;
    for (int value : seconds)
        choices.push_back({ value, decimal(value / 60) + " min" });
    return choices;
}

std::optional<std::size_t> position(const std::vector<Choice>& choices, int value)
{
    auto found = std::find_if(choices.begin(), choices.end(), [value](const Choice& choice) { return choice.value == value; });
    if (found == choices.end())
        return std::nullopt;
    return std::size_t(found - choices.begin());
}

std::optional<std::string> guardCommit(std::string_view draft, std::string_view stored)
{
    // An unchanged draft also yields nothing, so Return on an untouched field saves no settings.
    if (!SimulatorBudget::acceptsGuardCommand(draft) || draft == stored)
        return std::nullopt;
    return std::string(draft);
}

}
