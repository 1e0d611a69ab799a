// Page dialogs, sign-in, permission requests and downloads of real panes in lumora-pane-host,
// against the loopback fixture server: the dialog sheet answered through its own finishing path
// and by a real Escape, the loop guard, sign-in retries, the notices a download leaves, and a
// really clicked link the engine drops for its port.
#include "app/panes/PaneDownloads.h"
#include "tests/panes/PaneHost.h"
#include "tests/support/FixtureServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

using namespace lumora;
using namespace lumora::test;

namespace {

PaneHostOptions options(JSON steps, std::vector<std::string> arguments)
{
    PaneHostOptions result;
    result.steps = std::move(steps);
    result.arguments = std::move(arguments);
    result.environment = { "GDK_BACKEND=x11" };
    return result;
}

// Runs `script` in the page without waiting for it: it opens a dialog.
JSON later(int pane, const std::string& script)
{
    return JSON { { "pane", pane }, { "do", "run" }, { "script", script } };
}

// Waits (at most 15 s) until `name` is set in the page, then reports its value as `label`.
JSON readBack(int pane, const std::string& label, const std::string& name)
{
    std::string script = "const t0 = performance.now(); while (!('" + name + "' in window) && performance.now() - t0 < 15000)"
        " await new Promise((r) => setTimeout(r, 20)); return '" + name + "' in window ? window." + name + " : 'missing'";
    return JSON { { "pane", pane }, { "do", "eval" }, { "label", label }, { "script", script } };
}

// The dialogs a pane published (state lines of "dialog" with a value), in order.
std::vector<JSON> dialogs(const PaneHostRun& run, int pane)
{
    std::vector<JSON> found;
    for (const auto& line : run.events("state", pane)) {
        if (line["property"].string() == "dialog" && !line["value"].isNull())
            found.push_back(line["value"]);
    }
    return found;
}

// Waits (at most 15 s) for the pane's next commit, then reports the page's path as `label`.
JSON afterCommit(int pane, const std::string& label)
{
    return JSON { { "pane", pane }, { "do", "eval" }, { "label", label }, { "waitFor", "commit" }, { "script", "return location.pathname" } };
}

std::vector<std::string> notices(const PaneHostRun& run)
{
    std::vector<std::string> found;
    for (const auto& line : run.events("session")) {
        if (line["call"].string() == "setNotice")
            found.push_back(line["args"][0].isString() ? line["args"][0].string() : "null");
    }
    return found;
}

// The suggested names of the destinations asked for, in order.
std::vector<std::string> choosers(const PaneHostRun& run)
{
    std::vector<std::string> found;
    for (const auto& line : run.events("chooser"))
        found.push_back(line["name"].string());
    return found;
}

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The bytes the fixture server serves as /download/NAME.
std::string servedBytes(const std::string& name)
{
    std::string bytes;
    for (std::size_t i = 0; i < 4096; ++i)
        bytes += static_cast<char>((static_cast<unsigned char>(name[i % name.size()]) + i) % 256);
    return bytes;
}

class PaneDialogTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.running()) << "the fixture server did not start"; }
    std::string url(const std::string& path) const { return m_server.baseURL() + path; }
    bool beaconed(const std::string& path) const
    {
        for (const auto& request : m_server.requests())
            if (request["path"].string() == path)
                return true;
        return false;
    }
    FixtureServer m_server;
};

}

TEST_F(PaneDialogTest, ScriptDialogsAreAnsweredThroughTheSheet)
{
    // Three dialogs per document: more in quick succession would meet the loop guard.
    auto load = [&](const std::string& path) {
        return JSON { { "pane", 0 }, { "do", "load" }, { "url", url(path) } };
    };
    JSON steps = JSON::array({
        later(0, "window.c1 = confirm('Delete?')"),
        parse(R"({"pane":0,"do":"answer","ok":true})"),
        readBack(0, "confirm ok", "c1"),
        later(0, "window.c2 = confirm('Really?')"),
        parse(R"({"pane":0,"do":"awaitDialog"})"),
        parse(R"({"pane":0,"do":"key","name":"Escape"})"),
        readBack(0, "confirm escape", "c2"),
        later(0, "window.p1 = prompt('Name', 'd')"),
        parse(R"({"pane":0,"do":"answer","ok":true,"text":""})"),
        readBack(0, "prompt empty", "p1"),
        load("/dialogs.html?second"),
        afterCommit(0, "second"),
        later(0, "window.p2 = prompt('Name', 'd')"),
        parse(R"({"pane":0,"do":"answer","ok":false})"),
        readBack(0, "prompt cancel", "p2"),
        later(0, "window.p3 = prompt('Name', 'd')"),
        parse(R"({"pane":0,"do":"answer","ok":true})"),
        readBack(0, "prompt default", "p3"),
        later(0, "window.a1 = alert('Hello'); window.a1done = true"),
        parse(R"({"pane":0,"do":"answer","ok":false})"),
        readBack(0, "alert", "a1done"),
        load("/dialogs.html?third"),
        afterCommit(0, "third"),
        later(0, "navigator.sendBeacon('/beacon/' + confirm('Leave?'))"),
        parse(R"({"pane":0,"do":"awaitDialog"})"),
        load("/short.html"),
        afterCommit(0, "left"),
    });
    auto run = runPaneHost({ devicePane("iphone-17", url("/dialogs.html")) }, options(steps, { "--run", "300" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    EXPECT_EQ(run.result("confirm ok"), JSON(true)) << run.describe();
    EXPECT_EQ(run.result("confirm escape"), JSON(false));
    EXPECT_EQ(run.result("prompt empty"), JSON(""));
    EXPECT_EQ(run.result("prompt cancel"), JSON());
    EXPECT_EQ(run.result("prompt default"), JSON("d"));
    EXPECT_EQ(run.result("alert"), JSON(true));

    auto shown = dialogs(run, 0);
    ASSERT_EQ(shown.size(), 7u) << run.describe();
    EXPECT_EQ(shown[0]["kind"], JSON("confirm"));
    EXPECT_EQ(shown[0]["message"], JSON("Delete?"));
    EXPECT_EQ(shown[0]["origin"], JSON("127.0.0.1"));
    EXPECT_EQ(shown[0]["defaultText"], JSON(""));
    EXPECT_EQ(shown[2]["kind"], JSON("prompt"));
    EXPECT_EQ(shown[2]["defaultText"], JSON("d"));
    EXPECT_EQ(shown[5]["kind"], JSON("alert"));
    EXPECT_NE(shown[0]["id"], shown[1]["id"]);

    // The confirm pending at the load answers false, and the new page commits.
    EXPECT_TRUE(beaconed("/beacon/false"));
    EXPECT_EQ(run.result("left"), JSON("/short.html"));
    EXPECT_EQ(run.final(0)["currentURL"], JSON(url("/short.html")));
    EXPECT_EQ(run.final(0)["windows"], JSON(1));
}

TEST_F(PaneDialogTest, LeavingLoopsAndPermissionsAskNobody)
{
    // Pane 0 is left by a real click on a link while its page asks before unloading; pane 1 opens
    // an alert every 50 ms, each answered at once; pane 2 asks for permissions and keeps its
    // timers running meanwhile.
    JSON steps = JSON::array({
        JSON { { "pane", 0 }, { "do", "click" }, { "x", 150 }, { "y", 100 } },
        afterCommit(0, "left"),
        JSON { { "pane", 2 }, { "do", "eval" }, { "label", "notification" }, { "script", "return await Notification.requestPermission()" } },
        JSON { { "pane", 2 }, { "do", "eval" }, { "label", "pointer lock" },
            { "script", "return await new Promise((resolve) => {"
                        " document.addEventListener('pointerlockerror', () => resolve('error'));"
                        " document.addEventListener('pointerlockchange', () => resolve(document.pointerLockElement ? 'locked' : 'none'));"
                        " try { const p = document.body.requestPointerLock(); if (p && p.catch) p.catch(() => resolve('error')); }"
                        " catch (_) { resolve('error'); } setTimeout(() => resolve('timeout'), 8000); })" } },
        JSON { { "pane", 2 }, { "do", "eval" }, { "label", "timers" },
            { "script", "let n = 0; const id = setInterval(() => n++, 20); const t0 = performance.now();"
                        " while (n < 20 && performance.now() - t0 < 10000) await new Promise((r) => setTimeout(r, 50));"
                        " clearInterval(id); return n >= 20" } },
        JSON { { "pane", 1 }, { "do", "eval" }, { "label", "looping" },
            { "script", "const t0 = performance.now(); while (window.alerts < 10 && performance.now() - t0 < 10000)"
                        " await new Promise((r) => setTimeout(r, 50)); return window.alerts >= 10" } },
        JSON { { "pane", 1 }, { "do", "load" }, { "url", url("/short.html") } },
        afterCommit(1, "loaded"),
    });
    std::vector<JSON> panes {
        devicePane("iphone-17", url("/beforeunload.html")),
        devicePane("iphone-17", url("/alert-loop.html")),
        devicePane("iphone-17", url("/dialogs.html")),
    };
    auto run = runPaneHost(panes, options(steps, { "--run", "300", "--answer-dialogs", "ok" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    // Leaving needs no answer: the next page commits, no dialog, no window of the engine's own.
    EXPECT_EQ(run.result("left"), JSON("/short.html")) << run.describe();
    EXPECT_TRUE(dialogs(run, 0).empty());
    EXPECT_EQ(run.final(0)["windows"], JSON(1));

    // Three alerts in quick succession are shown; the document's further ones are not. On a
    // loaded machine the page can take longer than the guard's window to raise its next alert,
    // which then starts a new run of three: what tells the guard is that the page's ten alerts
    // are not all asked.
    auto shown = dialogs(run, 1).size();
    EXPECT_GE(shown, 3u) << run.describe();
    EXPECT_LT(shown, 10u) << run.describe();
    EXPECT_EQ(run.result("looping"), JSON(true));
    EXPECT_EQ(run.result("loaded"), JSON("/short.html"));

    EXPECT_EQ(run.result("notification"), JSON("denied"));
    EXPECT_NE(run.result("pointer lock"), JSON("locked"));
    EXPECT_EQ(run.result("timers"), JSON(true));
    EXPECT_TRUE(dialogs(run, 2).empty());
}

TEST_F(PaneDialogTest, SignInIsAnsweredThroughTheSheet)
{
    // Pane 0 signs in; pane 1 gives wrong credentials twice; pane 2 declines. The panes share a
    // network session, so each asks for another user (in a realm of its own).
    std::string address = url("/auth/basic/u/p");
    JSON steps = JSON::array({
        JSON { { "pane", 0 }, { "do", "load" }, { "url", address } },
        parse(R"({"pane":0,"do":"answer","ok":true,"username":"u","password":"p"})"),
        afterCommit(0, "signed in"),
        JSON { { "pane", 0 }, { "do", "eval" }, { "label", "status" }, { "script", "return !!document.getElementById('signed')" } },
        JSON { { "pane", 1 }, { "do", "load" }, { "url", url("/auth/basic/v/q") } },
        parse(R"({"pane":1,"do":"answer","ok":true,"username":"v","password":"wrong"})"),
        parse(R"({"pane":1,"do":"answer","ok":true,"username":"x","password":"q"})"),
        parse(R"({"pane":1,"do":"awaitState","property":"error","value":"Sign-in failed. Reload to try again."})"),
        JSON { { "pane", 2 }, { "do", "load" }, { "url", url("/auth/basic/w/r") } },
        parse(R"({"pane":2,"do":"answer","ok":false})"),
        parse(R"({"pane":2,"do":"awaitState","property":"loading","value":false})"),
        JSON { { "pane", 2 }, { "do", "eval" }, { "label", "declined" }, { "script", "return location.pathname" } },
    });
    std::vector<JSON> panes(3, devicePane("iphone-17", url("/short.html")));
    auto run = runPaneHost(panes, options(steps, { "--run", "300" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    auto signIn = dialogs(run, 0);
    ASSERT_EQ(signIn.size(), 1u) << run.describe();
    EXPECT_EQ(signIn[0]["kind"], JSON("authentication"));
    EXPECT_EQ(signIn[0]["message"], JSON("Sign in to this website"));
    EXPECT_EQ(signIn[0]["origin"], JSON("127.0.0.1"));
    EXPECT_EQ(run.result("signed in"), JSON("/auth/basic/u/p"));
    // The server's own page of a signed-in request (status 200).
    EXPECT_EQ(run.result("status"), JSON(true));
    EXPECT_EQ(run.final(0)["error"], JSON());
    EXPECT_EQ(run.final(0)["httpStatus"], JSON());
    // The answer records the pane's navigation intent before the signed-in page commits.
    std::optional<double> intent;
    for (const auto& line : run.events("session", 0)) {
        if (line["call"].string() == "noteNavigationIntent")
            intent = line["t"].number();
    }
    std::optional<double> commit;
    for (const auto& line : run.events("nav", 0)) {
        if (line["nav"].string() == "commit" && line["uri"].string() == address)
            commit = line["t"].number();
    }
    ASSERT_TRUE(intent && commit) << run.describe();
    EXPECT_LT(*intent, *commit);

    // Two refused answers: no third sheet, the pane says why.
    EXPECT_EQ(dialogs(run, 1).size(), 2u);
    EXPECT_EQ(run.final(1)["error"], JSON("Sign-in failed. Reload to try again."));

    // Declined: the previous page stays, nothing loads, nothing is wrong.
    EXPECT_EQ(dialogs(run, 2).size(), 1u);
    EXPECT_EQ(run.result("declined"), JSON("/short.html"));
    EXPECT_EQ(run.final(2)["loading"], JSON(false));
    EXPECT_EQ(run.final(2)["error"], JSON());
}

TEST_F(PaneDialogTest, EveryDownloadAsksForADestination)
{
    std::string folder = privateFolder("lumora-downloads-test");
    ASSERT_FALSE(folder.empty());
    JSON steps = JSON::array({
        // A real click on a download link: saved where the chooser says.
        JSON { { "pane", 0 }, { "do", "click" }, { "x", 150 }, { "y", 100 } },
        parse(R"({"pane":0,"do":"awaitNotice","text":"Downloaded x.bin."})"),
        // A typed address that the browser cannot show: a download, no page, no error.
        JSON { { "pane", 1 }, { "do", "load" }, { "url", url("/download/y.bin") } },
        parse(R"({"pane":1,"do":"awaitNotice","text":"Downloaded y.bin."})"),
        // A download the page starts on its own asks all the same.
        JSON { { "pane", 2 }, { "do", "load" }, { "url", url("/auto-download.html") } },
        parse(R"({"pane":2,"do":"awaitNotice","text":"Downloaded z.bin."})"),
        // A body that ends before its announced length.
        JSON { { "pane", 3 }, { "do", "load" }, { "url", url("/cut/100000") } },
        parse(R"({"pane":3,"do":"awaitNotice","text":"Download failed: The download ended early."})"),
    });
    std::vector<JSON> panes {
        devicePane("iphone-17", url("/downloads.html")),
        devicePane("iphone-17", url("/dialogs.html")),
        devicePane("iphone-17", url("/dialogs.html")),
        devicePane("iphone-17", url("/dialogs.html")),
    };
    auto run = runPaneHost(panes, options(steps, { "--run", "300", "--download-to", folder }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();

    auto seen = notices(run);
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen,
        (std::vector<std::string> { "Choose where to save the download.", "Downloading x.bin\u2026", "Downloaded x.bin.",
            "Choose where to save the download.", "Downloading y.bin\u2026", "Downloaded y.bin.",
            "Choose where to save the download.", "Downloading z.bin\u2026", "Downloaded z.bin.",
            "Choose where to save the download.", "Downloading cut.bin\u2026", "Download failed: The download ended early." }))
        << run.describe();
    for (std::string name : { "x.bin", "y.bin", "z.bin" })
        EXPECT_EQ(fileText(std::filesystem::path(folder) / name), servedBytes(name)) << name;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / "cut.bin"));
    EXPECT_EQ(choosers(run), (std::vector<std::string> { "x.bin", "y.bin", "z.bin", "cut.bin" }));

    EXPECT_EQ(run.final(0)["downloadURL"].string().substr(0, 7), "file://");
    EXPECT_EQ(run.final(1)["error"], JSON());
    EXPECT_EQ(run.final(1)["loading"], JSON(false));
    for (const auto& line : run.events("nav", 1)) {
        bool downloadCommitted = line["nav"].string() == "commit" && line["uri"].string().find("/download/") != std::string::npos;
        EXPECT_FALSE(downloadCommitted) << "the download committed as a page: " << line.encode();
    }
    EXPECT_EQ(run.final(3)["downloadURL"], JSON());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(PaneDialogTest, APageStartedDownloadLongAfterLoadAsksOnce)
{
    // The page moves to an attachment 6.5 s after it loaded, long after any input: a report it
    // generated. Chosen, in one run; declined, in another, side by side. The chosen run's
    // chooser takes 5 s, and a second pane starts two downloads 300 ms apart meanwhile: the one
    // that arrives while that pane's chooser is open is refused (which comes first is the
    // engine's business).
    std::string folder = privateFolder("lumora-downloads-test");
    ASSERT_FALSE(folder.empty());
    auto lateSaved = parse(R"([{"pane":0,"do":"awaitNotice","text":"Downloaded late.bin."}])");
    auto chosenRun = std::async(std::launch::async, [&] {
        return runPaneHost({ devicePane("iphone-17", url("/late-download.html")), devicePane("iphone-17", url("/two-downloads.html")) },
            options(lateSaved, { "--run", "500", "--download-to", folder, "--chooser-wait", "5000" }));
    });
    auto declinedRun = std::async(std::launch::async, [&] {
        return runPaneHost({ devicePane("iphone-17", url("/late-download.html")) },
            options(parse(R"([{"pane":0,"do":"awaitNotice","text":"Download cancelled."}])"), { "--run", "1000", "--download-to", "cancel" }));
    });
    auto chosen = chosenRun.get();
    auto declined = declinedRun.get();

    ASSERT_EQ(chosen.exitCode, 0) << chosen.describe();
    auto asked = choosers(chosen);
    ASSERT_EQ(asked.size(), 2u) << chosen.describe();
    EXPECT_EQ(asked[1], "late.bin");
    ASSERT_TRUE(asked[0] == "a.bin" || asked[0] == "b.bin") << asked[0];
    std::string refused = asked[0] == "a.bin" ? "b.bin" : "a.bin";
    EXPECT_EQ(fileText(std::filesystem::path(folder) / "late.bin"), servedBytes("late.bin"));
    EXPECT_EQ(fileText(std::filesystem::path(folder) / asked[0]), servedBytes(asked[0]));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / refused));
    auto told = notices(chosen);
    EXPECT_EQ(std::count(told.begin(), told.end(), "Download cancelled."), 1) << chosen.describe();
    EXPECT_EQ(std::count(told.begin(), told.end(), "Downloaded " + asked[0] + "."), 1) << chosen.describe();
    EXPECT_EQ(chosen.final(0)["error"], JSON());
    EXPECT_EQ(chosen.final(0)["currentURL"], JSON(url("/late-download.html")));

    ASSERT_EQ(declined.exitCode, 0) << declined.describe();
    EXPECT_EQ(choosers(declined), (std::vector<std::string> { "late.bin" }));
    EXPECT_EQ(notices(declined), (std::vector<std::string> { "Choose where to save the download.", "Download cancelled." }))
        << declined.describe();
    EXPECT_EQ(declined.final(0)["downloadURL"], JSON());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(PaneDialogTest, ADeclinedDestinationCancelsTheDownload)
{
    std::string folder = privateFolder("lumora-downloads-test");
    JSON steps = JSON::array({
        JSON { { "pane", 0 }, { "do", "click" }, { "x", 150 }, { "y", 100 } },
        parse(R"({"pane":0,"do":"awaitNotice","text":"Download cancelled."})"),
    });
    auto run = runPaneHost({ devicePane("iphone-17", url("/downloads.html")) }, options(steps, { "--run", "500", "--download-to", "cancel" }));
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    // One notice of the cancellation: the engine's failure that follows tells nothing new.
    EXPECT_EQ(notices(run), (std::vector<std::string> { "Choose where to save the download.", "Download cancelled." })) << run.describe();
    EXPECT_EQ(run.final(0)["downloadURL"], JSON());
    EXPECT_EQ(run.final(0)["windows"], JSON(1));
}

TEST(PaneDownloadTexts, NamesAndShortBodies)
{
    struct Case {
        std::string path;
        std::string name;
    };
    // A suggested name with folders offers its last component only.
    for (const auto& [path, name] : std::vector<Case> {
             { "x.bin", "x.bin" }, { "a/b/c.bin", "c.bin" }, { "/tmp/d/", "d" }, { "", "" }, { "/", "" } })
        EXPECT_EQ(PaneDownloads::lastComponent(path), name) << path;
    EXPECT_EQ(PaneDownloads::downloadingNotice("/tmp/x y.bin"), "Downloading x y.bin\u2026");
    EXPECT_EQ(PaneDownloads::downloadedNotice(std::string("/tmp/x.bin")), "Downloaded x.bin.");
    EXPECT_EQ(PaneDownloads::downloadedNotice(std::nullopt), "Downloaded file.");
    EXPECT_EQ(PaneDownloads::downloadedNotice(std::string("")), "Downloaded file.");
    // An unknown length (0 or -1) never counts as short.
    EXPECT_TRUE(PaneDownloads::endedEarly(100000, 100));
    EXPECT_FALSE(PaneDownloads::endedEarly(100, 100));
    EXPECT_FALSE(PaneDownloads::endedEarly(0, 100));
    EXPECT_FALSE(PaneDownloads::endedEarly(-1, 100));
}

// A real click on a link to a port the engine never connects to: the engine drops the
// navigation inside the page, and the pane says why, as it does for a typed address.
TEST_F(PaneDialogTest, AClickedLinkToABlockedPortIsNamed)
{
    const std::string blocked = "http://127.0.0.1:6000/";
    JSON steps = JSON::array({
        JSON { { "pane", 0 }, { "do", "eval" }, { "label", "link" },
            { "script", "const a = document.createElement('a'); a.href = '" + blocked + "'; a.textContent = 'away';"
                        " a.style.cssText = 'position: fixed; inset: 0; background: #dde'; document.body.append(a); return true" } },
        JSON { { "after", 300 }, { "pane", 0 }, { "do", "click" }, { "x", 150 }, { "y", 300 } },
        JSON { { "pane", 0 }, { "do", "awaitState" }, { "property", "error" }, { "value", "This port is blocked by the web engine." } },
        JSON { { "pane", 0 }, { "do", "eval" }, { "label", "stayed" }, { "script", "return location.href" } },
    });
    PaneHostOptions options = ::options(steps, { "--run", "300" });
    options.environment.push_back("LUMORA_NAVIGATION_DIAGNOSTICS=1");
    auto run = runPaneHost({ devicePane("iphone-17", url("/device-width.html")) }, options);
    ASSERT_EQ(run.exitCode, 0) << run.describe();
    EXPECT_EQ(run.result("stayed"), JSON(url("/device-width.html"))) << run.describe();
    EXPECT_EQ(run.final(0)["error"], JSON("This port is blocked by the web engine.")) << run.describe();
    EXPECT_NE(run.errorOutput.find(" provisional-failure 103 " + blocked + " loading="), std::string::npos) << run.errorOutput;
}
