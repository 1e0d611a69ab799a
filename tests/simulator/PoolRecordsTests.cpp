// Pool settings as the application writes them (and as people mistype them), and the pool file.

#include "providers/simulator/PoolRecords.h"
#include "tests/simulator/SimulatorTestSupport.h"

#include <gtest/gtest.h>

namespace provider = lumora::IOSSimulatorProvider;
using provider::PoolEntry;
using provider::PoolSettings;

// Each case pairs settings.json text with the values read from it. Unreadable text, a top level
// that is not an object, or a "simulators" that is not an object all give the defaults. Other
// top-level keys such as agentAccess are ignored.
TEST(PoolSettings, ReadsClampsAndDefaults)
{
    // Builds an expected value. The guard command is absent unless one is given.
    auto with = [](int booted, int kept, double idle, std::optional<std::string> guard = std::nullopt) {
        return PoolSettings { booted, kept, idle, std::move(guard) };
    };
    // These are the values the reader falls back to: one booted, two kept, 300 seconds idle and no
    // guard.
    const PoolSettings defaults = with(1, 2, 300);
    // Numbers out of range are clamped, not refused. maxBooted 9 becomes 4 and -1e300 becomes 1,
    // maxKept 0 becomes 1 and 1e300 becomes 8, and idle 10 becomes 60 and 7200 becomes 3600, while
    // 90.5 stays fractional. A field of the wrong type (a string, a boolean, 2.5 for a count, a
    // guard that is not text) falls back to its own default only. A relative guard path is kept as
    // written.
    const std::pair<std::string, PoolSettings> cases[] = {
        { "", defaults },
        { "not json", defaults },
        { "[]", defaults },
        { R"({"agentAccess":{"enabled":true}})", defaults },
        { R"({"simulators":3})", defaults },
        { R"({"simulators":{"maxBooted":2,"maxKept":5,"idleShutdownSeconds":600,"guardCommand":"/opt/guard"}})",
            with(2, 5, 600, "/opt/guard") },
        { R"({"simulators":{"maxBooted":9,"maxKept":0,"idleShutdownSeconds":10}})", with(4, 1, 60) },
        { R"({"simulators":{"idleShutdownSeconds":7200}})", with(1, 2, 3600) },
        { R"({"simulators":{"idleShutdownSeconds":90.5}})", with(1, 2, 90.5) },
        { R"({"simulators":{"maxBooted":"2","maxKept":true}})", defaults },
        { R"({"simulators":{"maxBooted":2.5}})", defaults },
        { R"({"simulators":{"maxBooted":-1e300,"maxKept":1e300}})", with(1, 8, 300) },
        { R"({"simulators":{"guardCommand":null}})", defaults },
        { R"({"simulators":{"guardCommand":5}})", defaults },
        { R"({"simulators":{"guardCommand":"bin/guard"}})", with(1, 2, 300, "bin/guard") },
    };
    // Streaming the input text into each check names the case that failed.
    for (const auto& [text, expected] : cases) {
        PoolSettings read = provider::poolSettings(text);
        EXPECT_EQ(read.maxBooted, expected.maxBooted) << text;
        EXPECT_EQ(read.maxKept, expected.maxKept) << text;
        EXPECT_EQ(read.idleShutdownSeconds, expected.idleShutdownSeconds) << text;
        EXPECT_EQ(read.guardCommand, expected.guardCommand) << text;
    }
}

// LUMORA_DATA_DIR points the loader at an empty temporary folder for this test only. With no
// settings.json the result equals a default-constructed PoolSettings. Once the file is written,
// the next call reads it, so nothing from the first call is kept.
TEST(PoolSettings, ComeFromTheDataFolder)
{
    lumora::test::TempFolder folder;
    lumora::test::ScopedEnvironment data("LUMORA_DATA_DIR", folder.path().string());
    EXPECT_EQ(provider::loadPoolSettings(), PoolSettings {});
    lumora::test::writeText(folder / "settings.json", R"({"simulators":{"maxBooted":3}})");
    EXPECT_EQ(provider::loadPoolSettings().maxBooted, 3);
}

// Entries come back in the order given, B before A, not sorted by udid. Inside each entry, keys
// are written in alphabetical order with four-space indents and " : " between key and value. Both
// the fractional and the whole lastUsed survive the trip.
TEST(PoolFile, RoundTripsInPoolOrderWithSortedKeys)
{
    const std::vector<PoolEntry> pool = {
        { "B5E8C6F1-0000-4000-8000-000000000002", "tmp-lumora-mcp-iphone-16-pro-ios-18-2",
            "com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro", "com.apple.CoreSimulator.SimRuntime.iOS-18-2", 1772352930.25 },
        { "A1E8C6F1-0000-4000-8000-000000000001", "tmp-lumora-mcp-iphone-se-3rd-generation-ios-17-5",
            "com.apple.CoreSimulator.SimDeviceType.iPhone-SE-3rd-generation", "com.apple.CoreSimulator.SimRuntime.iOS-17-5", 5 },
    };
    std::string text = provider::encodePool(pool);
    EXPECT_NE(text.find("{\n    \"deviceType\" : \"com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro\",\n    \"lastUsed\" : 1772352930.25,\n"
                        "    \"name\" : \"tmp-lumora-mcp-iphone-16-pro-ios-18-2\",\n    \"runtime\""),
        std::string::npos)
        << text;
    auto decoded = provider::decodePool(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, pool);
    // An empty list decodes to an empty pool rather than an error.
    EXPECT_EQ(*provider::decodePool("[]"), std::vector<PoolEntry> {});
}

// Each damaged file is reported by its first problem, counting entries from 0, and every such
// failure carries the code provider_failed. A missing key and a key of the wrong type, such as
// lastUsed given as text, give the same message.
TEST(PoolFile, EveryKeyIsRequired)
{
    // Holds every key except lastUsed, so each case can add, change or leave out that one key.
    const std::string complete = R"("udid":"U","name":"tmp-lumora-mcp-x","deviceType":"D","runtime":"R")";
    const std::pair<std::string, std::string> cases[] = {
        { "{}", "The simulator pool file is damaged: it is not a list" },
        { "[" "{" + complete + "}" "]", "The simulator pool file is damaged: entry 0 has no number \"lastUsed\"" },
        { R"([{"name":"n","deviceType":"D","runtime":"R","lastUsed":1}])", "The simulator pool file is damaged: entry 0 has no text \"udid\"" },
        { "[{" + complete + R"(,"lastUsed":"1"}])", "The simulator pool file is damaged: entry 0 has no number \"lastUsed\"" },
        { "[{" + complete + R"(,"lastUsed":1},7])", "The simulator pool file is damaged: entry 1 is not an object" },
    };
    for (const auto& [text, message] : cases) {
        auto decoded = provider::decodePool(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error().describe(), message);
        EXPECT_EQ(decoded.error().code(), "provider_failed");
    }
    // Text that is not JSON at all fails with the underlying file error attached, in the JSON
    // domain, instead of only a message.
    auto broken = provider::decodePool("[{");
    ASSERT_FALSE(broken);
    ASSERT_NE(broken.error().file(), nullptr);
    EXPECT_EQ(broken.error().file()->domain, lumora::FileError::Domain::JSON);
}
