/*
 * Reads the `simctl list --json` listing into an inventory of device types and available iOS
 * runtimes, sorted newest first by a version comparison that reads digit runs as numbers, and
 * builds the status record from it and the pool settings. `inventory` runs the tool and passes its
 * text to `inventoryFromListing`. `status` turns a failure or an empty inventory into the
 * unavailable record, so it never fails. `matchingRuntime` depends on that newest-first order to
 * return the newest match.
 */
#include "providers/simulator/SimulatorStatus.h"

#include "providers/simulator/PoolRecords.h"

#include <algorithm>
#include <cmath>

namespace lumora::IOSSimulatorProvider {

namespace {

constexpr std::string_view needsXcode = "Needs Xcode with an iOS simulator";
constexpr std::string_view emptyInventory = "No available iOS simulator runtime or device type";

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The elements of `list` when every one of them is an object; otherwise nothing.
std::vector<JSON> objects(const JSON& list)
{
    const auto& elements = list.array();
    // A single element that is not an object discards the whole array, so later code can index
    // every element as an object.
    if (!std::all_of(elements.begin(), elements.end(), [](const JSON& item) { return item.isObject(); }))
        return {};
    return elements;
}

JSON unavailable(std::string notes)
{
    return JSON {
        { "analyticsBlocking", false },
        { "available", false },
        { "needs", needsXcode },
        { "notes", std::move(notes) },
    };
}

}

int compareVersions(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    // Both texts are walked together; where both sit on a digit, whole digit runs compare as
    // numbers: for "18.10" against "18.9", 18 equals 18, the dots match, then "10" is longer than
    // "9", giving 1.
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t runA = i, runB = j;
            while (i < a.size() && isDigit(a[i]))
                ++i;
            while (j < b.size() && isDigit(b[j]))
                ++j;
            std::string_view numberA = a.substr(runA, i - runA), numberB = b.substr(runB, j - runB);
            // As numbers of any length: without leading zeros, the longer is larger.
            numberA.remove_prefix(std::min(numberA.find_first_not_of('0'), numberA.size()));
            numberB.remove_prefix(std::min(numberB.find_first_not_of('0'), numberB.size()));
            // With leading zeros stripped, "007" and "7" both become "7" and are equal; a run of
            // only zeros becomes empty.
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size() ? -1 : 1;
            if (int order = numberA.compare(numberB))
                return order < 0 ? -1 : 1;
            continue;
        }
        // A digit against a non-digit, or two non-digits, compares by byte, taken as unsigned so
        // bytes above 127 sort after ASCII.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // When one text runs out first, the longer one is newer: "18.1" sorts after "18".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

Expected<Inventory, ProviderError> inventoryFromListing(std::string_view listing)
{
    auto document = JSON::decode(listing);
    if (!document)
        return Unexpected(ProviderError(FileError::json(document.error())));
    if (!document->isObject())
        return Unexpected(ProviderError(SimulatorProviderError { "simctl returned an invalid inventory" }));

    Inventory inventory;
    inventory.deviceTypes = objects((*document)["devicetypes"]);
    for (const JSON& runtime : objects((*document)["runtimes"])) {
        const JSON& identifier = runtime["identifier"];
        // A runtime with a missing or non-boolean "isAvailable", or an identifier without ".iOS-",
        // is left out.
        if (runtime["isAvailable"].isBool() && runtime["isAvailable"].boolean() && identifier.isString()
            && identifier.string().find(".iOS-") != std::string::npos)
            inventory.runtimes.push_back(runtime);
    }
    // Newest first; runtimes of equal version keep the listing's order.
    std::stable_sort(inventory.runtimes.begin(), inventory.runtimes.end(), [](const JSON& a, const JSON& b) {
        return compareVersions(a["version"].string(), b["version"].string()) > 0;
    });
    return inventory;
}

Expected<Inventory, ProviderError> inventory(const Dependencies& dependencies, bool retryOnTimeout)
{
    auto listing = runChecked({ "simctl", "list", "--json" }, dependencies, retryOnTimeout, inventoryTimeout);
    if (!listing)
        return Unexpected(listing.error());
    return inventoryFromListing(listing->stdout);
}

std::string statusNotes(int maxBooted, double idleShutdownSeconds)
{
    // The settings keep the seconds within 60…3600; anything else is held to a range whose whole
    // numbers convert exactly.
    if (!(idleShutdownSeconds >= 0))
        idleShutdownSeconds = 0;
    idleShutdownSeconds = std::min(idleShutdownSeconds, 1e15);
    // 300 seconds gives "5 min" and 90 gives "90 sec"; a fractional 90.5 is cut to "90 sec", and
    // NaN, already set to 0, gives "0 min".
    std::string idle = std::fmod(idleShutdownSeconds, 60) == 0
        ? decimalText(static_cast<long long>(idleShutdownSeconds / 60)) + " min"
        : decimalText(static_cast<long long>(idleShutdownSeconds)) + " sec";
    return "Uses real iOS Safari in up to " + decimalText(maxBooted) + " simulator(s). Each is reused and shut down after "
        + idle + " idle. They appear in Xcode as \"" + std::string(poolNamePrefix) + "\u2026\".";
}

JSON status(const Dependencies& dependencies)
{
    auto found = inventory(dependencies, false);
    if (!found)
        return unavailable(found.error().describe());
    // A listing that parses but offers no device type or no runtime still counts as unavailable,
    // with a fixed note.
    if (found->deviceTypes.empty() || found->runtimes.empty())
        return unavailable(std::string(emptyInventory));
    PoolSettings settings = loadPoolSettings();
    // After the sort the newest runtime is first; a version that is not a string falls back to a
    // generic label.
    const JSON& version = found->runtimes.front()["version"];
    return JSON {
        { "analyticsBlocking", false },
        { "available", true },
        { "notes", statusNotes(settings.maxBooted, settings.idleShutdownSeconds) },
        { "version", version.isString() ? version.string() : std::string("iOS Simulator") },
    };
}

std::optional<JSON> matchingRuntime(const std::vector<JSON>& runtimes, std::optional<std::string_view> os)
{
    if (!os || os->empty())
        return runtimes.empty() ? std::nullopt : std::optional<JSON>(runtimes.front());
    for (const JSON& runtime : runtimes) {
        std::string_view version = runtime["version"].string();
        // "18" matches "18.2" but not "180", because the character after the prefix must be a full
        // stop; with runtimes newest first, "18" gets the newest 18.x.
        if (version == *os || (version.starts_with(*os) && version.size() > os->size() && version[os->size()] == '.'))
            return runtime;
    }
    return std::nullopt;
}

}
