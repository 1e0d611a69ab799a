#pragma once

// ResolverError: why a pane could not be resolved against the catalogue, with ids the caller
// could use instead.
//
// Codes: "unknown_device", "unknown_posture", "unknown_browser", "unknown_version",
// "unknown_layout" and "invalid_combination". The first failing test of the resolution
// decides the code; suggestions are ranked by closeness for the unknown_* codes and listed in
// catalogue order for invalid_combination.

#include "core/base/JSON.h"

#include <string>
#include <vector>

namespace lumora {

struct ResolverError {
    static constexpr const char* unknownDevice = "unknown_device";
    static constexpr const char* unknownPosture = "unknown_posture";
    static constexpr const char* unknownBrowser = "unknown_browser";
    static constexpr const char* unknownVersion = "unknown_version";
    static constexpr const char* unknownLayout = "unknown_layout";
    static constexpr const char* invalidCombination = "invalid_combination";

    std::string code;
    std::vector<std::string> suggestions;

    ResolverError() = default;
    ResolverError(std::string code, std::vector<std::string> suggestions = {})
        : code(std::move(code))
        , suggestions(std::move(suggestions))
    {
    }

    bool operator==(const ResolverError&) const = default;

    // {"code": …, "suggestions": […]}
    JSON toJSON() const
    {
        JSON::Array list;
        for (auto& suggestion : suggestions)
            list.emplace_back(suggestion);
        return JSON { { "code", code }, { "suggestions", JSON(std::move(list)) } };
    }
};

}
