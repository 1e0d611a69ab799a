// Emulation of safe areas, viewport units, orientation and colour scheme in a real web view.
#include "core/linking/PageBridge.h"
#include "tests/webkit/PageHarness.h"

#include <gtest/gtest.h>

using lumora::JSON;
using lumora::PageBridge;
using lumora::test::FixtureServer;
using lumora::test::HarnessRun;
using lumora::test::runHarness;

namespace {

// Decodes scenario text; a decode error becomes a non-fatal failure carrying the decoder's
// description, and an empty JSON value is returned so the caller still gets a value to run.
JSON scenario(std::string_view text)
{
    auto value = JSON::decode(text);
    EXPECT_TRUE(value.has_value()) << (value ? "" : value.error().describe());
    return value ? *value : JSON();
}

// Each test gets its own fixture server as a member, so the request logs of different tests are
// kept apart.
class EmulationInWebKit : public testing::Test {
protected:
    // ASSERT_TRUE in SetUp ends the test before its body when the server failed to start, so no
    // scenario runs against a dead base URL.
    void SetUp() override { ASSERT_TRUE(m_server.running()) << "the fixture server did not start"; }
    // Decodes the scenario with scenario() and runs it once against this fixture's server, with
    // the harness's default arguments.
    HarnessRun run(std::string_view text) { return runHarness(m_server, scenario(text)); }
    FixtureServer m_server;
};

// Sizes the page sees, and the rewriting state, once pending source checks are done.
constexpr const char* measure = R"JS(
await new Promise((done) => { const t0 = performance.now(); const check = () => (__lmEmulationState.pending === 0 && performance.now() - t0 > 200) || performance.now() - t0 > 3000 ? done() : setTimeout(check, 20); check(); });
const h = (id) => document.getElementById(id).getBoundingClientRect().height;
const s = __lmEmulationState;
return { header: parseFloat(getComputedStyle(header).paddingTop), footer: parseFloat(getComputedStyle(footer).paddingBottom),
  full: h('full'), small: h('small'), large: h('large'), dynamic: h('dynamic'), half: h('half'), nested: h('nested'), inline: h('inline'),
  rewritten: s.rewritten, walks: s.walks, faults: s.faults, unreadable: s.unreadable, unemulated: s.unemulated,
  sameState: s === window.__firstState, vhSelectors: __lmVhSelectors };)JS";

}

TEST_F(EmulationInWebKit, PageSeesTheEmulatedSafeAreaAndUnits)
{
    // One mobile pane emulating insets 47/34 and a vh of 750. The first step keeps the state
    // object in window.__firstState so that "again" can test its identity. The probe step answers
    // with the first '__lmMessage' of type probe after asking the native side for one. Then come a
    // call with new values, a second full injection of the emulation and a call that sets svh
    // only, with a measurement after each. measure is embedded through JSON(...).encode() so that
    // it arrives as one quoted JSON string.
    std::string text = std::string(R"S({"panes":[{"name":"a","path":"/emulation.html","mobile":true,
        "emulation":{"insets":{"top":47,"bottom":34},"units":{"vh":750,"svh":664,"lvh":750}}}],
      "steps":[
        {"after":200,"evaluate":"window.__firstState = __lmEmulationState; return true"},
        {"label":"first","evaluate":)S") + JSON(measure).encode() + R"S(},
        {"label":"probe","evaluate":"const got = new Promise((r) => document.addEventListener('__lmMessage', (e) => { const m = JSON.parse(e.detail); if (m.type === 'probe') r(m); })); __lmNative.probe(); return await got"},
        {"inject":"emulationCall","arguments":{"insets":{"top":20},"units":{"vh":600}}},
        {"label":"changed","evaluate":)S" + JSON(measure).encode() + R"S(},
        {"inject":"emulation","arguments":{"insets":{},"units":{"vh":600}}},
        {"label":"again","evaluate":)S" + JSON(measure).encode() + R"S(},
        {"inject":"emulationCall","arguments":{"insets":{},"units":{"svh":500}}},
        {"label":"svhOnly","evaluate":)S" + JSON(measure).encode() + R"S(}],
      "settle":0})S";
    // A nonzero exit code means the harness did not finish every step, so no labelled result can
    // be trusted.
    auto result = run(text);
    ASSERT_EQ(result.exitCode, 0) << result.describe();

    JSON first = result.result("first");
    EXPECT_EQ(first["header"].number(), 47) << result.describe();
    EXPECT_EQ(first["footer"].number(), 34);
    EXPECT_EQ(first["full"].number(), 750);
    EXPECT_EQ(first["small"].number(), 664);
    EXPECT_EQ(first["large"].number(), 750);
    EXPECT_EQ(first["dynamic"].number(), 700); // no dvh given: one native unit
    // 375 and 187.5 are a half and a quarter of the emulated 750 px vh, which shows that nested
    // rules scale from the emulated unit too.
    EXPECT_EQ(first["half"].number(), 375);
    EXPECT_EQ(first["nested"].number(), 187.5);
    EXPECT_EQ(first["inline"].number(), 280); // inline styles are never written
    EXPECT_EQ(first["faults"].number(), 0);
    // The cross-origin sheet uses a unit; the opaque block (env) and the inline style (vh) are left.
    EXPECT_EQ(first["unreadable"].number(), 1);
    EXPECT_EQ(first["unemulated"].number(), 2);
    // Only the rules the rewrite changed are listed, in document order; the element sized by an
    // inline style is absent.
    EXPECT_EQ(first["vhSelectors"], JSON::array({ ".full", ".half", ".nested" }));

    JSON probe = result.result("probe");
    // The order is top, right, bottom, left: the 47 and 34 sit at the first and third places, and
    // the sides are 0 because they were never given.
    EXPECT_EQ(probe["safe"], JSON::array({ 47, 0, 34, 0 })) << probe.encode();
    EXPECT_EQ(probe["vh"].number(), 750);
    EXPECT_EQ(probe["svh"].number(), 664);
    EXPECT_EQ(probe["lvh"].number(), 750);
    // The probe agrees with the measured 100dvh of 700, because no dvh value was emulated.
    EXPECT_EQ(probe["dvh"].number(), 700);
    EXPECT_EQ(probe["envUnreadable"].number(), 1);
    EXPECT_EQ(probe["envUnemulated"].number(), 2);

    // New values change what the page shows without touching its rules again.
    JSON changed = result.result("changed");
    // An emulationCall replaces the whole set: the bottom inset and the svh it omits no longer
    // keep 34 and 664, and small now reads 700 like the unemulated dvh.
    EXPECT_EQ(changed["header"].number(), 20);
    EXPECT_EQ(changed["footer"].number(), 4);
    EXPECT_EQ(changed["full"].number(), 600);
    EXPECT_EQ(changed["small"].number(), 700);
    // An equal rewrite count shows that the new values reach the already rewritten rules without a
    // second rewrite. The higher walk count shows that the sheets were still walked again.
    EXPECT_EQ(changed["rewritten"], first["rewritten"]);
    EXPECT_GT(changed["walks"].number(), first["walks"].number());

    // A second evaluation only applies: the same state, a walk that rewrites nothing more; with all insets 0 the
    // env-only block no longer matters.
    JSON again = result.result("again");
    // The injection is repeated, but it reuses the first state object rather than building a new
    // one.
    EXPECT_TRUE(again["sameState"].boolean());
    EXPECT_GE(again["walks"].number(), changed["walks"].number() + 1);
    EXPECT_EQ(again["rewritten"], first["rewritten"]);
    // With empty insets the header padding drops to 0; with unemulated at 1, only the inline vh
    // style still counts.
    EXPECT_EQ(again["header"].number(), 0);
    EXPECT_EQ(again["unemulated"].number(), 1);

    // Units for svh only: a block left as written that uses vh is not counted.
    EXPECT_EQ(result.result("svhOnly")["unemulated"].number(), 0);
    // The svh of 500 takes effect while vh and the other units are not given.
    EXPECT_EQ(result.result("svhOnly")["small"].number(), 500);
}

TEST_F(EmulationInWebKit, RewritingLeavesStringsUrlsAndCommentsAlone)
{
    // Sets the debug flag and takes rewriteValue from the state, then maps each input string to
    // [value, count, check], or to null when nothing is rewritten. The cases cover a fallback
    // inside env(), upper-case function and inset names, an unclosed env(), and vh inside quotes,
    // url() and comments. They also cover an exponent with an upper-case unit, "5.vh", numbers of
    // 41 and 40 digits, a value that already uses --lumora-vh, and vh directly after '#' or a
    // letter.
    auto result = run(R"S({"panes":[{"name":"a","path":"/short.html","emulation":{"insets":{},"units":{}}}],
      "steps":[{"after":100,"label":"table","evaluate":"window.__lmEmulationDebug = true; const rewrite = __lmEmulationState.rewriteValue; const cases = ['env(safe-area-inset-top, 20px)', 'ENV(safe-area-inset-bottom)', 'env(SAFE-AREA-INSET-LEFT)', 'max(env(safe-area-inset-left, calc(1px + (2px))), 4px)', '10vh env(safe-area-inset-top, 5vh', '50vh', '\"10vh\" 20vh', 'url(a10vh.png) 5svh', '/* 10vh */ 1dvh', '-1.5e+2LVH', '5.vh', '1'.repeat(41) + 'vh', '1'.repeat(40) + 'vh', 'calc(100vh - var(--lumora-vh))', '#10vh', 'a10vh', 'calc(1px + 2vh)']; return cases.map((c) => { const r = rewrite(c); return r ? [r.value, r.count, r.check] : null; })"}],
      "settle":0})S");
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    // This string matches the 40-digit case, which is rewritten, while the 41-digit one yields
    // null.
    std::string forty(40, '1');
    // One entry per case, in the same order. env() loses its fallback and becomes a var with a 0px
    // default, and each unit term becomes calc(n * var(--lumora-<unit>,1<unit>)). In the check
    // column every inset reads 0px and every unit term reads calc(n * 1px). The count is 1 in each
    // rewritten case.
    JSON expected = JSON::array({
        JSON::array({ "var(--lumora-safe-area-inset-top,0px)", 1, "0px" }),
        JSON::array({ "var(--lumora-safe-area-inset-bottom,0px)", 1, "0px" }),
        nullptr,
        JSON::array({ "max(var(--lumora-safe-area-inset-left,0px), 4px)", 1, "max(0px, 4px)" }),
        JSON::array({ "calc(10 * var(--lumora-vh,1vh)) env(safe-area-inset-top, 5vh", 1, "calc(10 * 1px) env(safe-area-inset-top, 5vh" }),
        JSON::array({ "calc(50 * var(--lumora-vh,1vh))", 1, "calc(50 * 1px)" }),
        JSON::array({ "\"10vh\" calc(20 * var(--lumora-vh,1vh))", 1, "\"10vh\" calc(20 * 1px)" }),
        JSON::array({ "url(a10vh.png) calc(5 * var(--lumora-svh,1svh))", 1, "url(a10vh.png) calc(5 * 1px)" }),
        JSON::array({ "/* 10vh */ calc(1 * var(--lumora-dvh,1dvh))", 1, "/* 10vh */ calc(1 * 1px)" }),
        JSON::array({ "calc(-1.5e+2 * var(--lumora-lvh,1lvh))", 1, "calc(-1.5e+2 * 1px)" }),
        nullptr,
        nullptr,
        JSON::array({ "calc(" + forty + " * var(--lumora-vh,1vh))", 1, "calc(" + forty + " * 1px)" }),
        nullptr,
        nullptr,
        nullptr,
        JSON::array({ "calc(1px + calc(2 * var(--lumora-vh,1vh)))", 1, "calc(1px + calc(2 * 1px))" }),
    });
    JSON table = result.result("table");
    // The sizes are compared first so that the loop can index both arrays without going out of
    // range.
    ASSERT_EQ(table.array().size(), expected.array().size()) << result.describe();
    for (std::size_t i = 0; i < expected.array().size(); ++i)
        EXPECT_EQ(table[i], expected[i]) << "case " << i;
}

TEST_F(EmulationInWebKit, OrientationReachesFramesAndFiresOnChange)
{
    // The pane opens in landscape-primary at 90°; "initial" reads the main frame and the 'child'
    // iframe. Portrait is set twice, 100 ms apart, and "after" returns the events that each
    // frame's page recorded in its own events array. "forged" makes the child call its forge() and
    // the main frame post an orientation-shaped message to itself, then waits 100 ms.
    auto result = run(R"S({"panes":[{"name":"a","path":"/orientation.html","orientation":{"type":"landscape-primary","angle":90}}],
      "steps":[
        {"after":200,"label":"initial","evaluate":"const child = document.getElementById('child').contentWindow; return [screen.orientation.type, screen.orientation.angle, child.screen.orientation.type, child.screen.orientation.angle]"},
        {"inject":"setOrientation","arguments":{"type":"portrait-primary","angle":0}},
        {"wait":100},
        {"inject":"setOrientation","arguments":{"type":"portrait-primary","angle":0}},
        {"wait":100},
        {"label":"after","evaluate":"const child = document.getElementById('child').contentWindow; return {main: events, child: child.events, now: [screen.orientation.type, screen.orientation.angle, child.screen.orientation.type, child.screen.orientation.angle]}"},
        {"label":"forged","evaluate":"const child = document.getElementById('child').contentWindow; child.forge(); window.postMessage({__lmOrientation: true, type: 'landscape-secondary', angle: 270}, '*'); await new Promise((r) => setTimeout(r, 100)); return [screen.orientation.type, child.screen.orientation.type]"}],
      "settle":0})S");
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    EXPECT_EQ(result.result("initial"), JSON::array({ "landscape-primary", 90, "landscape-primary", 90 })) << result.describe();
    JSON after = result.result("after");
    // The repeated call changed nothing: no second round of events.
    EXPECT_EQ(after["main"], JSON::array({ JSON::array({ "change", "portrait-primary", 0 }), JSON::array({ "orientationchange" }) })) << result.describe();
    // The child frame sees only the screen.orientation "change" event; no "orientationchange"
    // reaches it.
    EXPECT_EQ(after["child"], JSON::array({ JSON::array({ "change", "portrait-primary", 0 }) })) << result.describe();
    EXPECT_EQ(after["now"], JSON::array({ "portrait-primary", 0, "portrait-primary", 0 }));
    // Only the parent frame speaks for the orientation: a frame posting to itself changes nothing.
    EXPECT_EQ(result.result("forged"), JSON::array({ "portrait-primary", "portrait-primary" })) << result.describe();
}

TEST_F(EmulationInWebKit, PanesInOneProcessCanDifferInColourScheme)
{
    // Reads the colours and scheme that depend on the theme. The light query is written without a
    // space after the colon to check that the match does not rely on spacing; media returns the
    // dark query text as the page wrote it.
    constexpr const char* look = "return {background: getComputedStyle(document.body).backgroundColor, mark: getComputedStyle(mark).color, "
                                 "other: getComputedStyle(other).color, dark: matchMedia('(prefers-color-scheme: dark)').matches, "
                                 "light: matchMedia('(prefers-color-scheme:light)').matches, media: matchMedia('(prefers-color-scheme: dark)').media, "
                                 "scheme: getComputedStyle(document.documentElement).colorScheme}";
    // Two panes load the same page with opposite themes, in one process, next to a page that
    // declares no scheme under a dark theme. The light pane then adds listeners to a dark query,
    // and the same dark colorSchemeCall is injected twice before it is measured again after 50 ms.
    std::string text = std::string(R"S({"panes":[
        {"name":"dark","path":"/scheme.html","theme":"dark","width":300},
        {"name":"light","path":"/scheme.html","theme":"light","width":300},
        {"name":"plain","path":"/plain-scheme.html","theme":"dark","width":300}],
      "steps":[
        {"pane":"dark","after":200,"label":"dark","evaluate":)S") + JSON(look).encode() + R"S(},
        {"pane":"light","label":"light","evaluate":)S" + JSON(look).encode() + R"S(},
        {"pane":"plain","label":"plain","evaluate":"return {background: getComputedStyle(document.body).backgroundColor, scheme: getComputedStyle(document.documentElement).colorScheme}"},
        {"pane":"light","label":"switch","evaluate":"const list = matchMedia('(prefers-color-scheme: dark)'); const seen = []; list.addEventListener('change', (e) => seen.push(e.matches)); list.onchange = (e) => seen.push('on:' + e.matches); return true"},
        {"pane":"light","inject":"colorSchemeCall","arguments":"dark"},
        {"pane":"light","inject":"colorSchemeCall","arguments":"dark"},
        {"pane":"light","label":"switched","evaluate":"await new Promise((r) => setTimeout(r, 50)); return {background: getComputedStyle(document.body).backgroundColor, dark: matchMedia('(prefers-color-scheme: dark)').matches}"}],
      "settle":200})S";
    auto result = run(text);
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    EXPECT_EQ(result.result("dark"), (JSON { { "background", "rgb(0, 0, 0)" }, { "mark", "rgb(255, 0, 0)" }, { "other", "rgb(255, 255, 255)" },
        { "dark", true }, { "light", false }, { "media", "(prefers-color-scheme: dark)" }, { "scheme", "dark" } })) << result.describe();
    EXPECT_EQ(result.result("light"), (JSON { { "background", "rgb(255, 255, 255)" }, { "mark", "rgb(0, 0, 255)" }, { "other", "rgb(0, 128, 0)" },
        { "dark", false }, { "light", true }, { "media", "(prefers-color-scheme: dark)" }, { "scheme", "light" } })) << result.describe();
    // A page that declares no colour scheme keeps the engine's default for controls and canvas.
    EXPECT_EQ(result.result("plain"), (JSON { { "background", "rgb(0, 0, 0)" }, { "scheme", "normal" } })) << result.describe();
    // After the calls, the light pane renders the dark background and matches the dark query.
    EXPECT_EQ(result.result("switched"), (JSON { { "background", "rgb(0, 0, 0)" }, { "dark", true } }));

    // The probe reports each pane's own scheme and theme colour; the switch reached listeners once.
    auto darkProbes = result.messages("dark", "probe");
    auto lightProbes = result.messages("light", "probe");
    ASSERT_FALSE(darkProbes.empty());
    ASSERT_FALSE(lightProbes.empty());
    EXPECT_TRUE(darkProbes.front()["dark"].boolean());
    EXPECT_EQ(darkProbes.front()["themeColor"], JSON("rgb(10, 20, 30)"));
    EXPECT_FALSE(lightProbes.front()["dark"].boolean());
    EXPECT_EQ(lightProbes.front()["themeColor"], JSON("rgb(200, 210, 220)"));
    EXPECT_TRUE(lightProbes.back()["dark"].boolean()) << "the scheme change triggers a probe";
}
