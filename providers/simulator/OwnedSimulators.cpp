/*
 * Manages the simulators this provider owns, through simctl JSON listings and an optional outside
 * guard command. Each shutdown, delete, boot and guard call first lists the devices again and
 * checks that the pool entry still names a device with the same udid and pool-prefixed name;
 * otherwise it fails with the identity-changed message. boot stops the least recently used running
 * owned simulators to stay within maxBooted. It then either hands the boot to the guard or runs
 * simctl boot and bootstatus, and with a guard runs its renew action afterwards. The guard program
 * is resolved again, with its ownership and permissions checked, before each call.
 */
#include "providers/simulator/OwnedSimulators.h"

#include "providers/simulator/SimulatorCommandRunner.h"
#include "providers/simulator/SimulatorLog.h"
#include "providers/simulator/SimulatorNames.h"

#include "core/base/UUID.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace lumora::IOSSimulatorProvider {

namespace {

// Compared with each listed device's "state" string; any other state counts as not running.
constexpr std::string_view bootedState = "Booted";

ProviderError failure(std::string_view message)
{
    return SimulatorProviderError { std::string(message) };
}

bool isBooted(const JSON& device)
{
    return device["state"].string() == bootedState;
}

// Keeps only the device objects, in listing order, and drops the runtime key each was listed
// under.
std::vector<JSON> withoutRuntimes(std::vector<ListedDevice> listed)
{
    std::vector<JSON> devices;
    devices.reserve(listed.size());
    for (ListedDevice& device : listed)
        devices.push_back(std::move(device.device));
    return devices;
}

// Owned by the effective user or by root; no other owner counts.
bool isOwnedByUserOrRoot(const struct stat& info)
{
    return info.st_uid == ::geteuid() || info.st_uid == 0;
}

// Whether the folders above the resolved guard `path` keep it where it is: whoever may change a
// folder may rename the file or a folder below it and put another in its place between our look
// and the run. Each folder must be the user's or root's and writable by neither group nor others,
// unless it is sticky (like /tmp) and the entry below it on the path is the user's or root's, which
// a sticky folder lets no one else rename or remove.
bool foldersGuard(const std::string& path, const struct stat& file)
{
    // below starts as the guarded file itself, which is the entry under the first folder checked.
    // Example: /opt/tools/guard checks /opt/tools, then /opt, then /, and the loop ends once / has
    // been checked.
    struct stat below = file;
    std::string folder = path;
    while (folder != "/") {
        std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos)
            return false;
        // A slash at position 0 leaves "/", so the root folder is checked rather than an empty
        // path.
        folder.resize(slash == 0 ? 1 : slash);
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !isOwnedByUserOrRoot(info))
            return false;
        bool othersMayChange = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (othersMayChange && !((info.st_mode & S_ISVTX) != 0 && isOwnedByUserOrRoot(below)))
            return false;
        below = info;
    }
    return true;
}

// The entry's device in `devices`, or nullptr.
const JSON* ownedDevice(const PoolEntry& entry, const std::vector<JSON>& devices)
{
    for (const JSON& device : devices) {
        if (isOwned(entry, device))
            return &device;
    }
    return nullptr;
}

}

// These names are the guard's subcommands and what guardAction parses back. The empty name for an
// out-of-range value matches no action.
std::string_view guardActionName(GuardAction action)
{
    switch (action) {
    case GuardAction::Boot:
        return "boot";
    case GuardAction::Renew:
        return "renew";
    case GuardAction::Done:
        return "done";
    }
    return "";
}

std::optional<GuardAction> guardAction(std::string_view name)
{
    for (GuardAction action : { GuardAction::Boot, GuardAction::Renew, GuardAction::Done }) {
        if (guardActionName(action) == name)
            return action;
    }
    return std::nullopt;
}

// Seconds allowed for one guard call; an out-of-range value gets the renew time of 30.
double guardTimeout(GuardAction action)
{
    switch (action) {
    case GuardAction::Boot:
        return 360;
    case GuardAction::Renew:
        return 30;
    case GuardAction::Done:
        return 210;
    }
    return 30;
}

bool isValidUUIDText(std::string_view text)
{
    return UUID::parse(text).has_value();
}

// Surrounding whitespace is trimmed; an unset or blank value gives defaultSimulatorOwner.
std::string simulatorOwner(const char* variable)
{
    std::string owner = variable ? trimmedWhitespace(variable) : std::string();
    return owner.empty() ? std::string(defaultSimulatorOwner) : owner;
}

std::string simulatorOwner()
{
    return simulatorOwner(std::getenv("LUMORA_SIMULATOR_OWNER"));
}

// Accepts only an absolute path whose real path meets every test: a regular file with an execute
// bit, executable by this process, owned by the user or root, writable by neither group nor
// others, and kept in place by its folders. The resolved real path is returned, and runGuard runs
// that path.
Expected<std::string, ProviderError> resolvedGuardCommand(std::string_view configured)
{
    if (!configured.starts_with('/'))
        return Unexpected(failure("simulators.guardCommand must be an absolute path or null"));
    const ProviderError unsafe = failure(
        "simulators.guardCommand must name an executable file owned by you or root and not writable by others");
    // The real path, so that what is checked is what runs: a symbolic link swapped after this
    // look cannot redirect the call.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(std::string(configured).c_str(), nullptr), &std::free);
    if (!real)
        return Unexpected(unsafe);
    struct stat info {};
    if (::stat(real.get(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0111) == 0
        || ::access(real.get(), X_OK) != 0)
        return Unexpected(unsafe);
    if (!isOwnedByUserOrRoot(info) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Unexpected(unsafe);
    if (!foldersGuard(real.get(), info))
        return Unexpected(failure(
            "simulators.guardCommand must lie in folders that only you or root can change"));
    return std::string(real.get());
}

// Example: Boot gives program, "boot", name, "--owner", owner, "--wait", "0". Renew stops after
// the owner, and Done passes only program, "done" and the name.
std::vector<std::string> guardArguments(const std::string& program, GuardAction action, std::string_view name,
    std::string_view owner)
{
    std::vector<std::string> arguments { program, std::string(guardActionName(action)), std::string(name) };
    if (action != GuardAction::Done) {
        arguments.emplace_back("--owner");
        arguments.emplace_back(owner);
    }
    if (action == GuardAction::Boot) {
        arguments.emplace_back("--wait");
        arguments.emplace_back("0");
    }
    return arguments;
}

// A decode failure becomes a JSON file error. Otherwise "devices" must be an object of arrays of
// objects, and one malformed runtime or device fails the whole listing with invalidMessage. Each
// device is kept with the runtime key it was listed under.
Expected<std::vector<ListedDevice>, ProviderError> listedDevices(std::string_view listing, std::string_view invalidMessage)
{
    auto document = JSON::decode(listing);
    if (!document)
        return Unexpected(ProviderError(FileError::json(document.error())));
    const JSON& runtimes = (*document)["devices"];
    if (!runtimes.isObject())
        return Unexpected(failure(invalidMessage));
    std::vector<ListedDevice> devices;
    for (const auto& [runtime, list] : runtimes.object()) {
        if (!list.isArray())
            return Unexpected(failure(invalidMessage));
        for (const JSON& device : list.array()) {
            if (!device.isObject())
                return Unexpected(failure(invalidMessage));
            devices.push_back({ runtime, device });
        }
    }
    return devices;
}

Expected<std::vector<JSON>, ProviderError> devicesFromListing(std::string_view listing, std::string_view invalidMessage)
{
    auto listed = listedDevices(listing, invalidMessage);
    if (!listed)
        return Unexpected(listed.error());
    return withoutRuntimes(std::move(*listed));
}

Expected<std::vector<ListedDevice>, ProviderError> listDevicesByRuntime(const Dependencies& dependencies)
{
    auto listing = runChecked({ "simctl", "list", "devices", "--json" }, dependencies, false, deviceListTimeout);
    if (!listing)
        return Unexpected(listing.error());
    return listedDevices(listing->stdout, "Simulator pool inventory was invalid");
}

Expected<std::vector<JSON>, ProviderError> listDevices(const Dependencies& dependencies)
{
    auto listed = listDevicesByRuntime(dependencies);
    if (!listed)
        return Unexpected(listed.error());
    return withoutRuntimes(std::move(*listed));
}

// The entry itself must look owned too: a udid that does not parse as a UUID, or a name without
// poolNamePrefix, never matches even when the device agrees. Both udid and name must be exactly
// equal, so a renamed device is no longer owned.
bool isOwned(const PoolEntry& entry, const JSON& device)
{
    return isValidUUIDText(entry.udid) && entry.name.starts_with(poolNamePrefix) && device["udid"].isString()
        && device["udid"].string() == entry.udid && device["name"].isString() && device["name"].string() == entry.name;
}

Expected<JSON, ProviderError> verifyOwned(const PoolEntry& entry, const Dependencies& dependencies)
{
    // Lists afresh on every call, so the check reflects the devices as they are now.
    auto devices = listDevices(dependencies);
    if (!devices)
        return Unexpected(devices.error());
    if (const JSON* device = ownedDevice(entry, *devices))
        return *device;
    return Unexpected(failure(identityChangedMessage));
}

Expected<std::vector<JSON>, ProviderError> ownedInventory(std::string_view name, const Dependencies& dependencies)
{
    auto listing = runChecked({ "simctl", "list", "devices", "--json" }, dependencies, true, deviceListTimeout);
    if (!listing)
        return Unexpected(listing.error());
    auto devices = devicesFromListing(listing->stdout, "Owned simulator inventory was invalid");
    if (!devices)
        return Unexpected(devices.error());
    std::vector<JSON> named;
    for (const JSON& device : *devices) {
        // Only exact name matches are kept; there may be none, one or several.
        if (device["name"].isString() && device["name"].string() == name)
            named.push_back(device);
    }
    return named;
}

// On success the trimmed output is returned as the new udid, and any failure other than a time-out
// is passed on. After a time-out, the devices with that name decide the result. If there are none,
// create runs once more and its failure, time-out included, is returned. If there is exactly one
// with a valid UUID, it is taken as the create that finished; anything else is ambiguous.
Expected<std::string, ProviderError> createSimulator(std::string_view name, std::string_view deviceType,
    std::string_view runtime, const Dependencies& dependencies)
{
    const std::vector<std::string> command { "simctl", "create", std::string(name), std::string(deviceType), std::string(runtime) };
    auto created = runChecked(command, dependencies, false, createTimeout);
    if (created)
        return trimmedWhitespace(created->stdout);
    if (!created.error().isTimeout())
        return Unexpected(created.error());

    // The timed-out create and everything it started are gone by now (the runner ends the whole
    // process group), so what the list shows is final.
    auto named = ownedInventory(name, dependencies);
    if (!named)
        return Unexpected(named.error());
    if (named->empty()) {
        auto again = runChecked(command, dependencies, false, createTimeout);
        if (!again)
            return Unexpected(again.error());
        return trimmedWhitespace(again->stdout);
    }
    if (named->size() == 1 && isValidUUIDText(named->front()["udid"].string()))
        return named->front()["udid"].string();
    return Unexpected(failure("Ambiguous owned simulator creation"));
}

Expected<void, ProviderError> shutdown(const PoolEntry& entry, const PoolSettings& settings, const Dependencies& dependencies)
{
    // The identity check comes first, so a device that was renamed or replaced is never shut down.
    if (auto owned = verifyOwned(entry, dependencies); !owned)
        return Unexpected(owned.error());
    if (settings.guardCommand) {
        if (auto done = runGuard(GuardAction::Done, entry, settings, dependencies); !done)
            return done;
    } else if (auto stopped = runChecked({ "simctl", "shutdown", entry.udid }, dependencies, false, shutdownTimeout); !stopped) {
        return Unexpected(stopped.error());
    }
    // Logged only after the shutdown or guard call has succeeded.
    log("shutdown " + entry.udid + " " + entry.name);
    return {};
}

Expected<void, ProviderError> deleteSimulator(const PoolEntry& entry, const Dependencies& dependencies)
{
    if (auto owned = verifyOwned(entry, dependencies); !owned)
        return Unexpected(owned.error());
    if (auto deleted = runChecked({ "simctl", "delete", entry.udid }, dependencies, false, deleteTimeout); !deleted)
        return Unexpected(deleted.error());
    return {};
}

Expected<void, ProviderError> boot(const PoolEntry& entry, const PoolSettings& settings, const Dependencies& dependencies,
    const std::vector<PoolEntry>& pool)
{
    auto device = verifyOwned(entry, dependencies);
    if (!device)
        return Unexpected(device.error());

    // An already running simulator skips making room and booting, but still gets the guard's renew
    // below.
    if (!isBooted(*device)) {
        // Make room: the running owned simulators, least recently used first (equal times keep
        // pool order), are shut down until this one fits within maxBooted.
        auto devices = listDevices(dependencies);
        if (!devices)
            return Unexpected(devices.error());
        std::vector<PoolEntry> running;
        for (const PoolEntry& member : pool) {
            const JSON* owned = ownedDevice(member, *devices);
            if (owned && isBooted(*owned))
                running.push_back(member);
        }
        std::stable_sort(running.begin(), running.end(),
            [](const PoolEntry& a, const PoolEntry& b) { return a.lastUsed < b.lastUsed; });
        // Example: with maxBooted 2 and three owned simulators running, excess is 2 and the two
        // oldest stop, leaving one plus this one. With none running, excess is negative and
        // nothing stops.
        auto excess = static_cast<long long>(running.size()) - settings.maxBooted + 1;
        for (long long i = 0; i < excess && i < static_cast<long long>(running.size()); ++i) {
            if (auto stopped = shutdown(running[static_cast<std::size_t>(i)], settings, dependencies); !stopped)
                return stopped;
        }

        if (settings.guardCommand) {
            if (auto admitted = runGuard(GuardAction::Boot, entry, settings, dependencies); !admitted)
                return admitted;
        } else {
            // Checked again after the shutdowns, just before booting, since the shutdowns take
            // time and the listing may have changed meanwhile.
            if (auto owned = verifyOwned(entry, dependencies); !owned)
                return Unexpected(owned.error());
            if (auto started = runChecked({ "simctl", "boot", entry.udid }, dependencies, false, bootTimeout); !started)
                return Unexpected(started.error());
            // bootstatus waits until the device reports that it has finished booting before boot
            // returns.
            if (auto ready = runChecked({ "simctl", "bootstatus", entry.udid, "-b" }, dependencies, false, bootTimeout); !ready)
                return Unexpected(ready.error());
        }
        log("boot " + entry.udid + " " + entry.name);
    }

    if (settings.guardCommand)
        return runGuard(GuardAction::Renew, entry, settings, dependencies);
    return {};
}

Expected<void, ProviderError> runGuard(GuardAction action, const PoolEntry& entry, const PoolSettings& settings,
    const Dependencies& dependencies)
{
    if (auto owned = verifyOwned(entry, dependencies); !owned)
        return Unexpected(owned.error());
    // Without a guard command there is nothing to run, and the identity check above is the whole
    // call.
    if (!settings.guardCommand)
        return {};
    if (!settings.guardCommand->starts_with('/'))
        return Unexpected(failure("simulators.guardCommand must be an absolute path or null"));

    // The owner and the retry window are fixed once for the whole call; the window matters only
    // for Boot.
    const std::string owner = simulatorOwner();
    const double windowEnd = dependencies.now() + guardRetryWindowSeconds;
    for (;;) {
        // Looked at before every call: the file may have been replaced since the last one.
        auto program = resolvedGuardCommand(*settings.guardCommand);
        if (!program)
            return Unexpected(program.error());
        auto result = dependencies.run(guardArguments(*program, action, entry.name, owner), guardTimeout(action));
        if (!result)
            return Unexpected(result.error());
        if (result->status == 0)
            return {};
        // Any status other than 0 and guardBudgetFullStatus is a failure carrying the guard's
        // error output.
        if (result->status != guardBudgetFullStatus) {
            // An empty message would leave the user with nothing to go on.
            std::string message = trimmedWhitespace(result->stderr).empty()
                ? "The guard command failed (" + decimalText(result->status) + ")"
                : result->stderr;
            return Unexpected(failure(message));
        }
        // Only Boot retries a full budget: it sleeps at most guardRetrySeconds and tries again
        // while the window is still open. Renew, Done, and a Boot past the window report the
        // budget as full.
        if (action == GuardAction::Boot) {
            double left = windowEnd - dependencies.now();
            if (left > 0) {
                dependencies.sleep(std::min(left, guardRetrySeconds));
                if (dependencies.now() < windowEnd)
                    continue;
            }
        }
        return Unexpected(ProviderError(SimulatorProviderError {
            std::string(budgetFullMessage), false, std::string(SimulatorProviderError::simulatorBudgetFull) }));
    }
}

}
