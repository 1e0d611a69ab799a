#include "core/catalogue/Catalogue.h"

#include "core/base/ResourceBundle.h"

#include <unistd.h>

#include <mutex>
#include <unordered_set>

namespace lumora {

namespace {

constexpr std::string_view catalogueName = "lumora-catalogue";
constexpr std::string_view catalogueFolder = "catalogue";

// The default-browsers file: the first readable candidate of the application bundle, then the
// library bundle. Whatever goes wrong with the chosen file leaves the map empty; the other
// bundle is not tried then, so a broken application file is not silently masked.
std::map<std::string, std::string> loadDefaultBrowsers()
{
    std::map<std::string, std::string> result;
    for (const ResourceBundle& bundle : { ResourceBundle::application(), ResourceBundle::library() }) {
        if (!bundle.root())
            continue;
        auto path = *bundle.root() / "catalogue" / "default-browsers.json";
        if (::access(path.c_str(), R_OK) != 0)
            continue;
        auto bytes = readFileBytes(path, 1u << 20);
        if (!bytes)
            return result;
        auto value = JSON::decode(*bytes);
        if (!value || !value->isObject())
            return result;
        for (auto& [os, browser] : value->object()) {
            if (!browser.isString())
                return {};
            result.emplace(os, browser.string());
        }
        return result;
    }
    return result;
}

bool hasUniqueIDs(const JSON::Array& entries)
{
    std::unordered_set<std::string_view> ids;
    for (auto& entry : entries) {
        if (!ids.insert(Catalogue::entryID(entry)).second)
            return false;
    }
    return true;
}

bool isValidDocument(const JSON& raw)
{
    const JSON& schema = raw["schemaVersion"];
    if (!raw.isObject() || !schema.isNumber() || schema.number() != 1.0)
        return false;
    const JSON::Array& devices = raw["devices"].array();
    const JSON::Array& browsers = raw["browsers"].array();
    return !devices.empty() && !browsers.empty() && hasUniqueIDs(devices) && hasUniqueIDs(browsers);
}

// The process-wide state: one lock guarding the cached catalogue and the parse counter.
struct Shared {
    std::mutex lock;
    std::optional<Catalogue> cached;
    std::uint64_t parseCount = 0;
};

Shared& shared()
{
    static Shared instance; // created once, safely under concurrent first use
    return instance;
}

}

Expected<Catalogue, FileError> Catalogue::fromData(std::string_view data)
{
    auto raw = JSON::decode(data);
    if (!raw)
        return Unexpected(FileError::json(raw.error()));
    return fromDocument(std::move(*raw));
}

Expected<Catalogue, FileError> Catalogue::fromDocument(JSON raw)
{
    auto defaults = loadDefaultBrowsers();
    if (!isValidDocument(raw))
        return Unexpected(FileError::file(FileError::corruptFile));
    return Catalogue(std::move(raw), std::move(defaults));
}

Expected<Catalogue, FileError> Catalogue::bundled()
{
    {
        std::lock_guard guard(shared().lock);
        ++shared().parseCount;
    }
    auto path = ResourceBundle::application().find(catalogueName, "json", catalogueFolder);
    if (!path)
        path = ResourceBundle::library().find(catalogueName, "json", catalogueFolder);
    if (!path) {
        // Said with the path that was looked for: a program copied away from its resources must
        // tell which file it misses, and where.
        auto root = ResourceBundle::application().root();
        std::string expected = std::string(catalogueFolder) + "/" + std::string(catalogueName) + ".json";
        return Unexpected(FileError::file(FileError::noSuchFile,
            (root ? (*root / expected).string() : expected) + ": no such file (the catalogue that ships with Lumora)"));
    }
    auto bytes = readFileBytes(*path);
    if (!bytes)
        return Unexpected(std::move(bytes).error());
    return fromData(*bytes);
}

Expected<Catalogue, FileError> Catalogue::sharedBundled()
{
    Shared& state = shared();
    {
        std::lock_guard guard(state.lock);
        if (state.cached)
            return *state.cached;
    }
    // Parse without holding the lock; two threads may both parse, the first to store wins.
    auto parsed = bundled();
    if (!parsed)
        return parsed;
    std::lock_guard guard(state.lock);
    if (!state.cached)
        state.cached = std::move(*parsed);
    return *state.cached;
}

std::uint64_t Catalogue::bundledParseCount()
{
    std::lock_guard guard(shared().lock);
    return shared().parseCount;
}

const JSON& Catalogue::entry(std::string_view listKey, std::string_view id) const
{
    for (auto& candidate : list(listKey)) {
        if (entryID(candidate) == id)
            return candidate;
    }
    return JSON::null();
}

}
