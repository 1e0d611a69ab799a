#pragma once

// Where a pane's website data (cookies, storage, caches) and the compiled content rules live.
//
// The data folder is the process's (core/base/DataFolder.h): the application's, beside its QC
// engine files; in a test or QA run never the user's.
// Normally every pane uses the engine's default website data; a process started with
// CFFIXED_USER_HOME set (a fixed test home) keeps all its panes in one persistent store under a
// fixed identifier, so that its panes share cookies with each other and with later runs. Any
// other test or QA run keeps them in one store of its own data folder too (the engine's default
// store lives in the user's folders).

#include "core/base/TestOrQARun.h"
#include "core/base/UUID.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace lumora {

struct WebsiteData {
    WebsiteData() = delete;

    static constexpr std::string_view fixedStoreIdentifier = "B7B65883-03F8-43D2-AC67-32C4B7C16C2A";
    static constexpr std::string_view testRunStoreIdentifier = "0D7F66D6-A717-4F98-92A1-1350F68F18C4";

    // The fixed identifier when CFFIXED_USER_HOME is set and not empty; else the test-run one in
    // a test or QA run (by the environment and this process's arguments); nothing otherwise.
    static std::optional<UUID> storeIdentifier(const ProcessEnvironment& environment);

    static std::filesystem::path dataFolder();
    // <data folder>/website-data/<identifier>
    static std::filesystem::path storeFolder(const std::filesystem::path& dataFolder, const UUID& identifier);
    // <data folder>/content-rules
    static std::filesystem::path contentRulesFolder(const std::filesystem::path& dataFolder);
};

}
