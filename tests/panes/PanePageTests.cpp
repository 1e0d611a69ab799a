// A pane following its page, driven through lumora-pane-host against the loopback fixture
// server: the geometry adapted to the page's viewport meta and scroll position, the readouts,
// the page messages that count and those that do not, the toolbar machine following the page,
// and the navigation's progress, failures and diagnostics lines.
#include "core/base/UUID.h"
#include "tests/panes/PaneHost.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

using namespace lumora;
using namespace lumora::test;

namespace {

PaneHostOptions options(JSON steps, std::vector<std::string> arguments, std::vector<std::string> environment = {})
{
    PaneHostOptions result;
    result.steps = std::move(steps);
    result.arguments = std::move(arguments);
    result.environment = std::move(environment);
    return result;
}

// An eval step that waits (at most 8 s) until `condition` holds in the page, then 400 ms more so
// that the page's next probe has reached the pane; its value is whether the condition held.
JSON waitStep(int pane, const std::string& label, const std::string& condition, const std::string& before = {})
{
    std::string script = before + "; const t0 = performance.now(); const held = () => { try { return !!(" + condition
        + "); } catch (_) { return false; } }; while (!held() && performance.now() - t0 < 30000) await new Promise((r) => setTimeout(r, 50));"
          " await new Promise((r) => setTimeout(r, 400)); return held()";
    return JSON { { "pane", pane }, { "do", "eval" }, { "label", label }, { "script", script } };
}

// The probes a pane accepted into its metrics, in order.
std::vector<JSON> acceptedMetrics(const PaneHostRun& run, int pane)
{
    std::vector<JSON> found;
    for (const auto& line : run.events("state", pane)) {
        if (line["property"].string() == "metrics" && line["value"]["type"].string() == "probe")
            found.push_back(line["value"]);
    }
    return found;
}

double resultTime(const PaneHostRun& run, const std::string& label)
{
    for (const auto& line : run.events("result")) {
        if (line["label"].string() == label)
            return line["t"].number();
    }
    return -1;
}

// The session calls of a pane, as "call" or "call arg", in order.
std::vector<std::string> sessionCalls(const PaneHostRun& run, int pane)
{
    std::vector<std::string> calls;
    for (const auto& line : run.events("session", pane)) {
        std::string call = line["call"].string();
        for (const auto& argument : line["args"].array())
            call += " " + (argument.isString() ? argument.string() : argument.encode());
        calls.push_back(call);
    }
    return calls;
}

std::ptrdiff_t indexOf(const std::vector<std::string>& calls, const std::string& call)
{
    auto found = std::find(calls.begin(), calls.end(), call);
    return found == calls.end() ? -1 : found - calls.begin();
}

// A loopback port nothing listens on (it was free a moment ago).
int closedPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

class PanePageTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.running()) << "the fixture server did not start"; }
    std::string url(const std::string& path) const { return m_server.baseURL() + path; }
    FixtureServer m_server;
};

}

TEST_F(PanePageTest, GeometryAndReadoutsFollowThePage)
{
    std::vector<JSON> panes {
        devicePane("iphone-17", url("/cover.html"), JSON { { "orientation", "landscape" } }),
        devicePane("iphone-17", url("/short.html")),
        devicePane("pixel-9", url("/widget.html"), JSON { { "keyboardOpen", true } }),
        devicePane("pixel-9", url("/device-width.html"), JSON { { "keyboardOpen", true } }),
        devicePane("iphone-17", url("/device-width.html")),
    };
    JSON steps = JSON::array({
        parse(R"J({"pane":4,"do":"configure","toolbarState":"collapsed"})J"),
        waitStep(0, "cover", "innerWidth === 874 && window.__lmEmulationState.unreadable === 1"),
        waitStep(1, "plain", "innerWidth === 980"),
        waitStep(2, "widget", "innerHeight === 448"),
        waitStep(4, "collapsed", "innerHeight === 748"),
    });
    auto run = runPaneHost(panes, options(steps, { "--no-live-underlay", "--run", "300" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    for (const char* label : { "cover", "plain", "widget", "collapsed" })
        EXPECT_EQ(run.result(label), JSON(true)) << label << "\n" << run.describe();

    // viewport-fit=cover (spaced, in capitals): the page spans the whole landscape width and
    // sees the insets beside the cutout; its cross-origin stylesheet is named.
    JSON cover = run.final(0);
    EXPECT_EQ(cover["metrics"]["width"], JSON(874)) << run.describe();
    EXPECT_EQ(cover["metrics"]["safe"], JSON::array({ 0, 62, 21, 62 }));
    EXPECT_EQ(cover["readouts"]["safeArea"],
        JSON("Safe-area env() emulated (T/R/B/L 0/62/21/62 px) except in 1 cross-origin stylesheet; those rules see 0."));
    // Served without CORS, its text cannot be read either.
    EXPECT_EQ(cover["readouts"]["crossOriginStylesheets"],
        JSON("Cross-origin stylesheet not emulated · http://localhost:" + std::to_string(m_server.port())
            + "/cross-env.css could not be read, so its rules are left as written."));

    // No viewport meta: the page lays out at 980 px, its height in proportion.
    JSON plain = run.final(1);
    EXPECT_EQ(plain["layoutWidth"], JSON(980));
    EXPECT_EQ(plain["metrics"]["width"], JSON(980));
    EXPECT_EQ(plain["metrics"]["height"], JSON(1745));

    // The keyboard resizes the layout viewport only where the page asks for it.
    EXPECT_EQ(run.final(2)["metrics"]["height"], JSON(448)) << run.final(2).encode();
    EXPECT_EQ(run.final(3)["metrics"]["height"], JSON(728));
    EXPECT_EQ(run.final(3)["readouts"]["addressEditing"],
        JSON("Address editing not simulated · tapping the address bar opens no editing screen. Use the board address bar."));
    EXPECT_EQ(run.final(3)["readouts"]["keyboard"], JSON("Keyboard viewport unsupported · not available in WebKitGTK"));
    EXPECT_EQ(run.final(2)["readouts"]["keyboard"], JSON());

    // The collapsed toolbar leaves the page taller than the layout viewport it should keep.
    EXPECT_EQ(run.final(4)["readouts"]["toolbarCollapse"], JSON("Toolbar collapse unsupported · layout 748 px (expected 716 px)"));
    EXPECT_EQ(run.final(1)["readouts"], (JSON { { "safeArea", JSON() }, { "keyboard", JSON() }, { "toolbarCollapse", JSON() },
                                            { "addressEditing", JSON() }, { "keyboardInference", JSON() },
                                            { "crossOriginStylesheets", JSON() } }));

    // Every accepted probe is followed by the readouts of that moment.
    for (int pane = 0; pane < 5; ++pane) {
        EXPECT_FALSE(run.events("readouts", pane).empty()) << pane;
        EXPECT_EQ(run.events("readouts", pane).size(), acceptedMetrics(run, pane).size()) << pane;
    }
}

TEST_F(PanePageTest, SafeAreaFollowsTheScrollStateBothWays)
{
    // In the fixture catalogue iphone-17 draws another safe area once the page leaves its top.
    std::string catalogue = std::string(LUMORA_FIXTURES_DIR) + "/resources/catalogue/lumora-catalogue.json";
    JSON pane = devicePane("iphone-17", url("/long.html"), JSON::emptyObject(), catalogue);
    // The page's own view of its bottom inset, through the emulation's custom property.
    const std::string bottom = "parseFloat(getComputedStyle(document.getElementById('edge')).paddingBottom)";
    const std::string edge = "if (!document.getElementById('edge')) { const e = document.createElement('div'); e.id = 'edge';"
                             " e.style.cssText = 'position:fixed;padding-bottom:var(--lumora-safe-area-inset-bottom, env(safe-area-inset-bottom))';"
                             " document.body.appendChild(e); }";
    JSON steps = JSON::array({
        waitStep(0, "down", bottom + " === 0", edge + " scrollBy(0, 1)"),
        waitStep(0, "further", "scrollY === 301", "scrollBy(0, 300)"),
        waitStep(0, "up", bottom + " === 34", "scrollTo(0, 0)"),
    });
    auto run = runPaneHost({ pane }, options(steps, { "--no-live-underlay", "--run", "300", "--catalogue", catalogue }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    for (const char* label : { "down", "further", "up" })
        EXPECT_EQ(run.result(label), JSON(true)) << label << "\n" << run.describe();

    std::vector<JSON> seen;
    for (const auto& metrics : acceptedMetrics(run, 0)) {
        if (seen.empty() || seen.back() != metrics["safe"])
            seen.push_back(metrics["safe"]);
    }
    EXPECT_EQ(seen, (std::vector<JSON> { JSON::array({ 62, 0, 34, 0 }), JSON::array({ 62, 0, 0, 0 }), JSON::array({ 62, 0, 34, 0 }) }))
        << run.describe();
    // The host was configured anew at each crossing of the top, and only then.
    std::vector<JSON> crossings;
    for (const auto& line : run.events("state", 0)) {
        if (line["property"].string() == "scrollOffset")
            crossings.push_back(line["value"]["y"]);
    }
    EXPECT_EQ(crossings, (std::vector<JSON> { JSON(1), JSON(0) }));
}

TEST_F(PanePageTest, OnlyProbesOfTheShownMainFrameCount)
{
    JSON steps = parse(R"J([{"pane":0,"do":"eval","label":"fakes","script":"const post = (doc, view, m) => doc.dispatchEvent(new view.CustomEvent('__lmMessage', {detail: JSON.stringify(m)})); const child = document.getElementById('child'); post(document, window, {type: 'probe', url: 'http://127.0.0.1:1/gone.html', marker: 'stale'}); post(child.contentDocument, child.contentWindow, {type: 'probe', url: location.href, marker: 'subframe'}); post(document, window, {type: 'error', message: 'thrown'}); post(document, window, {type: 'probe', url: location.href, marker: 'valid'}); return true"},
      {"pane":1,"do":"eval","label":"reprobe","script":"window.__lmNative.probe(); await new Promise((r) => setTimeout(r, 400)); return true"}])J");
    std::vector<JSON> panes {
        devicePane("iphone-17", url("/frames.html")),
        devicePane("iphone-17", url("/loading-probe.html")),
    };
    auto run = runPaneHost(panes, options(steps, { "--no-live-underlay", "--run", "300" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    // Every fake reached the handler ...
    std::set<std::string> posted;
    for (int pane : { 0, 1 }) {
        for (const auto& line : run.events("message", pane)) {
            if (line["message"]["marker"].isString())
                posted.insert(line["message"]["marker"].string());
        }
    }
    EXPECT_EQ(posted, (std::set<std::string> { "loading", "stale", "subframe", "valid" })) << run.describe();
    // ... and only the one of the shown page's main frame, posted after it loaded, became metrics.
    std::vector<std::string> accepted;
    for (int pane : { 0, 1 }) {
        for (const auto& metrics : acceptedMetrics(run, pane)) {
            if (metrics["marker"].isString())
                accepted.push_back(metrics["marker"].string());
        }
    }
    EXPECT_EQ(accepted, std::vector<std::string> { "valid" });
    // The page's own probes after its load count.
    EXPECT_FALSE(run.final(1)["loading"].boolean());
    EXPECT_EQ(run.final(1)["metrics"]["width"], JSON(402));
}

TEST_F(PanePageTest, ScrollReportsLeadLinkedPanesAndDriveTheToolbar)
{
    JSON steps = parse(R"J([
      {"pane":0,"do":"eval","label":"scroll","script":"const n = window.__lmNative; const sent = n.sentScrollMessages; for (let i = 0; i < 4 && n.sentScrollMessages === sent; ++i) { n.claim(); scrollBy(0, i === 0 ? 1200 : 100); const t0 = performance.now(); while (n.sentScrollMessages === sent && performance.now() - t0 < 600) await new Promise((r) => setTimeout(r, 20)); } return scrollY / (document.documentElement.scrollHeight - innerHeight)"},
      {"pane":2,"do":"eval","label":"expand","script":"document.dispatchEvent(new CustomEvent('__lmMessage', {detail: JSON.stringify({type: 'expand'})})); return true"},
      {"pane":1,"do":"eval","label":"follower","script":"const p = () => scrollY / (document.documentElement.scrollHeight - innerHeight); const t0 = performance.now(); while (p() < 0.1 && performance.now() - t0 < 8000) await new Promise((r) => setTimeout(r, 50)); await new Promise((r) => setTimeout(r, 400)); return p()"},
      {"pane":3,"do":"eval","label":"unlinked","script":"return scrollY"}])J");
    std::vector<JSON> panes {
        devicePane("iphone-17", url("/long.html"), JSON { { "linked", true } }),
        devicePane("pixel-9", url("/long.html"), JSON { { "linked", true } }),
        devicePane("iphone-17", url("/device-width.html"), JSON { { "toolbar", "collapsed" }, { "toolbarState", "collapsed" } }),
        devicePane("iphone-17", url("/long.html")),
    };
    auto run = runPaneHost(panes, options(steps, { "--no-live-underlay", "--run", "600" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    // The claim makes the pane the input leader; its scroll report then collapses the toolbar,
    // which the session hears to pass on to linked panes. A scroll event counts only within a
    // second of the claim, and a loaded machine can hold the event back longer than that, so the
    // page claims and scrolls on (100 px a time) until it has sent a report.
    auto calls = sessionCalls(run, 0);
    auto input = indexOf(calls, "noteInput");
    auto collapse = indexOf(calls, "requestToolbar collapsed");
    EXPECT_GE(input, 0) << run.describe();
    EXPECT_GT(collapse, input);
    EXPECT_EQ(run.final(0)["toolbar"], (JSON { { "state", "collapsed" }, { "pending", JSON() } }));

    // The linked pane follows the leader's scroll progress and its toolbar; the unlinked one stays.
    double leader = run.result("scroll").number();
    EXPECT_GT(leader, 0.1);
    EXPECT_NEAR(run.result("follower").number(), leader, 0.02) << run.describe();
    EXPECT_EQ(run.final(1)["toolbar"], (JSON { { "state", "collapsed" }, { "pending", JSON() } }));
    EXPECT_EQ(run.result("unlinked"), JSON(0));

    // A page that asks for the bars gets them, even in a pane whose toolbar mode is collapsed.
    std::vector<JSON> targets;
    for (const auto& line : run.events("state", 2)) {
        if (line["property"].string() == "toolbarTarget" && line["t"].number() > resultTime(run, "scroll"))
            targets.push_back(line["value"]);
    }
    EXPECT_EQ(targets, (std::vector<JSON> { JSON("expanded"), JSON() })) << run.describe();
    EXPECT_EQ(run.final(2)["toolbar"], (JSON { { "state", "expanded" }, { "pending", JSON() } }));
}

// The live toolbar state asked for from outside the page ("Toggle Browser Bars" changes only the
// pane's live state): the bars move there and the mode stays "auto", so that the page's scrolling
// collapses them again. (The page claims and scrolls on until it has sent a report, as above.)
TEST_F(PanePageTest, AnAskedForToolbarStateKeepsTheModeAndScrollingCollapsesItAgain)
{
    std::string scroll = "const n = window.__lmNative; const sent = n.sentScrollMessages; for (let i = 0; i < 4 && n.sentScrollMessages === sent; ++i) {"
                         " n.claim(); scrollBy(0, i === 0 ? 600 : 100); const t0 = performance.now();"
                         " while (n.sentScrollMessages === sent && performance.now() - t0 < 600) await new Promise((r) => setTimeout(r, 20)); }"
                         " await new Promise((r) => setTimeout(r, 600)); return true";
    JSON steps = JSON::array({
        JSON { { "pane", 0 }, { "do", "eval" }, { "label", "first" }, { "script", scroll } },
        JSON { { "pane", 0 }, { "do", "configure" }, { "toolbarState", "expanded" } },
        JSON { { "pane", 0 }, { "do", "awaitState" }, { "property", "toolbarTarget" }, { "value", "expanded" } },
        JSON { { "after", 800 }, { "pane", 0 }, { "do", "eval" }, { "label", "again" }, { "script", scroll } },
    });
    auto run = runPaneHost({ devicePane("iphone-17", url("/long.html")) }, options(steps, { "--no-live-underlay", "--run", "600" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    std::vector<JSON> targets;
    for (const auto& line : run.events("state", 0)) {
        if (line["property"].string() == "toolbarTarget" && !line["value"].isNull())
            targets.push_back(line["value"]);
    }
    EXPECT_EQ(targets, (std::vector<JSON> { JSON("collapsed"), JSON("expanded"), JSON("collapsed") })) << run.describe();
    EXPECT_EQ(run.final(0)["toolbar"], (JSON { { "state", "collapsed" }, { "pending", JSON() } })) << run.describe();
    EXPECT_EQ(run.final(0)["toolbarState"], JSON("collapsed")) << run.describe();
}

TEST_F(PanePageTest, NavigationOutcomesAndDiagnosticsLines)
{
    std::string home = privateFolder("lumora-pane-home");
    int port = closedPort();
    ASSERT_NE(port, 0);
    std::string refused = "http://127.0.0.1:" + std::to_string(port) + "/";
    JSON steps = JSON::array({
        JSON { { "pane", 2 }, { "do", "load" }, { "url", refused } },
        // The start line of the next page names the title and the viewport meta of this one: the
        // meta comes with the page's probe, which can follow its load by seconds on a loaded machine.
        JSON { { "pane", 4 }, { "do", "awaitMetrics" }, { "key", "meta" } },
        JSON { { "pane", 4 }, { "do", "load" }, { "url", url("/device-width.html") } },
        JSON { { "pane", 5 }, { "do", "eval" }, { "label", "download" }, { "script", "location.href = '/payload.bin'; return true" } },
        JSON { { "pane", 5 }, { "do", "eval" }, { "label", "downloaded" }, { "waitFor", "provisional-failure -999" }, { "script", "return true" } },
        JSON { { "after", 2000 }, { "pane", 2 }, { "do", "eval" }, { "label", "shown" }, { "script", "return location.href" } },
    });
    std::vector<JSON> panes {
        devicePane("iphone-17", url("/status/404/page")),
        devicePane("iphone-17", url("/device-width.html")),
        devicePane("iphone-17", url("/device-width.html")),
        devicePane("iphone-17", "lumora:welcome"),
        devicePane("iphone-17", url("/title-lines.html")),
        devicePane("iphone-17", url("/device-width.html")),
    };
    // Downloads land in the home folder until the pane learns to save them.
    auto run = runPaneHost(panes, options(steps, { "--run", "300" }, { "LUMORA_NAVIGATION_DIAGNOSTICS=1", "HOME=" + home }));
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    // A 404 keeps its sentence past its finish; a 200 page ends without an error.
    EXPECT_EQ(run.final(0)["error"], JSON("HTTP 404: This page could not be loaded."));
    EXPECT_FALSE(run.final(0)["loading"].boolean());
    EXPECT_EQ(run.final(1)["error"], JSON());
    EXPECT_FALSE(run.final(1)["loading"].boolean());

    // Nothing listens: the network's own sentence, the previous page stays, and the engine's
    // "finished" for that page does not clear the error (the final line comes 2 s later).
    JSON failed = run.final(2);
    EXPECT_TRUE(failed["error"].string().find("Connection refused") != std::string::npos) << failed.encode();
    EXPECT_FALSE(failed["loading"].boolean());
    EXPECT_EQ(run.result("shown"), JSON(url("/device-width.html")));

    // A local page is no navigation of the board; a loopback page's commit is, with its address.
    auto commits = [&](int pane) {
        std::vector<std::string> found;
        for (const auto& call : sessionCalls(run, pane)) {
            if (call.starts_with("didCommitNavigation"))
                found.push_back(call);
        }
        return found;
    };
    EXPECT_TRUE(commits(3).empty()) << run.describe();
    EXPECT_EQ(commits(1), std::vector<std::string> { "didCommitNavigation " + url("/device-width.html") });
    EXPECT_EQ(commits(2), std::vector<std::string> { "didCommitNavigation " + url("/device-width.html") });

    // A navigation that turns into a download is no failure of the pane.
    EXPECT_EQ(run.final(5)["error"], JSON()) << run.describe();

    // One diagnostics line for every event of a loopback page, each on one line even when the
    // page's title and viewport meta hold line breaks.
    std::size_t expected = 0;
    for (const auto& line : run.events("nav")) {
        const std::string& event = line["nav"].string();
        bool logged = event == "start" || event == "commit" || event == "finish" || event.find("failure ") != std::string::npos;
        if (logged && line["uri"].string().starts_with("http://127.0.0.1:"))
            ++expected;
    }
    // The refused address is on loopback too, on its own port.
    const std::regex format("^NAV [0-9.]+ [0-9A-F-]{36} (start|commit|finish|(provisional-)?failure -?[0-9]+) http://127\\.0\\.0\\.1:("
        + std::to_string(m_server.port()) + "|" + std::to_string(port) + ")/\\S* loading=(true|false) attached=true title=.* meta=.*$");
    std::size_t written = 0;
    bool titled = false;
    for (const auto& line : lines(run.errorOutput)) {
        if (!line.starts_with("NAV "))
            continue;
        ++written;
        EXPECT_TRUE(std::regex_match(line, format)) << line;
        if (line.find(" start " + url("/device-width.html")) != std::string::npos && line.find("title=one") != std::string::npos) {
            EXPECT_NE(line.find("title=one two three meta=width=device-width, initial-scale=1"), std::string::npos) << line;
            titled = true;
        }
    }
    EXPECT_EQ(written, expected) << run.errorOutput;
    EXPECT_TRUE(titled) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find(" provisional-failure -999 " + url("/device-width.html")), std::string::npos) << run.errorOutput;
}

TEST_F(PanePageTest, ColourSchemeReachesMediaInAttributesAndUnreadableSheetsAreNamed)
{
    // A second loopback origin, which serves the cross-origin sheet with CORS open, so that its
    // text can be checked although the page links it without crossorigin.
    FixtureServer other;
    ASSERT_TRUE(other.running());
    const std::string dark = "[\"rgb(16, 24, 32)\",\"rgb(255, 200, 0)\",\"?dark\"]";
    const std::string light = "[\"rgb(250, 250, 250)\",\"rgb(20, 20, 20)\",\"?light\"]";
    auto shows = [](const std::string& expected) { return "JSON.stringify(window.shown()) === '" + expected + "'"; };
    JSON steps = JSON::array({
        waitStep(0, "dark", shows(dark) + " && (window.marker = 1)"),
        waitStep(1, "dark cross", shows(dark)),
        parse(R"({"pane":0,"do":"configure","theme":"light"})"),
        waitStep(0, "light", shows(light) + " && window.marker === 1"),
        // The page adds a picture of its own later: its source follows the pane at once.
        waitStep(0, "added", "document.getElementById('late').currentSrc.endsWith('?late-light')",
            "document.body.insertAdjacentHTML('beforeend', '<picture><source media=\"(prefers-color-scheme: dark)\" srcset=\"/pixel.gif?late-dark\"><img id=late src=\"/pixel.gif?late-light\"></picture>')"),
        parse(R"({"pane":0,"do":"configure","theme":"dark"})"),
        waitStep(0, "dark again", shows(dark) + " && document.getElementById('late').currentSrc.endsWith('?late-dark')"),
        // The page rewrites its link's and its source's media: the new text is the page's, read
        // in the pane's scheme (dark), so the dark sheet and the dark image no longer apply.
        waitStep(0, "changed", "getComputedStyle(document.body).backgroundColor === 'rgb(250, 250, 250)'"
                " && document.getElementById('late').currentSrc.endsWith('?late-light')",
            "document.querySelector('link[rel=stylesheet]').media = '(prefers-color-scheme: light)';"
            " document.querySelector('#late').previousElementSibling.media = 'print'"),
    });
    std::vector<JSON> panes {
        devicePane("iphone-17", url("/scheme-media.html"), JSON { { "theme", "dark" } }),
        devicePane("iphone-17", url("/scheme-media.html?cross=" + other.baseURL()), JSON { { "theme", "dark" } }),
    };
    auto run = runPaneHost(panes, options(steps, { "--no-live-underlay", "--run", "600" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    for (const char* label : { "dark", "dark cross", "light", "added", "dark again", "changed" })
        EXPECT_EQ(run.result(label), JSON(true)) << label << "\n" << run.describe();
    // The theme changed twice without a reload.
    std::size_t starts = 0;
    for (const auto& line : run.events("nav", 0))
        starts += line["nav"].string() == "start";
    EXPECT_EQ(starts, 1u) << run.describe();

    // The cross-origin sheet keeps its 100vh and its dark rule as written, and the pane says so;
    // the same page without it says nothing of the kind.
    EXPECT_TRUE(other.served("/cors/cross-scheme.css"));
    JSON readout = run.final(1)["readouts"]["crossOriginStylesheets"];
    EXPECT_EQ(readout, JSON("Cross-origin stylesheet not emulated · " + other.baseURL()
                          + "/cors/cross-scheme.css leaves its vh units and prefers-color-scheme media as written."))
        << run.final(1).encode();
    for (const auto& line : run.events("readouts", 0))
        EXPECT_TRUE(line["crossOriginStylesheets"].isNull()) << line.encode();
    EXPECT_EQ(run.final(0)["metrics"]["unreadableSheets"], JSON(JSON::Array {})) << run.final(0).encode();
}

TEST_F(PanePageTest, APortTheEngineBlocksKeepsThePageAndSaysWhy)
{
    // 6000 (X11) is a port the web engine never connects to; left to the engine, a load the pane
    // asks for would show about:blank in place of its page.
    const std::string blocked = "http://127.0.0.1:6000/";
    auto link = [&](const std::string& onclick) {
        return "const a = document.createElement('a'); a.href = '" + blocked + "'; a.textContent = 'away'; " + onclick
            + " document.body.append(a); a.click(); return true";
    };
    JSON steps = JSON::array({
        JSON { { "pane", 0 }, { "do", "load" }, { "url", blocked } },
        JSON { { "pane", 2 }, { "do", "eval" }, { "label", "moved" }, { "script", "location.href = '" + blocked + "'; return true" } },
        JSON { { "pane", 3 }, { "do", "eval" }, { "label", "clicked" }, { "script", link("") } },
        JSON { { "pane", 4 }, { "do", "eval" }, { "label", "submitted" },
            { "script", "const f = document.createElement('form'); f.action = '" + blocked + "form'; document.body.append(f); f.requestSubmit(); return true" } },
        JSON { { "pane", 5 }, { "do", "eval" }, { "label", "prevented" }, { "script", link("a.onclick = (event) => event.preventDefault();") } },
        JSON { { "after", 1000 }, { "pane", 0 }, { "do", "eval" }, { "label", "typed" }, { "script", "return location.href" } },
        JSON { { "pane", 2 }, { "do", "eval" }, { "label", "paged" }, { "script", "return location.href" } },
        JSON { { "pane", 3 }, { "do", "eval" }, { "label", "linked" }, { "script", "return location.href" } },
    });
    std::vector<JSON> panes {
        devicePane("iphone-17", url("/device-width.html")),
        devicePane("iphone-17", blocked),
        devicePane("iphone-17", url("/device-width.html")),
        devicePane("iphone-17", url("/device-width.html")),
        devicePane("iphone-17", url("/device-width.html")),
        devicePane("iphone-17", url("/device-width.html")),
    };
    auto run = runPaneHost(panes, options(steps, { "--run", "300" }, { "LUMORA_NAVIGATION_DIAGNOSTICS=1" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    // Typed on a pane showing a page, or asked for first: the page stays (or nothing shows), and
    // the pane names the block.
    const JSON sentence("This port is blocked by the web engine.");
    EXPECT_EQ(run.result("typed"), JSON(url("/device-width.html"))) << run.describe();
    for (int pane : { 0, 1 }) {
        EXPECT_EQ(run.final(pane)["error"], sentence) << pane << "\n" << run.describe();
        EXPECT_FALSE(run.final(pane)["loading"].boolean()) << pane;
    }
    EXPECT_EQ(run.events("nav", 1).size(), 1u) << run.describe();
    // Started by the page, the engine refuses it in the page itself: the page stays too. A
    // followed link and a submitted form are named as a typed address is; a script's own move
    // reaches the application by no way at all, and a link whose click the page cancelled
    // leaves for nowhere.
    EXPECT_EQ(run.result("paged"), JSON(url("/device-width.html"))) << run.describe();
    EXPECT_EQ(run.result("linked"), JSON(url("/device-width.html"))) << run.describe();
    for (int pane : { 3, 4 })
        EXPECT_EQ(run.final(pane)["error"], sentence) << pane << "\n" << run.describe();
    for (int pane : { 2, 5 })
        EXPECT_TRUE(run.final(pane)["error"].isNull()) << pane << "\n" << run.describe();
    for (int pane = 0; pane < 6; ++pane) {
        for (const auto& line : run.events("nav", pane))
            EXPECT_NE(line["uri"].string(), "about:blank") << pane << ": " << line.encode();
    }
    // Each refusal writes the failure's diagnostics line, as a refused connection does.
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = run.errorOutput.find(" provisional-failure 103 " + blocked + " loading=", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 3u) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find(" provisional-failure 103 " + blocked + "form loading="), std::string::npos) << run.errorOutput;
}

// A new pane's first page waits for the pane's web process; an address the board asks for in the
// meantime (typed just after launch) replaces it before the engine has even decided it. The
// address loads, and the local page that gave way is no refusal of the pane's.
TEST_F(PanePageTest, AnAddressThatReplacesTheFirstPageBeforeItsProcessRunsLoads)
{
    JSON steps = JSON::array({
        JSON { { "pane", 0 }, { "do", "load" }, { "url", "lumora:welcome" } },
        JSON { { "pane", 0 }, { "do", "load" }, { "url", url("/long.html") } },
        waitStep(0, "probed", "document.readyState === 'complete'").with("waitFor", "finish"),
    });
    // No address of its own: the pane's web process starts with the first load of the steps.
    auto run = runPaneHost({ devicePane("iphone-17", "") }, options(steps, { "--no-live-underlay", "--run", "300" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(run.result("probed"), JSON(true)) << run.describe();
    JSON final = run.final(0);
    EXPECT_EQ(final["currentURL"], JSON(url("/long.html"))) << final.encode();
    EXPECT_FALSE(final["loading"].boolean()) << final.encode();
    EXPECT_EQ(final["metrics"]["type"], JSON("probe")) << final.encode();
    for (const auto& line : run.events("state", 0)) {
        if (line["property"].string() == "error") {
            EXPECT_TRUE(line["value"].isNull() || line["value"].string() == "Enter an http or https URL.") << line.encode();
        }
    }
    std::vector<std::string> navs;
    for (const auto& line : run.events("nav", 0))
        navs.push_back(line["nav"].string() + " " + line["uri"].string());
    EXPECT_EQ(navs, (std::vector<std::string> { "start " + url("/long.html"), "commit " + url("/long.html"), "finish " + url("/long.html") }))
        << run.describe();
}

// A load the engine never answers stands for one it started but never sent: held by the server
// (40 s) past the stall time (15 s: the stall clock also runs while a new web process starts,
// which on a loaded machine takes many seconds, and a first request that never left would make
// the second one the held one), the pane starts it once more and the page arrives; a server
// slower than two stall times gets the time-out.
TEST_F(PanePageTest, AStalledLoadIsStartedOnceMoreAndASecondStallTimesOut)
{
    auto navs = [](const PaneHostRun& run) {
        std::vector<std::string> found;
        for (const auto& line : run.events("nav", 0))
            found.push_back(line["nav"].string());
        return found;
    };
    std::string held = url("/hold-first/40000/" + UUID::random().string());
    auto retried = runPaneHost({ devicePane("iphone-17", held) }, options(JSON(), { "--run", "0", "--stall-timeout", "15000" }));
    ASSERT_EQ(retried.exitCode, 0) << retried.describe();
    EXPECT_EQ(retried.final(0)["error"], JSON()) << retried.describe();
    EXPECT_EQ(retried.final(0)["currentURL"], JSON(held));
    auto first = navs(retried);
    EXPECT_EQ(std::count(first.begin(), first.end(), "stall-retry"), 1) << retried.describe();
    EXPECT_EQ(std::count(first.begin(), first.end(), "stall"), 0) << retried.describe();
    EXPECT_LT(indexOf(first, "stall-retry"), indexOf(first, "commit")) << retried.describe();

    auto stalled = runPaneHost({ devicePane("iphone-17", url("/slow/10000/")) },
        options(JSON(), { "--run", "0", "--stall-timeout", "2000" }));
    ASSERT_EQ(stalled.exitCode, 0) << stalled.describe();
    EXPECT_EQ(stalled.final(0)["error"], JSON("The request timed out.")) << stalled.describe();
    EXPECT_FALSE(stalled.final(0)["loading"].boolean());
    auto second = navs(stalled);
    EXPECT_EQ(std::count(second.begin(), second.end(), "stall-retry"), 1) << stalled.describe();
    EXPECT_LT(indexOf(second, "stall-retry"), indexOf(second, "stall")) << stalled.describe();
    EXPECT_EQ(indexOf(second, "commit"), -1) << stalled.describe();
}

TEST_F(PanePageTest, SlowRequestTimesOutAndOnlyDiagnosticsOneWritesLines)
{
    JSON pane = devicePane("iphone-17", url("/slow/3000/"));
    auto run = runPaneHost({ pane }, options(JSON(), { "--run", "0", "--request-timeout", "1000" }, { "LUMORA_NAVIGATION_DIAGNOSTICS=true" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(run.final(0)["error"], JSON("The request timed out.")) << run.describe();
    EXPECT_FALSE(run.final(0)["loading"].boolean());
    std::vector<std::string> navs;
    for (const auto& line : run.events("nav", 0))
        navs.push_back(line["nav"].string());
    ASSERT_FALSE(navs.empty());
    EXPECT_EQ(navs.front(), "start");
    EXPECT_EQ(indexOf(navs, "provisional-failure -1001"), 1) << run.describe();
    EXPECT_EQ(run.errorOutput.find("NAV "), std::string::npos) << run.errorOutput;

    EXPECT_EQ(runProcess(binaryPath("lumora-pane-host"), { "--pane", "p.json", "--request-timeout", "0" }).exitCode, 64);
}
