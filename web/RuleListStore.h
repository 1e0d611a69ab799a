#pragma once

// A store of compiled content-rule lists, kept on disk between launches and addressed by
// identifier. `FilterStore` is the web engine's store in one folder; tests put their own store
// behind the same interface to count and script what the store does.
//
// Every operation is asynchronous: it returns at once and calls its completion exactly once,
// later, on the main loop.

#include "core/base/Expected.h"
#include "web/GRef.h"

#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumora {

// One compiled list. The filter is null for lists of a store that is not the engine's.
class RuleList {
public:
    RuleList(std::string identifier, GRef<WebKitUserContentFilter> filter)
        : m_identifier(std::move(identifier))
        , m_filter(std::move(filter))
    {
    }
    const std::string& identifier() const { return m_identifier; }
    WebKitUserContentFilter* filter() const { return m_filter.get(); }

private:
    std::string m_identifier;
    GRef<WebKitUserContentFilter> m_filter;
};

struct RuleListError {
    enum class Kind {
        NotFound,      // no list under the identifier, or one compiled by another engine version
        CompileFailed, // the engine refused to compile or store the rules
        Other,
    };
    Kind kind = Kind::Other;
    std::string message;
};

using RuleListResult = Expected<std::shared_ptr<const RuleList>, RuleListError>;

class RuleListStore {
public:
    virtual ~RuleListStore() = default;

    virtual void lookUp(const std::string& identifier, std::function<void(RuleListResult)> done) = 0;
    virtual void compile(const std::string& identifier, const std::string& rules, std::function<void(RuleListResult)> done) = 0;
    // The identifiers of every list in the store; empty when it cannot tell.
    virtual void identifiers(std::function<void(std::vector<std::string>)> done) = 0;
    // Removes one list; a failure is reported as false.
    virtual void remove(const std::string& identifier, std::function<void(bool)> done) = 0;
};

// The engine's store in `folder` (lists are files named "ContentRuleList-" and the identifier).
// The folder is made, private, when it does not exist; an unusable folder shows when compiling.
class FilterStore final : public RuleListStore {
public:
    explicit FilterStore(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return m_folder; }

    void lookUp(const std::string& identifier, std::function<void(RuleListResult)> done) override;
    void compile(const std::string& identifier, const std::string& rules, std::function<void(RuleListResult)> done) override;
    void identifiers(std::function<void(std::vector<std::string>)> done) override;
    void remove(const std::string& identifier, std::function<void(bool)> done) override;

private:
    std::filesystem::path m_folder;
    GRef<WebKitUserContentFilterStore> m_store;
};

}
