#pragma once

// The simulators the provider owns, and the only operations that change a simulator: create,
// boot, shut down, delete, and the guard command through which a machine-wide budget keeper
// admits boots. The provider never touches any other simulator of the user.
//
// Owned simulator: one with a pool entry whose `udid` is a valid UUID text and whose `name` begins
// with "tmp-lumora-mcp-", and whose device object carries exactly that "udid" and that "name".
// Xcode and the user can rename or delete simulators at any time, so before every change (boot,
// shutdown, delete, guard call) the device list is read again and the entry's identity proved
// anew ("Owned simulator identity changed; refusing to modify it" otherwise). The "state" acted
// on is always read fresh; "Booted" means running, anything else not.
//
// Guard command (the "guardCommand" setting): an outside program given by absolute path, called
// with "boot", name, "--owner", owner, "--wait", "0" instead of `simctl boot`; "renew", name,
// "--owner", owner after every boot step; "done", name instead of `simctl shutdown`. Exit status
// 0 admits, 75 means the simulator budget of this computer is full, anything else fails with the
// guard's standard error. Before each call its path is resolved and must lead to a regular
// executable file owned by the user or root that neither group nor others may write, in folders
// no one else can change (see `resolvedGuardCommand`); the resolved path is what runs, so a link
// swapped afterwards changes nothing. Deleting is never handed to the guard.
//
// Every operation runs outside tools only through `Dependencies::run` and waits through its
// `sleep` and `now`, so tests drive them without processes or real time. Callers hold the
// provider lock.

#include "providers/simulator/IOSSimulatorDependencies.h"
#include "providers/simulator/PoolRecords.h"
#include "providers/simulator/SimulatorProviderError.h"

#include "core/base/Expected.h"
#include "core/base/JSON.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::IOSSimulatorProvider {

inline constexpr double deviceListTimeout = 15;
inline constexpr double createTimeout = 20;
inline constexpr double bootTimeout = 180;
inline constexpr double shutdownTimeout = 30;
inline constexpr double deleteTimeout = 30;

inline constexpr std::string_view identityChangedMessage = "Owned simulator identity changed; refusing to modify it";
inline constexpr std::string_view budgetFullMessage = "The simulator budget on this computer is full. Try again in a few minutes.";
inline constexpr std::string_view defaultSimulatorOwner = "lumora-mcp";

enum class GuardAction { Boot, Renew, Done };

// A device object of the device list with the runtime it is listed under.
struct ListedDevice {
    std::string runtime;
    JSON device;
};

// Every device of every runtime, from a strict `simctl list devices --json` (15 s, no retry).
// Fails with the runner's errors, the JSON parser's error, or "Simulator pool inventory was
// invalid" when "devices" is not an object of arrays of device objects.
Expected<std::vector<JSON>, ProviderError> listDevices(const Dependencies& dependencies);

// `listDevices` with the runtime of each device.
Expected<std::vector<ListedDevice>, ProviderError> listDevicesByRuntime(const Dependencies& dependencies);

// True when `device` is the owned simulator of `entry`. Pure.
bool isOwned(const PoolEntry& entry, const JSON& device);

// The entry's device object from a fresh device list; "Owned simulator identity changed; refusing
// to modify it" when no device is owned by the entry.
Expected<JSON, ProviderError> verifyOwned(const PoolEntry& entry, const Dependencies& dependencies);

// The devices named exactly `name`, in list order, from a strict device listing with one retry
// after a time-out; "Owned simulator inventory was invalid" when the listing has the wrong shape.
Expected<std::vector<JSON>, ProviderError> ownedInventory(std::string_view name, const Dependencies& dependencies);

// Creates a simulator (`simctl create`, 20 s) and returns its UDID as the tool printed it,
// trimmed. A create that timed out may have made the simulator all the same: then exactly one
// device of that name with a valid UUID is the answer, none means one more create, anything else
// fails with "Ambiguous owned simulator creation". The runner stops the whole process group of a
// timed-out create before this looks, so the look-up never races a create still under way.
Expected<std::string, ProviderError> createSimulator(std::string_view name, std::string_view deviceType,
    std::string_view runtime, const Dependencies& dependencies);

// Boots the entry's simulator within the boot budget: when it already runs, only the guard's
// "renew"; otherwise the least recently used running simulators of `pool` are shut down until
// fewer than `maxBooted` run, then it boots (the guard's "boot", or `simctl boot` followed by
// `simctl bootstatus -b`) and the guard renews. Logs "shutdown <udid> <name>" and
// "boot <udid> <name>". Simulators shut down for the budget stay shut down after a failure.
Expected<void, ProviderError> boot(const PoolEntry& entry, const PoolSettings& settings, const Dependencies& dependencies,
    const std::vector<PoolEntry>& pool);

// Shuts the entry's simulator down (the guard's "done", or `simctl shutdown`, 30 s) and logs
// "shutdown <udid> <name>". It does not look at the state first: callers shut down only
// simulators they saw running.
Expected<void, ProviderError> shutdown(const PoolEntry& entry, const PoolSettings& settings, const Dependencies& dependencies);

// Deletes the entry's simulator after proving its identity: `simctl delete`, 30 s, no retry.
Expected<void, ProviderError> deleteSimulator(const PoolEntry& entry, const Dependencies& dependencies);

// Calls the guard command for `action` on the entry's simulator, after proving its identity; does
// nothing when no guard is configured. A "boot" answered with 75 is asked again about once a
// second for 15 s on the job clock; then, and for 75 to any other action at once, it fails with
// the budget text and the code "simulator_budget_full".
Expected<void, ProviderError> runGuard(GuardAction action, const PoolEntry& entry, const PoolSettings& settings,
    const Dependencies& dependencies);

// The owner named to the guard: LUMORA_SIMULATOR_OWNER without white space and line breaks at its
// ends, or "lumora-mcp" when it is unset or nothing remains.
std::string simulatorOwner();

// MARK: Building blocks

inline constexpr double guardRetryWindowSeconds = 15;
inline constexpr double guardRetrySeconds = 1;
inline constexpr int guardBudgetFullStatus = 75; // EX_TEMPFAIL

// "boot", "renew", "done"; and back (nothing for any other word).
std::string_view guardActionName(GuardAction action);
std::optional<GuardAction> guardAction(std::string_view name);
// How long the guard may take for `action`: 360 s, 30 s, 210 s.
double guardTimeout(GuardAction action);

// 36 characters, hexadecimal digits in groups of 8-4-4-4-12 separated by "-".
bool isValidUUIDText(std::string_view text);

// The owner for a value of LUMORA_SIMULATOR_OWNER (nullptr: unset).
std::string simulatorOwner(const char* variable);

// The program to run for the configured guard command: its real path, once it is known to be a
// regular executable file owned by the user or root and writable by neither group nor others, and
// every folder above it is the user's or root's and writable by neither group nor others (a
// sticky folder, such as /tmp, may be, when the entry below it is the user's or root's). Fails
// with "simulators.guardCommand must be an absolute path or null" for a path not beginning with
// "/", "simulators.guardCommand must lie in folders that only you or root can change" for a
// folder that fails, and "simulators.guardCommand must name an executable file owned by you or
// root and not writable by others" for anything else that does not pass.
Expected<std::string, ProviderError> resolvedGuardCommand(std::string_view configured);

// The guard's argument list: program, action, name, then "--owner" and the owner unless the
// action is "done", then "--wait", "0" for "boot".
std::vector<std::string> guardArguments(const std::string& program, GuardAction action, std::string_view name,
    std::string_view owner);

// The device objects of a `simctl list devices --json` text, or `invalidMessage` when the text is
// JSON of another shape.
Expected<std::vector<JSON>, ProviderError> devicesFromListing(std::string_view listing, std::string_view invalidMessage);
Expected<std::vector<ListedDevice>, ProviderError> listedDevices(std::string_view listing, std::string_view invalidMessage);

}
