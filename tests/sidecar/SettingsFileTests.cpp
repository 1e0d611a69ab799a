// The settings file's rules: which documents are valid, what the application takes from one and
// the document it writes back.
#include "app/sidecar/ProviderRegistry.h"
#include "app/sidecar/SettingsFile.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

JSON parse(std::string_view text)
{
    auto decoded = JSON::decode(text);
    EXPECT_TRUE(decoded) << text;
    return decoded ? *decoded : JSON();
}

const std::string token32(32, 't');

}

TEST(SettingsFile, ValidityTable)
{
    struct Case {
        std::string document;
        bool valid;
    };
    const Case cases[] = {
        { "{}", true },
        { R"({"block_analytics":false,"agentAccess":{"enabled":true,"token":")" + token32 + R"(","httpPort":null}})", true },
        { R"({"agentAccess":{"httpPort":65535}})", true },
        { R"({"agentAccess":{"httpPort":8080.0}})", true },
        { R"({"limits":{"launchTimeoutMs":9007199254740991}})", true },
        { R"({"limits":{"concurrency":2}})", true },
        { R"({"simulators":{"guardCommand":null,"maxKept":8,"maxBooted":4,"idleShutdownSeconds":60}})", true },
        { R"({"simulators":{"guardCommand":"/usr/bin/guard"}})", true },
        { "[]", false },
        { "3", false },
        { "null", false },
        { R"({"other":1})", false },
        { R"({"block_analytics":null})", false },
        { R"({"block_analytics":1})", false },
        { R"({"agentAccess":[]})", false },
        { R"({"agentAccess":{"extra":1}})", false },
        { R"({"agentAccess":{"enabled":"yes"}})", false },
        { R"({"agentAccess":{"token":")" + std::string(31, 't') + R"("}})", false },
        { R"({"agentAccess":{"token":")" + std::string(31, 't') + "\\u00e9" + R"("}})", true },
        { R"({"agentAccess":{"httpPort":0}})", false },
        { R"({"agentAccess":{"httpPort":65536}})", false },
        { R"({"agentAccess":{"httpPort":80.5}})", false },
        { R"({"limits":{"maxTargets":25}})", false },
        { R"({"limits":{"concurrency":0}})", false },
        { R"({"limits":{"navigationTimeoutMs":300001}})", false },
        { R"({"limits":{"launchTimeoutMs":9007199254740992}})", false },
        { R"({"limits":{"other":1}})", false },
        { R"({"limits":null})", false },
        { R"({"simulators":{"maxKept":0}})", false },
        { R"({"simulators":{"maxKept":9}})", false },
        { R"({"simulators":{"maxBooted":2.5}})", false },
        { R"({"simulators":{"idleShutdownSeconds":59}})", false },
        { R"({"simulators":{"guardCommand":""}})", false },
        { R"({"simulators":{"guardCommand":"bin/guard"}})", false },
        { R"({"simulators":{"maxKept":null}})", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsFile::isValid(parse(c.document)), c.valid) << c.document;
}

TEST(SettingsFile, ValuesOfAValidDocument)
{
    SettingsFile::Values empty = SettingsFile::values(parse("{}"));
    EXPECT_EQ(empty, SettingsFile::Values {});
    EXPECT_EQ(empty.simulators, (SimulatorBudget { 1, 2, 300, "" }));

    SettingsFile::Values full = SettingsFile::values(parse(R"({"agentAccess":{"enabled":true,"token":")" + token32
        + R"("},"simulators":{"maxKept":8,"maxBooted":4,"idleShutdownSeconds":3600,"guardCommand":"/g"}})"));
    EXPECT_TRUE(full.enabled);
    EXPECT_EQ(full.token, token32);
    EXPECT_EQ(full.simulators, (SimulatorBudget { 4, 8, 3600, "/g" }));

    EXPECT_EQ(SettingsFile::values(parse(R"({"agentAccess":{"enabled":false}})")).token, std::nullopt) << "a new one is made";
}

TEST(SettingsFile, WrittenDocumentKeepsWhatTheEngineOwns)
{
    JSON current = parse(R"({"block_analytics":false,"agentAccess":{"httpPort":8080,"token":"old"},"limits":{"concurrency":2},"other":1})");
    JSON written = SettingsFile::document(current, true, "T", { 2, 3, 120, "" });
    EXPECT_EQ(written, parse(R"({"block_analytics":false,
        "agentAccess":{"enabled":true,"token":"T","httpPort":8080},
        "limits":{"concurrency":2},
        "simulators":{"maxBooted":2,"maxKept":3,"idleShutdownSeconds":120,"guardCommand":null}})"));
    EXPECT_TRUE(SettingsFile::isValid(SettingsFile::document(current, true, token32, {})));

    JSON fresh = SettingsFile::document(JSON(), false, "T", { 1, 2, 300, "/usr/bin/guard" });
    EXPECT_EQ(fresh["block_analytics"], JSON(true));
    EXPECT_TRUE(fresh["agentAccess"].object().contains("httpPort"));
    EXPECT_TRUE(fresh["agentAccess"]["httpPort"].isNull());
    EXPECT_EQ(fresh["limits"], parse(R"({"maxTargets":24,"concurrency":3,"navigationTimeoutMs":30000})"));
    EXPECT_EQ(fresh["simulators"]["guardCommand"], JSON("/usr/bin/guard"));
    EXPECT_NE(fresh.encode({ .pretty = true }).find("\"\\/usr\\/bin\\/guard\""), std::string::npos) << "slashes escaped";
}

TEST(SettingsFile, TokensAndNames)
{
    std::string token = SettingsFile::generateToken();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(SettingsFile::generateToken(), token);
    UUID id = UUID::random();
    EXPECT_EQ(SettingsFile::setAsideName(id), "settings." + id.string() + ".bad");
    EXPECT_EQ(SettingsFile::repairNotice("settings.X.bad"),
        "Settings could not be read. Defaults were restored; the original file was saved as settings.X.bad.");
}

TEST(ProviderRegistry, ThreeEntriesInOrder)
{
    JSON registry = ProviderRegistry::document("/opt/Lumora App/bin/lumora-mac-providers");
    ASSERT_EQ(registry.array().size(), 3u);
    const char* ids[] = { "ios-simulator", "system-webkit", "android-emulator" };
    const char* fidelities[] = { "real-mobile", "real-engine", "real-mobile" };
    const char* renders[] = { "webkit", "webkit", "blink" };
    for (std::size_t i = 0; i < 3; ++i) {
        const JSON& entry = registry[i];
        std::vector<std::string> keys;
        for (const auto& [key, value] : entry.object())
            keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string> { "args", "command", "fidelity", "id", "renders" }));
        EXPECT_EQ(entry["id"].string(), ids[i]);
        EXPECT_EQ(entry["args"], JSON::array({ JSON(ids[i]) }));
        EXPECT_EQ(entry["renders"], JSON::array({ JSON(renders[i]) }));
        EXPECT_EQ(entry["fidelity"].string(), fidelities[i]);
        EXPECT_EQ(entry["command"].string(), "/opt/Lumora App/bin/lumora-mac-providers") << "spaces kept, no quoting";
    }
}
