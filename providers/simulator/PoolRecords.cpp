/*
 * Reads and writes the pool's stored records. `poolSettings` turns the text of a settings file
 * into limits, and each value that is missing, of another type or not usable keeps its default.
 * `loadPoolSettings` feeds it the bytes of the data folder's settings file. `encodePool` and
 * `decodePool` convert between entries and the pool file's JSON array through `PoolEntry::toJSON`
 * and `PoolEntry::fromJSON`, and a decode fails at the first bad entry.
 */
#include "providers/simulator/PoolRecords.h"

#include "providers/base/ProviderDataDirectory.h"
#include "providers/simulator/SimulatorCommandRunner.h"

#include "core/base/FileError.h"

#include <algorithm>
#include <cmath>

namespace lumora::IOSSimulatorProvider {

namespace {

// A number with an integral value, clamped to `low`…`high`; `fallback` for anything else.
int integralSetting(const JSON& value, int fallback, int low, int high)
{
    // A non-number or a fraction such as 2.5 gives `fallback`, and NaN fails this test too because
    // it never equals its own floor; an infinity passes and is clamped to `high`.
    if (!value.isNumber() || value.number() != std::floor(value.number()))
        return fallback;
    // Clamped as a double first, so that no value outside int's range is converted.
    return static_cast<int>(std::clamp(value.number(), static_cast<double>(low), static_cast<double>(high)));
}

// Every structural fault of the pool file becomes a corrupt-file error, with `detail` saying what
// was wrong.
ProviderError damagedPool(std::string detail)
{
    return FileError::file(FileError::corruptFile, "The simulator pool file is damaged: " + std::move(detail));
}

}

JSON PoolEntry::toJSON() const
{
    return JSON {
        { "udid", udid },
        { "name", name },
        { "deviceType", deviceType },
        { "runtime", runtime },
        { "lastUsed", lastUsed },
    };
}

Expected<PoolEntry, std::string> PoolEntry::fromJSON(const JSON& item)
{
    if (!item.isObject())
        return Unexpected(std::string("is not an object"));
    // The keys are checked in this order, so an item missing several of them reports only the
    // first.
    for (const char* key : { "udid", "name", "deviceType", "runtime" }) {
        if (!item[key].isString())
            return Unexpected("has no text \"" + std::string(key) + "\"");
    }
    if (!item["lastUsed"].isNumber())
        return Unexpected(std::string("has no number \"lastUsed\""));
    return PoolEntry { item["udid"].string(), item["name"].string(), item["deviceType"].string(), item["runtime"].string(),
        item["lastUsed"].number() };
}

PoolSettings poolSettings(std::string_view settingsFile)
{
    PoolSettings settings;
    // Text that is not JSON gives the defaults rather than an error.
    auto document = JSON::decode(settingsFile);
    if (!document)
        return settings;
    const JSON& simulators = (*document)["simulators"];
    // For example, maxBooted 7 gives 4, 0 gives 1, and 2.5 gives the default 1.
    settings.maxBooted = integralSetting(simulators["maxBooted"], PoolSettings::defaultMaxBooted, 1, 4);
    settings.maxKept = integralSetting(simulators["maxKept"], PoolSettings::defaultMaxKept, 1, 8);
    // Unlike the counts, a fraction is kept here, and 30 becomes 60.
    if (const JSON& idle = simulators["idleShutdownSeconds"]; idle.isNumber())
        settings.idleShutdownSeconds = std::clamp(idle.number(), 60.0, 3600.0);
    // Any text is taken as it stands here; `resolvedGuardCommand` checks it only when it is used.
    if (const JSON& guard = simulators["guardCommand"]; guard.isString())
        settings.guardCommand = guard.string();
    return settings;
}

PoolSettings loadPoolSettings()
{
    auto bytes = readFileBytes(dataDirectory() / settingsFileName);
    // A settings file that is missing or cannot be read gives the defaults, so this never fails.
    return bytes ? poolSettings(*bytes) : PoolSettings {};
}

std::string encodePool(const std::vector<PoolEntry>& entries)
{
    JSON::Array list;
    list.reserve(entries.size());
    for (const auto& entry : entries)
        list.push_back(entry.toJSON());
    return JSON(std::move(list)).encodePretty();
}

Expected<std::vector<PoolEntry>, ProviderError> decodePool(std::string_view text)
{
    auto document = JSON::decode(text);
    // Text that is not JSON at all is reported as a JSON error, not as a damaged pool.
    if (!document)
        return Unexpected(ProviderError(FileError::json(document.error())));
    if (!document->isArray())
        return Unexpected(damagedPool("it is not a list"));
    std::vector<PoolEntry> entries;
    for (const JSON& item : document->array()) {
        auto entry = PoolEntry::fromJSON(item);
        if (!entry)
            return Unexpected(damagedPool("entry " + decimalText(static_cast<long long>(entries.size())) + " " + entry.error()));
        entries.push_back(std::move(*entry));
    }
    return entries;
}

}
