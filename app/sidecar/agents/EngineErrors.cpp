/*
 * Turns a failed engine command's standard error into one readable message, preferring the last
 * JSON error object and otherwise taking the tail of the plain text.
 */
#include "app/sidecar/agents/EngineErrors.h"

#include "app/sidecar/agents/AgentText.h"

#include <vector>

namespace lumora {

std::optional<JSON> engineErrorObject(std::string_view errorText)
{
    std::vector<std::string> lines = agenttext::splitLines(errorText);
    // Scanned from the end so the last valid error line wins when several are printed.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->empty())
            continue;
        auto decoded = JSON::decode(*line);
        if (!decoded || !decoded->isObject())
            continue;
        const JSON& error = (*decoded)["error"];
        if (error.isObject() && error["message"].exists())
            return error;
    }
    return std::nullopt;
}

std::string engineErrorMessage(std::string_view errorText, std::string_view fallback)
{
    if (auto error = engineErrorObject(errorText)) {
        std::vector<std::string> lines { (*error)["message"].string() };
        std::vector<std::string> suggestions;
        for (const JSON& suggestion : (*error)["suggestions"].array()) {
            if (suggestion.isString() && !suggestion.string().empty())
                suggestions.push_back(suggestion.string());
        }
        if (!suggestions.empty())
            lines.push_back("Did you mean: " + agenttext::joined(suggestions, ", "));
        if (const std::string& hint = (*error)["hint"].string(); !hint.empty())
            lines.push_back(hint);
        return agenttext::joined(lines, "\n");
    }
    // Trimmed first so text made only of blanks and breaks gives the fallback.
    std::string text = agenttext::trimmed(errorText);
    if (text.empty())
        return std::string(fallback);
    std::vector<std::string> lines;
    for (std::string& line : agenttext::splitLines(text)) {
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    // Keeps the last three lines: five non-empty lines give lines three to five.
    if (lines.size() > 3)
        lines.erase(lines.begin(), lines.end() - 3);
    return agenttext::joined(lines, "\n");
}

}
