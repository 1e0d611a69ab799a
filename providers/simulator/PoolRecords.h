#pragma once

// The records the simulator pool, the operations on owned simulators, the render job and the
// status share: one entry per simulator the provider owns, the pool file that lists them, and the
// pool limits the application sets.
//
// Pool file simulators/pool.json in the data folder: a JSON array, one object per entry in pool
// order (the order of creation, which also breaks ties of equal `lastUsed`), each object with
// exactly the keys "deviceType", "lastUsed", "name", "runtime" and "udid", all required when
// reading; written pretty-printed with sorted keys.
//
// Pool settings: the "simulators" object of settings.json in the data folder, written by the
// application and only read here. A missing or malformed file, or a key that is missing or of
// another type, gives the defaults; numbers are clamped to their ranges.

#include "providers/simulator/SimulatorProviderError.h"

#include "core/base/Expected.h"
#include "core/base/JSON.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::IOSSimulatorProvider {

inline constexpr std::string_view poolNamePrefix = "tmp-lumora-mcp-";

// One owned simulator.
struct PoolEntry {
    std::string udid;       // as the simulator tool returned it
    std::string name;       // always begins with "tmp-lumora-mcp-"
    std::string deviceType; // identifier of its device type
    std::string runtime;    // identifier of its runtime
    double lastUsed = 0;    // creation or last use, seconds since 1970 (UTC), with fraction

    JSON toJSON() const;
    // The entry of a pool file object: every one of the five keys is required ("udid", "name",
    // "deviceType" and "runtime" texts, "lastUsed" a number); otherwise what is wrong with it.
    static Expected<PoolEntry, std::string> fromJSON(const JSON& object);
    bool operator==(const PoolEntry&) const = default;
};

struct PoolSettings {
    static constexpr int defaultMaxBooted = 1;
    static constexpr int defaultMaxKept = 2;
    static constexpr double defaultIdleShutdownSeconds = 300;

    int maxBooted = defaultMaxBooted;                         // owned simulators running at once, 1…4
    int maxKept = defaultMaxKept;                             // owned simulators kept, 1…8
    double idleShutdownSeconds = defaultIdleShutdownSeconds;  // 60…3600
    std::optional<std::string> guardCommand;                  // taken as written; checked when used

    bool operator==(const PoolSettings&) const = default;
};

// The settings from settings.json in the data folder. Never fails.
PoolSettings loadPoolSettings();

// MARK: Building blocks

// The settings read from the text of a settings file (any text: what is not a settings object
// gives the defaults).
PoolSettings poolSettings(std::string_view settingsFile);

// The pool file's text for `entries`.
std::string encodePool(const std::vector<PoolEntry>& entries);

// The entries of a pool file's text; a text that is not JSON, or not an array of complete
// entries, is the platform's decoding error.
Expected<std::vector<PoolEntry>, ProviderError> decodePool(std::string_view text);

}
