/*
 * Installs analytics rule lists into a WebKit user content manager through RuleListInstaller. They
 * are backed by one process-wide default store that is created lazily in a folder that can be
 * overridden. Only lists that have a filter are added to the manager.
 */
#include "app/panes/AnalyticsBlocking.h"

#include "app/panes/WebsiteData.h"
#include "web/GRef.h"

namespace lumora {

namespace {

struct Defaults {
    std::optional<std::filesystem::path> folder;
    std::shared_ptr<RuleListStore> store;
};

Defaults& defaults()
{
    static Defaults shared;
    return shared;
}

RuleListInstaller::Add adder(WebKitUserContentManager* contentManager)
{
    return [manager = GRef<WebKitUserContentManager>(contentManager)](const std::shared_ptr<const RuleList>& list) {
        if (list->filter())
            webkit_user_content_manager_add_filter(manager.get(), list->filter());
    };
}

}

std::filesystem::path AnalyticsBlocking::defaultStoreFolder()
{
    auto& shared = defaults();
    // Without an override, the folder is the content-rules folder under the website data folder.
    return shared.folder ? *shared.folder : WebsiteData::contentRulesFolder(WebsiteData::dataFolder());
}

void AnalyticsBlocking::setDefaultStoreFolder(std::optional<std::filesystem::path> folder)
{
    defaults().folder = std::move(folder);
}

std::shared_ptr<RuleListStore> AnalyticsBlocking::defaultStore()
{
    auto& shared = defaults();
    // The store is made once, so a folder set after this first call no longer changes it.
    if (!shared.store)
        shared.store = std::make_shared<FilterStore>(defaultStoreFolder());
    return shared.store;
}

void AnalyticsBlocking::install(WebKitUserContentManager* contentManager, const std::optional<std::vector<std::string>>& filters,
    std::shared_ptr<RuleListStore> store, Done done)
{
    RuleListInstaller::installAnalytics(filters, store ? std::move(store) : defaultStore(), adder(contentManager), std::move(done));
}

void AnalyticsBlocking::installForTestRun(WebKitUserContentManager* contentManager, Done done)
{
    GRef<WebKitUserContentManager> manager(contentManager);
    // The loopback-only list is installed only after the analytics install reports no error; on an
    // error, done receives it and the second step is skipped.
    install(contentManager, std::nullopt, nullptr, [manager, done = std::move(done)](std::optional<std::string> error) {
        if (error) {
            done(std::move(error));
            return;
        }
        RuleListInstaller::installLoopbackOnly(defaultStore(), adder(manager.get()), done);
    });
}

}
