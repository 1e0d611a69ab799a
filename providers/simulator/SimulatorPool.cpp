#include "providers/simulator/SimulatorPool.h"

#include "providers/base/ProviderDataDirectory.h"
#include "providers/base/ProviderOutputFolder.h"
#include "providers/base/ProviderTemporaryFolders.h"
#include "providers/simulator/OwnedSimulators.h"
#include "providers/simulator/ProviderLock.h"
#include "providers/simulator/SimulatorCommandRunner.h"
#include "providers/simulator/SimulatorLog.h"
#include "providers/simulator/SimulatorNames.h"
#include "providers/simulator/SimulatorStatus.h"

#include "core/base/AtomicFile.h"
#include "core/base/JSON.h"
#include "core/base/UUID.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

namespace lumora::IOSSimulatorProvider {

namespace {

constexpr std::string_view poolFileName = "pool.json";
constexpr std::string_view watcherLockName = "watcher.lock";

ProviderError failure(std::string_view message)
{
    return SimulatorProviderError { std::string(message) };
}

ProviderError symbolicLink()
{
    return failure("Simulator pool path cannot be a symbolic link");
}

std::string joinedWords(std::string_view text)
{
    std::string joined;
    for (const auto& word : lowercaseWords(text)) {
        if (!joined.empty())
            joined += '-';
        joined += word;
    }
    return joined;
}

bool isNoSuchFile(const FileError& error)
{
    return (error.domain == FileError::Domain::File && error.code == FileError::noSuchFile)
        || (error.domain == FileError::Domain::POSIX && error.code == ENOENT);
}

// What was read of the pool file.
struct PoolFile {
    std::vector<PoolEntry> entries;
    // A file that did not decode: its text and when it was last written (seconds since 1970).
    std::optional<std::string> damaged;
    double damagedWritten = 0;
};

// The pool file's entries; a file that is missing is an empty pool, and one that does not decode
// is kept as text, so that the simulators it lists can be recovered before it is set aside.
Expected<PoolFile, ProviderError> readPoolFile(const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / poolFileName;
    auto bytes = readFileBytes(file);
    if (!bytes) {
        if (isNoSuchFile(bytes.error()))
            return PoolFile {};
        return Unexpected(ProviderError(bytes.error()));
    }
    auto entries = decodePool(*bytes);
    if (entries)
        return PoolFile { std::move(*entries), std::nullopt, 0 };
    PoolFile damaged { {}, std::move(*bytes), 0 };
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0)
        damaged.damagedWritten = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    return damaged;
}

// Moves a damaged pool file aside, never overwriting it, so that it can still be read by hand.
Expected<void, ProviderError> setAside(const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / poolFileName;
    std::string aside = "pool." + UUID::random().string() + ".bad";
    if (std::rename(file.c_str(), (folder / aside).c_str()) != 0)
        return Unexpected(ProviderError(FileError::posix(errno, file)));
    log("pool file set aside as " + aside);
    return {};
}

bool recorded(const std::vector<PoolEntry>& pool, const std::string& udid)
{
    return std::any_of(pool.begin(), pool.end(), [&](const PoolEntry& entry) { return entry.udid == udid; });
}

// Takes into the pool, last used at `lastUsed`, every listed simulator that it has no entry for
// and that proves to be one of its own (`unrecordedEntry`), logging `word` + " <udid> <name>" for
// each. The device types and runtimes that the proof needs are listed only when some simulator
// could be one: a valid UDID under a name of the pool's form.
Expected<void, ProviderError> adoptProven(const std::vector<ListedDevice>& listed, double lastUsed, std::string_view word,
    const Dependencies& dependencies, std::vector<PoolEntry>& pool)
{
    std::vector<const ListedDevice*> candidates;
    for (const ListedDevice& device : listed) {
        const std::string& udid = device.device["udid"].string();
        if (isValidUUIDText(udid) && followsPoolNaming(device.device["name"].string()) && !recorded(pool, udid))
            candidates.push_back(&device);
    }
    if (candidates.empty())
        return {};
    auto offered = inventory(dependencies, true);
    if (!offered)
        return Unexpected(offered.error());
    for (const ListedDevice* device : candidates) {
        if (auto entry = unrecordedEntry(*device, *offered, lastUsed); entry && !recorded(pool, entry->udid)) {
            log(std::string(word) + " " + entry->udid + " " + entry->name);
            pool.push_back(std::move(*entry));
        }
    }
    return {};
}

// The simulators of a damaged pool file, recovered from the simulators themselves: the file can no
// longer say which are the pool's, and left alone a running one would never be stopped. Every
// simulator that proves to be one of the pool's comes back into it, last used when the file was
// last written; the next sweep treats it like any other entry.
//
// The file's text may still name others by UDID under a name of the pool's form that do not prove
// themselves (their runtime no longer offered, say): only the provider writes these names into
// its file, so they are the pool's too. One whose device type and runtime the list gives comes
// back as well; one the pool cannot describe is shut down and deleted.
Expected<std::vector<PoolEntry>, ProviderError> recoverDamagedPool(const std::string& text, double written,
    const std::vector<ListedDevice>& devices, const Dependencies& dependencies)
{
    std::vector<PoolEntry> recovered;
    if (auto proven = adoptProven(devices, written, "recover", dependencies, recovered); !proven)
        return Unexpected(proven.error());
    for (const ListedDevice& listed : devices) {
        const JSON& device = listed.device;
        const std::string& udid = device["udid"].string();
        const std::string& name = device["name"].string();
        if (!isValidUUIDText(udid) || !followsPoolNaming(name) || text.find(udid) == std::string::npos || recorded(recovered, udid))
            continue;
        PoolEntry entry { udid, name, device["deviceTypeIdentifier"].string(), listed.runtime, written };
        if (!entry.deviceType.empty() && !entry.runtime.empty()) {
            log("recover " + udid + " " + name);
            recovered.push_back(std::move(entry));
            continue;
        }
        if (device["state"].string() == "Booted") {
            if (auto stopped = shutdown(entry, loadPoolSettings(), dependencies); !stopped)
                return Unexpected(stopped.error());
        }
        if (auto deleted = deleteSimulator(entry, dependencies); !deleted)
            return Unexpected(deleted.error());
        log("delete unrecoverable " + udid + " " + name);
    }
    return recovered;
}

// An error's description as one log line: a tool's standard error often ends with, or holds, line
// breaks, and every line of the log begins with its time.
std::string oneLine(std::string_view text)
{
    std::string line;
    bool lineBreak = false;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            lineBreak = true;
            continue;
        }
        if (lineBreak && !line.empty())
            line += ' ';
        lineBreak = false;
        line += c;
    }
    return line;
}

// The listed devices named exactly `name`, in list order.
std::vector<const ListedDevice*> devicesNamed(const std::vector<ListedDevice>& listed, const std::string& name)
{
    std::vector<const ListedDevice*> named;
    for (const ListedDevice& device : listed) {
        if (device.device["name"].isString() && device.device["name"].string() == name)
            named.push_back(&device);
    }
    return named;
}

// Appends the proven simulators `devices` to the pool, in list order, last used at `lastUsed`.
void adopt(const std::vector<const ListedDevice*>& devices, double lastUsed, std::vector<PoolEntry>& pool)
{
    for (const ListedDevice* device : devices) {
        PoolEntry entry { device->device["udid"].string(), device->device["name"].string(),
            device->device["deviceTypeIdentifier"].string(), device->runtime, lastUsed };
        log("adopt " + entry.udid + " " + entry.name);
        pool.push_back(std::move(entry));
    }
}

bool anyRunning(const std::vector<PoolEntry>& pool, const std::vector<JSON>& devices)
{
    for (const PoolEntry& entry : pool) {
        for (const JSON& device : devices) {
            if (isOwned(entry, device) && device["state"].string() == "Booted")
                return true;
        }
    }
    return false;
}

}

bool isIdle(double lastUsed, double now, double idleShutdownSeconds)
{
    return now - lastUsed >= idleShutdownSeconds || lastUsed > now;
}

bool followsPoolNaming(std::string_view name)
{
    if (!name.starts_with(poolNamePrefix))
        return false;
    name.remove_prefix(poolNamePrefix.size());
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        std::size_t dash = name.find('-', start);
        pieces.push_back(name.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos)
            break;
        start = dash + 1;
    }
    auto ios = std::find(pieces.begin(), pieces.end(), "ios");
    if (ios == pieces.begin() || ios == pieces.end() || ios + 1 == pieces.end())
        return false;
    // Each piece is one word as the naming rule leaves it: lower case, letters and numbers.
    return std::all_of(pieces.begin(), pieces.end(), [](std::string_view piece) {
        auto words = lowercaseWords(piece);
        return words.size() == 1 && words.front() == piece;
    });
}

bool isPoolSimulator(const ListedDevice& listed, std::string_view deviceName, std::string_view deviceType, std::string_view runtime,
    std::string_view version)
{
    const JSON& device = listed.device;
    return device["udid"].isString() && isValidUUIDText(device["udid"].string()) && device["name"].isString()
        && device["name"].string() == poolName(deviceName, version) && device["deviceTypeIdentifier"].isString()
        && device["deviceTypeIdentifier"].string() == deviceType && listed.runtime == runtime;
}

std::optional<PoolEntry> unrecordedEntry(const ListedDevice& listed, const Inventory& offered, double lastUsed)
{
    const JSON& type = listed.device["deviceTypeIdentifier"];
    if (!type.isString())
        return std::nullopt;
    auto deviceType = std::find_if(offered.deviceTypes.begin(), offered.deviceTypes.end(),
        [&](const JSON& candidate) { return candidate["identifier"].isString() && candidate["identifier"].string() == type.string(); });
    auto runtime = std::find_if(offered.runtimes.begin(), offered.runtimes.end(),
        [&](const JSON& candidate) { return candidate["identifier"].isString() && candidate["identifier"].string() == listed.runtime; });
    if (deviceType == offered.deviceTypes.end() || !(*deviceType)["name"].isString() || runtime == offered.runtimes.end())
        return std::nullopt;
    const std::string version = (*runtime)["version"].isString() ? (*runtime)["version"].string() : "unknown";
    if (!isPoolSimulator(listed, (*deviceType)["name"].string(), type.string(), listed.runtime, version))
        return std::nullopt;
    return PoolEntry { listed.device["udid"].string(), listed.device["name"].string(), type.string(), listed.runtime, lastUsed };
}

std::filesystem::path simulatorsDirectory()
{
    return dataDirectory() / "simulators";
}

Expected<std::vector<PoolEntry>, ProviderError> loadPool(const Dependencies& dependencies)
{
    return loadPool(dependencies, UnrecordedSimulators::Leave);
}

Expected<std::vector<PoolEntry>, ProviderError> loadPool(const Dependencies& dependencies, UnrecordedSimulators unrecorded)
{
    const std::filesystem::path folder = simulatorsDirectory();
    if (auto made = createPrivateFolders(folder); !made)
        return Unexpected(ProviderError(made.error()));
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return Unexpected(ProviderError(FileError::posix(errno, folder)));
    if (S_ISLNK(info.st_mode) || isSymbolicLink(folder / poolFileName))
        return Unexpected(symbolicLink());

    auto file = readPoolFile(folder);
    if (!file)
        return Unexpected(file.error());
    auto listed = listDevicesByRuntime(dependencies);
    if (!listed)
        return Unexpected(listed.error());
    std::vector<PoolEntry> kept;
    for (PoolEntry& entry : file->entries) {
        if (std::any_of(listed->begin(), listed->end(), [&](const ListedDevice& device) { return isOwned(entry, device.device); }))
            kept.push_back(std::move(entry));
    }
    if (file->damaged) {
        // Recovered before the file is set aside: when the recovery fails, the next load finds the
        // damaged file again and tries once more, rather than an empty pool beside simulators that
        // nothing would ever stop.
        auto recovered = recoverDamagedPool(*file->damaged, file->damagedWritten, *listed, dependencies);
        if (!recovered)
            return Unexpected(recovered.error());
        kept = std::move(*recovered);
        if (auto moved = setAside(folder); !moved)
            return Unexpected(moved.error());
    } else if (unrecorded == UnrecordedSimulators::Adopt) {
        if (auto adopted = adoptProven(*listed, dependencies.wallNow(), "adopt", dependencies, kept); !adopted)
            return Unexpected(adopted.error());
    }
    if (auto saved = savePool(kept); !saved)
        return Unexpected(saved.error());
    return kept;
}

Expected<void, ProviderError> savePool(const std::vector<PoolEntry>& pool)
{
    const std::filesystem::path folder = simulatorsDirectory();
    if (auto made = createPrivateFolders(folder); !made)
        return Unexpected(ProviderError(made.error()));
    if (auto written = writeFileAtomically(folder / poolFileName, encodePool(pool), 0600); !written)
        return Unexpected(ProviderError(written.error()));
    return {};
}

std::string poolName(std::string_view deviceName, std::string_view version)
{
    // In the form the device list reports names in, so that comparisons with it hold.
    return normalizedText(std::string(poolNamePrefix) + joinedWords(deviceName) + "-ios-" + joinedWords(version));
}

Expected<void, ProviderError> evictLeastRecentlyUsed(int keeping, std::optional<std::string_view> sparing,
    const Dependencies& dependencies, std::vector<PoolEntry>& pool)
{
    long long excess = static_cast<long long>(pool.size()) - keeping;
    if (excess <= 0)
        return {};
    std::vector<PoolEntry> candidates;
    for (const PoolEntry& entry : pool) {
        if (!sparing || entry.udid != *sparing)
            candidates.push_back(entry);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const PoolEntry& a, const PoolEntry& b) { return a.lastUsed < b.lastUsed; });
    candidates.resize(static_cast<std::size_t>(std::min<long long>(excess, static_cast<long long>(candidates.size()))));

    for (const PoolEntry& entry : candidates) {
        auto device = verifyOwned(entry, dependencies);
        if (!device)
            return Unexpected(device.error());
        if ((*device)["state"].string() == "Booted") {
            if (auto stopped = shutdown(entry, loadPoolSettings(), dependencies); !stopped)
                return stopped;
        }
        if (auto deleted = deleteSimulator(entry, dependencies); !deleted)
            return deleted;
        std::erase_if(pool, [&](const PoolEntry& member) { return member.udid == entry.udid; });
        if (auto saved = savePool(pool); !saved)
            return saved;
        log("delete LRU " + entry.udid + " " + entry.name);
    }
    return {};
}

Expected<PoolEntry, ProviderError> acquireSimulator(std::string_view deviceName, std::string_view deviceType,
    std::string_view runtime, std::string_view version, const Dependencies& dependencies, std::vector<PoolEntry>& pool)
{
    const PoolSettings settings = loadPoolSettings();
    auto found = std::find_if(pool.begin(), pool.end(),
        [&](const PoolEntry& entry) { return entry.deviceType == deviceType && entry.runtime == runtime; });
    if (found != pool.end()) {
        PoolEntry entry = *found;
        if (auto evicted = evictLeastRecentlyUsed(settings.maxKept, entry.udid, dependencies, pool); !evicted)
            return Unexpected(evicted.error());
        return entry;
    }

    if (auto evicted = evictLeastRecentlyUsed(settings.maxKept - 1, std::nullopt, dependencies, pool); !evicted)
        return Unexpected(evicted.error());
    const std::string name = poolName(deviceName, version);
    // Whether every one of `devices` is a simulator the pool made for this device type and
    // runtime and does not record.
    auto unrecordedOfThePool = [&](const std::vector<const ListedDevice*>& devices) {
        return std::all_of(devices.begin(), devices.end(), [&](const ListedDevice* device) {
            return !recorded(pool, device->device["udid"].string()) && isPoolSimulator(*device, deviceName, deviceType, runtime, version);
        });
    };
    auto listed = listDevicesByRuntime(dependencies);
    if (!listed)
        return Unexpected(listed.error());
    auto named = devicesNamed(*listed, name);
    if (!named.empty()) {
        // Simulators of the pool's own making that it does not record: a create stopped or failed
        // after it made the simulator, a job killed before it saved the pool, a pool file lost. They
        // are the pool's again. Anything else under this name is someone else's, and then the name
        // is not the pool's to use.
        if (!unrecordedOfThePool(named))
            return Unexpected(failure("A simulator with the pool name exists outside this pool"));
        std::size_t first = pool.size();
        adopt(named, dependencies.wallNow(), pool);
        if (auto saved = savePool(pool); !saved)
            return Unexpected(saved.error());
        return pool[first];
    }

    auto udid = createSimulator(name, deviceType, runtime, dependencies);
    if (!udid || !isValidUUIDText(*udid)) {
        // The create may have made the simulator before it failed or was stopped (the provider
        // being told to quit while simctl works, for one): look for it by name, as after a time-out,
        // and record it, so that it is reused and removed like any other rather than blocking its
        // name. The job fails all the same.
        if (auto after = listDevicesByRuntime(dependencies)) {
            auto made = devicesNamed(*after, name);
            if (!made.empty() && unrecordedOfThePool(made)) {
                adopt(made, dependencies.wallNow(), pool);
                (void)savePool(pool);
            }
        }
        if (!udid)
            return Unexpected(udid.error());
        return Unexpected(failure("simctl create did not return an exact simulator UDID"));
    }
    PoolEntry entry { *udid, name, std::string(deviceType), std::string(runtime), dependencies.wallNow() };
    pool.push_back(entry);
    if (auto saved = savePool(pool); !saved)
        return Unexpected(saved.error());
    return entry;
}

Expected<void, ProviderError> touch(std::string_view udid, const Dependencies& dependencies, std::vector<PoolEntry>& pool)
{
    auto entry = std::find_if(pool.begin(), pool.end(), [&](const PoolEntry& member) { return member.udid == udid; });
    if (entry != pool.end()) {
        entry->lastUsed = dependencies.wallNow();
        if (auto saved = savePool(pool); !saved)
            return saved;
    }
    return evictLeastRecentlyUsed(loadPoolSettings().maxKept, udid, dependencies, pool);
}

Expected<void, ProviderError> sweepPool(const PoolSettings& settings, bool remove, const Dependencies& dependencies,
    std::vector<PoolEntry>& pool)
{
    if (!remove) {
        if (auto evicted = evictLeastRecentlyUsed(settings.maxKept, std::nullopt, dependencies, pool); !evicted)
            return evicted;
    }
    long long removed = 0;
    const std::vector<PoolEntry> entries = pool;
    for (const PoolEntry& entry : entries) {
        auto device = verifyOwned(entry, dependencies);
        if (!device)
            return Unexpected(device.error());
        bool running = (*device)["state"].string() == "Booted";
        if (running && (remove || isIdle(entry.lastUsed, dependencies.wallNow(), settings.idleShutdownSeconds))) {
            if (auto stopped = shutdown(entry, settings, dependencies); !stopped)
                return stopped;
        }
        if (remove) {
            if (auto deleted = deleteSimulator(entry, dependencies); !deleted)
                return deleted;
            log("remove " + entry.udid + " " + entry.name);
            ++removed;
        }
    }
    if (remove)
        log("remove complete: " + decimalText(removed) + (removed == 1 ? " simulator" : " simulators"));
    return {};
}

Expected<bool, ProviderError> sweep(bool remove, const Dependencies& dependencies)
{
    return sweep(remove, dependencies, {});
}

Expected<bool, ProviderError> sweep(bool remove, const Dependencies& dependencies,
    const std::function<void(PoolSettings&)>& adjust)
{
    // Without waiting: while a job runs, a sweep has nothing to do that the job's end will not
    // start again.
    auto lease = lockProvider(dataDirectory() / providerLockName, 0);
    if (!lease)
        return Unexpected(lease.error());
    // What jobs and runs killed outright left in the temporary folder.
    removeAbandonedTemporaryFolders();
    // A removal takes every simulator of the pool's making, also those it lost track of.
    auto pool = loadPool(dependencies, remove ? UnrecordedSimulators::Adopt : UnrecordedSimulators::Leave);
    if (!pool)
        return Unexpected(pool.error());
    PoolSettings settings = loadPoolSettings();
    if (adjust)
        adjust(settings);
    if (auto swept = sweepPool(settings, remove, dependencies, *pool); !swept)
        return Unexpected(swept.error());
    if (remove) {
        pool->clear();
        if (auto saved = savePool(*pool); !saved)
            return Unexpected(saved.error());
    }
    auto devices = listDevices(dependencies);
    if (!devices)
        return Unexpected(devices.error());
    return anyRunning(*pool, *devices);
}

Expected<void, ProviderError> runIdleWatcher(const std::function<Dependencies()>& makeDependencies)
{
    auto lease = lockProvider(simulatorsDirectory() / watcherLockName, 0);
    if (!lease)
        return Unexpected(lease.error());
    Dependencies dependencies = makeDependencies();
    const double started = dependencies.now();
    for (;;) {
        auto running = sweep(false, dependencies);
        if (running && !*running)
            return {};
        if (!running && !running.error().isTimeout()) {
            log("idle sweep: " + oneLine(running.error().describe()));
            return {};
        }
        // Running simulators, a busy provider lock or a tool that timed out: look again later,
        // but not for ever.
        if (dependencies.now() - started >= idleWatcherLifetimeSeconds) {
            log("idle sweep: gave up after " + decimalText(static_cast<long long>(idleWatcherLifetimeSeconds)) + " s");
            // The watcher lock goes first: a job that holds the provider lock now starts a new
            // watcher when it ends, and that one must be able to take it.
            lease->release();
            auto last = sweep(false, makeDependencies(), [](PoolSettings& settings) { settings.idleShutdownSeconds = 0; });
            if (!last)
                log("idle sweep: " + oneLine(last.error().describe()));
            return {};
        }
        dependencies.sleep(idleWatcherIntervalSeconds);
        dependencies = makeDependencies();
    }
}

Expected<void, ProviderError> runIdleWatcher()
{
    return runIdleWatcher(sweepDependencies);
}

}
