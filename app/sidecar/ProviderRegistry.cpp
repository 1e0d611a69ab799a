/*
 * Builds the provider registry JSON, one entry per engine word, all with the same program as
 * command. Also finds that program beside the running executable.
 */
#include "app/sidecar/ProviderRegistry.h"

#include "core/base/ResourceBundle.h"

namespace lumora::ProviderRegistry {

JSON entry(std::string_view id, const std::filesystem::path& command)
{
    // The id serves both as the entry's id and as its only argument.
    return JSON {
        { "id", id },
        { "command", command.string() },
        { "args", JSON::array({ JSON(id) }) },
        { "renders", JSON::array({ JSON(id == "android-emulator" ? "blink" : "webkit") }) },
        { "fidelity", id == "system-webkit" ? "real-engine" : "real-mobile" },
    };
}

JSON document(const std::filesystem::path& command)
{
    JSON::Array entries;
    // The order of this list is the order of the written array.
    for (std::string_view id : { "ios-simulator", "system-webkit", "android-emulator" })
        entries.push_back(entry(id, command));
    return JSON(std::move(entries));
}

std::optional<std::filesystem::path> defaultProgram()
{
    auto folder = ResourceBundle::executableDirectory();
    if (!folder)
        return std::nullopt;
    return *folder / std::string(programName);
}

}
