// The settings file's rules: which documents are valid, what the application takes from one and
// the document it writes back.
#include "app/sidecar/ProviderRegistry.h"
#include "app/sidecar/SettingsFile.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Decodes a JSON literal used by a test; a literal that fails to decode fails the current test and
// returns a null JSON, so later checks fail instead of crashing.
JSON parse(std::string_view text)
{
    auto decoded = JSON::decode(text);
    EXPECT_TRUE(decoded) << text;
    return decoded ? *decoded : JSON();
}

// Exactly 32 characters: the tables treat 32 as long enough for a token and 31 as too short.
const std::string token32(32, 't');

}

// Valid documents, and for each invalid object the members that mending puts back to their
// defaults (a document that is not an object cannot be mended).
TEST(SettingsFile, ValidityAndMendingTable)
{
    // One table row: the document text, whether it is valid, and the sorted member paths that
    // mending resets (empty for valid documents and for non-objects).
    struct Case {
        std::string document;
        bool valid;
        std::vector<std::string> reset {};
    };
    // Limits seen in the rows: httpPort 1..65535 as an integer (8080.0 counts, 80.5 does not),
    // launchTimeoutMs up to 9007199254740991 (2^53 - 1, the largest integer a double holds
    // exactly; 2^53 is rejected), maxKept 1..8, idleShutdownSeconds at least 60, maxTargets 25 too
    // many, guardCommand null or an absolute path. The 31-character token with one escaped
    // non-ASCII character is valid because decoding the escape makes it 32 characters (33 bytes in
    // UTF-8).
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
        { R"({"other":1})", false, { "other" } },
        { R"({"block_analytics":null})", false, { "block_analytics" } },
        { R"({"block_analytics":1})", false, { "block_analytics" } },
        { R"({"agentAccess":[]})", false, { "agentAccess" } },
        { R"({"agentAccess":{"extra":1}})", false, { "agentAccess.extra" } },
        { R"({"agentAccess":{"enabled":"yes"}})", false, { "agentAccess.enabled" } },
        { R"({"agentAccess":{"token":")" + std::string(31, 't') + R"("}})", false, { "agentAccess.token" } },
        { R"({"agentAccess":{"token":")" + std::string(31, 't') + "\\u00e9" + R"("}})", true },
        { R"({"agentAccess":{"httpPort":0}})", false, { "agentAccess.httpPort" } },
        { R"({"agentAccess":{"httpPort":65536}})", false, { "agentAccess.httpPort" } },
        { R"({"agentAccess":{"httpPort":80.5}})", false, { "agentAccess.httpPort" } },
        { R"({"limits":{"maxTargets":25}})", false, { "limits.maxTargets" } },
        { R"({"limits":{"concurrency":0}})", false, { "limits.concurrency" } },
        { R"({"limits":{"navigationTimeoutMs":300001}})", false, { "limits.navigationTimeoutMs" } },
        { R"({"limits":{"launchTimeoutMs":9007199254740992}})", false, { "limits.launchTimeoutMs" } },
        { R"({"limits":{"other":1}})", false, { "limits.other" } },
        { R"({"limits":null})", false, { "limits" } },
        { R"({"simulators":{"maxKept":0}})", false, { "simulators.maxKept" } },
        { R"({"simulators":{"maxKept":9}})", false, { "simulators.maxKept" } },
        { R"({"simulators":{"maxBooted":2.5}})", false, { "simulators.maxBooted" } },
        { R"({"simulators":{"idleShutdownSeconds":59}})", false, { "simulators.idleShutdownSeconds" } },
        { R"({"simulators":{"guardCommand":""}})", false, { "simulators.guardCommand" } },
        { R"({"simulators":{"guardCommand":"bin/guard"}})", false, { "simulators.guardCommand" } },
        { R"({"simulators":{"maxKept":null}})", false, { "simulators.maxKept" } },
    };
    // Each row checks validity, then that mending works exactly on objects, then what the mended
    // result holds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        JSON document = parse(c.document);
        EXPECT_EQ(SettingsFile::isValid(document), c.valid);
        auto mended = SettingsFile::mended(document);
        // Arrays, numbers and null cannot be mended, so mended() returns nothing for them and the
        // loop skips to the next row.
        ASSERT_EQ(mended.has_value(), document.isObject());
        if (!mended)
            continue;
        // Only the member that broke a rule is named, using dotted paths for nested members
        // ("agentAccess.extra"); a whole section is named only when the section itself is the
        // wrong type, as with "limits":null.
        EXPECT_EQ(mended->reset, c.reset);
        EXPECT_TRUE(SettingsFile::isValid(mended->document));
        // A valid document comes back unchanged, and an invalid one always comes back different,
        // so mending never rewrites a good file.
        EXPECT_EQ(mended->document == document, c.valid);
    }
}

// Shows that mending removes bad members one at a time instead of dropping a whole section, so the
// token survives a bad simulator value.
TEST(SettingsFile, MendingKeepsEveryValidMember)
{
    // The case that lost the token: one simulator value out of range among good ones.
    JSON document = parse(R"({"agentAccess":{"enabled":true,"token":")" + token32 + R"(","httpPort":8080,"x":1},)"
        R"("block_analytics":false,"limits":{"concurrency":2,"maxTargets":99},"other":[],)"
        R"("simulators":{"idleShutdownSeconds":30,"maxKept":5,"guardCommand":"/g"}})");
    // The broken members sit in four places: an unknown member inside agentAccess, a limit out of
    // range, an unknown top-level member, and idleShutdownSeconds below 60.
    auto mended = SettingsFile::mended(document);
    ASSERT_TRUE(mended);
    // The reset list is sorted by name, not by where the members appear in the document.
    EXPECT_EQ(mended->reset, (std::vector<std::string> { "agentAccess.x", "limits.maxTargets", "other", "simulators.idleShutdownSeconds" }));
    EXPECT_EQ(mended->document, parse(R"({"agentAccess":{"enabled":true,"token":")" + token32 + R"(","httpPort":8080},)"
        R"("block_analytics":false,"limits":{"concurrency":2},"simulators":{"maxKept":5,"guardCommand":"/g"}})"));
    // values() reads the mended document: maxBooted was absent and idleShutdownSeconds was
    // removed, so they take their defaults, giving {1, 5, 300, "/g"} in the order maxBooted,
    // maxKept, idleShutdownSeconds, guardCommand.
    SettingsFile::Values values = SettingsFile::values(mended->document);
    EXPECT_TRUE(values.enabled);
    EXPECT_EQ(values.token, token32);
    EXPECT_EQ(values.simulators, (SimulatorBudget { 1, 5, 300, "/g" }));
    // The notice joins the reset paths with ", " and names the set-aside file given to it.
    EXPECT_EQ(SettingsFile::mendNotice(mended->reset, "settings.X.bad"),
        "Some settings could not be read and were reset to their defaults: agentAccess.x, limits.maxTargets, other, "
        "simulators.idleShutdownSeconds. The original file was saved as settings.X.bad.");
}

TEST(SettingsFile, ValuesOfAValidDocument)
{
    // An empty object gives default Values: no token, and a budget of one booted and two kept
    // simulators, a 300-second idle shutdown and no guard command.
    SettingsFile::Values empty = SettingsFile::values(parse("{}"));
    EXPECT_EQ(empty, SettingsFile::Values {});
    EXPECT_EQ(empty.simulators, (SimulatorBudget { 1, 2, 300, "" }));

    SettingsFile::Values full = SettingsFile::values(parse(R"({"agentAccess":{"enabled":true,"token":")" + token32
        + R"("},"simulators":{"maxKept":8,"maxBooted":4,"idleShutdownSeconds":3600,"guardCommand":"/g"}})"));
    EXPECT_TRUE(full.enabled);
    EXPECT_EQ(full.token, token32);
    EXPECT_EQ(full.simulators, (SimulatorBudget { 4, 8, 3600, "/g" }));

    // A missing token is returned as nullopt, not as an empty string, so the caller can tell it
    // must generate one.
    EXPECT_EQ(SettingsFile::values(parse(R"({"agentAccess":{"enabled":false}})")).token, std::nullopt) << "a new one is made";
}

TEST(SettingsFile, WrittenDocumentKeepsWhatTheEngineOwns)
{
    // "other" is not a known member, and "old" is a token that the new one passed in replaces.
    JSON current = parse(R"({"block_analytics":false,"agentAccess":{"httpPort":8080,"token":"old"},"limits":{"concurrency":2},"other":1})");
    // The new switch, token and budget override the current document; block_analytics, httpPort
    // and limits are copied from it; unknown members are dropped; an empty guard command is
    // written as null.
    JSON written = SettingsFile::document(current, true, "T", { 2, 3, 120, "" });
    EXPECT_EQ(written, parse(R"({"block_analytics":false,
        "agentAccess":{"enabled":true,"token":"T","httpPort":8080},
        "limits":{"concurrency":2},
        "simulators":{"maxBooted":2,"maxKept":3,"idleShutdownSeconds":120,"guardCommand":null}})"));
    // A document built with a 32-character token and a default budget passes the validity rules.
    EXPECT_TRUE(SettingsFile::isValid(SettingsFile::document(current, true, token32, {})));

    // With no current document every engine-owned member takes its default: block_analytics true,
    // httpPort present as null, and limits written out in full.
    JSON fresh = SettingsFile::document(JSON(), false, "T", { 1, 2, 300, "/usr/bin/guard" });
    EXPECT_EQ(fresh["block_analytics"], JSON(true));
    EXPECT_TRUE(fresh["agentAccess"].object().contains("httpPort"));
    EXPECT_TRUE(fresh["agentAccess"]["httpPort"].isNull());
    EXPECT_EQ(fresh["limits"], parse(R"({"maxTargets":24,"concurrency":3,"navigationTimeoutMs":30000})"));
    EXPECT_EQ(fresh["simulators"]["guardCommand"], JSON("/usr/bin/guard"));
    // The pretty encoder writes "/" as "\/", so the guard path appears escaped in the file text.
    EXPECT_NE(fresh.encode({ .pretty = true }).find("\"\\/usr\\/bin\\/guard\""), std::string::npos) << "slashes escaped";
}

TEST(SettingsFile, TokensAndNames)
{
    // Tokens are 64 lowercase hex characters, and two calls give different tokens.
    std::string token = SettingsFile::generateToken();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(SettingsFile::generateToken(), token);
    UUID id = UUID::random();
    // The set-aside name places the UUID's string form between "settings." and ".bad".
    EXPECT_EQ(SettingsFile::setAsideName(id), "settings." + id.string() + ".bad");
    EXPECT_EQ(SettingsFile::repairNotice("settings.X.bad"),
        "Settings could not be read. Defaults were restored; the original file was saved as settings.X.bad.");
}

TEST(ProviderRegistry, ThreeEntriesInOrder)
{
    // The path contains a space to show that it is stored as one string and never split or quoted.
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
        // Every entry has exactly these five keys, and the object iterates them in this order.
        EXPECT_EQ(keys, (std::vector<std::string> { "args", "command", "fidelity", "id", "renders" }));
        EXPECT_EQ(entry["id"].string(), ids[i]);
        EXPECT_EQ(entry["args"], JSON::array({ JSON(ids[i]) }));
        EXPECT_EQ(entry["renders"], JSON::array({ JSON(renders[i]) }));
        EXPECT_EQ(entry["fidelity"].string(), fidelities[i]);
        EXPECT_EQ(entry["command"].string(), "/opt/Lumora App/bin/lumora-mac-providers") << "spaces kept, no quoting";
    }
}
