#pragma once

// The command line of lumora-mac-providers: exactly two words, an engine and a verb. The QC
// engine starts the program this way for every status and render request; the application starts
// it only for the simulator sweeps. Anything else is a usage error, told on standard error with
// exit status 2 before any job is read.

#include <optional>
#include <span>
#include <string_view>

namespace lumora {

enum class ProviderEngine { IOSSimulator, SystemWebKit, AndroidEmulator };
enum class ProviderVerb { Status, Render, Text, IdleWatch, Sweep, Remove };

struct ProviderCall {
    ProviderEngine engine;
    ProviderVerb verb;

    bool operator==(const ProviderCall&) const = default;
};

// Ends with a newline; written to standard error as it is.
inline constexpr std::string_view providerUsage
    = "Usage: lumora-mac-providers <engine> status|render; ios-simulator idle-watch|sweep|remove; system-webkit text\n";

// The call the words after the program name ask for, or nullopt when they are not one the program
// serves. Engine and verb names are compared exactly: "Status" is not "status".
std::optional<ProviderCall> parseProviderCall(std::span<const std::string_view> words);

// "ios-simulator", "system-webkit", "android-emulator".
std::string_view engineName(ProviderEngine);

}
