#pragma once

// Installs the content-rule lists of a web view: the analytics blocklist of every pane and of the
// provider program's renderer, and the loopback-only list of test and QA runs.
//
// A list is compiled once into a store under an identifier derived from its text (the prefix, a
// hyphen and the SHA-256 of the text in lowercase hexadecimal), so later launches find it there;
// within one process a cache keyed by the text hands it to further web views without touching the
// store. Web views that ask for the same text while it is still being prepared wait for that one
// preparation instead of starting their own. After a compilation, analytics lists of other texts
// are removed from the store, except the list of the shipped blocklist; no other entry of the
// store is ever touched. A compilation the engine refuses is retried once after 100 ms, with one
// line on standard error.
//
// Main thread only; completions run on the main loop.

#include "web/RuleListStore.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

class RuleListInstaller {
public:
    RuleListInstaller() = delete;

    static constexpr std::string_view analyticsPrefix = "lumora-analytics-r27";
    static constexpr std::string_view loopbackPrefix = "lumora-loopback-only";
    static constexpr unsigned retryDelayMilliseconds = 100;

    // `prefix` "-" and 64 lowercase hexadecimal digits of the SHA-256 of the text's bytes.
    static std::string identifier(std::string_view prefix, std::string_view rules);
    // The analytics entries this process may delete: exactly the prefix, or the prefix and "-".
    static bool isOwnedAnalyticsIdentifier(std::string_view identifier);

    // Called once the list is available, to add it to a web view's content manager.
    using Add = std::function<void(const std::shared_ptr<const RuleList>&)>;
    // Called last: nothing when the list was added, else the description of what failed.
    using Done = std::function<void(std::optional<std::string> error)>;

    // `filters`: URL filter patterns, or nothing for the shipped blocklist.
    static void installAnalytics(const std::optional<std::vector<std::string>>& filters,
        std::shared_ptr<RuleListStore> store, Add add, Done done);
    static void installLoopbackOnly(std::shared_ptr<RuleListStore> store, Add add, Done done);

    // What the installations of this process asked of their stores; for inspection and tests.
    struct Counters {
        std::size_t lookUps = 0;
        std::size_t compilations = 0;
        std::size_t removals = 0;
        std::size_t cacheHits = 0;
        bool operator==(const Counters&) const = default;
    };
    static Counters counters();
    // Forgets the cache and the counters (tests that start over with another store).
    static void resetForTesting();
};

}
