// The QC engine's collector and quirk lens scripts in a real web view, composed the way the pane
// runtime runs them: the collector's text, the lens's text, a context, then the lens over what the
// collector gathered.
#include "tests/webkit/PageHarness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using lumora::JSON;
using lumora::test::FixtureServer;
using lumora::test::HarnessRun;
using lumora::test::runHarness;

namespace {

// Reads a whole source file relative to LUMORA_SOURCE_DIR in binary mode; a file that cannot be
// opened yields an empty string.
std::string readSource(const std::string& relative)
{
    std::ifstream in(std::string(LUMORA_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An iPhone pane whose toolbar hides 32 px of the large viewport.
constexpr const char* context = R"({"resolved":{"viewport":{"small":{"w":402,"h":716},"large":{"w":402,"h":748},)"
                                R"("current":{"w":402,"h":716}}},"target":{"browser":"safari-ios","device":"iphone-17","os":"ios"}})";

// Waits 300 ms, then runs the collector and lens sources in one function scope, joined by ';' so
// the first script's last statement is closed. It builds the context, stores the collected data in
// it and returns everything as a JSON string, which the test decodes again. The result label is
// the pane's name.
std::string lensStep(const std::string& pane)
{
    std::string body = "await new Promise((r) => setTimeout(r, 300));\nreturn (()=>{" + readSource("qc/collector.js") + ";"
        + readSource("qc/lens.js") + ";const context=" + context
        + ";context.collected=LumoraCollector.collect();return JSON.stringify({rules:LumoraLens.quirkRules(context),"
          "collected:context.collected});})()";
    return JSON { { "pane", pane }, { "label", pane }, { "evaluate", body } }.encode();
}

class QuirkLensScriptsInWebKit : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.running()) << "the fixture server did not start"; }
    FixtureServer m_server;
};

}

TEST_F(QuirkLensScriptsInWebKit, HeroSizedWith100vhWarnsAndTheCollectorReportsThePage)
{
    // "plain" shows the page as written; "emulated" has the pane's viewport-unit emulation, which
    // rewrites 100vh in the stylesheet to a custom property the collector must still recognise.
    std::string text = R"({"panes":[{"name":"plain","path":"/hero.html","width":402,"height":716,"scripts":false},)"
                       R"({"name":"emulated","path":"/hero.html","width":402,"height":716,"mobile":true,)"
                       R"("emulation":{"insets":{},"units":{"vh":748,"svh":716,"lvh":748,"dvh":716}}}],"steps":[)"
        + lensStep("plain") + "," + lensStep("emulated") + R"(],"settle":0})";
    auto scenario = JSON::decode(text);
    ASSERT_TRUE(scenario.has_value()) << scenario.error().describe();
    HarnessRun run = runHarness(m_server, *scenario);
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    // Both panes must give the same first rule, so the emulation's rewriting must not hide the
    // 100vh hero from the lens.
    for (const char* pane : { "plain", "emulated" }) {
        SCOPED_TRACE(pane);
        auto answer = JSON::decode(run.result(pane).string());
        ASSERT_TRUE(answer.has_value()) << run.describe();
        const JSON& rules = (*answer)["rules"];
        ASSERT_GE(rules.array().size(), 1u);
        const JSON& rule = rules[0];
        EXPECT_EQ(rule["id"].string(), "100vh-under-toolbar");
        EXPECT_EQ(rule["status"].string(), "warn");
        ASSERT_EQ(rule["selectors"].array().size(), 1u) << rule.encode();
        EXPECT_NE(rule["selectors"][0].string().find("hero"), std::string::npos) << rule.encode();
        // The 32 px is the context's large height of 748 minus its small height of 716.
        EXPECT_NE(rule["finding"].string().find("this 100vh hero is 32 px taller"), std::string::npos) << rule.encode();
    }

    // The page details are checked on the plain pane only, where the stylesheet is as written.
    auto collected = (*JSON::decode(run.result("plain").string()))["collected"];
    EXPECT_EQ(collected["metrics"]["innerWidth"].number(), 402);
    // Without emulation, 100vh measures the same as innerHeight.
    EXPECT_EQ(collected["metrics"]["vh"].number(), collected["metrics"]["innerHeight"].number());
    EXPECT_EQ(collected["viewportMeta"].string(), "width=device-width, initial-scale=1");
    EXPECT_EQ(collected["edgeColors"]["top"].string(), "rgb(200, 40, 40)");
    EXPECT_EQ(collected["edgeColors"]["side"].string(), "rgb(200, 40, 40)");
    // The page has two theme colours, and only the first matches the current conditions.
    ASSERT_EQ(collected["themeColors"].array().size(), 2u);
    EXPECT_TRUE(collected["themeColors"][0]["matches"].boolean());
    EXPECT_FALSE(collected["themeColors"][1]["matches"].boolean());
    ASSERT_EQ(collected["images"].array().size(), 2u);
    EXPECT_TRUE(collected["images"][0]["broken"].boolean()) << collected["images"].encode();
    EXPECT_FALSE(collected["images"][1]["broken"].boolean()) << collected["images"].encode();
    // The document is wider than the viewport, and exactly one element is reported as the cause,
    // by its selector path.
    EXPECT_GT(collected["overflow"]["documentWidth"].number(), collected["overflow"]["viewportWidth"].number());
    ASSERT_EQ(collected["overflow"]["elements"].array().size(), 1u) << collected["overflow"].encode();
    EXPECT_EQ(collected["overflow"]["elements"][0]["selector"].string(), "body > div.wide");

    // The emulated pane reports the emulated large viewport height for 100vh.
    auto emulated = (*JSON::decode(run.result("emulated").string()))["collected"];
    const JSON& units = emulated["viewportUnits"];
    ASSERT_GE(units.array().size(), 1u);
    EXPECT_EQ(units[0]["selector"].string(), ".hero");
    // The amount is the unit count as written, 100, not a pixel height.
    EXPECT_EQ(units[0]["amount"].number(), 100);
}
