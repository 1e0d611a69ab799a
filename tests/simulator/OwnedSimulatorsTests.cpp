// The operations on owned simulators against a simulator tool and clocks in memory: who is owned,
// the device list's shape, creation after a time-out, the boot budget, the identity re-check
// before every change, and the guard command's protocol and retry window.

#include "providers/simulator/OwnedSimulators.h"
#include "tests/simulator/SimulatorTestSupport.h"
#include "tests/simulator/SimulatorWorld.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace provider = lumora::IOSSimulatorProvider;
using lumora::JSON;
using lumora::test::ScopedEnvironment;
using lumora::test::SimulatorWorld;
using lumora::test::TempFolder;
using provider::PoolEntry;
using provider::PoolSettings;
using Calls = std::vector<std::vector<std::string>>;

namespace {

// An upper-case 8-4-4-4-12 hex UDID, the form isValidUUIDText accepts.
const std::string kUdid = "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
// A name of the pool's form; the identity cases show that an entry named plainly "iPhone 16" is
// refused even when the device agrees.
const std::string kName = "tmp-lumora-mcp-iphone-16-ios-26-0";

// The log lines' messages, without their times.
std::vector<std::string> logMessages(const std::filesystem::path& data)
{
    std::vector<std::string> messages;
    // The whole log is read back at once; a missing log is left to readText.
    std::istringstream lines(lumora::test::readText(data / "logs/simulators.log"));
    for (std::string line; std::getline(lines, line);)
        messages.push_back(line.substr(line.find(' ') + 1));
    return messages;
}

PoolSettings settings(int maxBooted, std::optional<std::string> guard = std::nullopt)
{
    // Only the boot budget and the guard are set; every other setting keeps PoolSettings'
    // defaults.
    PoolSettings value;
    value.maxBooted = maxBooted;
    value.guardCommand = std::move(guard);
    return value;
}

// Every test gets its own data folder, so that log lines can be read back.
class OwnedSimulators : public ::testing::Test {
protected:
    // Declared first, so the folder exists before LUMORA_DATA_DIR points at it and is removed only
    // after the variables are restored.
    TempFolder folder;
    ScopedEnvironment data { "LUMORA_DATA_DIR", folder.path().string() };
    // Unset, so the guard owner falls back to its default unless a test sets it.
    ScopedEnvironment owner { "LUMORA_SIMULATOR_OWNER", std::nullopt };
    // Destroyed before the environment is restored, being the last member.
    SimulatorWorld world;
};

}

TEST(OwnedSimulatorIdentity, OwnedOnlyWithTheSameUdidAndNameAndAValidEntry)
{
    const PoolEntry entry { kUdid, kName, "D", "R", 0 };
    auto device = [](JSON udid, JSON name) { return JSON { { "udid", std::move(udid) }, { "name", std::move(name) }, { "state", "Booted" } }; };
    // Ownership needs the device's udid and name to be strings equal to the entry's; a renamed
    // device, a different UDID, a null udid or a numeric name all fail. A lower-case UDID entry is
    // accepted.
    const std::tuple<PoolEntry, JSON, bool> cases[] = {
        { entry, device(kUdid, kName), true },
        { entry, device(kUdid, kName + "-renamed"), false },
        { entry, device("7F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", kName), false },
        { entry, device(JSON(), kName), false },
        { entry, device(kUdid, JSON(5)), false },
        // The entry itself must be one the pool could have made.
        { PoolEntry { "not-a-uuid", kName, "D", "R", 0 }, device("not-a-uuid", kName), false },
        { PoolEntry { kUdid, "iPhone 16", "D", "R", 0 }, device(kUdid, "iPhone 16"), false },
        { PoolEntry { "6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", kName, "D", "R", 0 }, device("6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", kName), true },
    };
    for (const auto& [owned, object, expected] : cases)
        EXPECT_EQ(provider::isOwned(owned, object), expected) << owned.udid << " " << object.encode();

    // Exactly 36 characters, hex digits in either case with hyphens in the 8-4-4-4-12 places: no
    // braces, no missing hyphens, no leading space, neither 35 nor 37 characters, and no letter
    // past F.
    const std::pair<std::string, bool> texts[] = {
        { kUdid, true },
        { "6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", true },
        { "6F1B2C3D4E5F4A6B8C7D9E0F1A2B3C4D", false },
        { "{6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}", false },
        { "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4", false },
        { "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4DD", false },
        { "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4G", false },
        { " 6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", false },
        { "", false },
    };
    for (const auto& [text, valid] : texts)
        EXPECT_EQ(provider::isValidUUIDText(text), valid) << text;
}

TEST(OwnedSimulatorIdentity, DeviceListingsOfTheWrongShapeAreRefused)
{
    // The listing must be an object whose "devices" is an object of arrays of objects; each shape
    // failure is reported with the caller's message unchanged.
    const std::pair<std::string, std::string> cases[] = {
        { "[]", "Simulator pool inventory was invalid" },
        { R"({"runtimes":[]})", "Simulator pool inventory was invalid" },
        { R"({"devices":[]})", "Simulator pool inventory was invalid" },
        { R"({"devices":{"r":{}}})", "Simulator pool inventory was invalid" },
        { R"({"devices":{"r":[{"udid":"a"},7]}})", "Simulator pool inventory was invalid" },
    };
    for (const auto& [listing, message] : cases) {
        auto devices = provider::devicesFromListing(listing, message);
        ASSERT_FALSE(devices) << listing;
        EXPECT_EQ(devices.error().describe(), message) << listing;
    }
    // Text that is not JSON at all is reported as a file error in the JSON domain instead of the
    // given message.
    auto notJSON = provider::devicesFromListing("{", "x");
    ASSERT_FALSE(notJSON);
    ASSERT_NE(notJSON.error().file(), nullptr);
    EXPECT_EQ(notJSON.error().file()->domain, lumora::FileError::Domain::JSON);

    // The arrays of all runtimes are joined: 1 + 0 + 2 devices gives 3.
    auto all = provider::devicesFromListing(R"({"devices":{"a":[{"udid":"1"}],"b":[],"c":[{"udid":"2"},{"udid":"3"}]}})", "x");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 3u);
}

TEST_F(OwnedSimulators, InventoryByNameRetriesATimedOutListingOnce)
{
    // Two devices share the name "a", so the inventory by name must return both.
    world.add("tmp-lumora-mcp-a");
    world.add("tmp-lumora-mcp-b");
    world.add("tmp-lumora-mcp-a");
    int listings = 0;
    // Only the first listing times out; later calls fall through to the world's normal answers.
    world.fault = [&](const std::vector<std::string>& arguments, double timeout) -> std::optional<SimulatorWorld::Result> {
        if (arguments[1] == "list" && listings++ == 0)
            return SimulatorWorld::timedOut(arguments, timeout);
        return std::nullopt;
    };
    auto named = provider::ownedInventory("tmp-lumora-mcp-a", world.dependencies());
    ASSERT_TRUE(named) << named.error().describe();
    EXPECT_EQ(named->size(), 2u);
    // One timed-out listing plus one retry; a second time-out would not be retried.
    EXPECT_EQ(world.calls.size(), 2u);

    // The device list used before changes does not retry.
    listings = 0;
    // The counter was reset, so this listing times out too, and the error shows listDevices does
    // not retry.
    auto devices = provider::listDevices(world.dependencies());
    ASSERT_FALSE(devices);
    EXPECT_TRUE(devices.error().isTimeout());

    // A listing whose devices is a number; ownedInventory reports it with its own message, unlike
    // the pool's.
    world.fault = [](const std::vector<std::string>&, double) -> std::optional<SimulatorWorld::Result> {
        return SimulatorWorld::answer(0, R"({"devices":7})");
    };
    EXPECT_EQ(provider::ownedInventory("x", world.dependencies()).error().describe(), "Owned simulator inventory was invalid");
}

TEST_F(OwnedSimulators, CreateReturnsTheUdidAndLooksByNameAfterATimeOut)
{
    // What the first create leaves behind after timing out: one device, none, two with the name,
    // one with an invalid UDID, or an outright tool failure.
    enum class Outcome { Made, Nothing, Two, BadUdid, Failed };
    struct Case {
        Outcome outcome;
        Calls expected; // the calls after the first create
        std::optional<std::string> error;
    };
    const Calls listing = { { "simctl", "list", "devices", "--json" } };
    const std::vector<std::string> create = { "simctl", "create", kName, lumora::test::kDeviceType, lumora::test::kRuntime };
    // After a time-out the device is looked up by name: exactly one valid match is the result,
    // none leads to a second create, two or an invalid UDID are ambiguous. A plain failure makes
    // no further calls, and its message carries the exit code 149 and standard error.
    const Case cases[] = {
        { Outcome::Made, listing, std::nullopt },
        { Outcome::Nothing, { listing[0], create }, std::nullopt },
        { Outcome::Two, listing, "Ambiguous owned simulator creation" },
        { Outcome::BadUdid, listing, "Ambiguous owned simulator creation" },
        { Outcome::Failed, {}, "xcrun simctl create failed (149): Invalid runtime\n" },
    };
    for (const auto& [outcome, expected, error] : cases) {
        SimulatorWorld world;
        int creates = 0;
        // Only the first create is intercepted; a second one, in the Nothing case, reaches the
        // world and makes the device normally.
        world.fault = [&](const std::vector<std::string>& arguments, double timeout) -> std::optional<SimulatorWorld::Result> {
            if (arguments[1] != "create" || creates++ > 0)
                return std::nullopt;
            switch (outcome) {
            case Outcome::Made:
                world.add(kName);
                break;
            case Outcome::Nothing:
                break;
            case Outcome::Two:
                world.add(kName);
                world.add(kName);
                break;
            case Outcome::BadUdid:
                world.devices.push_back({ "42", kName });
                break;
            case Outcome::Failed:
                return SimulatorWorld::answer(149, "", "Invalid runtime\n");
            }
            // Creation runs with a 20 s time-out.
            EXPECT_EQ(timeout, 20);
            return SimulatorWorld::timedOut(arguments, timeout);
        };
        auto udid = provider::createSimulator(kName, lumora::test::kDeviceType, lumora::test::kRuntime, world.dependencies());
        // The first recorded call is always the create itself; the rest are compared to the case.
        Calls after(world.calls.begin() + 1, world.calls.end());
        EXPECT_EQ(world.calls.front(), create);
        EXPECT_EQ(after, expected) << static_cast<int>(outcome);
        if (error) {
            ASSERT_FALSE(udid);
            EXPECT_EQ(udid.error().describe(), *error);
            continue;
        }
        ASSERT_TRUE(udid) << udid.error().describe();
        // Exactly one device exists in the end, and its UDID is the one returned.
        ASSERT_EQ(world.devices.size(), 1u);
        EXPECT_EQ(*udid, world.devices.front().udid);
    }

    // The tool's answer is trimmed of white space and line breaks.
    SimulatorWorld padded;
    padded.fault = [](const std::vector<std::string>&, double) -> std::optional<SimulatorWorld::Result> {
        // The UDID is surrounded by spaces, line breaks and a tab, which createSimulator trims
        // away.
        return SimulatorWorld::answer(0, " \n" + kUdid + "\r\n\t");
    };
    EXPECT_EQ(*provider::createSimulator(kName, "D", "R", padded.dependencies()), kUdid);
}

TEST_F(OwnedSimulators, BootStaysWithinTheBudgetShuttingDownTheLeastRecentlyUsed)
{
    struct Case {
        std::string label;
        int maxBooted;
        std::vector<std::pair<std::string, double>> running; // name and lastUsed of booted pool entries, in pool order
        bool targetRunning;
        std::vector<std::string> shutDown; // names, in order
    };
    // With budget 2, three running plus the target is 4, so two must stop: d and c (lastUsed 10)
    // before a (30), and d before c by pool order. "room for two" also shows the booted stranger
    // is not counted, or 1 + 1 + 1 would exceed 2.
    const Case cases[] = {
        { "one running, room for one", 1, { { "tmp-lumora-mcp-a", 10 } }, false, { "tmp-lumora-mcp-a" } },
        { "one running, room for two", 2, { { "tmp-lumora-mcp-a", 10 } }, false, {} },
        { "already running", 1, { { "tmp-lumora-mcp-a", 10 } }, true, {} },
        { "oldest first, equal times in pool order", 2,
            { { "tmp-lumora-mcp-a", 30 }, { "tmp-lumora-mcp-d", 10 }, { "tmp-lumora-mcp-c", 10 } }, false,
            { "tmp-lumora-mcp-d", "tmp-lumora-mcp-c" } },
        { "nothing running", 1, {}, false, {} },
    };
    for (const auto& c : cases) {
        SimulatorWorld world;
        std::vector<PoolEntry> pool;
        for (const auto& [name, lastUsed] : c.running)
            pool.push_back(SimulatorWorld::entry(world.add(name, "Booted"), lastUsed));
        // A running simulator outside the pool is never the one shut down.
        world.add("tmp-lumora-mcp-stranger", "Booted");
        // The target's lastUsed 50 is the newest, so it is never picked to shut down.
        PoolEntry target = SimulatorWorld::entry(world.add("tmp-lumora-mcp-b", c.targetRunning ? "Booted" : "Shutdown"), 50);
        pool.push_back(target);
        // Logs are removed per case so that each case reads only its own lines.
        std::filesystem::remove_all(folder.path() / "logs");

        auto booted = provider::boot(target, settings(c.maxBooted), world.dependencies(), pool);
        ASSERT_TRUE(booted) << c.label << ": " << booted.error().describe();

        Calls expected;
        std::vector<std::string> log;
        for (const auto& name : c.shutDown) {
            // The entry is looked up by name to get the UDID used in the calls and log lines.
            const auto& stopped = *std::find_if(pool.begin(), pool.end(), [&](const PoolEntry& e) { return e.name == name; });
            expected.push_back({ "simctl", "shutdown", stopped.udid });
            log.push_back("shutdown " + stopped.udid + " " + name);
        }
        // A target that is not running is booted and then waited on with bootstatus -b; one
        // already running gets neither call.
        if (!c.targetRunning) {
            expected.push_back({ "simctl", "boot", target.udid });
            expected.push_back({ "simctl", "bootstatus", target.udid, "-b" });
            log.push_back("boot " + target.udid + " " + target.name);
        }
        EXPECT_EQ(world.changes(), expected) << c.label;
        EXPECT_EQ(logMessages(folder.path()), log) << c.label;
        EXPECT_EQ(world.find(target.udid)->state, "Booted") << c.label;
    }
}

TEST_F(OwnedSimulators, NothingIsChangedOnceTheIdentityNoLongerHolds)
{
    auto& device = world.add(kName, "Booted");
    const PoolEntry entry = SimulatorWorld::entry(device);
    // Renamed after the entry was taken, so every later identity check fails.
    device.name = "Renamed in Xcode";
    auto dependencies = world.dependencies();
    const std::pair<std::string, std::function<lumora::Expected<void, lumora::ProviderError>()>> steps[] = {
        { "boot", [&] { return provider::boot(entry, settings(1), dependencies, { entry }); } },
        { "shutdown", [&] { return provider::shutdown(entry, settings(1), dependencies); } },
        { "delete", [&] { return provider::deleteSimulator(entry, dependencies); } },
        { "guard", [&] { return provider::runGuard(provider::GuardAction::Done, entry, settings(1, "/bin/true"), dependencies); } },
    };
    for (const auto& [label, step] : steps) {
        auto result = step();
        ASSERT_FALSE(result) << label;
        EXPECT_EQ(result.error().describe(), "Owned simulator identity changed; refusing to modify it") << label;
    }
    EXPECT_EQ(world.changes(), Calls {});
    // Each of the four steps lists devices once to check identity, and none goes on to make a
    // change.
    EXPECT_EQ(world.listings(), 4u);

    // Deleting a simulator that still is the entry's: one listing, then the delete.
    SimulatorWorld other;
    PoolEntry kept = SimulatorWorld::entry(other.add(kName));
    // Deleting a device still matching its entry takes one listing and then the delete, and the
    // world's device is gone.
    ASSERT_TRUE(provider::deleteSimulator(kept, other.dependencies()));
    EXPECT_EQ(other.calls, (Calls { { "simctl", "list", "devices", "--json" }, { "simctl", "delete", kept.udid } }));
    EXPECT_TRUE(other.devices.empty());
}

TEST_F(OwnedSimulators, TheGuardAdmitsRenewsAndEndsBoots)
{
    // /bin/true passes the guard's file checks; the world answers in its place.
    const std::string guard = "/bin/true";
    // The guard is called by its canonical path, so expected calls use the resolved form.
    std::string program = *provider::resolvedGuardCommand(guard);
    // The owner value is trimmed to "ci" before being passed with --owner.
    ScopedEnvironment ownerName("LUMORA_SIMULATOR_OWNER", "  ci \n");

    PoolEntry running = SimulatorWorld::entry(world.add("tmp-lumora-mcp-a", "Booted"), 1);
    PoolEntry target = SimulatorWorld::entry(world.add("tmp-lumora-mcp-b"), 2);
    // With budget 1, the running entry (lastUsed 1) is ended with "done" before "boot" and "renew"
    // for the target; with a guard set, the recorded changes are the guard's calls, while the log
    // still shows the shutdown and the boot.
    ASSERT_TRUE(provider::boot(target, settings(1, guard), world.dependencies(), { running, target }));
    EXPECT_EQ(world.changes(), (Calls {
                                   { program, "done", running.name },
                                   { program, "boot", target.name, "--owner", "ci", "--wait", "0" },
                                   { program, "renew", target.name, "--owner", "ci" },
                               }));
    EXPECT_EQ(logMessages(folder.path()), (std::vector<std::string> { "shutdown " + running.udid + " " + running.name,
                                              "boot " + target.udid + " " + target.name }));

    // Already running: only the renewal.
    world.calls.clear();
    // Marked booted by hand, so boot skips admission and only renews.
    world.find(target.udid)->state = "Booted";
    ASSERT_TRUE(provider::boot(target, settings(1, guard), world.dependencies(), { target }));
    EXPECT_EQ(world.changes(), (Calls { { program, "renew", target.name, "--owner", "ci" } }));

    world.calls.clear();
    ASSERT_TRUE(provider::shutdown(target, settings(1, guard), world.dependencies()));
    EXPECT_EQ(world.changes(), (Calls { { program, "done", target.name } }));

    // Each time-out is the action's own.
    std::vector<double> timeouts;
    world.fault = [&](const std::vector<std::string>& arguments, double timeout) -> std::optional<SimulatorWorld::Result> {
        if (arguments[0] == program)
            timeouts.push_back(timeout);
        return std::nullopt;
    };
    for (auto action : { provider::GuardAction::Boot, provider::GuardAction::Renew, provider::GuardAction::Done })
        ASSERT_TRUE(provider::runGuard(action, target, settings(1, guard), world.dependencies()));
    // The guard time-outs are 360 s for boot, 30 s for renew and 210 s for done.
    EXPECT_EQ(timeouts, (std::vector<double> { 360, 30, 210 }));
}

TEST(GuardOwner, TrimmedOrTheDefault)
{
    // Unset, empty or white-only values fall back to "lumora-mcp"; otherwise Unicode white space
    // is trimmed at both ends and inner spaces are kept.
    const std::pair<const char*, std::string> cases[] = {
        { nullptr, "lumora-mcp" },
        { "", "lumora-mcp" },
        { "   \n\t ", "lumora-mcp" },
        { "  ci  ", "ci" },
        { "\r\nbuild farm 3\n", "build farm 3" },
        { "\u00a0\u2003team\u2028", "team" },
    };
    for (const auto& [variable, owner] : cases)
        EXPECT_EQ(provider::simulatorOwner(variable), owner) << (variable ? variable : "(unset)");
}

TEST_F(OwnedSimulators, ABusyBudgetIsAskedAgainForFifteenSecondsOnlyWhenBooting)
{
    const std::string guard = "/bin/true";
    struct Case {
        double runCost; // seconds each guard call takes
        std::size_t calls;
        double lastSleep;
    };
    // Calls are 1 s plus their own time apart; the last sleep is cut to what is left of 15 s.
    const Case cases[] = {
        { 0, 15, 1 },
        { 0.5, 10, 1 },
        { 0.75, 9, 0.25 },
    };
    // Worked trace: with cost 0.75 s, call k starts at 1.75 (k - 1); call 9 starts at 14 and ends
    // at 14.75, leaving a last sleep of 0.25 s. With cost 0 the calls are at 0..14, which makes
    // 15.
    for (const auto& c : cases) {
        SimulatorWorld world;
        PoolEntry target = SimulatorWorld::entry(world.add(kName));
        // Each boot request to the guard exits with 75, which the cases treat as a full budget.
        world.guardStatus["boot"] = 75;
        std::size_t guardCalls = 0;
        world.fault = [&](const std::vector<std::string>& arguments, double) -> std::optional<SimulatorWorld::Result> {
            // Guard calls are told apart from simctl ones by their absolute path; each advances
            // the in-memory clock by the case's cost.
            if (arguments[0].starts_with('/')) {
                ++guardCalls;
                world.clock += c.runCost;
            }
            return std::nullopt;
        };
        double started = world.clock;
        auto admitted = provider::runGuard(provider::GuardAction::Boot, target, settings(1, guard), world.dependencies());
        ASSERT_FALSE(admitted);
        EXPECT_EQ(admitted.error().describe(), "The simulator budget on this computer is full. Try again in a few minutes.");
        EXPECT_EQ(admitted.error().code(), "simulator_budget_full");
        // A full budget is its own error code, not a time-out, even after 15 s of retries.
        EXPECT_FALSE(admitted.error().isTimeout());
        EXPECT_EQ(guardCalls, c.calls) << c.runCost;
        ASSERT_FALSE(world.sleeps.empty());
        EXPECT_DOUBLE_EQ(world.sleeps.back(), c.lastSleep) << c.runCost;
        // Retries end only once 15 s have passed since the first call.
        EXPECT_GE(world.clock - started, 15) << c.runCost;
    }

    // Renew and done are not asked again; neither are other answers.
    for (auto action : { provider::GuardAction::Renew, provider::GuardAction::Done }) {
        SimulatorWorld world;
        PoolEntry target = SimulatorWorld::entry(world.add(kName, "Booted"));
        // The same answer 75 for renew or done fails at once: one guard call and no sleep.
        world.guardStatus[std::string(provider::guardActionName(action))] = 75;
        auto result = provider::runGuard(action, target, settings(1, guard), world.dependencies());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code(), "simulator_budget_full");
        EXPECT_EQ(world.changes().size(), 1u);
        EXPECT_TRUE(world.sleeps.empty());
    }
}

TEST_F(OwnedSimulators, GuardFailuresCarryItsStandardErrorOrPassThrough)
{
    PoolEntry target = SimulatorWorld::entry(world.add(kName));
    world.guardStatus["boot"] = 3;
    // More than 3000 characters of standard error come back whole as the message, with the generic
    // provider_failed code.
    world.guardStderr = std::string(3000, 'x') + "no slot for you\n";
    auto refused = provider::runGuard(provider::GuardAction::Boot, target, settings(1, "/bin/true"), world.dependencies());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().describe(), world.guardStderr);
    EXPECT_EQ(refused.error().code(), "provider_failed");

    // A guard that says nothing still leaves a reason.
    world.guardStderr = " \n";
    // Standard error of only white space is replaced by a message with the exit code.
    EXPECT_EQ(provider::runGuard(provider::GuardAction::Boot, target, settings(1, "/bin/true"), world.dependencies()).error().describe(),
        "The guard command failed (3)");

    // A time-out of the guard itself is the runner's error, unchanged.
    world.fault = [](const std::vector<std::string>& arguments, double timeout) -> std::optional<SimulatorWorld::Result> {
        // A hung guard returns the runner's time-out error, still recognisable as a time-out.
        if (arguments[0].starts_with('/'))
            return SimulatorWorld::timedOut(arguments, timeout);
        return std::nullopt;
    };
    auto hung = provider::runGuard(provider::GuardAction::Boot, target, settings(1, "/bin/true"), world.dependencies());
    ASSERT_FALSE(hung);
    EXPECT_TRUE(hung.error().isTimeout());

    // Without a guard nothing runs but the identity check; a relative one runs nothing.
    world.calls.clear();
    // Without a guard, admission succeeds after the identity check; a relative guard path is
    // refused before anything runs.
    EXPECT_TRUE(provider::runGuard(provider::GuardAction::Boot, target, settings(1), world.dependencies()));
    auto relative = provider::runGuard(provider::GuardAction::Boot, target, settings(1, "bin/guard"), world.dependencies());
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error().describe(), "simulators.guardCommand must be an absolute path or null");
    EXPECT_EQ(world.changes(), Calls {});
}

TEST(GuardCommandFile, OnlyAnExecutableFileNoOneElseCanChangeIsRun)
{
    TempFolder folder;
    auto file = [&](const std::string& name, mode_t mode) {
        // Each helper file is a shell script that exits 0, and its mode is set after writing.
        std::filesystem::path path = folder / name;
        lumora::test::writeText(path, "#!/bin/sh\nexit 0\n");
        ::chmod(path.c_str(), mode);
        return path.string();
    };
    const std::string good = file("guard", 0755);
    // A link to the good file resolves to its canonical target.
    std::filesystem::create_symlink(good, folder / "link");
    std::filesystem::create_directories(folder / "folder");
    // Folders above the guard: anyone may change the first two (so swap the file inside), the
    // third is sticky like /tmp, where only the owner of an entry may rename it.
    auto inFolder = [&](const std::string& name, mode_t mode) {
        // The guard is made while the folder is still writable, and the folder's mode is set only
        // afterwards.
        std::filesystem::create_directories(folder / name);
        std::string path = file(name + "/guard", 0755);
        ::chmod((folder / name).c_str(), mode);
        return path;
    };
    const std::string refused = "simulators.guardCommand must name an executable file owned by you or root and not writable by others";
    const std::string openFolder = "simulators.guardCommand must lie in folders that only you or root can change";
    // Accepted: 0755 and 0700 files, paths through a link or ".", and folders that are private or
    // sticky. Refused: writable by group or others, not executable, missing, or a folder; parent
    // folders writable by group or others.
    const std::tuple<std::string, std::optional<std::string>, std::string> cases[] = {
        { good, good, "" },
        { (folder / "link").string(), good, "" },
        { (folder / "." / "guard").string(), good, "" },
        { file("private", 0700), (folder / "private").string(), "" },
        { "bin/guard", std::nullopt, "simulators.guardCommand must be an absolute path or null" },
        { "", std::nullopt, "simulators.guardCommand must be an absolute path or null" },
        { file("open", 0777), std::nullopt, refused },
        { file("group", 0775), std::nullopt, refused },
        { file("plain", 0644), std::nullopt, refused },
        { (folder / "missing").string(), std::nullopt, refused },
        { (folder / "folder").string(), std::nullopt, refused },
        { inFolder("anyone", 0777), std::nullopt, openFolder },
        { inFolder("team", 0775), std::nullopt, openFolder },
        { inFolder("sticky", 01777), (folder / "sticky/guard").string(), "" },
        { inFolder("mine", 0700), (folder / "mine/guard").string(), "" },
    };
    for (const auto& [configured, resolved, message] : cases) {
        auto program = provider::resolvedGuardCommand(configured);
        if (resolved) {
            ASSERT_TRUE(program) << configured << ": " << program.error().describe();
            // A resolved path is compared in canonical form, as resolvedGuardCommand returns it.
            EXPECT_EQ(*program, std::filesystem::canonical(*resolved).string()) << configured;
        } else {
            ASSERT_FALSE(program) << configured;
            EXPECT_EQ(program.error().describe(), message) << configured;
        }
    }

    // A file of another user (not root) is refused even with a safe mode; in a sticky folder,
    // another user's folder on the path may be swapped by its owner.
    std::string foreign = file("foreign", 0755);
    // Only root can give the file to user 65534; otherwise the rest of the test is skipped.
    if (::geteuid() != 0 || ::chown(foreign.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    // A mode of 0755 is not enough when the owner is neither the caller nor root.
    EXPECT_EQ(provider::resolvedGuardCommand(foreign).error().describe(), refused);
    std::filesystem::create_directories(folder / "shared/theirs");
    std::string theirs = file("shared/theirs/guard", 0755);
    ::chmod((folder / "shared").c_str(), 01777);
    // Inside the sticky folder, the subfolder belongs to another user, who could swap the guard
    // within it, so the path is refused.
    ASSERT_EQ(::chown((folder / "shared/theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(provider::resolvedGuardCommand(theirs).error().describe(), openFolder);
}
