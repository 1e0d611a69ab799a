#pragma once

// Whether real iOS Safari can be used here, and with which iOS version: the `ios-simulator status`
// answer of the provider program. It rests on one `simctl list --json` listing, whose inventory
// of installed device types and available iOS runtimes also feeds the render job's choice.
//
// Status record (printed with sorted keys):
//   available    {"analyticsBlocking": false, "available": true, "notes": <pool sentence>,
//                 "version": <the newest runtime's version>}
//   unavailable  {"analyticsBlocking": false, "available": false,
//                 "needs": "Needs Xcode with an iOS simulator", "notes": <why>}
// Status takes no provider lock: it only lists and reads the settings, so it answers while a
// render job runs.

#include "providers/simulator/IOSSimulatorDependencies.h"
#include "providers/simulator/SimulatorProviderError.h"

#include "core/base/Expected.h"
#include "core/base/JSON.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::IOSSimulatorProvider {

inline constexpr double inventoryTimeout = 12;

// What the listing offers. Device types are the listing's "devicetypes" unchanged; runtimes are
// the available iOS ones ("isAvailable" true, an "identifier" containing ".iOS-"), newest first.
// Either is empty when the listing's array is missing or holds anything but objects.
struct Inventory {
    std::vector<JSON> deviceTypes;
    std::vector<JSON> runtimes;
};

// Runs `simctl list --json` strictly (12 s; one retry after a time-out when asked) and reads it.
// Fails with the runner's errors, the JSON parser's error, or "simctl returned an invalid
// inventory" when the listing is not a JSON object.
Expected<Inventory, ProviderError> inventory(const Dependencies& dependencies, bool retryOnTimeout);

// The status record. Never fails: a failure is the unavailable record with its description.
JSON status(const Dependencies& dependencies);

// "Uses real iOS Safari in up to <maxBooted> simulator(s). Each is reused and shut down after
// <idle time> idle. They appear in Xcode as "tmp-lumora-mcp-…"." The idle time is in minutes
// ("5 min") when the seconds are a whole number of minutes, else in whole seconds ("90 sec").
std::string statusNotes(int maxBooted, double idleShutdownSeconds);

// The first runtime (newest first) whose "version" is `os` or begins with `os` and a full stop;
// with no OS, or an empty one, the first runtime; nothing when none matches.
std::optional<JSON> matchingRuntime(const std::vector<JSON>& runtimes, std::optional<std::string_view> os);

// MARK: Building blocks

// The inventory read from the listing's text.
Expected<Inventory, ProviderError> inventoryFromListing(std::string_view listing);

// Compares version texts with runs of digits taken as numbers ("18.10" is newer than "18.9"; "01"
// equals "1"); other characters compare by their bytes. Negative, 0 or positive.
int compareVersions(std::string_view a, std::string_view b);

}
