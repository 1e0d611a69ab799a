/*
 * Holds one time limit per kind of engine command, filled by the constructor. kindOf maps a
 * command's arguments to a kind name, limit looks that name up, and limitFor chains the two.
 * override parses a "KIND=MS" text and replaces only the milliseconds of an entry that already
 * exists, so the entry's restartsOnOutput flag stays as the constructor set it.
 */
#include "app/sidecar/CommandTimeouts.h"

#include <charconv>
#include <cmath>

namespace lumora {

CommandTimeouts::CommandTimeouts()
    : m_limits {
        { "list", { 60000 } },
        { "cancel", { 60000 } },
        { "remove", { 60000 } },
        { "projects", { 60000 } },
        { "presets", { 60000 } },
        { "mcp", { 60000 } },
        { "install", { 300000, true } },
        { "run", { 600000 } },
        { "announce", { 30000 } },
    }
{
}

// "engines" with one of four verbs yields the verb itself ("engines cancel" gives "cancel"), and
// both mcp verbs share "mcp". Empty arguments or any other command yield the empty kind, which has
// no entry, so limit returns nothing for it.
std::string CommandTimeouts::kindOf(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return {};
    const std::string& command = arguments[0];
    std::string verb = arguments.size() > 1 ? arguments[1] : std::string();
    if (command == "engines" && (verb == "list" || verb == "install" || verb == "cancel" || verb == "remove"))
        return verb;
    if (command == "run" || command == "projects" || command == "presets")
        return command;
    if (command == "mcp" && (verb == "install" || verb == "uninstall"))
        return "mcp";
    return {};
}

std::optional<CommandTimeouts::Limit> CommandTimeouts::limit(std::string_view kind) const
{
    auto found = m_limits.find(kind);
    if (found == m_limits.end())
        return std::nullopt;
    return found->second;
}

bool CommandTimeouts::override(std::string_view assignment)
{
    std::size_t equals = assignment.find('=');
    if (equals == std::string_view::npos)
        return false;
    std::string_view kind = assignment.substr(0, equals);
    std::string_view number = assignment.substr(equals + 1);
    auto found = m_limits.find(kind);
    double milliseconds = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), milliseconds);
    // Rejects an unknown kind (an empty one too, as in "=500"), unparsable text, trailing
    // characters ("500ms" stops early), infinity, NaN, zero and negatives, so "run=0" returns
    // false and leaves the table unchanged.
    if (found == m_limits.end() || error != std::errc() || end != number.data() + number.size()
        || !std::isfinite(milliseconds) || milliseconds <= 0)
        return false;
    found->second.milliseconds = milliseconds;
    return true;
}

}
