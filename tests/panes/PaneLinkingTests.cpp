// Panes driven by real input in lumora-pane-host: linked scrolling from wheel notches, applied
// positions, the drawn toolbar's transitions, the simulated keyboard that focus opens and the
// reveal of the focused field, the quirk lens and the highlight of an element.
#include "tests/panes/PaneHost.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace lumora;
using namespace lumora::test;

namespace {

// Steps from JSON text in which each `"NAME"` of `values` stands for that text.
JSON steps(std::string text, const std::vector<std::pair<std::string, std::string>>& values = {})
{
    for (const auto& [name, value] : values) {
        std::string token = "\"" + name + "\"";
        std::string literal = JSON(value).encode();
        for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + literal.size()))
            text.replace(at, token.size(), literal);
    }
    return parse(text);
}

// A board run with real input: X11 for XTest, panes of one board.
PaneHostOptions boardRun(JSON steps, bool linking, std::vector<std::string> arguments = {})
{
    PaneHostOptions options;
    options.steps = std::move(steps);
    options.arguments = std::move(arguments);
    options.environment = { "GDK_BACKEND=x11" };
    options.linking = linking;
    return options;
}

// The session calls of one pane with this name, in order.
std::vector<JSON> calls(const PaneHostRun& run, int pane, const std::string& name)
{
    std::vector<JSON> found;
    for (const auto& line : run.events("session", pane)) {
        if (line["call"].string() == name)
            found.push_back(line);
    }
    return found;
}

// The times at which a published property of a pane took a value.
std::vector<double> assigned(const PaneHostRun& run, int pane, const std::string& property, const JSON& value)
{
    std::vector<double> times;
    for (const auto& line : run.events("state", pane)) {
        if (line["property"].string() == property && line["value"] == value)
            times.push_back(line["t"].number());
    }
    return times;
}

// The pane updates of one pane that set `member` to `value`.
std::vector<double> updates(const PaneHostRun& run, int pane, const std::string& member, const JSON& value)
{
    std::vector<double> times;
    for (const auto& line : calls(run, pane, "updatePane")) {
        if (line["args"][0][member] == value)
            times.push_back(line["t"].number());
    }
    return times;
}

bool evaluatedInPage(const PaneHostRun& run, int pane, const std::string& fragment)
{
    for (const auto& line : run.events("script", pane)) {
        if (line["source"].string().find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

// A resources folder `folder` as shipped, with the fixtures' lens scripts or none at all.
std::string lensResources(const std::string& folder, bool withScripts)
{
    std::filesystem::path shipped = std::filesystem::path(binaryPath("lumora-pane-host")).parent_path() / ".." / "share" / "lumora";
    std::filesystem::create_directories(folder);
    for (const auto& entry : std::filesystem::directory_iterator(shipped)) {
        if (entry.path().filename() != "qc")
            std::filesystem::create_directory_symlink(std::filesystem::absolute(entry.path()), std::filesystem::path(folder) / entry.path().filename());
    }
    if (withScripts)
        std::filesystem::create_directory_symlink(std::filesystem::path(LUMORA_SOURCE_DIR) / "tests/fixtures/lens/qc", std::filesystem::path(folder) / "qc");
    return folder;
}

// A page scroll progress, vertical.
constexpr const char* progressScript = "return scrollY / (document.documentElement.scrollHeight - innerHeight)";

// The same once the page has moved and then held still for 300 ms (at most 8 s): a loaded machine
// can take well over a second to finish a run of wheel notches and the follower's catching up.
constexpr const char* settledProgressScript =
    "const p = () => scrollY / (document.documentElement.scrollHeight - innerHeight);"
    "const t0 = performance.now(); let last = -1;"
    "while (performance.now() - t0 < 8000) { const now = p(); if (now > 0 && now === last) break; last = now;"
    " await new Promise((r) => setTimeout(r, 300)); }"
    "return p()";

class PaneLinkingTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.running()) << "the fixture server did not start"; }
    std::string url(const std::string& path) const { return m_server.baseURL() + path; }
    FixtureServer m_server;
};

}

TEST_F(PaneLinkingTest, WheelNotchesOverALinkedPaneScrollItsLinkedFollowers)
{
    std::string page = url("/long.html");
    JSON linked = devicePane("iphone-17", page, JSON { { "linked", true } });
    JSON alone = devicePane("iphone-17", page, JSON { { "linked", false } });
    JSON list = steps(R"J([
      {"pane":0,"do":"wheel","x":200,"y":300,"steps":10,"direction":"down"},
      {"after":1000,"pane":0,"do":"eval","label":"leader","script":"SETTLED"},
      {"pane":1,"do":"eval","label":"follower","script":"SETTLED"},
      {"pane":2,"do":"eval","label":"unlinked","script":"PROGRESS"}])J",
        { { "PROGRESS", progressScript }, { "SETTLED", settledProgressScript } });
    auto run = runPaneHost({ linked, linked, alone }, boardRun(list, true, { "--no-live-underlay", "--trace-scripts", "--run", "300" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    double leader = run.result("leader").number();
    double follower = run.result("follower").number();
    // Ten notches move the page about a fifth of the way on a quiet machine; under heavy load the
    // engine's wheel animation folds notches that arrive together, so only a clear move is asked.
    EXPECT_GT(leader, 0.05) << run.describe();
    EXPECT_GT(follower, 0.05);
    EXPECT_NEAR(leader, follower, 0.02);
    EXPECT_EQ(run.result("unlinked"), JSON(0));
    // The wheel claimed the pane it turned over; the leader scrolled natively, never by a position
    // applied from outside, while the follower was given positions.
    EXPECT_FALSE(calls(run, 0, "noteInput").empty());
    EXPECT_TRUE(calls(run, 1, "noteInput").empty());
    EXPECT_FALSE(evaluatedInPage(run, 0, "__lmNative?.scroll("));
    EXPECT_TRUE(evaluatedInPage(run, 1, "__lmNative?.scroll("));
    EXPECT_FALSE(evaluatedInPage(run, 2, "__lmNative?.scroll("));
}

TEST_F(PaneLinkingTest, ToolbarTransitionsAndAppliedPositions)
{
    std::string page = url("/long.html");
    JSON linked = devicePane("iphone-17", page, JSON { { "linked", true } });
    JSON alone = devicePane("iphone-17", page, JSON { { "linked", false } });
    // Pane 0 leads (a click claims it) and scrolls 600 px; pane 1 follows it. Pane 2, on its own,
    // is given positions out of range and one while it loads.
    JSON list = steps(R"J([
      {"pane":0,"do":"click","x":200,"y":300},
      {"after":300,"pane":0,"do":"eval","label":"scrolled","script":"scrollBy(0, 600); return scrollY"},
      {"pane":2,"do":"applyScroll","y":1.7},
      {"after":300,"pane":2,"do":"eval","label":"over","script":"PROGRESS"},
      {"pane":2,"do":"applyScroll","y":-0.2},
      {"after":300,"pane":2,"do":"eval","label":"under","script":"return scrollY"},
      {"pane":2,"do":"reload"},
      {"pane":2,"do":"applyScroll","y":0.5},
      {"after":200,"pane":0,"do":"load","url":"DOCUMENT"},
      {"after":800,"pane":2,"do":"eval","label":"loaded","script":"PROGRESS"}])J",
        { { "PROGRESS", progressScript }, { "DOCUMENT", url("/device-width.html") } });
    auto run = runPaneHost({ linked, linked, alone }, boardRun(list, true, { "--no-live-underlay", "--run", "800" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    ASSERT_EQ(run.result("scrolled"), JSON(600)) << run.describe();

    // The leader's toolbar heads for "collapsed", commits no sooner than 250 ms later and is
    // recorded on its pane; the follower goes the same way.
    auto heading = assigned(run, 0, "toolbarTarget", JSON("collapsed"));
    auto cleared = assigned(run, 0, "toolbarTarget", JSON());
    auto recorded = updates(run, 0, "toolbarState", JSON("collapsed"));
    ASSERT_FALSE(heading.empty()) << run.describe();
    ASSERT_FALSE(recorded.empty()) << run.describe();
    // The transition that was recorded began last before the record (a new one restarts the wait).
    double began = heading.front();
    for (double t : heading) {
        if (t < recorded.front())
            began = t;
    }
    EXPECT_GE(recorded.front() - began, 250);
    auto clearedAfter = std::find_if(cleared.begin(), cleared.end(), [&](double t) { return t > began; });
    ASSERT_NE(clearedAfter, cleared.end());
    EXPECT_GE(*clearedAfter - began, 250);
    EXPECT_FALSE(updates(run, 1, "toolbarState", JSON("collapsed")).empty()) << run.describe();
    EXPECT_TRUE(updates(run, 2, "toolbarState", JSON("collapsed")).empty());
    // The leader asked its linked panes to follow; the follower's own transition asks nobody.
    EXPECT_FALSE(calls(run, 0, "requestToolbar").empty());
    EXPECT_TRUE(calls(run, 1, "requestToolbar").empty());

    // A new document brings the toolbar back, and the pane records it.
    auto expanded = updates(run, 0, "toolbarState", JSON("expanded"));
    ASSERT_FALSE(expanded.empty()) << run.describe();
    EXPECT_GT(expanded.back(), recorded.front());
    EXPECT_EQ(run.final(0)["toolbarState"], JSON("expanded"));
    EXPECT_EQ(run.final(0)["toolbarTarget"], JSON());

    // Positions are clamped to the page, and one given while loading is applied once it finished.
    EXPECT_EQ(run.result("over"), JSON(1));
    EXPECT_EQ(run.result("under"), JSON(0));
    EXPECT_NEAR(run.result("loaded").number(), 0.5, 0.01) << run.describe();
}

TEST_F(PaneLinkingTest, FocusOpensTheKeyboardAndRevealsTheField)
{
    std::string page = url("/form.html");
    JSON phone = devicePane("iphone-17", page);
    JSON userKeyboard = devicePane("iphone-17", page);
    JSON laptop = devicePane("mb-air-13", page);
    // Pane 0: a real click into the field at 500–530 px, a key, then a click outside it. Pane 1: focus in
    // the frame, whose field lies below its 300 px. Pane 2: the user opened the keyboard before a
    // field is focused and left. Pane 3: a desktop pane.
    const char* waitForReveal = "const start = performance.now();"
                                "while (document.activeElement?.id !== 'name' && performance.now() - start < 5000)"
                                "  await new Promise((r) => setTimeout(r, 5));"
                                "const focused = performance.now(), before = scrollY;"
                                "while (scrollY === before && performance.now() - focused < 2000)"
                                "  await new Promise((r) => setTimeout(r, 5));"
                                "return [before, scrollY, performance.now() - focused]";
    JSON list = steps(R"J([
      {"pane":2,"do":"configure","keyboardOpen":true},
      {"pane":0,"do":"click","x":100,"y":515},
      {"pane":0,"do":"eval","label":"revealed","script":"WAIT"},
      {"pane":0,"do":"key","name":"a"},
      {"after":300,"pane":0,"do":"eval","label":"typed","script":"return document.getElementById('name').value"},
      {"pane":0,"do":"click","x":380,"y":100},
      {"pane":1,"do":"eval","label":"frameFocus","script":"document.getElementById('frame').contentDocument.getElementById('inner').focus({ preventScroll: true }); return true"},
      {"after":600,"pane":1,"do":"eval","label":"frameScrolled","script":"return [scrollY, document.getElementById('frame').contentWindow.scrollY]"},
      {"pane":2,"do":"eval","label":"userFocus","script":"document.getElementById('name').focus({ preventScroll: true }); return true"},
      {"after":300,"pane":2,"do":"eval","label":"userBlur","script":"document.activeElement.blur(); return true"},
      {"pane":3,"do":"eval","label":"desktopFocus","script":"document.getElementById('name').focus(); return true"},
      {"after":500,"pane":3,"do":"eval","label":"desktopScrolled","script":"return scrollY"}])J",
        { { "WAIT", waitForReveal } });
    auto run = runPaneHost({ phone, phone, userKeyboard, laptop }, boardRun(list, false, { "--no-live-underlay", "--trace-scripts", "--run", "600" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    // The click opened the keyboard; the field then moved up to 8 px above the keyboard's edge
    // (the visual viewport is 380 px tall with it open): 530 − 380 + 8.
    auto opened = updates(run, 0, "keyboardOpen", JSON(true));
    ASSERT_EQ(opened.size(), 1u) << run.describe();
    JSON revealed = run.result("revealed");
    ASSERT_TRUE(revealed.isArray()) << run.describe();
    EXPECT_EQ(revealed[0], JSON(0));
    EXPECT_NEAR(revealed[1].number() - revealed[0].number(), 158, 1) << revealed.encode();
    // The reveal waits 100 ms after the focus report (quiet, about 160 ms in all; the bound
    // leaves room for a loaded machine).
    std::optional<double> focusedAt;
    for (const auto& line : run.events("message", 0)) {
        if (!focusedAt && line["message"]["type"].string() == "editableFocus" && line["message"]["focused"].boolean())
            focusedAt = line["t"].number();
    }
    std::optional<double> scrolledAt;
    for (const auto& line : run.events("script", 0)) {
        if (!scrolledAt && line["source"].string().starts_with("scrollBy({top:158"))
            scrolledAt = line["t"].number();
    }
    ASSERT_TRUE(focusedAt && scrolledAt) << run.describe();
    EXPECT_GE(*scrolledAt - *focusedAt, 100);
    EXPECT_LT(*scrolledAt - *focusedAt, 1000);
    // A key typed into the field, and counted as a possible navigation of the pane.
    EXPECT_EQ(run.result("typed"), JSON("a"));
    EXPECT_FALSE(calls(run, 0, "noteNavigationIntent").empty());
    // The click outside closed the keyboard that focus had opened.
    auto closed = updates(run, 0, "keyboardOpen", JSON(false));
    ASSERT_EQ(closed.size(), 1u) << run.describe();
    EXPECT_GT(closed.front(), opened.front());
    EXPECT_EQ(run.final(0)["keyboardOpen"], JSON(false));

    // In a frame, the frame itself scrolls its field into view (530 − 300 + 8); the page stays.
    EXPECT_EQ(updates(run, 1, "keyboardOpen", JSON(true)).size(), 1u) << run.describe();
    EXPECT_EQ(run.result("frameScrolled"), JSON::array({ 0, 238 })) << run.describe();

    // A keyboard the user opened stays the user's.
    EXPECT_TRUE(updates(run, 2, "keyboardOpen", JSON(false)).empty()) << run.describe();
    EXPECT_EQ(run.final(2)["keyboardOpen"], JSON(true));

    // A desktop pane has no simulated keyboard: focus changes nothing of the pane.
    EXPECT_TRUE(calls(run, 3, "updatePane").empty()) << run.describe();
    EXPECT_FALSE(evaluatedInPage(run, 3, "scrollBy({top:"));
}

TEST_F(PaneLinkingTest, QuirkLensFindingsAndTheHighlight)
{
    std::string folder = privateFolder("lumora-lens-test");
    std::string withScripts = lensResources(folder + "/with", true);
    std::string withoutScripts = lensResources(folder + "/without", false);

    JSON pane = devicePane("iphone-17", url("/lens.html"));
    const char* box = "const h = document.getElementById('__lumora-highlight');"
                      "return h ? [h.textContent, h.getBoundingClientRect().top, h.getAttribute('aria-label')] : null";
    JSON list = steps(R"J([
      {"pane":0,"do":"lens"},
      {"after":300,"pane":0,"do":"highlight","selector":"#target","label":"A, B"},
      {"after":100,"pane":0,"do":"eval","label":"shown","script":"BOX"},
      {"after":800,"pane":0,"do":"highlight","selector":"#target","label":"A, B"},
      {"after":1500,"pane":0,"do":"eval","label":"restarted","script":"BOX"},
      {"after":700,"pane":0,"do":"eval","label":"gone","script":"BOX"},
      {"pane":0,"do":"highlight","selector":"'); document.title='x'; ('","label":"x"},
      {"pane":0,"do":"highlight","selector":"#a[","label":"x"},
      {"pane":0,"do":"highlight","selector":"","label":"x"},
      {"after":200,"pane":0,"do":"eval","label":"refused","script":"return [document.title, !!document.getElementById('__lumora-highlight')]"}])J",
        { { "BOX", box } });
    PaneHostOptions with;
    with.steps = list;
    with.arguments = { "--resources", withScripts, "--run", "200" };
    auto run = runPaneHost({ pane }, with);
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    // Warnings and failures in the lens's order, each id once; the page's own JSON forged nothing.
    JSON findings = run.final(0)["findings"];
    ASSERT_EQ(findings.array().size(), 2u) << findings.encode();
    EXPECT_EQ(findings[0], (JSON { { "id", "three-word-rule" }, { "title", "Three Word Rule" }, { "detail", "lens on iphone-17" },
                               { "label", "A, B" }, { "selector", "#target" } }));
    EXPECT_EQ(findings[1]["id"], JSON("100vh-under-toolbar"));
    EXPECT_EQ(findings[1]["selector"], JSON(".hero"));
    EXPECT_EQ(findings[1]["detail"].string().rfind("On Safari 27 this 100vh hero is 32 px taller than the visible area", 0), 0u)
        << findings[1]["detail"].string();

    JSON shown = run.result("shown");
    ASSERT_TRUE(shown.isArray()) << run.describe();
    EXPECT_EQ(shown[0], JSON("Zariz Ozod: A, B"));
    EXPECT_GE(shown[1].number(), 24);
    EXPECT_EQ(shown[2], JSON("Lumora highlighted element. Zariz Ozod: A, B"));
    // The second highlight, 0.9 s in, restarted the two seconds: still there 2.4 s after the
    // first, gone 0.7 s later.
    EXPECT_TRUE(run.result("restarted").isArray()) << run.describe();
    EXPECT_EQ(run.result("gone"), JSON());
    // Selectors that are not code, do not parse or are empty show nothing and run nothing.
    EXPECT_EQ(run.result("refused"), JSON::array({ "lens", false }));

    // Without the lens's scripts there are no findings, and the page is still probed.
    PaneHostOptions without;
    without.steps = steps(R"J([{"after":300,"pane":0,"do":"lens"}])J");
    without.arguments = { "--resources", withoutScripts, "--run", "600", "--trace-scripts" };
    auto bare = runPaneHost({ pane }, without);
    ASSERT_EQ(bare.exitCode, 0) << bare.describe();
    EXPECT_EQ(bare.final(0)["findings"], JSON(JSON::Array {}));
    auto emptied = assigned(bare, 0, "findings", JSON(JSON::Array {}));
    ASSERT_FALSE(emptied.empty()) << bare.describe();
    bool probed = false;
    for (const auto& line : bare.events("script", 0))
        probed = probed || (line["t"].number() >= emptied.back() && line["source"].string() == "window.__lmNative?.probe()");
    EXPECT_TRUE(probed) << bare.describe();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
