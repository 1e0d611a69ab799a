#pragma once

// Where a pane's website data (cookies, storage, caches) and the compiled content rules live.
//
// The data folder is the parent of the board folder (`$XDG_DATA_HOME/Lumora` by default).
// Normally every pane uses the engine's default website data; a process started with
// CFFIXED_USER_HOME set (a fixed test home) keeps all its panes in one persistent store under a
// fixed identifier, so that its panes share cookies with each other and with later runs.

#include "core/base/TestOrQARun.h"
#include "core/base/UUID.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace lumora {

struct WebsiteData {
    WebsiteData() = delete;

    static constexpr std::string_view fixedStoreIdentifier = "B7B65883-03F8-43D2-AC67-32C4B7C16C2A";

    // The fixed identifier when CFFIXED_USER_HOME is set and not empty; nothing otherwise.
    static std::optional<UUID> storeIdentifier(const ProcessEnvironment& environment);

    static std::filesystem::path dataFolder();
    // <data folder>/website-data/<identifier>
    static std::filesystem::path storeFolder(const std::filesystem::path& dataFolder, const UUID& identifier);
    // <data folder>/content-rules
    static std::filesystem::path contentRulesFolder(const std::filesystem::path& dataFolder);
};

}
