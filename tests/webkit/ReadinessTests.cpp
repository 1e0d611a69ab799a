// The capture-readiness scripts on pages that settle, hold, animate and fill in late content.
#include "core/scripts/CaptureReadiness.h"
#include "tests/webkit/PageHarness.h"

#include <gtest/gtest.h>

using lumora::CaptureReadiness;
using lumora::JSON;
using lumora::test::FixtureServer;
using lumora::test::runHarness;

namespace {

// Starts a page-side poller of the status script that records the first settled moment and an
// early report; the test reads them later, so panes can be polled side by side.
std::string startPoller()
{
    return "const status = () => (0, eval)(" + JSON(std::string(CaptureReadiness::status())).encode() + R"JS();
window.__readiness = { early: null, settledAt: null, report: null };
const started = performance.now();
const poll = () => {
  const report = status();
  if (!window.__readiness.early) window.__readiness.early = report;
  if (report.settled && window.__readiness.settledAt === null) {
    // The poller can start late on a loaded machine: take the moment the quiet periods ended.
    const t = window.__lmCaptureReady;
    window.__readiness.settledAt = Math.max(t.loaded, t.lastNetwork + 500, t.lastDOM + 400, t.lastLayout + 400);
    window.__readiness.report = report;
  }
  if (window.__readiness.settledAt === null && performance.now() - started < 15000) setTimeout(poll, 40);
};
poll();
return true;)JS";
}

constexpr const char* collect = R"JS(
await new Promise((done) => { const t0 = performance.now(); const check = () => (window.__readiness.settledAt !== null || performance.now() - t0 > 15000) ? done() : setTimeout(check, 50); check(); });
const r = window.__readiness;
return { settledAfterLoad: r.settledAt === null ? null : r.settledAt - __lmCaptureReady.loaded, early: r.early, report: r.report };)JS";

}

TEST(CaptureReadinessInWebKit, SettlesHoldsAndIgnoresInfiniteAnimation)
{
    FixtureServer server;
    ASSERT_TRUE(server.running());
    std::string poller = JSON(startPoller()).encode();
    std::string gather = JSON(collect).encode();
    auto scenario = JSON::decode(R"S({"panes":[
        {"name":"static","path":"/ready-static.html","width":300},
        {"name":"slow","path":"/short.html","readiness":"instrumented","width":300},
        {"name":"spin","path":"/ready-animation.html","width":300},
        {"name":"late","path":"/ready-late.html","width":300}],
      "steps":[
        {"pane":"slow","navigate":"/ready-slow.html"},
        {"pane":"slow","evaluate":)S" + poller + R"S(},
        {"pane":"static","evaluate":)S" + poller + R"S(},
        {"pane":"spin","evaluate":)S" + poller + R"S(},
        {"pane":"late","evaluate":)S" + poller + R"S(},
        {"pane":"static","label":"static","evaluate":)S" + gather + R"S(},
        {"pane":"slow","label":"slow","evaluate":)S" + gather + R"S(},
        {"pane":"spin","label":"spin","evaluate":)S" + gather + R"S(},
        {"pane":"spin","label":"finite","evaluate":"document.getElementById('fading').className = 'finite'; await new Promise((r) => requestAnimationFrame(r)); return (0, eval)(__statusText).settled"},
        {"pane":"late","label":"late","evaluate":)S" + gather + R"S(},
        {"pane":"static","label":"passive","evaluate":"return {fetch: String(window.fetch).includes('[native code]'), timers: String(window.setTimeout).includes('[native code]'), content: (0, eval)(__contentText)}"}],
      "settle":0})S");
    ASSERT_TRUE(scenario.has_value()) << scenario.error().describe();
    // The slow page is opened by a step once the others have loaded, so that its poller starts
    // at once after its load event: its 2 s fetch is still in flight however long the other
    // panes took to load. The two texts the steps evaluate directly are handed over through
    // globals (the slow page needs neither).
    std::string setup = "window.__statusText = " + JSON(std::string(CaptureReadiness::status())).encode() + "; window.__contentText = "
        + JSON(std::string(CaptureReadiness::content())).encode() + "; return true";
    JSON::Array steps;
    for (const auto& pane : { "static", "spin", "late" })
        steps.push_back(JSON { { "pane", pane }, { "evaluate", setup } });
    for (const auto& step : (*scenario)["steps"].array())
        steps.push_back(step);
    // The pollers give up after 15 s; the run's own time limit leaves room for that.
    auto run = runHarness(server, scenario->with("steps", JSON(steps)), { "--timeout", "45000" });
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    // A static page settles within about a second of its load event.
    JSON quiet = run.result("static");
    ASSERT_TRUE(quiet["settledAfterLoad"].isNumber()) << run.describe();
    EXPECT_LT(quiet["settledAfterLoad"].number(), 1500);
    EXPECT_EQ(quiet["report"]["loadingResources"].number(), 0);
    EXPECT_EQ(quiet["report"]["textValue"], JSON("A static pageNothing more arrives."));
    EXPECT_EQ(quiet["report"]["textNodes"], JSON::array({ "A static page", "Nothing more arrives." }));

    // A slow fetch holds it: in flight early on, counted by address, then settled after it.
    JSON slow = run.result("slow");
    EXPECT_FALSE(slow["early"]["settled"].boolean()) << run.describe();
    EXPECT_EQ(slow["early"]["pendingNetwork"].number(), 1) << run.describe();
    EXPECT_EQ(slow["early"]["pendingURLs"], JSON::array({ JSON(server.baseURL() + "/slow/2000/data") })) << run.describe();
    ASSERT_TRUE(slow["settledAfterLoad"].isNumber()) << run.describe();
    EXPECT_GE(slow["settledAfterLoad"].number(), 1500);
    EXPECT_EQ(slow["report"]["pendingNetwork"].number(), 0);
    EXPECT_EQ(slow["report"]["gainedText"], JSON::array({ "data arrived" }));

    // An infinite animation does not block it; a finite one does while it runs.
    JSON spin = run.result("spin");
    ASSERT_TRUE(spin["settledAfterLoad"].isNumber()) << run.describe();
    EXPECT_LT(spin["settledAfterLoad"].number(), 2500);
    EXPECT_TRUE(spin["report"]["changing"].boolean());
    EXPECT_FALSE(run.result("finite").boolean()) << run.describe();

    // Text filled in after DOMContentLoaded is gained; a hidden element is not.
    JSON late = run.result("late");
    ASSERT_TRUE(late["report"].isObject()) << run.describe();
    JSON gained = late["report"]["gainedText"];
    EXPECT_NE(std::find(gained.array().begin(), gained.array().end(), JSON("Filled in later")), gained.array().end()) << gained.encode();
    EXPECT_EQ(std::find(gained.array().begin(), gained.array().end(), JSON("Present at the start.")), gained.array().end()) << gained.encode();
    EXPECT_EQ(late["report"]["gainedElements"].number(), 0);

    // The passive tracker leaves the page's functions alone; the content report stands alone.
    JSON passive = run.result("passive");
    EXPECT_TRUE(passive["fetch"].boolean());
    EXPECT_TRUE(passive["timers"].boolean());
    EXPECT_EQ(passive["content"]["text"].number(), 34);
    EXPECT_FALSE(passive["content"].object().contains("settled"));
}
