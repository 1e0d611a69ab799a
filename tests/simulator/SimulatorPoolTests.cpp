// The simulator pool against a simulator tool and clocks in memory and a real data folder: pool
// names, loading (dropped, damaged and linked pool files), least-recently-used eviction, choosing
// and creating a simulator, marking use, the sweep's idle boundary and removal, and the idle
// watcher's loop.

#include "providers/base/ProviderDataDirectory.h"
#include "providers/simulator/ProviderLock.h"
#include "providers/simulator/SimulatorPool.h"
#include "tests/simulator/PoolTestSupport.h"
#include "tests/simulator/SimulatorWorld.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace provider = lumora::IOSSimulatorProvider;
using lumora::JSON;
using lumora::test::ScopedEnvironment;
using lumora::test::SimulatorWorld;
using lumora::test::TempFolder;
using provider::PoolEntry;
using Calls = std::vector<std::vector<std::string>>;

namespace {

// As in the other tests, lstat reports a link's own mode, and the mask keeps permission and
// special bits only.
unsigned mode(const std::filesystem::path& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Keeps pool order, so comparisons of names also check the order entries are kept in.
std::vector<std::string> names(const std::vector<PoolEntry>& pool)
{
    std::vector<std::string> found;
    for (const auto& entry : pool)
        found.push_back(entry.name);
    return found;
}

// A data folder of its own, with the settings a case asks for, and a world of simulators.
class SimulatorPool : public ::testing::Test {
public:
    TempFolder folder;
    // Members initialize in declaration order, so folder exists before data reads folder.path().
    // LUMORA_DATA_DIR then points every provider call in a case at this temporary folder.
    ScopedEnvironment data { "LUMORA_DATA_DIR", folder.path().string() };
    SimulatorWorld world;

    // The pool file the provider reads and writes. Tests also write damaged or linked versions
    // here directly.
    std::filesystem::path poolFile() const { return folder / "simulators/pool.json"; }
    // The messages of the data folder's simulator log, in order, as read by the shared test
    // support.
    std::vector<std::string> log() const { return lumora::test::logMessages(folder.path()); }

    // Overwrites settings.json whole with one "simulators" object. Each call therefore replaces
    // every earlier setting, which is how cases lower maxKept partway through.
    void settings(const JSON& simulators) const
    {
        lumora::test::writeText(folder / "settings.json", JSON { { "simulators", simulators } }.encode());
    }

    // A pool entry for a new simulator in the world, named tmp-lumora-mcp-<suffix>.
    PoolEntry add(const std::string& suffix, double lastUsed, const std::string& state = "Shutdown",
        const std::string& deviceType = lumora::test::kDeviceType)
    {
        // The simulator is added to the world first, so listings show it. The entry carries its
        // UDID and name with the given lastUsed, and its device type is then overwritten with the
        // argument.
        PoolEntry entry = SimulatorWorld::entry(world.add("tmp-lumora-mcp-" + suffix, state), lastUsed);
        entry.deviceType = deviceType;
        return entry;
    }

    // Decodes what is on disk, not the in-memory vector, so comparing with it checks that a call
    // saved its pool.
    std::vector<PoolEntry> savedPool() const { return provider::decodePool(lumora::test::readText(poolFile())).value(); }
};

}

TEST(SimulatorPoolNames, LowerCaseWordsOfDeviceAndVersion)
{
    // A run of characters that are neither letters nor digits becomes one hyphen, with none at
    // either end, and letters are lower-cased. Then "-ios-" and the version, with its dots as
    // hyphens, follow. For example, "iPhone SE (3rd generation)" with "17.5" gives
    // iphone-se-3rd-generation-ios-17-5. Non-ASCII letters are lower-cased too, and the double
    // space in the last case yields a single hyphen.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        { "iPhone 16 Pro", "26.0", "tmp-lumora-mcp-iphone-16-pro-ios-26-0" },
        { "iPhone SE (3rd generation)", "17.5", "tmp-lumora-mcp-iphone-se-3rd-generation-ios-17-5" },
        { "iphone-16", "unknown", "tmp-lumora-mcp-iphone-16-ios-unknown" },
        { "iPad Pro 13-inch (M4)", "26.0.1", "tmp-lumora-mcp-ipad-pro-13-inch-m4-ios-26-0-1" },
        { "Größe  Ä", "1.0", "tmp-lumora-mcp-größe-ä-ios-1-0" },
    };
    for (const auto& [device, version, name] : cases)
        EXPECT_EQ(provider::poolName(device, version), name) << device;
}

TEST_F(SimulatorPool, LoadingCreatesThePrivateFolderAndDropsVanishedSimulators)
{
    // With no pool file at all, loading succeeds with an empty pool and writes the file.
    auto empty = provider::loadPool(world.dependencies());
    ASSERT_TRUE(empty) << empty.error().describe();
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(mode(folder / "simulators"), 0700u);
    EXPECT_EQ(mode(poolFile()), 0600u);
    // An empty pool is saved as the two characters "[]".
    EXPECT_EQ(lumora::test::readText(poolFile()), "[]");

    PoolEntry kept = add("kept", 3);
    PoolEntry renamed = add("renamed", 1);
    PoolEntry later = add("later", 2);
    // An entry whose UDID the world never had, so no listing can find it.
    PoolEntry gone { lumora::UUID::random().string(), "tmp-lumora-mcp-gone", "D", "R", 4 };
    // Renaming the simulator in the world makes its listed name differ from the recorded one,
    // which is enough for the entry to be dropped.
    world.find(renamed.udid)->name = "Renamed in Xcode";
    ASSERT_TRUE(provider::savePool({ kept, renamed, gone, later }));
    auto loaded = provider::loadPool(world.dependencies());
    ASSERT_TRUE(loaded);
    // Only entries whose UDID and name still match survive. They keep their saved order rather
    // than lastUsed order (kept 3 before later 2), and the cleaned pool is written back.
    EXPECT_EQ(*loaded, (std::vector<PoolEntry> { kept, later }));
    EXPECT_EQ(savedPool(), *loaded);
    // Dropped entries are only forgotten: no simctl call that would change a simulator is made.
    EXPECT_EQ(world.changes(), Calls {});
}

TEST_F(SimulatorPool, ADamagedPoolFileIsSetAsideAndTheJobGoesOn)
{
    // An entry with every field but lastUsed, reused to build the damaged variants.
    const std::string complete = R"("udid":"6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","name":"tmp-lumora-mcp-x","deviceType":"D","runtime":"R")";
    // In order: cut-off JSON, an object instead of an array, an entry missing lastUsed, a lastUsed
    // of the wrong type, and a string holding the byte 0xFF, which is not valid UTF-8.
    const std::string cases[] = { "{", "{}", "[{" + complete + "}]", "[{" + complete + R"(,"lastUsed":"now"}])", "[\"\xff\"]" };
    for (const std::string& text : cases) {
        // Each case starts with no aside files and no log, so exactly one aside file and one log
        // line can be counted.
        std::filesystem::remove_all(folder / "simulators");
        std::filesystem::remove_all(folder / "logs");
        std::filesystem::create_directories(folder / "simulators");
        lumora::test::writeText(poolFile(), text);

        auto loaded = provider::loadPool(world.dependencies());
        ASSERT_TRUE(loaded) << text << ": " << loaded.error().describe();
        EXPECT_TRUE(loaded->empty());
        EXPECT_EQ(lumora::test::readText(poolFile()), "[]");
        std::vector<std::string> aside;
        for (const auto& item : std::filesystem::directory_iterator(folder / "simulators")) {
            std::string name = item.path().filename().string();
            if (name != "pool.json")
                aside.push_back(name);
        }
        ASSERT_EQ(aside.size(), 1u) << text;
        // 45 is 5 characters for "pool.", plus 4 for ".bad", plus 36, the length of a UUID string,
        // between them.
        EXPECT_TRUE(aside[0].starts_with("pool.") && aside[0].ends_with(".bad") && aside[0].size() == 45) << aside[0];
        // The aside file keeps the damaged text byte for byte.
        EXPECT_EQ(lumora::test::readText(folder / "simulators" / aside[0]), text);
        EXPECT_EQ(log(), (std::vector<std::string> { "pool file set aside as " + aside[0] }));
    }

    // A pool file that cannot be read is not damaged: it stays, and the job stops.
    std::filesystem::remove(poolFile());
    // A directory at the pool path makes reading itself fail, which the loader must treat apart
    // from bad content.
    std::filesystem::create_directories(poolFile());
    auto unreadable = provider::loadPool(world.dependencies());
    ASSERT_FALSE(unreadable);
    // This error names the file it concerns.
    EXPECT_NE(unreadable.error().file(), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(poolFile()));
}

TEST_F(SimulatorPool, TheSimulatorsOfADamagedPoolFileAreRecovered)
{
    // maxKept 8 keeps eviction out of the way; the 300 s idle limit is used by the sweep at the
    // end.
    settings(JSON { { "idleShutdownSeconds", 300 }, { "maxKept", 8 } });
    // Shadows the fixture's add. Every simulator here is booted and gets the given device type and
    // runtime. The auto return type makes the result a copy, not a reference into the world.
    auto add = [&](const std::string& name, const std::string& deviceType, const std::string& runtime = lumora::test::kRuntime) {
        auto& device = world.add(name, "Booted");
        device.deviceType = deviceType;
        device.runtime = runtime;
        return device;
    };
    const std::string iPhone17 = "com.apple.CoreSimulator.SimDeviceType.iPhone-17";
    const std::string iOS18 = "com.apple.CoreSimulator.SimRuntime.iOS-18-2";
    // Named exactly by its device type and runtime: the pool's, whatever the file still says.
    const SimulatorWorld::Device proven = add("tmp-lumora-mcp-iphone-16-ios-26-0", lumora::test::kDeviceType);
    // Named in the file, of the pool's form, under a runtime no longer offered: the pool's all the same.
    const SimulatorWorld::Device named = add("tmp-lumora-mcp-iphone-17-ios-18-2", iPhone17, iOS18);
    // Named in the file, of the pool's form, but the list gives no device type: deleted.
    const SimulatorWorld::Device lost = add("tmp-lumora-mcp-iphone-17-ios-26-0", "");
    // Left alone: named in the file but not a name the pool gives; of the pool's form but not its
    // device type's name, and not named in the file (someone else's).
    const SimulatorWorld::Device foreign = add("tmp-lumora-mcp-x", lumora::test::kDeviceType);
    // Its name has the pool's form but does not match the iPhone 16 device type's name, and the
    // file never names it.
    const SimulatorWorld::Device other = add("tmp-lumora-mcp-ipad-ios-26-0", lumora::test::kDeviceType);

    // A file cut short in its fourth entry, before the proven simulator's UDID.
    std::filesystem::create_directories(folder / "simulators");
    // The text breaks off inside the key that follows proven's name, so it is not valid JSON.
    // named appears with UDID and name, lost and foreign with a UDID only, and proven with its
    // name only.
    const std::string text = "[{\"udid\":\"" + named.udid + "\",\"name\":\"" + named.name + "\"},{\"udid\":\"" + lost.udid + "\"},{\"udid\":\""
        + foreign.udid + "\"},{\"name\":\"" + proven.name + "\",\"ud";
    lumora::test::writeText(poolFile(), text);
    // Last written a minute ago by the world's clock.
    const double written = world.wall - 60;
    // Sets both access and modification times to written. Recovered entries take their lastUsed
    // from this, as checked below within one second.
    const timespec times[2] = { { static_cast<time_t>(written), 0 }, { static_cast<time_t>(written), 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, poolFile().c_str(), times, 0), 0);

    // A recovery that fails (the listing of device types and runtimes times out twice) leaves the
    // file where it is, so that the next load tries again.
    world.fault = [](const std::vector<std::string>& arguments, double timeout) -> std::optional<SimulatorWorld::Result> {
        if (arguments == std::vector<std::string> { "simctl", "list", "--json" })
            return SimulatorWorld::timedOut(arguments, timeout);
        return std::nullopt;
    };
    auto failed = provider::loadPool(world.dependencies());
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().isTimeout());
    // The failed load leaves the damaged file unchanged and changes no simulator.
    EXPECT_EQ(lumora::test::readText(poolFile()), text);
    EXPECT_EQ(world.changes(), Calls {});
    world.fault = nullptr;

    auto loaded = provider::loadPool(world.dependencies());
    ASSERT_TRUE(loaded) << loaded.error().describe();
    // Two are recovered: proven, whose name matches its listed device type and runtime, and named,
    // whose runtime is not on offer but whose name the file recorded.
    ASSERT_EQ(loaded->size(), 2u);
    EXPECT_EQ((*loaded)[0], (PoolEntry { proven.udid, proven.name, lumora::test::kDeviceType, lumora::test::kRuntime, (*loaded)[0].lastUsed }));
    EXPECT_EQ((*loaded)[1], (PoolEntry { named.udid, named.name, iPhone17, iOS18, (*loaded)[1].lastUsed }));
    EXPECT_NEAR((*loaded)[0].lastUsed, written, 1);
    EXPECT_NEAR((*loaded)[1].lastUsed, written, 1);
    EXPECT_EQ(savedPool(), *loaded);
    // lost is booted, so it is shut down before it is deleted.
    EXPECT_EQ(world.changes(), (Calls { { "simctl", "shutdown", lost.udid }, { "simctl", "delete", lost.udid } }));
    std::vector<std::string> lines = log();
    // Four recovery lines and one set-aside line; the set-aside file name ends in an unknown UUID
    // and is checked only by its prefix.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1),
        (std::vector<std::string> { "recover " + proven.udid + " " + proven.name, "recover " + named.udid + " " + named.name,
            "shutdown " + lost.udid + " " + lost.name, "delete unrecoverable " + lost.udid + " " + lost.name }));
    EXPECT_TRUE(lines.back().starts_with("pool file set aside as pool.")) << lines.back();
    ASSERT_NE(world.find(foreign.udid), nullptr);
    ASSERT_NE(world.find(other.udid), nullptr);

    // The recovered simulator is the pool's again: a job for it takes it without creating one,
    // and sweeps stop it once it is idle.
    world.calls.clear();
    // acquireSimulator edits the pool it is given, so it gets a mutable copy.
    std::vector<PoolEntry> pool = *loaded;
    auto taken = provider::acquireSimulator("iPhone 16", lumora::test::kDeviceType, lumora::test::kRuntime, "26.0", world.dependencies(), pool);
    ASSERT_TRUE(taken) << taken.error().describe();
    EXPECT_EQ(taken->udid, proven.udid);
    EXPECT_EQ(world.changes(), Calls {});
    // Whatever lastUsed the acquire left on proven, at most the current wall time, adding 300
    // makes it at least 300 s idle, the boundary that shuts down. named, written a minute before,
    // is 360 s idle. Both stop, and the two foreign simulators stay booted.
    world.wall += 300;
    ASSERT_TRUE(provider::sweep(false, world.dependencies()));
    EXPECT_EQ(world.changes(), (Calls { { "simctl", "shutdown", proven.udid }, { "simctl", "shutdown", named.udid } }));
    EXPECT_EQ(world.find(foreign.udid)->state, "Booted");
    EXPECT_EQ(world.find(other.udid)->state, "Booted");
}

TEST(SimulatorPoolNames, WhatProvesASimulatorThePools)
{
    const std::string iPhone16 = lumora::test::kDeviceType;
    const std::string iOS26 = lumora::test::kRuntime;
    const std::string udid = "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    // The offer includes a device type without a name and a runtime without a version, so the
    // cases can test what each missing field does.
    const provider::Inventory offered {
        { JSON { { "name", "iPhone 16" }, { "identifier", iPhone16 } }, JSON { { "identifier", "com.example.nameless" } } },
        { JSON { { "identifier", iOS26 }, { "version", "26.0" } }, JSON { { "identifier", "com.example.versionless" } } },
    };
    // Builds the device as a listing would give it. With no type, the deviceTypeIdentifier key is
    // left out entirely.
    auto listed = [](const std::string& udid, const std::string& name, std::optional<std::string> type, const std::string& runtime) {
        JSON device { { "udid", udid }, { "name", name }, { "state", "Booted" } };
        return provider::ListedDevice { runtime, type ? device.with("deviceTypeIdentifier", *type) : device };
    };
    struct Case {
        const char* label;
        provider::ListedDevice device;
        bool proven;
    };
    // A versionless runtime still proves a name ending in ios-unknown, as poolName gives for
    // "unknown". Any other mismatch, missing or unoffered field, short UDID, upper case or other
    // prefix refuses.
    const Case cases[] = {
        { "exact", listed(udid, "tmp-lumora-mcp-iphone-16-ios-26-0", iPhone16, iOS26), true },
        { "a runtime without a version", listed(udid, "tmp-lumora-mcp-iphone-16-ios-unknown", iPhone16, "com.example.versionless"), true },
        { "another device type's name", listed(udid, "tmp-lumora-mcp-iphone-17-ios-26-0", iPhone16, iOS26), false },
        { "another runtime's name", listed(udid, "tmp-lumora-mcp-iphone-16-ios-18-2", iPhone16, iOS26), false },
        { "no device type", listed(udid, "tmp-lumora-mcp-iphone-16-ios-26-0", std::nullopt, iOS26), false },
        { "a device type not offered", listed(udid, "tmp-lumora-mcp-iphone-16-ios-26-0", "com.example.other", iOS26), false },
        { "a device type without a name", listed(udid, "tmp-lumora-mcp-ios-26-0", "com.example.nameless", iOS26), false },
        { "a runtime not offered", listed(udid, "tmp-lumora-mcp-iphone-16-ios-26-0", iPhone16, "com.example.gone"), false },
        { "not a UUID", listed("6F1B2C3D", "tmp-lumora-mcp-iphone-16-ios-26-0", iPhone16, iOS26), false },
        { "upper case", listed(udid, "tmp-lumora-mcp-iPhone-16-ios-26-0", iPhone16, iOS26), false },
        { "another prefix", listed(udid, "lumora-mcp-iphone-16-ios-26-0", iPhone16, iOS26), false },
    };
    for (const Case& c : cases) {
        // 42 is passed as lastUsed and must appear unchanged in the entry.
        auto entry = provider::unrecordedEntry(c.device, offered, 42);
        EXPECT_EQ(entry.has_value(), c.proven) << c.label;
        if (entry) {
            // An adopted entry copies UDID, name and device type from the listed device JSON and
            // the runtime from the ListedDevice.
            EXPECT_EQ(*entry, (PoolEntry { c.device.device["udid"].string(), c.device.device["name"].string(),
                                  c.device.device["deviceTypeIdentifier"].string(), c.device.runtime, 42 }))
                << c.label;
        }
    }
}

TEST(SimulatorPoolNames, WhatThePoolCouldHaveNamed)
{
    // Only the shape counts here: the prefix, lower-case words, at least one device word, "-ios-"
    // and a version part. An empty word, a space, upper case, or a missing device or version part
    // fails.
    const std::pair<std::string, bool> cases[] = {
        { "tmp-lumora-mcp-iphone-16-pro-ios-26-0", true },
        { "tmp-lumora-mcp-größe-ä-ios-1-0", true },
        { "tmp-lumora-mcp-iphone-ios-unknown", true },
        { "tmp-lumora-mcp-x", false },
        { "tmp-lumora-mcp-ios-26", false },
        { "tmp-lumora-mcp-iphone-ios", false },
        { "tmp-lumora-mcp-iPhone-ios-26", false },
        { "tmp-lumora-mcp-iphone--ios-26", false },
        { "tmp-lumora-mcp-iphone 16-ios-26", false },
        { "lumora-mcp-iphone-ios-26", false },
    };
    for (const auto& [name, follows] : cases)
        EXPECT_EQ(provider::followsPoolNaming(name), follows) << name;
}

TEST_F(SimulatorPool, SymbolicLinksAreRefusedBeforeAnySimulatorWork)
{
    TempFolder elsewhere;
    lumora::test::writeText(elsewhere / "pool.json", "[]");
    std::filesystem::create_directories(folder / "simulators");
    // The pool file itself is a link to a valid pool elsewhere.
    std::filesystem::create_symlink(elsewhere / "pool.json", poolFile());
    auto linkedFile = provider::loadPool(world.dependencies());
    ASSERT_FALSE(linkedFile);
    EXPECT_EQ(linkedFile.error().describe(), "Simulator pool path cannot be a symbolic link");

    std::filesystem::remove_all(folder / "simulators");
    // Now the simulators folder is the link, with a real pool.json behind it.
    std::filesystem::create_symlink(elsewhere.path(), folder / "simulators");
    auto linkedFolder = provider::loadPool(world.dependencies());
    ASSERT_FALSE(linkedFolder);
    EXPECT_EQ(linkedFolder.error().describe(), "Simulator pool path cannot be a symbolic link");
    // No simctl call was made at all, and the linked-to file is unchanged.
    EXPECT_TRUE(world.calls.empty());
    EXPECT_EQ(lumora::test::readText(elsewhere / "pool.json"), "[]");
}

TEST_F(SimulatorPool, EvictionDeletesTheLeastRecentlyUsedFirst)
{
    struct Case {
        std::string label;
        std::vector<std::pair<std::string, double>> pool; // suffix and lastUsed, in pool order
        int keeping;
        std::optional<std::string> sparing;
        std::vector<std::string> deleted; // suffixes, in order
    };
    // Traces: keeping 1 of a 30, b 10, c 20 deletes b then c. Equal times fall back to pool order.
    // Keeping 2 while sparing the oldest, a, deletes b, the next oldest, leaving a and c. A spared
    // entry survives even when keeping 0. Keeping none deletes all, oldest (b 5) first.
    const Case cases[] = {
        { "oldest first", { { "a", 30 }, { "b", 10 }, { "c", 20 } }, 1, std::nullopt, { "b", "c" } },
        { "equal times in pool order", { { "a", 10 }, { "b", 10 }, { "c", 10 } }, 1, std::nullopt, { "a", "b" } },
        { "nothing beyond the count", { { "a", 10 }, { "b", 20 } }, 2, std::nullopt, {} },
        { "the spared one is skipped", { { "a", 10 }, { "b", 20 }, { "c", 30 } }, 2, "a", { "b" } },
        { "spared even when nothing else is left", { { "a", 10 } }, 0, "a", {} },
        { "keeping none", { { "a", 10 }, { "b", 5 } }, 0, std::nullopt, { "b", "a" } },
    };
    for (const auto& c : cases) {
        // A fresh world and no log for each case, so the calls and log lines are this case's only.
        SimulatorWorld fresh;
        world = fresh;
        std::filesystem::remove_all(folder / "logs");
        std::vector<PoolEntry> pool;
        for (const auto& [suffix, lastUsed] : c.pool)
            pool.push_back(add(suffix, lastUsed));
        std::optional<std::string> sparing;
        // The spared suffix is turned into that entry's UDID, which is what eviction takes.
        if (c.sparing)
            sparing = std::find_if(pool.begin(), pool.end(), [&](const PoolEntry& e) { return e.name.ends_with("-" + *c.sparing); })->udid;
        const std::vector<PoolEntry> before = pool;

        ASSERT_TRUE(provider::evictLeastRecentlyUsed(c.keeping, sparing, world.dependencies(), pool)) << c.label;
        Calls expected;
        std::vector<std::string> lines;
        // The expected pool is before minus the deleted entries, in their original order.
        std::vector<PoolEntry> remaining = before;
        for (const auto& suffix : c.deleted) {
            const PoolEntry& entry = *std::find_if(before.begin(), before.end(), [&](const PoolEntry& e) { return e.name == "tmp-lumora-mcp-" + suffix; });
            expected.push_back({ "simctl", "delete", entry.udid });
            lines.push_back("delete LRU " + entry.udid + " " + entry.name);
            std::erase(remaining, entry);
        }
        EXPECT_EQ(world.changes(), expected) << c.label;
        EXPECT_EQ(log(), lines) << c.label;
        EXPECT_EQ(pool, remaining) << c.label;
        // The file is compared only in cases that deleted something.
        if (!c.deleted.empty()) {
            EXPECT_EQ(savedPool(), remaining) << c.label;
        }
    }
}

TEST_F(SimulatorPool, EvictionShutsDownFirstAndKeepsWhatItDidWhenItFails)
{
    // Only a is booted, so only its deletion needs a shutdown first.
    std::vector<PoolEntry> pool = { add("a", 1, "Booted"), add("b", 2), add("c", 3) };
    const PoolEntry a = pool[0], b = pool[1];
    // Only deleting b fails, with exit 1 and "busy" on standard error.
    world.fault = [&](const std::vector<std::string>& arguments, double) -> std::optional<SimulatorWorld::Result> {
        if (arguments[1] == "delete" && arguments[2] == b.udid)
            return SimulatorWorld::answer(1, "", "busy\n");
        return std::nullopt;
    };
    auto evicted = provider::evictLeastRecentlyUsed(1, std::nullopt, world.dependencies(), pool);
    ASSERT_FALSE(evicted);
    EXPECT_EQ(evicted.error().describe(), "xcrun simctl delete failed (1): busy\n");
    // Keeping one means a and then b should go. c is never reached because the failed delete of b
    // stops the eviction.
    EXPECT_EQ(world.changes(), (Calls { { "simctl", "shutdown", a.udid }, { "simctl", "delete", a.udid }, { "simctl", "delete", b.udid } }));
    EXPECT_EQ(log(), (std::vector<std::string> { "shutdown " + a.udid + " " + a.name, "delete LRU " + a.udid + " " + a.name }));
    // a's deletion was already saved when b's delete failed, so the file holds b and c.
    EXPECT_EQ(names(savedPool()), (std::vector<std::string> { "tmp-lumora-mcp-b", "tmp-lumora-mcp-c" }));
}

TEST_F(SimulatorPool, AcquireReusesOrMakesRoomAndCreates)
{
    const std::string phone16Pro = lumora::test::kIPhone16Pro;
    // maxKept 2, with two entries already in the pool.
    settings(JSON { { "maxKept", 2 } });
    std::vector<PoolEntry> pool = { add("older", 10), add("newer", 20) };
    const PoolEntry older = pool[0];

    // Neither entry has the 16 Pro device type, so one must be made. Room is made first, down to
    // maxKept − 1 = 1, so older (10) is deleted before the create.
    auto created = provider::acquireSimulator("iPhone 16 Pro", phone16Pro, lumora::test::kRuntime, "26.0", world.dependencies(), pool);
    ASSERT_TRUE(created) << created.error().describe();
    EXPECT_EQ(created->name, "tmp-lumora-mcp-iphone-16-pro-ios-26-0");
    EXPECT_EQ(created->deviceType, phone16Pro);
    // The new entry is stamped with the world's current wall time.
    EXPECT_EQ(created->lastUsed, world.wall);
    EXPECT_EQ(world.changes(), (Calls { { "simctl", "delete", older.udid },
                                   { "simctl", "create", created->name, phone16Pro, lumora::test::kRuntime } }));
    EXPECT_EQ(log(), (std::vector<std::string> { "delete LRU " + older.udid + " " + older.name }));
    // The new entry goes at the end of the pool.
    EXPECT_EQ(names(pool), (std::vector<std::string> { "tmp-lumora-mcp-newer", created->name }));
    EXPECT_EQ(savedPool(), pool);

    // The same device type and runtime again: the same simulator, nothing created.
    world.calls.clear();
    auto again = provider::acquireSimulator("iPhone 16 Pro", phone16Pro, lumora::test::kRuntime, "26.0", world.dependencies(), pool);
    ASSERT_TRUE(again);
    // The reused entry comes back equal to the one created, and nothing is called that changes a
    // simulator.
    EXPECT_EQ(*again, *created);
    EXPECT_EQ(world.changes(), Calls {});

    // maxKept lowered to 1: the found entry is spared although it is not the newest.
    settings(JSON { { "maxKept", 1 } });
    // lastUsed 1 makes the found entry the oldest, so without sparing it would be the one evicted;
    // newer goes instead.
    pool.back().lastUsed = 1;
    auto spared = provider::acquireSimulator("iPhone 16 Pro", phone16Pro, lumora::test::kRuntime, "26.0", world.dependencies(), pool);
    ASSERT_TRUE(spared);
    EXPECT_EQ(names(pool), (std::vector<std::string> { created->name }));

    // maxKept 1 and another runtime: the only simulator goes before the new one is made.
    world.calls.clear();
    // No entry has this runtime, so room is made down to maxKept − 1 = 0, deleting the only
    // simulator before creating.
    auto other = provider::acquireSimulator("iPhone 16 Pro", phone16Pro, "com.apple.CoreSimulator.SimRuntime.iOS-18-2", "18.2",
        world.dependencies(), pool);
    ASSERT_TRUE(other);
    // Only the first change is checked: the delete precedes the create.
    EXPECT_EQ(world.changes().front(), (std::vector<std::string> { "simctl", "delete", created->udid }));
    EXPECT_EQ(names(pool), (std::vector<std::string> { "tmp-lumora-mcp-iphone-16-pro-ios-18-2" }));
}

TEST_F(SimulatorPool, AcquireRefusesANameTakenOutsideThePoolAndAnInexactUdid)
{
    std::vector<PoolEntry> pool;
    // Of the pool's name, but nothing proves it the pool's (the list gives no device type).
    auto& stranger = world.add("tmp-lumora-mcp-iphone-16-ios-26-0", "Booted");
    auto taken = provider::acquireSimulator("iPhone 16", lumora::test::kDeviceType, lumora::test::kRuntime, "26.0", world.dependencies(), pool);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().describe(), "A simulator with the pool name exists outside this pool");
    EXPECT_EQ(world.changes(), Calls {});
    // The refused job leaves the stranger running and the pool empty.
    EXPECT_EQ(stranger.state, "Booted");
    EXPECT_TRUE(pool.empty());

    // Beside one of the pool's own under the same name, it still blocks the name.
    auto& own = world.add("tmp-lumora-mcp-iphone-16-ios-26-0");
    own.deviceType = lumora::test::kDeviceType;
    auto shared = provider::acquireSimulator("iPhone 16", lumora::test::kDeviceType, lumora::test::kRuntime, "26.0", world.dependencies(), pool);
    ASSERT_FALSE(shared);
    EXPECT_EQ(shared.error().describe(), "A simulator with the pool name exists outside this pool");
    EXPECT_TRUE(pool.empty());

    // The create answer carries the UDID after a "Created: " prefix instead of exactly the UDID,
    // and the world gains no device.
    world.fault = [](const std::vector<std::string>& arguments, double) -> std::optional<SimulatorWorld::Result> {
        if (arguments[1] == "create")
            return SimulatorWorld::answer(0, "Created: 6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\n");
        return std::nullopt;
    };
    // "iPhone 17" gives a name no simulator holds, so the job gets as far as the create.
    auto inexact = provider::acquireSimulator("iPhone 17", lumora::test::kDeviceType, lumora::test::kRuntime, "26.0", world.dependencies(), pool);
    ASSERT_FALSE(inexact);
    EXPECT_EQ(inexact.error().describe(), "simctl create did not return an exact simulator UDID");
    EXPECT_TRUE(pool.empty());
}

TEST_F(SimulatorPool, AcquireTakesTheSimulatorsOfItsOwnMakingItDoesNotRecord)
{
    settings(JSON { { "maxKept", 2 } });
    // The name poolName gives for "iPhone 16" and "26.0".
    const std::string name = "tmp-lumora-mcp-iphone-16-ios-26-0";
    // The lambda takes the pool by reference, so each acquisition edits the caller's vector.
    auto acquire = [&](std::vector<PoolEntry>& pool) {
        return provider::acquireSimulator("iPhone 16", lumora::test::kDeviceType, lumora::test::kRuntime, "26.0", world.dependencies(), pool);
    };

    // Left by a job killed between its create and its saved pool: taken instead of a new one.
    auto& left = world.add(name, "Booted");
    left.deviceType = lumora::test::kDeviceType;
    const std::string leftUdid = left.udid;
    std::vector<PoolEntry> pool;
    auto taken = acquire(pool);
    ASSERT_TRUE(taken) << taken.error().describe();
    // The adopted entry gets the listed runtime and the current wall time.
    EXPECT_EQ(*taken, (PoolEntry { leftUdid, name, lumora::test::kDeviceType, lumora::test::kRuntime, world.wall }));
    EXPECT_EQ(pool, std::vector<PoolEntry> { *taken });
    EXPECT_EQ(savedPool(), pool);
    EXPECT_EQ(world.changes(), Calls {});
    EXPECT_EQ(log(), std::vector<std::string> { "adopt " + leftUdid + " " + name });

    // Creates stopped or failed after they made the simulator: it is recorded, and the job fails
    // with the create's error.
    struct Case {
        const char* label;
        SimulatorWorld::Result answer;
        std::string message;
    };
    const std::vector<std::string> command = { "simctl", "create", name, lumora::test::kDeviceType, lumora::test::kRuntime };
    // Three cases: a run stopped by the app quitting, a create exiting 1, and a create whose
    // output holds no UDID.
    const Case cases[] = {
        { "stopped", lumora::Unexpected(lumora::ProviderError(lumora::SimulatorProviderError { "Lumora quit before the run finished", false,
                         std::string(lumora::SimulatorProviderError::appQuit) })),
            "Lumora quit before the run finished" },
        { "failed", SimulatorWorld::answer(1, "", "Unexpected error"), "xcrun simctl create failed (1): Unexpected error" },
        { "inexact", SimulatorWorld::answer(0, "Created\n"), "simctl create did not return an exact simulator UDID" },
    };
    for (const Case& c : cases) {
        world.devices.clear();
        world.calls.clear();
        std::filesystem::remove_all(folder / "logs");
        pool.clear();
        // The fault makes the simulator in the world before giving the case's answer, so a listing
        // after the create finds it. Arguments 3 and 4 are the device type and runtime, in the
        // same order as command.
        world.fault = [&](const std::vector<std::string>& arguments, double) -> std::optional<SimulatorWorld::Result> {
            if (arguments.size() < 2 || arguments[1] != "create")
                return std::nullopt;
            world.devices.push_back({ lumora::UUID::random().string(), arguments[2], "Shutdown", arguments[4], arguments[3] });
            return c.answer;
        };
        auto failed = acquire(pool);
        ASSERT_FALSE(failed) << c.label;
        EXPECT_EQ(failed.error().describe(), c.message) << c.label;
        ASSERT_EQ(world.devices.size(), 1u) << c.label;
        const std::string made = world.devices[0].udid;
        // Despite the failed create, the made simulator is recorded under the pool name.
        EXPECT_EQ(pool, (std::vector<PoolEntry> { { made, name, lumora::test::kDeviceType, lumora::test::kRuntime, world.wall } })) << c.label;
        EXPECT_EQ(savedPool(), pool) << c.label;
        // Only the create changed anything; no cleanup delete follows.
        EXPECT_EQ(world.changes(), Calls { command }) << c.label;
        EXPECT_EQ(log(), std::vector<std::string> { "adopt " + made + " " + name }) << c.label;

        // The next job for it takes it from the pool.
        world.fault = nullptr;
        world.calls.clear();
        // With the fault gone, the recorded simulator is found and nothing is created.
        auto next = acquire(pool);
        ASSERT_TRUE(next) << c.label;
        EXPECT_EQ(next->udid, made) << c.label;
        EXPECT_EQ(world.changes(), Calls {}) << c.label;
    }

    // A create that failed without making anything records nothing.
    world.devices.clear();
    pool.clear();
    // Exit 149 and no device added to the world, so there is nothing to adopt.
    world.fault = [](const std::vector<std::string>& arguments, double) -> std::optional<SimulatorWorld::Result> {
        if (arguments.size() >= 2 && arguments[1] == "create")
            return SimulatorWorld::answer(149, "", "Invalid device type");
        return std::nullopt;
    };
    ASSERT_FALSE(acquire(pool));
    EXPECT_TRUE(pool.empty());
}

TEST_F(SimulatorPool, TouchMarksUseAndEvictsBeyondTheKeptCount)
{
    settings(JSON { { "maxKept", 2 } });
    std::vector<PoolEntry> pool = { add("a", 10), add("b", 20), add("c", 30) };
    const PoolEntry a = pool[0], b = pool[1];
    // Touching a stamps it with the wall time, making it the newest. Eviction down to 2 then
    // removes b (20), now the oldest, keeping a and c.
    ASSERT_TRUE(provider::touch(a.udid, world.dependencies(), pool));
    EXPECT_EQ(names(pool), (std::vector<std::string> { "tmp-lumora-mcp-a", "tmp-lumora-mcp-c" }));
    EXPECT_EQ(pool[0].lastUsed, world.wall);
    EXPECT_EQ(world.changes(), (Calls { { "simctl", "delete", b.udid } }));
    EXPECT_EQ(savedPool(), pool);

    // An unknown UDID only evicts.
    ASSERT_TRUE(provider::touch("6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", world.dependencies(), pool));
    EXPECT_EQ(pool.size(), 2u);
}

TEST_F(SimulatorPool, SweepShutsDownWhatWasIdleLongEnough)
{
    // Only the idle limit here; maxKept is added after the entries are built.
    settings(JSON { { "idleShutdownSeconds", 300 } });
    struct Case {
        double idle;
        std::string state;
        bool shutDown;
    };
    // Boundary traces with a 300 s limit: 299 and 299.999 stay, 300 stops, a Shutdown simulator
    // gets no call however idle, and any negative idle stops.
    const Case cases[] = {
        { 299, "Booted", false },
        { 300, "Booted", true },
        { 299.999, "Booted", false },
        { 5000, "Shutdown", false },
        { -86400, "Booted", true }, // used "in the future": the clock was set back since
        { -1, "Booted", true },
    };
    std::vector<PoolEntry> pool;
    // lastUsed is the wall time minus the idle time, and entries line up with cases by index.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        pool.push_back(add("s" + std::to_string(i), world.wall - cases[i].idle, cases[i].state));
    // A sweep keeps maxKept entries; the settings allow them all.
    settings(JSON { { "idleShutdownSeconds", 300 }, { "maxKept", 8 } });
    ASSERT_TRUE(provider::savePool(pool));

    auto running = provider::sweep(false, world.dependencies());
    ASSERT_TRUE(running) << running.error().describe();
    // True, because the entries still under the limit are booted.
    EXPECT_TRUE(*running);
    Calls expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].shutDown)
            expected.push_back({ "simctl", "shutdown", pool[i].udid });
    }
    EXPECT_EQ(world.changes(), expected);
    // A fresh device list for each entry, one for the load and one for the answer.
    EXPECT_EQ(world.listings(), std::size(cases) + 2 + expected.size());

    // Nothing left running: the answer is false.
    for (auto& device : world.devices)
        device.state = "Shutdown";
    // Once every simulator is shut down, the sweep reports nothing running.
    EXPECT_FALSE(*provider::sweep(false, world.dependencies()));
}

TEST_F(SimulatorPool, SweepEvictsDownToALoweredKeptCount)
{
    settings(JSON { { "maxKept", 3 } });
    // a 30, b 10 and c 20 are saved while maxKept is still 3.
    std::vector<PoolEntry> pool = { add("a", 30), add("b", 10), add("c", 20) };
    ASSERT_TRUE(provider::savePool(pool));
    settings(JSON { { "maxKept", 1 } });
    ASSERT_TRUE(provider::sweep(false, world.dependencies()));
    // With maxKept lowered to 1, the sweep deletes oldest first: b, then c, keeping a.
    EXPECT_EQ(world.changes(), (Calls { { "simctl", "delete", pool[1].udid }, { "simctl", "delete", pool[2].udid } }));
    EXPECT_EQ(names(savedPool()), (std::vector<std::string> { "tmp-lumora-mcp-a" }));
}

TEST_F(SimulatorPool, RemovalDeletesEveryOwnedSimulator)
{
    // Three, one and no recorded entries; an unrecorded one of the pool's own is added in each
    // case.
    for (std::size_t count : { 3u, 1u, 0u }) {
        SimulatorWorld fresh;
        world = fresh;
        std::filesystem::remove_all(folder / "logs");
        std::vector<PoolEntry> pool;
        for (std::size_t i = 0; i < count; ++i)
            pool.push_back(add("r" + std::to_string(i), static_cast<double>(i), i == 0 ? "Shutdown" : "Booted"));
        // Added without a device type, so not provable. It is the one device left at the end.
        world.add("tmp-lumora-mcp-not-ours", "Booted");
        ASSERT_TRUE(provider::savePool(pool));
        // One of the pool's own that the pool lost track of (its create was stopped, say): the
        // removal takes it too, after the recorded ones.
        auto& lost = world.add("tmp-lumora-mcp-iphone-16-ios-26-0", "Booted");
        lost.deviceType = lumora::test::kDeviceType;
        const PoolEntry unrecorded { lost.udid, lost.name, lumora::test::kDeviceType, lumora::test::kRuntime, world.wall };

        auto running = provider::sweep(true, world.dependencies());
        ASSERT_TRUE(running) << running.error().describe();
        // After removal nothing is left running.
        EXPECT_FALSE(*running);
        Calls expected;
        std::vector<std::string> lines { "adopt " + unrecorded.udid + " " + unrecorded.name };
        pool.push_back(unrecorded);
        // The summary counts the adopted one, so with no recorded entries it reads "1 simulator",
        // singular.
        ++count;
        for (const auto& entry : pool) {
            if (world.find(entry.udid))
                FAIL() << "left " << entry.name;
            // r0 was shut down already, so it is deleted without a shutdown.
            if (entry.name != "tmp-lumora-mcp-r0") {
                expected.push_back({ "simctl", "shutdown", entry.udid });
                lines.push_back("shutdown " + entry.udid + " " + entry.name);
            }
            expected.push_back({ "simctl", "delete", entry.udid });
            lines.push_back("remove " + entry.udid + " " + entry.name);
        }
        lines.push_back(count == 1 ? "remove complete: 1 simulator" : "remove complete: " + std::to_string(count) + " simulators");
        EXPECT_EQ(world.changes(), expected) << count;
        EXPECT_EQ(log(), lines) << count;
        EXPECT_EQ(lumora::test::readText(poolFile()), "[]");
        EXPECT_EQ(world.devices.size(), 1u);
    }
}

TEST_F(SimulatorPool, SweepsFailAtOnceWhileTheProviderLockIsHeldOrAnEntryChanged)
{
    // Holding the provider lock in the test makes every sweep meet a busy lock.
    auto held = provider::lockProvider(folder / "real-mobile-provider.lock", 0);
    ASSERT_TRUE(held);
    for (bool remove : { false, true }) {
        // Both a sweep and a removal fail at once with the busy error, which counts as a timeout,
        // and no simctl call is made.
        auto busy = provider::sweep(remove, world.dependencies());
        ASSERT_FALSE(busy);
        EXPECT_EQ(busy.error().describe(), "Another real-mobile capture is running; provider queue timed out");
        EXPECT_TRUE(busy.error().isTimeout());
    }
    EXPECT_TRUE(world.calls.empty());
    held->release();

    // An entry renamed after the pool was loaded stops the sweep before it changes anything.
    std::vector<PoolEntry> pool = { add("a", 1, "Booted") };
    world.find(pool[0].udid)->name = "taken over";
    // Called with the in-memory pool from before the rename and with default settings, in removal
    // mode.
    auto changed = provider::sweepPool(provider::PoolSettings {}, true, world.dependencies(), pool);
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().describe(), "Owned simulator identity changed; refusing to modify it");
    EXPECT_EQ(world.changes(), Calls {});
}

TEST_F(SimulatorPool, TheIdleWatcherSweepsEveryThirtySecondsUntilNothingRuns)
{
    struct Case {
        std::string label;
        std::function<void(SimulatorPool&)> setUp;
        std::size_t sweeps;                 // sweeps on the watcher's 30 s rhythm
        std::string lastLog;                // the log's last line, if any ("*": a shutdown's)
        bool gaveUp = false;                // one more sweep after two hours, counting all as idle
    };
    // Shared with the lock case: busy holds the lease, and sleepsUntilFree counts the sleeps until
    // it is dropped.
    std::optional<provider::JobLease> busy;
    int sleepsUntilFree = 0;
    // Sweep counts follow the 30 s rhythm from a first sweep at once. Used a minute ago with a 300
    // s limit, the simulator turns idle 240 s later, so sweeps at 0, 30 … 240 make 9. A lock busy
    // for two sleeps makes 3. The two-hour cases make 7200 / 30 + 1 = 241.
    const Case cases[] = {
        { "nothing runs", [](SimulatorPool&) {}, 1, "" },
        { "a simulator used a minute ago, idle after five",
            [](SimulatorPool& t) {
                t.settings(JSON { { "idleShutdownSeconds", 300 } });
                ASSERT_TRUE(provider::savePool({ t.add("recent", t.world.wall - 60, "Booted") }));
            },
            9, "" },
        { "the provider lock is busy for two sweeps",
            [&](SimulatorPool& t) {
                // The lease is moved out of the lock result into busy, so the lock stays held
                // until busy is reset.
                busy.emplace(std::move(provider::lockProvider(t.folder / "real-mobile-provider.lock", 0).value()));
                sleepsUntilFree = 2;
                // Each sleep counts down; after the second one the lease is destroyed and the lock
                // is freed.
                t.world.onSleep = [&] {
                    if (--sleepsUntilFree == 0)
                        busy.reset();
                };
            },
            3, "" },
        { "a listing fails",
            [](SimulatorPool& t) {
                t.world.fault = [](const std::vector<std::string>&, double) -> std::optional<SimulatorWorld::Result> {
                    return SimulatorWorld::answer(1, "", "CoreSimulatorService is gone\n");
                };
            },
            1, "idle sweep: xcrun simctl list failed (1): CoreSimulatorService is gone" },
        { "every listing times out",
            [](SimulatorPool& t) {
                t.world.fault = [](const std::vector<std::string>& arguments, double timeout) -> std::optional<SimulatorWorld::Result> {
                    return SimulatorWorld::timedOut(arguments, timeout);
                };
            },
            241, "idle sweep: xcrun simctl list timed out after 15.0 seconds", true },
        { "jobs keep a simulator in use for two hours",
            [](SimulatorPool& t) {
                t.settings(JSON { { "idleShutdownSeconds", 300 } });
                ASSERT_TRUE(provider::savePool({ t.add("busy", t.world.wall, "Booted") }));
                // Every sleep marks the simulator as used now, so it never turns idle. Only the
                // final give-up sweep, which counts everything as idle, shuts it down, and that is
                // the last log line.
                t.world.onSleep = [&t] {
                    auto pool = t.savedPool();
                    pool[0].lastUsed = t.world.wall;
                    ASSERT_TRUE(provider::savePool(pool));
                };
            },
            241, "*", true },
    };
    // Each case gets a fresh world and no logs, pool or settings, so nothing carries over.
    for (const auto& c : cases) {
        SimulatorWorld fresh;
        world = fresh;
        std::filesystem::remove_all(folder / "logs");
        std::filesystem::remove_all(folder / "simulators");
        std::filesystem::remove(folder / "settings.json");
        c.setUp(*this);
        const double started = world.clock;
        std::size_t built = 0;
        // The watcher asks for fresh dependencies once per sweep, so built counts the sweeps, plus
        // one for the give-up sweep.
        auto watched = provider::runIdleWatcher([&] {
            ++built;
            return world.dependencies();
        });
        ASSERT_TRUE(watched) << c.label << ": " << watched.error().describe();
        EXPECT_EQ(built, c.sweeps + (c.gaveUp ? 1 : 0)) << c.label;
        // One 30 s sleep between sweeps and none after the last, so the clock moves 30 × (sweeps −
        // 1).
        EXPECT_EQ(world.sleeps, std::vector<double>(c.sweeps - 1, 30)) << c.label;
        EXPECT_EQ(world.clock - started, 30.0 * static_cast<double>(c.sweeps - 1)) << c.label;
        std::vector<std::string> lines = log();
        std::string last = lines.empty() ? "" : lines.back();
        // "*" only requires some shutdown line, while an empty lastLog allows either no lines or a
        // shutdown line.
        if (c.lastLog == "*") {
            EXPECT_TRUE(last.starts_with("shutdown ")) << c.label << ": " << last;
        } else if (c.lastLog.empty()) {
            EXPECT_TRUE(last.empty() || last.starts_with("shutdown ")) << c.label << ": " << last;
        } else {
            ASSERT_FALSE(lines.empty()) << c.label;
            EXPECT_EQ(lines.back(), c.lastLog) << c.label;
        }
        if (c.gaveUp) {
            // It says so, and leaves nothing of its own running.
            EXPECT_NE(std::find(lines.begin(), lines.end(), "idle sweep: gave up after 7200 s"), lines.end()) << c.label;
            // Device states are checked only when no fault is set.
            if (!world.fault) {
                for (const auto& device : world.devices)
                    EXPECT_EQ(device.state, "Shutdown") << c.label;
            }
        }
        // The watcher lock is free again for the next one.
        EXPECT_TRUE(provider::lockProvider(folder / "simulators/watcher.lock", 0)) << c.label;
        world.onSleep = nullptr;
    }
}

TEST_F(SimulatorPool, ASecondIdleWatcherEndsAtOnce)
{
    // The test holds the watcher lock itself.
    auto first = provider::lockProvider(folder / "simulators/watcher.lock", 0);
    ASSERT_TRUE(first);
    // The second watcher returns the busy error at once, without a single simctl call.
    auto second = provider::runIdleWatcher([&] { return world.dependencies(); });
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().describe(), "Another real-mobile capture is running; provider queue timed out");
    EXPECT_TRUE(world.calls.empty());
}
