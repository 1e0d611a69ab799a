// The page bridge, the small page scripts and the message relay in a real web view.
#include "tests/webkit/PageHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using lumora::JSON;
using lumora::test::FixtureServer;
using lumora::test::HarnessRun;
using lumora::test::runHarness;
using lumora::test::typesWithoutProbes;

namespace {

JSON scenario(std::string_view text)
{
    auto value = JSON::decode(text);
    EXPECT_TRUE(value.has_value()) << (value ? "" : value.error().describe());
    return value ? *value : JSON();
}

// Records, on the page clock, every message the page scripts hand to the relay.
constexpr const char* recorder = R"JS(
window.__recorded = [];
document.addEventListener('__lmMessage', (e) => window.__recorded.push([performance.now(), JSON.parse(e.detail)]));
return true;)JS";

class PageBridgeInWebKit : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.running()) << "the fixture server did not start"; }
    HarnessRun run(std::string_view text) { return runHarness(m_server, scenario(text)); }
    FixtureServer m_server;
};

}

TEST_F(PageBridgeInWebKit, ClaimThenScrollPublishesUntilOneSettle)
{
    // Each step claims, as each move of a finger does: a claim opens the input window for one
    // second only, and a loaded machine can space the rendering updates (and so the scroll events)
    // of four steps further apart than that. The log is read once the last scroll message is a
    // settle, and a while after it.
    std::string steps = std::string(R"S({"panes":[{"name":"a","path":"/bridge.html"}],"steps":[
        {"after":300,"evaluate":)S") + JSON(recorder).encode() + R"S(},
        {"evaluate":"await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); for (let i = 0; i < 4; i++) { __lmNative.claim(); window.scrollBy(0, 60); await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 20))); } return true"},
        {"evaluate":"const settled = () => { const s = __recorded.filter(([t, m]) => m.type === 'scroll'); return s.length > 0 && s[s.length - 1][1].settle; }; await new Promise((done) => { const t0 = performance.now(); const check = () => (settled() || performance.now() - t0 > 10000) ? done() : setTimeout(check, 20); check(); }); return true"},
        {"wait":400},
        {"label":"log","evaluate":"return __recorded.filter(([t, m]) => m.type !== 'probe')"}],"settle":0})S";
    auto result = run(steps);
    ASSERT_EQ(result.exitCode, 0) << result.describe();

    auto types = typesWithoutProbes(result.messages());
    types.erase(std::remove(types.begin(), types.end(), "viewportMeta"), types.end());
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), "leader") << result.describe();
    auto scrolls = result.messages("a", "scroll");
    ASSERT_GE(scrolls.size(), 2u) << result.describe();
    const JSON& first = scrolls.front();
    EXPECT_FALSE(first["settle"].boolean());
    EXPECT_GT(first["delta"].number(), 0);
    EXPECT_GT(first["eventAt"].number(), 1e12);
    EXPECT_EQ(first["range"].number(), 3300);
    EXPECT_EQ(first["progress"].number(), first["y"].number() / 3300);
    EXPECT_TRUE(scrolls.back()["settle"].boolean()) << result.describe();
    EXPECT_EQ(scrolls.back()["delta"].number(), 0);
    EXPECT_EQ(scrolls.back()["y"].number(), 240);
    EXPECT_FALSE(scrolls.back()["bottom"].boolean());

    // On the page clock: each settle ends a movement about 150 ms after its last scroll message,
    // and a movement whose scroll events came less than 150 ms apart ends in exactly one settle.
    // A loaded machine can space rendering updates further apart, and run the settle timer (or
    // the scroll end that restarts it) late: a gap under 150 ms never ends a movement, one of
    // 600 ms or more always does, and one between may.
    int settles = 0;
    int movements = 0;
    int possibleMovements = 0;
    double previous = -1;
    bool settledLast = true;
    for (const JSON& entry : result.result("log").array()) {
        if (entry[1]["type"].string() != "scroll")
            continue;
        double at = entry[0].number();
        if (entry[1]["settle"].boolean()) {
            ++settles;
            EXPECT_FALSE(settledLast) << "two settles without movement between them";
            EXPECT_GE(at - previous, 120) << result.describe();
            EXPECT_LT(at - previous, 1000) << result.describe();
            settledLast = true;
        } else {
            if (settledLast || at - previous >= 600)
                ++movements;
            if (settledLast || at - previous >= 150)
                ++possibleMovements;
            settledLast = false;
        }
        previous = at;
    }
    EXPECT_GE(settles, 1);
    EXPECT_GE(settles, movements) << result.describe();
    EXPECT_LE(settles, possibleMovements) << result.describe();
}

TEST_F(PageBridgeInWebKit, AppliedPositionsAreNotPublishedBack)
{
    // The lifted suppression shows only when the engine's scroll event for the 10 px move comes
    // within its 150 ms (and within the claim's one-second input window); a loaded machine can
    // delay that event further, so such a run is made again, up to three times, and the run whose
    // event came soonest is the one checked.
    HarnessRun result;
    double resultLag = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        HarnessRun attempted = run(R"S({"panes":[{"name":"a","path":"/bridge.html"}],"steps":[
        {"after":300,"evaluate":"__lmNative.claim(); return true"},
        {"label":"applied","evaluate":"const o = __lmNative.scroll(0.5); window.scrollBy(0, 10); return o"},
        {"wait":300},
        {"label":"quiet","evaluate":"return __lmNative.sentScrollMessages"},
        {"label":"record","evaluate":"__lmNative.scroll(0.25, 0, 7); const a = __lmNative.lastAppliedScroll; __lmNative.scroll(0.3, 0, 7); const same = a === __lmNative.lastAppliedScroll; __lmNative.scroll(0.3, 0, 8); return [same, a.leaderEventAt, a.progress, __lmNative.lastAppliedScroll.leaderEventAt]"},
        {"label":"lifted","evaluate":"await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); const at = performance.now(); window.__lag = null; addEventListener('scroll', () => { window.__lag = performance.now() - at; }, { once: true, passive: true }); __lmNative.scroll(0.2); __lmNative.claim(); window.scrollBy(0, 10); return true"},
        {"evaluate":"await new Promise((done) => { const t0 = performance.now(); const check = () => (__lmNative.sentScrollMessages >= 2 || performance.now() - t0 > 4000) ? done() : setTimeout(check, 20); check(); }); return true"},
        {"wait":300},
        {"label":"lag","evaluate":"return window.__lag"}],"settle":0})S");
        JSON lag = attempted.result("lag");
        double lagged = lag.isNumber() ? lag.number() : std::numeric_limits<double>::infinity();
        if (attempt == 0 || attempted.exitCode != 0 || lagged < resultLag) {
            result = std::move(attempted);
            resultLag = lagged;
        }
        if (result.exitCode != 0 || resultLag < 150)
            break;
    }
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    EXPECT_EQ(result.result("applied"), (JSON { { "x", 0 }, { "y", 1650 } })) << result.describe();
    EXPECT_EQ(result.result("quiet").number(), 0) << result.describe();
    EXPECT_EQ(result.result("record"), JSON::array({ true, 7, 0.25, 8 })) << result.describe();
    // The claim lifted the suppression at once: the 10 px move was published, then settled.
    auto scrolls = result.messages("a", "scroll");
    ASSERT_EQ(scrolls.size(), 2u) << result.describe();
    EXPECT_EQ(scrolls[0]["delta"].number(), 10);
    EXPECT_TRUE(scrolls[1]["settle"].boolean());
}

TEST_F(PageBridgeInWebKit, OneBridgePerDocumentAndInputOrder)
{
    auto result = run(R"S({"panes":[{"name":"a","path":"/bridge.html"}],"steps":[
        {"after":200,"label":"first","evaluate":"window.__first = window.__lmNative; window.__first.marker = 1; return true"},
        {"inject":"bridge"},
        {"label":"same","evaluate":"return window.__lmNative === window.__first && window.__lmNative.marker === 1"},
        {"click":".tall"},
        {"evaluate":"window.dispatchEvent(new KeyboardEvent('keydown', {key: 'a'})); return true"},
        {"evaluate":"window.dispatchEvent(new PointerEvent('pointermove', {buttons: 0})); window.dispatchEvent(new WheelEvent('wheel', {deltaY: 10})); return true"},
        {"evaluate":"window.dispatchEvent(new PointerEvent('pointermove', {buttons: 1})); return true"},
        {"evaluate":"document.querySelector('.tall').click(); return true"}],"settle":100})S");
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    EXPECT_TRUE(result.result("same").boolean()) << result.describe();
    auto types = typesWithoutProbes(result.messages());
    types.erase(std::remove(types.begin(), types.end(), "viewportMeta"), types.end());
    types.erase(std::remove(types.begin(), types.end(), "editableFocus"), types.end());
    // click: pointerdown claims once, click intends navigation once; keydown: leader first;
    // a button-less move and a wheel claim nothing; a pressed move claims; a bare click only intends.
    EXPECT_EQ(types, (std::vector<std::string> { "leader", "navigationIntent", "leader", "navigationIntent", "leader", "navigationIntent" }))
        << result.describe();
}

TEST_F(PageBridgeInWebKit, ShortPagesAndCaptureOwnership)
{
    auto result = run(R"S({"panes":[{"name":"a","path":"/short.html"}],"steps":[
        {"after":200,"evaluate":"__lmNative.motion(true); return __lmNative.viewportSettled()"},
        {"label":"again","evaluate":"const n = __lmNative.sentScrollMessages; __lmNative.viewportSettled(); return __lmNative.sentScrollMessages - n"},
        {"label":"preserve","evaluate":"return __lmNative.preserveProgress(0.5)"},
        {"navigate":"/bridge.html"},
        {"after":200,"evaluate":"window.__lumoraChromeCapture = true; __lmNative.claim(); window.scrollBy(0, 50); return true"},
        {"wait":300},
        {"label":"captured","evaluate":"return __lmNative.sentScrollMessages"}],"settle":0})S");
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    auto scrolls = result.messages("a", "scroll");
    ASSERT_GE(scrolls.size(), 1u) << result.describe();
    EXPECT_EQ(scrolls[0]["progress"].number(), 0);
    EXPECT_LE(scrolls[0]["range"].number(), 0);
    EXPECT_TRUE(scrolls[0]["bottom"].boolean());
    EXPECT_EQ(scrolls[0]["progressX"].number(), 0);
    EXPECT_FALSE(scrolls[0]["settle"].boolean());
    // Unchanged progress during native motion is not sent again; nothing is held in motion.
    EXPECT_EQ(result.result("again").number(), 0) << result.describe();
    EXPECT_EQ(result.result("preserve"), (JSON { { "x", 0 }, { "y", 0 } }));
    // While the capture owns the page's scroll position, nothing is published.
    EXPECT_EQ(result.result("captured").number(), 0) << result.describe();
}

TEST_F(PageBridgeInWebKit, EditableFocusViewportMetaAndGeolocation)
{
    auto result = run(std::string(R"S({"panes":[{"name":"a","path":"/bridge.html"}],"steps":[
        {"after":100,"evaluate":)S") + JSON(recorder).encode() + R"S(},
        {"click":"#email"},
        {"click":"#check"},
        {"label":"table","evaluate":"const focus = { email: () => email.focus(), text: () => text.focus(), check: () => check.focus(), disabled: () => { disabled.disabled = false; disabled.focus(); disabled.disabled = true; }, readonly: () => readonly.focus(), nokeyboard: () => nokeyboard.focus(), area: () => area.focus(), editable: () => editable.focus(), shadow: () => host.shadowRoot.getElementById('inner').focus(), button: () => button.focus() }; const out = {}; for (const [name, act] of Object.entries(focus)) { act(); await Promise.resolve(); await Promise.resolve(); const mine = __recorded.filter(([t, m]) => m.type === 'editableFocus'); out[name] = mine[mine.length - 1][1].focused; } return out"},
        {"label":"count","evaluate":"const before = __recorded.length; email.focus(); text.focus(); const mine = __recorded.slice(before).filter(([t, m]) => m.type === 'editableFocus'); return mine.map(([t, m]) => m.focused)"},
        {"label":"meta","evaluate":"const m = document.querySelector('meta[name=VIEWPORT]'); m.setAttribute('content', 'width=500'); await new Promise(r => setTimeout(r, 20)); m.remove(); await new Promise(r => setTimeout(r, 20)); return __recorded.filter(([t, x]) => x.type === 'viewportMeta').map(([t, x]) => x.content)"},
        {"label":"geo","evaluate":"const error = await new Promise(r => navigator.geolocation.getCurrentPosition(() => r('granted'), r)); const watch = navigator.geolocation.watchPosition(() => {}, () => {}); return { code: error.code, message: error.message, denied: error.PERMISSION_DENIED, watch, frozen: Object.isFrozen(navigator.geolocation) }"},
        {"evaluate":"email.focus(); return true"},
        {"navigate":"/short.html"},
        {"wait":100}],"settle":0})S");
    ASSERT_EQ(result.exitCode, 0) << result.describe();

    auto focus = result.messages("a", "editableFocus");
    ASSERT_GE(focus.size(), 2u) << result.describe();
    EXPECT_TRUE(focus[0]["focused"].boolean()) << "email";
    EXPECT_FALSE(focus[1]["focused"].boolean()) << "checkbox";
    EXPECT_TRUE(focus[0]["mainFrame"].boolean());
    EXPECT_FALSE(focus[0]["frame"].string().empty());

    EXPECT_EQ(result.result("table"), (JSON { { "email", true }, { "text", true }, { "check", false }, { "disabled", false },
        { "readonly", false }, { "nokeyboard", false }, { "area", true }, { "editable", true }, { "shadow", true }, { "button", false } }))
        << result.describe();
    // Every focusin reports, also when the answer stays the same.
    EXPECT_EQ(result.result("count"), JSON::array({ true, true })) << result.describe();

    // The name written in capitals is found; changes and removal are reported.
    EXPECT_EQ(result.result("meta"), JSON::array({ "width=500", nullptr })) << result.describe();
    EXPECT_EQ(result.messages("a", "viewportMeta").front()["content"], JSON("width=device-width, initial-scale=1"));
    EXPECT_EQ(result.result("geo"), (JSON { { "code", 1 }, { "message", "Location access is disabled in Lumora" }, { "denied", 1 }, { "watch", 0 }, { "frozen", true } }))
        << result.describe();

    // Leaving the page while a field has focus reports focus lost; the next page has no meta.
    auto all = typesWithoutProbes(result.messages());
    auto metas = result.messages("a", "viewportMeta");
    EXPECT_FALSE(metas.back()["content"].exists()) << result.describe();
    EXPECT_TRUE(metas.back()["content"].isNull());
    bool sawLoss = false;
    for (auto& m : result.messages()) {
        if (m["type"].string() == "editableFocus")
            sawLoss = !m["focused"].boolean();
    }
    EXPECT_TRUE(sawLoss) << result.describe();
}

TEST_F(PageBridgeInWebKit, SubframesCannotSpeakForTheMainFrame)
{
    auto result = run(R"S({"panes":[{"name":"a","path":"/frames.html"}],"steps":[
        {"after":200,"label":"pageWorld","evaluate":"return !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lumora)"},
        {"label":"forged","evaluate":"return document.getElementById('child').contentWindow.forge()"},
        {"evaluate":"document.getElementById('child').contentDocument.getElementById('field').focus(); return true"},
        {"inject":"mobileScrollbar"},
        {"inject":"mobileScrollbar"},
        {"label":"styles","evaluate":"return document.querySelectorAll('#__lumoraMobileScrollbars').length"}],"settle":100})S");
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    // The handler lives outside the page's reach, in its frames as in the main frame.
    EXPECT_FALSE(result.result("pageWorld").boolean());
    EXPECT_FALSE(result.result("forged").boolean());
    auto leaders = result.messages("a", "leader");
    ASSERT_EQ(leaders.size(), 1u) << result.describe();
    EXPECT_FALSE(leaders[0]["mainFrame"].boolean());
    auto focus = result.messages("a", "editableFocus");
    ASSERT_FALSE(focus.empty()) << result.describe();
    EXPECT_TRUE(focus.back()["focused"].boolean());
    EXPECT_FALSE(focus.back()["mainFrame"].boolean());
    EXPECT_EQ(result.result("styles").number(), 1);
}

TEST_F(PageBridgeInWebKit, ProbeReadsColoursFromComputedStyle)
{
    auto result = run(R"S({"panes":[{"name":"a","path":"/probe.html"},{"name":"b","path":"/short.html"}],"steps":[
        {"after":200,"label":"probe","evaluate":"const got = new Promise((r) => document.addEventListener('__lmMessage', (e) => { const m = JSON.parse(e.detail); if (m.type === 'probe') r(m); })); __lmNative.probe(); return await got"},
        {"pane":"b","label":"plain","evaluate":"const got = new Promise((r) => document.addEventListener('__lmMessage', (e) => { const m = JSON.parse(e.detail); if (m.type === 'probe') r(m); })); __lmNative.probe(); return await got"}],"settle":0})S");
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    JSON probe = result.result("probe");
    // Half-transparent srgb red over an otherwise transparent page, composited over white.
    EXPECT_EQ(probe["edge"], JSON("rgb(255, 128, 128)")) << probe.encode();
    EXPECT_EQ(probe["pageEdge"], JSON("rgb(255, 128, 128)"));
    // The sticky bar under the top edge.
    EXPECT_EQ(probe["topEdge"], JSON("rgb(0, 0, 255)"));
    EXPECT_EQ(probe["fixedTop"], probe["topEdge"]);
    EXPECT_EQ(probe["fixedSide"], JSON(""));
    // A theme colour whose media does not match is skipped; an invalid one gives nothing.
    EXPECT_EQ(probe["themeColor"], JSON(""));
    EXPECT_EQ(probe["meta"], JSON("(missing)"));
    EXPECT_EQ(probe["safe"], JSON::array({ 0, 0, 0, 0 }));
    EXPECT_EQ(probe["width"].number(), 390);
    EXPECT_EQ(probe["vh"].number(), probe["height"].number());

    JSON plain = result.result("plain");
    EXPECT_EQ(plain["pageEdge"], JSON("rgb(255, 255, 255)")) << plain.encode();
    EXPECT_EQ(plain["fixedTop"], JSON(""));
    EXPECT_EQ(plain["envUnemulated"].number(), 0);
}
