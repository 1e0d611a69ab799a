#pragma once

// The simulator pool: the provider's own simulators kept between render jobs, so that a job for a
// device type and runtime already in the pool reuses its simulator instead of creating one.
//
//   acquire   the entry for a device type and runtime, or a new simulator named
//             "tmp-lumora-mcp-<device>-ios-<version>" after the least recently used entries beyond
//             `maxKept` made room;
//   touch     marks an entry used after a job (seconds since 1970, the wall clock, because the
//             file outlives processes and reboots);
//   sweep     evicts beyond `maxKept` and shuts down simulators idle for `idleShutdownSeconds`;
//             with remove, shuts down and deletes every one of them;
//   idle watcher  a detached provider process, one per data folder (simulators/watcher.lock),
//             that sweeps at once and then every 30 s until no owned simulator runs. It gives up
//             after two hours on the monotonic clock, so that a tool that hangs each time or a lock
//             that is never released cannot keep it alive for ever; giving up, it lets go of its
//             lock and shuts down every owned simulator still running (unless a job holds the
//             provider lock: that job starts a new watcher when it ends).
//
// The pool file simulators/pool.json (see PoolRecords.h) is read and written only under the
// provider lock. Neither `simulators` nor `pool.json` may be a symbolic link.
//
// Simulators of the pool's making that the pool does not record are the pool's all the same, and
// are taken (back) into it, never left to block their name or to run with nothing to stop them.
// One proves to be the pool's when its UDID is a valid UUID and its name is exactly the pool name
// of the device type and the runtime the device list gives for it (the name "tmp-lumora-mcp-"
// alone proves nothing: anyone may choose it). That is how they arise and are found:
//   - a create that was stopped or failed after it made the simulator: the job looks the name up,
//     as after a time-out, and records what it finds (the job still fails);
//   - a job killed between the create and the saved pool, or a pool file lost: a later job that
//     needs the name finds the simulator there and takes it instead of creating one; a simulator
//     under the name that does not prove itself still stops the job ("A simulator with the pool
//     name exists outside this pool");
//   - a pool file that does not decode: every simulator that proves itself comes back into the
//     pool, last used when the file was last written, and so do those the damaged text still names
//     by UDID under a name of the pool's form; one of those the pool cannot describe is shut down
//     and deleted. Only then is the file set aside as "pool.<UUID>.bad" beside it (a recovery that
//     fails leaves it in place for the next load);
//   - a removal takes every simulator that proves itself before it deletes the pool's.
//
// Idle means not used for `idleShutdownSeconds` by the wall clock; a `lastUsed` in the future
// means the clock was set back since, and counts as idle too.

#include "providers/simulator/IOSSimulatorDependencies.h"
#include "providers/simulator/OwnedSimulators.h"
#include "providers/simulator/PoolRecords.h"
#include "providers/simulator/SimulatorProviderError.h"
#include "providers/simulator/SimulatorStatus.h"

#include "core/base/Expected.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::IOSSimulatorProvider {

inline constexpr double idleWatcherIntervalSeconds = 30;
inline constexpr double idleWatcherLifetimeSeconds = 7200;

// simulators/ in the data folder: the pool file and the idle watcher's lock.
std::filesystem::path simulatorsDirectory();

// The pool with the entries whose simulators are gone or renamed dropped (and a damaged file's
// simulators recovered); the file is written back. Creates simulators/ (0700) when missing. Fails
// with "Simulator pool path cannot be a symbolic link", the device list's errors, or the
// platform's error when the folder or the file cannot be made, read or set aside.
Expected<std::vector<PoolEntry>, ProviderError> loadPool(const Dependencies& dependencies);

// Writes simulators/pool.json atomically, pretty-printed with sorted keys, mode 0600.
Expected<void, ProviderError> savePool(const std::vector<PoolEntry>& pool);

// "tmp-lumora-mcp-" + the device name's words + "-ios-" + the version's words, each in lower case
// and joined by "-": ("iPhone 16 Pro", "26.0") gives "tmp-lumora-mcp-iphone-16-pro-ios-26-0".
std::string poolName(std::string_view deviceName, std::string_view version);

// The pool's entry for exactly this device type and runtime, or else an unrecorded simulator of the
// pool's making under the pool name (taken into the pool, "adopt <udid> <name>"), or else a new
// simulator for them. Makes room first: down to `maxKept` sparing the entry found, or to
// `maxKept` − 1 otherwise. Fails with "A simulator with the pool name exists outside this pool"
// when a simulator that does not prove itself the pool's carries the name, "simctl create did not
// return an exact simulator UDID", or the errors of eviction and creation; after a failed create,
// what it made is recorded first.
Expected<PoolEntry, ProviderError> acquireSimulator(std::string_view deviceName, std::string_view deviceType,
    std::string_view runtime, std::string_view version, const Dependencies& dependencies, std::vector<PoolEntry>& pool);

// Marks the entry with `udid` used now and saves the pool, then evicts down to `maxKept`,
// sparing it.
Expected<void, ProviderError> touch(std::string_view udid, const Dependencies& dependencies, std::vector<PoolEntry>& pool);

// Deletes the least recently used entries (equal times in pool order) until `keeping` remain,
// never the one with `sparing`; each is shut down first when it runs, and the pool is saved and
// "delete LRU <udid> <name>" logged after each deletion. Stops at the first failure; deletions
// done stay recorded.
Expected<void, ProviderError> evictLeastRecentlyUsed(int keeping, std::optional<std::string_view> sparing,
    const Dependencies& dependencies, std::vector<PoolEntry>& pool);

// The sweep's body: unless removing, evicts down to `maxKept`; then shuts down each running entry
// that is idle (wall clock − lastUsed ≥ idleShutdownSeconds, or lastUsed in the future) or, when
// removing, every running one,
// and when removing deletes each ("remove <udid> <name>", then "remove complete: <n>
// simulator(s)"). The pool list is left for the caller to clear.
Expected<void, ProviderError> sweepPool(const PoolSettings& settings, bool remove, const Dependencies& dependencies,
    std::vector<PoolEntry>& pool);

// Takes the provider lock without waiting, loads the pool and the settings, sweeps (and with
// remove empties the pool file), and answers whether an owned simulator of the pool still runs.
Expected<bool, ProviderError> sweep(bool remove, const Dependencies& dependencies);

// The idle watcher with fresh default dependencies for every sweep. Fails only when
// simulators/watcher.lock cannot be taken (another watcher holds it, for one).
Expected<void, ProviderError> runIdleWatcher();

// MARK: Building blocks

// True when a simulator used last at `lastUsed` counts as idle at `now` (both seconds since 1970).
bool isIdle(double lastUsed, double now, double idleShutdownSeconds);

// True when `name` has the form `poolName` gives: the prefix, then lower-case words joined by "-",
// with "ios" between the device's words and the version's.
bool followsPoolNaming(std::string_view name);

// True when the listed simulator is one the pool made for this device type and runtime: a valid
// UUID as its UDID, exactly `poolName(deviceName, version)` as its name, `deviceType` as its
// "deviceTypeIdentifier", listed under `runtime`. Pure.
bool isPoolSimulator(const ListedDevice& listed, std::string_view deviceName, std::string_view deviceType, std::string_view runtime,
    std::string_view version);

// The entry of a listed simulator that proves to be the pool's through the device types and
// runtimes on offer (its device type's name and its runtime's version, "unknown" when it has none,
// give its name), last used at `lastUsed`; nothing otherwise. Pure.
std::optional<PoolEntry> unrecordedEntry(const ListedDevice& listed, const Inventory& offered, double lastUsed);

// What a pool load does with simulators of the pool's making that it does not record (a damaged
// file's are recovered either way): leave them, or take them into the pool.
enum class UnrecordedSimulators { Leave, Adopt };
Expected<std::vector<PoolEntry>, ProviderError> loadPool(const Dependencies& dependencies, UnrecordedSimulators unrecorded);

// `sweep` with the stored settings changed by `adjust` first (the idle watcher's last sweep
// counts everything as idle).
Expected<bool, ProviderError> sweep(bool remove, const Dependencies& dependencies,
    const std::function<void(PoolSettings&)>& adjust);

// The idle watcher with the dependencies `makeDependencies` builds for each sweep; their `sleep`
// waits between sweeps and their `now` measures the watcher's life.
Expected<void, ProviderError> runIdleWatcher(const std::function<Dependencies()>& makeDependencies);

}
