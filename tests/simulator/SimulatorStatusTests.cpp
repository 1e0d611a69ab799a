// The runtime inventory and the status record, over a scripted runner.

#include "providers/simulator/SimulatorStatus.h"
#include "tests/simulator/SimulatorTestSupport.h"

#include <gtest/gtest.h>

namespace provider = lumora::IOSSimulatorProvider;
using lumora::JSON;
using lumora::ProviderError;
using lumora::SimulatorCommandResult;
using lumora::SimulatorProviderError;
using lumora::test::runtime;

namespace {

std::vector<std::string> versions(const std::vector<JSON>& runtimes)
{
    std::vector<std::string> list;
    for (const JSON& entry : runtimes)
        list.push_back(entry["version"].isString() ? entry["version"].string() : "<none>");
    return list;
}

// Dependencies whose runner answers every call with `outcome` and counts the calls.
provider::Dependencies scripted(lumora::Expected<SimulatorCommandResult, ProviderError> outcome, int& calls)
{
    provider::Dependencies dependencies;
    // The lambda copies `outcome` but keeps `calls` by reference, so the caller's counter must
    // outlive every use of the returned dependencies.
    dependencies.run = [outcome, &calls](const std::vector<std::string>& args, double timeout) {
        ++calls;
        // A wrong argument list or a timeout other than 12 fails the test, but the scripted
        // outcome is still returned.
        EXPECT_EQ(args, (std::vector<std::string> { "simctl", "list", "--json" }));
        EXPECT_EQ(timeout, 12);
        return outcome;
    };
    return dependencies;
}

}

TEST(SimulatorStatus, VersionsCompareByTheirNumbers)
{
    // Each case is checked both ways, so the order must be antisymmetric. The cases pin these
    // rules: parts compare as numbers (10 > 9), leading zeros don't count ("1.01" equals "1.1"), a
    // missing part sorts lower ("18" < "18.0"), empty sorts below "1", trailing text sorts higher,
    // and numbers too long for 64 bits still compare.
    const std::tuple<std::string, std::string, int> cases[] = {
        { "18.10", "18.9", 1 },
        { "18.2", "18.10", -1 },
        { "17.5", "18.2", -1 },
        { "18.2", "18.2", 0 },
        { "1.01", "1.1", 0 },
        { "18", "18.0", -1 },
        { "", "1", -1 },
        { "26.0 beta", "26.0", 1 },
        { "100000000000000000000001", "99999999999999999999999", 1 },
    };
    for (const auto& [a, b, order] : cases) {
        EXPECT_EQ(provider::compareVersions(a, b), order) << a << " vs " << b;
        EXPECT_EQ(provider::compareVersions(b, a), -order) << b << " vs " << a;
    }
}

TEST(SimulatorStatus, InventoryKeepsAvailableIOSRuntimesNewestFirst)
{
    // Expected filtering: the watchOS entry, the unavailable 19.0 and the 18.9 whose "isAvailable"
    // is the string "true" rather than a boolean are dropped. The identifier-only entry is kept
    // and sorts last.
    JSON listing {
        { "devicetypes", JSON::array({ lumora::test::iPhone16Pro(), JSON { { "name", "Apple Watch" } } }) },
        { "runtimes", JSON::array({
                          runtime("iOS", "17.5"),
                          runtime("watchOS", "11.2"),
                          runtime("iOS", "18.10"),
                          runtime("iOS", "18.2").with("name", "first 18.2"),
                          runtime("iOS", "19.0", false),
                          runtime("iOS", "18.9").with("isAvailable", "true"),
                          runtime("iOS", "18.2").with("name", "second 18.2"),
                          JSON { { "identifier", "com.apple.CoreSimulator.SimRuntime.iOS-9-9" }, { "isAvailable", true } },
                      }) },
    };
    auto inventory = provider::inventoryFromListing(listing.encode());
    ASSERT_TRUE(inventory) << inventory.error().describe();
    EXPECT_EQ(versions(inventory->runtimes), (std::vector<std::string> { "18.10", "18.2", "18.2", "17.5", "<none>" }));
    // Equal versions keep the listing's order.
    EXPECT_EQ(inventory->runtimes[1]["name"].string(), "first 18.2");
    // Both device types survive, including "Apple Watch", so device types are not filtered by
    // platform.
    EXPECT_EQ(inventory->deviceTypes.size(), 2u);

    // An array holding anything but objects counts as missing.
    auto mixed = provider::inventoryFromListing(R"({"devicetypes":[{"name":"a"},1],"runtimes":"none"})");
    // Malformed members still give a successful inventory: a device-type array holding the number
    // 1 and a runtimes string both come back empty.
    ASSERT_TRUE(mixed);
    EXPECT_TRUE(mixed->deviceTypes.empty());
    EXPECT_TRUE(mixed->runtimes.empty());

    auto notObject = provider::inventoryFromListing("[]");
    ASSERT_FALSE(notObject);
    EXPECT_EQ(notObject.error(), ProviderError(SimulatorProviderError { "simctl returned an invalid inventory" }));
    // Text that is not JSON fails with a file error in the JSON domain, unlike the object-shape
    // error above.
    auto notJSON = provider::inventoryFromListing("xcrun: error");
    ASSERT_FALSE(notJSON);
    EXPECT_EQ(notJSON.error().file()->domain, lumora::FileError::Domain::JSON);
}

TEST(SimulatorStatus, RecordSaysWhetherAndWhichIOSCanBeUsed)
{
    lumora::test::TempFolder folder;
    // LUMORA_DATA_DIR points at this test's private folder and is restored when the scope ends.
    lumora::test::ScopedEnvironment data("LUMORA_DATA_DIR", folder.path().string());
    // The pool sentence for 1 simulator and 300 s idle, matching the first case of
    // NotesTellThePoolLimits.
    const std::string poolSentence = "Uses real iOS Safari in up to 1 simulator(s). Each is reused and shut down after 5 min idle. "
                                     "They appear in Xcode as \"tmp-lumora-mcp-\u2026\".";
    auto unavailable = [](const std::string& notes) {
        return JSON { { "analyticsBlocking", false }, { "available", false }, { "needs", "Needs Xcode with an iOS simulator" },
            { "notes", notes } };
    };
    auto listing = [](JSON runtimes, JSON deviceTypes) {
        return SimulatorCommandResult { 0, JSON { { "runtimes", runtimes }, { "devicetypes", deviceTypes } }.encode(), "" };
    };
    const JSON deviceTypes = JSON::array({ lumora::test::iPhone16Pro() });
    const JSON runtimes = JSON::array({ runtime("iOS", "17.5"), runtime("iOS", "18.10"), runtime("iOS", "18.2") });
    // The timeout error carries `true` as its second field, and its message becomes the record's
    // notes unchanged.
    const ProviderError timeout = SimulatorProviderError { "xcrun simctl list timed out after 12.0 seconds", true };

    // The cases, in order: the newest runtime wins even when listed out of order; a runtime with
    // no version reports "iOS Simulator"; only unavailable or non-iOS runtimes, or no device
    // types, make the record unavailable; a failed run's notes hold the exit code and stderr
    // verbatim, trailing newline included.
    const std::pair<lumora::Expected<SimulatorCommandResult, ProviderError>, JSON> cases[] = {
        { listing(runtimes, deviceTypes),
            JSON { { "analyticsBlocking", false }, { "available", true }, { "notes", poolSentence }, { "version", "18.10" } } },
        { listing(JSON::array({ JSON { { "identifier", "com.apple.CoreSimulator.SimRuntime.iOS-18-0" }, { "isAvailable", true } } }),
              deviceTypes),
            JSON { { "analyticsBlocking", false }, { "available", true }, { "notes", poolSentence }, { "version", "iOS Simulator" } } },
        { listing(JSON::array({ runtime("iOS", "18.2", false), runtime("watchOS", "11.2") }), deviceTypes),
            unavailable("No available iOS simulator runtime or device type") },
        { listing(runtimes, JSON::Array {}), unavailable("No available iOS simulator runtime or device type") },
        { SimulatorCommandResult { 72, "", "xcrun: error: unable to find utility \"simctl\"\n" },
            unavailable("xcrun simctl list failed (72): xcrun: error: unable to find utility \"simctl\"\n") },
        { lumora::Unexpected(timeout), unavailable("xcrun simctl list timed out after 12.0 seconds") },
    };
    for (const auto& [outcome, record] : cases) {
        // The counter starts at zero for each case, so the check below counts only this case's
        // calls.
        int calls = 0;
        EXPECT_EQ(provider::status(scripted(outcome, calls)), record) << record.encode();
        // Status never retries a timed-out listing.
        EXPECT_EQ(calls, 1);
    }
}

TEST(SimulatorStatus, NotesTellThePoolLimits)
{
    // Each case gives a pool size, an idle time in seconds and the expected middle sentence. 300
    // reads as 5 min and 3600 as 60 min, while 90 stays 90 sec and 90.5 drops its fraction to 90
    // sec.
    const std::tuple<int, double, std::string> cases[] = {
        { 1, 300, "up to 1 simulator(s). Each is reused and shut down after 5 min idle." },
        { 4, 90, "up to 4 simulator(s). Each is reused and shut down after 90 sec idle." },
        { 2, 3600, "up to 2 simulator(s). Each is reused and shut down after 60 min idle." },
        { 1, 90.5, "up to 1 simulator(s). Each is reused and shut down after 90 sec idle." },
    };
    for (const auto& [booted, idle, middle] : cases)
        EXPECT_EQ(provider::statusNotes(booted, idle),
            "Uses real iOS Safari in " + middle + " They appear in Xcode as \"tmp-lumora-mcp-\u2026\".");
}

TEST(SimulatorStatus, MatchingRuntimeTakesTheNewestOfTheRequestedOS)
{
    const std::vector<JSON> runtimes = { runtime("iOS", "18.10"), runtime("iOS", "18.2"), runtime("iOS", "17.5") };
    // A requested OS matches by whole parts, not by text prefix. "18" finds 18.10, but "1" matches
    // nothing and "18.1" does not match 18.10. An empty or absent OS takes the first runtime
    // listed.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        { "18", "18.10" },
        { "18.2", "18.2" },
        { "17.5", "17.5" },
        { "19", std::nullopt },
        { "1", std::nullopt },
        { "18.1", std::nullopt },
        { "", "18.10" },
        { std::nullopt, "18.10" },
    };
    for (const auto& [os, version] : cases) {
        // The string_view points into the case's string, which lives through the call.
        auto found = provider::matchingRuntime(runtimes, os ? std::optional<std::string_view>(*os) : std::nullopt);
        // ASSERT stops the loop before a missing match would be dereferenced below.
        ASSERT_EQ(found.has_value(), version.has_value()) << os.value_or("<none>");
        if (found) {
            EXPECT_EQ((*found)["version"].string(), *version) << os.value_or("<none>");
        }
    }
    // An empty list with no requested OS gives no match.
    EXPECT_FALSE(provider::matchingRuntime({}, std::nullopt));
}
