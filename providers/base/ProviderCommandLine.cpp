/*
 * Turns the two words after the program name into an engine and a verb. Each word must match a
 * fixed name exactly, and the pair is accepted only when that engine serves that verb. More or
 * fewer words, an unknown name or an unserved pair yields no call, and the caller then prints the
 * usage.
 */
#include "providers/base/ProviderCommandLine.h"

#include <utility>

namespace lumora {

namespace {

std::optional<ProviderEngine> engineNamed(std::string_view word)
{
    // Names are compared case-sensitively against engineName's text, so this list and engineName
    // must cover the same engines.
    for (ProviderEngine engine : { ProviderEngine::IOSSimulator, ProviderEngine::SystemWebKit, ProviderEngine::AndroidEmulator }) {
        if (word == engineName(engine))
            return engine;
    }
    return std::nullopt;
}

std::optional<ProviderVerb> verbNamed(std::string_view word)
{
    static constexpr std::pair<std::string_view, ProviderVerb> verbs[] = {
        { "status", ProviderVerb::Status },
        { "render", ProviderVerb::Render },
        { "text", ProviderVerb::Text },
        { "idle-watch", ProviderVerb::IdleWatch },
        { "sweep", ProviderVerb::Sweep },
        { "remove", ProviderVerb::Remove },
    };
    for (auto& [name, verb] : verbs) {
        if (word == name)
            return verb;
    }
    return std::nullopt;
}

// Status and render are served for every engine; the rest belong to one engine each.
bool serves(ProviderEngine engine, ProviderVerb verb)
{
    switch (verb) {
    case ProviderVerb::Status:
    case ProviderVerb::Render:
        return true;
    case ProviderVerb::Text:
        return engine == ProviderEngine::SystemWebKit;
    case ProviderVerb::IdleWatch:
    case ProviderVerb::Sweep:
    case ProviderVerb::Remove:
        // Text belongs to system-webkit alone, and idle-watch, sweep and remove to ios-simulator,
        // so "android-emulator sweep", for example, is refused.
        return engine == ProviderEngine::IOSSimulator;
    }
    return false;
}

}

std::string_view engineName(ProviderEngine engine)
{
    switch (engine) {
    case ProviderEngine::IOSSimulator:
        return "ios-simulator";
    case ProviderEngine::SystemWebKit:
        return "system-webkit";
    case ProviderEngine::AndroidEmulator:
        return "android-emulator";
    }
    return {};
}

std::optional<ProviderCall> parseProviderCall(std::span<const std::string_view> words)
{
    if (words.size() != 2)
        return std::nullopt;
    auto engine = engineNamed(words[0]);
    auto verb = verbNamed(words[1]);
    if (!engine || !verb || !serves(*engine, *verb))
        return std::nullopt;
    return ProviderCall { *engine, *verb };
}

}
