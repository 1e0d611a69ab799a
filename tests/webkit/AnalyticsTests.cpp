// The analytics content rules compiled by WebKit's filter store and applied to a loopback page.
#include "core/base/ResourceBundle.h"
#include "core/scripts/AnalyticsRules.h"
#include "tests/support/Process.h"
#include "tests/webkit/PageHarness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using lumora::AnalyticsRules;
using lumora::JSON;
using lumora::ResourceBundle;
using lumora::test::binaryPath;
using lumora::test::FixtureServer;
using lumora::test::runHarness;
using lumora::test::runProcess;

namespace {

// Writes the rules to a temporary file named with the process id, so concurrent test processes do
// not share it. It runs the page harness in compile mode, deletes the file once the harness
// returns, and passes back its exit code and output.
lumora::test::ProcessResult compileInWebKit(const std::string& rules)
{
    auto file = std::filesystem::temp_directory_path() / ("lumora-rules-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << rules;
    auto result = runProcess(binaryPath("lumora-page-harness"), { "--compile-rules", file.string() });
    std::filesystem::remove(file);
    return result;
}

}

TEST(AnalyticsRulesInWebKit, BlocklistedBeaconsNeverReachTheServer)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    // Two panes load the same page, one with the analytics rules applied. Each step's returned
    // value is recorded under its label. The last step asks the fixture server whether the open
    // page's collect beacon arrived.
    auto scenario = JSON::decode(R"S({"panes":[
        {"name":"blocked","path":"/analytics.html?blocked","analytics":true},
        {"name":"open","path":"/analytics.html?open"}],
      "steps":[
        {"pane":"blocked","after":300,"label":"blocked","evaluate":"return {app: window.appLoaded === true, status: document.getElementById('status').textContent, own: await ownFetch, fetch: await fetchResult}"},
        {"pane":"open","label":"open","evaluate":"return {app: window.appLoaded === true, own: await ownFetch, fetch: await fetchResult}"},
        {"pane":"open","label":"beacon","evaluate":"const answer = await fetch('/seen/10000?path=' + encodeURIComponent('/beacon/collect?from=open')); return (await answer.json()).seen"}],
      "settle":400})S");
    ASSERT_TRUE(scenario.has_value());
    auto run = runHarness(server, *scenario);
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    // The page's own script and data load under the block.
    EXPECT_EQ(run.result("blocked"), (JSON { { "app", true }, { "status", "app loaded" }, { "own", true }, { "fetch", "blocked" } })) << run.describe();
    EXPECT_EQ(run.result("open"), (JSON { { "app", true }, { "own", true }, { "fetch", "reached" } })) << run.describe();
    // A beacon is sent in the background: the open page's one is waited for at the server, and
    // the blocked page's ones had as long to arrive.
    EXPECT_EQ(run.result("beacon"), JSON(true)) << run.describe();

    std::string log;
    for (const auto& request : server.requests())
        log += request["path"].string() + "\n";
    // The blocked page still loads its document, script and own data, and the open page sends all
    // three beacons.
    for (std::string path : { "/analytics.html?blocked", "/app.js", "/slow/0/own-data", "/beacon/track?from=open", "/pixel.gif?from=open", "/beacon/collect?from=open" })
        EXPECT_TRUE(server.served(path)) << path << " was not requested:\n" << log;
    // The blocked page's beacons must never reach the server at all, not just fail inside the
    // page.
    for (std::string path : { "/beacon/collect?from=blocked", "/beacon/track?from=blocked", "/pixel.gif?from=blocked" })
        EXPECT_FALSE(server.served(path)) << path << " reached the server:\n" << log;
}

TEST(AnalyticsRulesInWebKit, EveryVariantCompilesInTheFilterStore)
{
    // Loads the filter list from the fixtures directory, then restores the default root straight
    // away so other tests are unaffected.
    ResourceBundle::overrideLibraryRoot(std::filesystem::path(LUMORA_FIXTURES_DIR) / "analytics");
    auto fixture = AnalyticsRules::filters();
    ResourceBundle::overrideLibraryRoot(std::nullopt);
    ASSERT_TRUE(fixture.has_value()) << fixture.error().message;

    std::vector<std::string> filters = *fixture;
    // Adds patterns with nested and optional groups, alternation and character classes, the forms
    // the encoder has to expand.
    for (std::string pattern : { "^https?://([a-z0-9-]+\\.)*(stats|metrics)\\.example\\.(com|net)/", "/(collect|track|(beacon|pixel)(\\.gif)?)\\?",
             "[?&](utm_source|fbclid)=", "analytics[.]js$" })
        filters.push_back(pattern);
    auto rules = AnalyticsRules::encodedRules(filters);
    ASSERT_TRUE(rules.has_value()) << rules.error().message;
    // The encoded rules contain no '|', so every alternation was expanded before WebKit sees them.
    EXPECT_EQ(rules->find('|'), std::string::npos) << *rules;

    auto compiled = compileInWebKit(*rules);
    EXPECT_EQ(compiled.exitCode, 0) << compiled.out << compiled.err;
    // Success needs both a zero exit code and the compiled event in the harness output.
    EXPECT_NE(compiled.out.find("\"event\":\"compiled\""), std::string::npos) << compiled.out;

    // The reason for the expansion: the same filters with their alternation are refused.
    JSON::Array raw;
    // Builds the same filters directly as block rules, without the encoder. The harness exits with
    // 1 when the store refuses them.
    for (const auto& filter : filters)
        raw.push_back(JSON { { "action", JSON { { "type", "block" } } }, { "trigger", JSON { { "url-filter", filter } } } });
    auto refused = compileInWebKit(JSON(raw).encode());
    EXPECT_EQ(refused.exitCode, 1) << refused.out;
}
