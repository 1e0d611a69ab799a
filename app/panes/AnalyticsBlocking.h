#pragma once

// Analytics blocking as a pane uses it, and the test-and-QA-run test.
//
// In test and QA runs every new pane installs the analytics content rules and, beside them, the
// loopback-only rules, and loads nothing before both are in place; outside such runs panes load
// without them. The rules are compiled into the store in `<data folder>/content-rules` (a tool
// may name another folder) and shared by every pane of the process (see RuleListInstaller).

#include "core/base/TestOrQARun.h"
#include "web/RuleListInstaller.h"
#include "web/RuleListStore.h"

#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

class AnalyticsBlocking {
public:
    AnalyticsBlocking() = delete;

    static bool isTestOrQARun() { return lumora::isTestOrQARun(); }
    // "lumora-analytics-r27-" and the SHA-256 of the rule text in lowercase hexadecimal.
    static std::string ruleListIdentifier(std::string_view rules)
    {
        return RuleListInstaller::identifier(RuleListInstaller::analyticsPrefix, rules);
    }

    // The process's store: made on first use in the folder last set, else the default folder.
    static std::shared_ptr<RuleListStore> defaultStore();
    // Names the folder of the store that later calls of defaultStore() use (nothing: the
    // default); a store already made keeps its folder.
    static void setDefaultStoreFolder(std::optional<std::filesystem::path> folder);
    static std::filesystem::path defaultStoreFolder();

    // Nothing when the rules were added, else why not.
    using Done = std::function<void(std::optional<std::string> error)>;

    // Adds the analytics list for `filters` (nothing: the shipped blocklist) to the content
    // manager; `store` nothing means the default store.
    static void install(WebKitUserContentManager* contentManager, const std::optional<std::vector<std::string>>& filters,
        std::shared_ptr<RuleListStore> store, Done done);
    // The analytics list and then the loopback-only list, both from the default store.
    static void installForTestRun(WebKitUserContentManager* contentManager, Done done);
};

}
