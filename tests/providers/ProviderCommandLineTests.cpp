/*
 * Checks the command-line parser and the failure-record encoder of the provider program.
 * parseProviderCall must accept exactly the engine and verb pairs that are served and refuse
 * everything else. failureRecord must encode as one line whose ten keys come in sorted order.
 */
#include "providers/base/ProviderCommandLine.h"
#include "providers/base/ProviderOutput.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumora;

namespace {

// A thin wrapper, so that each case hands its word list straight to the parser.
std::optional<ProviderCall> parse(std::vector<std::string_view> words)
{
    return parseProviderCall(words);
}

}

// Ten pairs are served. The refusals cover wrong word counts, capitalised words, swapped order, an
// empty verb, an unknown engine and verbs that another engine does serve.
TEST(ProviderCommandLine, AcceptsExactlyTheServedPairs)
{
    using E = ProviderEngine;
    using V = ProviderVerb;
    struct Case {
        std::vector<std::string_view> words;
        // nullopt means the parser must refuse these words.
        std::optional<ProviderCall> call;
    };
    const Case cases[] = {
        { { "ios-simulator", "status" }, ProviderCall { E::IOSSimulator, V::Status } },
        { { "ios-simulator", "render" }, ProviderCall { E::IOSSimulator, V::Render } },
        { { "ios-simulator", "idle-watch" }, ProviderCall { E::IOSSimulator, V::IdleWatch } },
        { { "ios-simulator", "sweep" }, ProviderCall { E::IOSSimulator, V::Sweep } },
        { { "ios-simulator", "remove" }, ProviderCall { E::IOSSimulator, V::Remove } },
        { { "system-webkit", "status" }, ProviderCall { E::SystemWebKit, V::Status } },
        { { "system-webkit", "render" }, ProviderCall { E::SystemWebKit, V::Render } },
        { { "system-webkit", "text" }, ProviderCall { E::SystemWebKit, V::Text } },
        { { "android-emulator", "status" }, ProviderCall { E::AndroidEmulator, V::Status } },
        { { "android-emulator", "render" }, ProviderCall { E::AndroidEmulator, V::Render } },
        { {}, std::nullopt },
        { { "system-webkit" }, std::nullopt },
        { { "status" }, std::nullopt },
        { { "system-webkit", "status", "x" }, std::nullopt },
        { { "system-webkit", "Status" }, std::nullopt },
        { { "System-WebKit", "status" }, std::nullopt },
        { { "system-webkit", "idle-watch" }, std::nullopt },
        { { "system-webkit", "sweep" }, std::nullopt },
        { { "android-emulator", "text" }, std::nullopt },
        { { "android-emulator", "sweep" }, std::nullopt },
        { { "ios-simulator", "text" }, std::nullopt },
        { { "bogus", "status" }, std::nullopt },
        { { "status", "system-webkit" }, std::nullopt },
        { { "system-webkit", "" }, std::nullopt },
    };
    for (const Case& c : cases) {
        // Quoting each word makes an empty word show up as '' in the failure message.
        std::string shown;
        for (auto word : c.words)
            shown += "'" + std::string(word) + "' ";
        EXPECT_EQ(parse(c.words), c.call) << shown;
    }
}

// The record always has the same ten members, and an empty or missing value is written out rather
// than left out.
TEST(ProviderOutput, FailureRecordIsTheTenMemberLine)
{
    EXPECT_EQ(encodedRecord(failureRecord("Navigation or capture timed out", "navigation_timeout")),
        R"({"analyticsBlockedRequests":0,"collected":null,"console":[],"error":{"code":"navigation_timeout",)"
        R"("message":"Navigation or capture timed out"},"failedRequests":[],"fidelityNotes":[],"finalUrl":"",)"
        R"("httpStatus":null,"loadMs":0,"screenshot":""})");
    // Solidus escaped, as every reader of these lines expects; a non-object is "{}".
    EXPECT_EQ(encodedRecord(JSON { { "path", "/t/a.png" } }), R"({"path":"\/t\/a.png"})");
    // Only a JSON object is encoded, so an array comes out as an empty object.
    EXPECT_EQ(encodedRecord(JSON::array({ 1 })), "{}");
}
