#pragma once

// providers.json in the data folder: how the QC engine starts the provider program. An array of
// three entries, in this order: "ios-simulator", "system-webkit", "android-emulator", each
//   {"args": [id], "command": <provider program>, "fidelity": "real-engine" for system-webkit
//    else "real-mobile", "id": id, "renders": ["blink"] for android-emulator else ["webkit"]}
// The QC engine starts `command` with `args` and one verb, so the program receives exactly its
// engine word and verb. The application writes the file at every start and never reads it.

#include "core/base/JSON.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace lumora::ProviderRegistry {

inline constexpr std::string_view fileName = "providers.json";
inline constexpr std::string_view programName = "lumora-mac-providers";

// The entry of one engine word.
JSON entry(std::string_view id, const std::filesystem::path& command);
// The whole registry.
JSON document(const std::filesystem::path& command);

// The provider program beside the running executable (the folder of /proc/self/exe); nothing
// when that folder cannot be read. Whether the program is there is not tested.
std::optional<std::filesystem::path> defaultProgram();

}
