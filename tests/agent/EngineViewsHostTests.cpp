// The Engines tab and the agent engine set-up sheet in the application (lumora-workspace-host as
// the integration test host, the stand-in QC engine scripted and logging its calls): the tab from
// the Preferences command before and after the first list, and the sheet over the settings
// window installing only the missing engine and closed by a real Escape while the install runs.

#include "tests/agent/WorkspaceHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

using EngineViewsHost = WorkspaceHostTest;

// WebKit's 80,400,000 bytes must read as "Approx. 80 MB download" in the tests below, so megabytes
// here are millions of bytes. system-webkit is available and has no size.
const std::string webkitMissing = R"({"engines":[{"id":"chromium","available":true,"version":"139.0"},
    {"id":"firefox","available":false},{"id":"webkit","available":false,"download_size_bytes":80400000},
    {"id":"system-webkit","available":true}]})";

}

// host() takes the engine's scenario rules and then the host's script of steps. In the rule, a
// blank raw line comes before the listing and lineDelayMs spaces the lines out. The first dump and
// engineState are therefore taken while the listing still runs, and Refresh is pressed before it
// ends.
TEST_F(EngineViewsHost, EnginesTabBeforeAndAfterTheFirstList)
{
    // The listing answers after two seconds; "Refresh engines" is pressed while it runs.
    auto run = host(R"([{"match":"^engines list","stdout":[{"raw":" "},)" + webkitMissing + R"(],"lineDelayMs":2000}])",
        R"([{"do":"wait","text":"Lumora integration test host"},{"do":"settings","tab":"Engines"},
            {"do":"wait","widget":"engine-chromium-status","window":"settings","text":"Not installed"},
            {"do":"engineState"},{"do":"dump"},
            {"do":"press","widget":"engines-refresh","window":"settings"},
            {"do":"wait","widget":"engine-webkit-size","window":"settings","text":"Approx. 80 MB download"},
            {"do":"engineState"},{"do":"quit"}])");
    // The host must exit with 0 and report no step events. Diagnostics are printed with any
    // failure.
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();

    // The first dump of the settings window, taken before any list arrived.
    auto before = run.widgets("settings");
    ASSERT_FALSE(before.empty()) << run.diagnostics();
    std::vector<std::string> titles;
    // The titles are gathered in dump order, so the expected order below is also the order of the
    // rows on screen.
    for (const JSON& widget : before) {
        if (widget["name"].string().starts_with("engine-") && widget["name"].string().ends_with("-title"))
            titles.push_back(widget["text"].string());
    }
    EXPECT_EQ(titles, (std::vector<std::string> { "Chromium", "Firefox", "WebKit", "System WebKit" }));
    // Before the first list, every downloadable engine reads "Not installed" with an insensitive
    // Install button. system-webkit has a built-in status and no button at all.
    for (const char* id : { "chromium", "firefox", "webkit", "system-webkit" }) {
        const std::string prefix = std::string("engine-") + id;
        JSON action = HostRun::named(before, prefix + "-action");
        if (std::string_view(id) == "system-webkit") {
            EXPECT_EQ(HostRun::named(before, prefix + "-status")["text"].string(), "Installed · built in");
            EXPECT_FALSE(action.exists());
            continue;
        }
        EXPECT_EQ(HostRun::named(before, prefix + "-status")["text"].string(), "Not installed") << id;
        EXPECT_EQ(action["text"].string(), "Install") << id;
        EXPECT_FALSE(action["sensitive"].boolean()) << id;
    }
    EXPECT_TRUE(HostRun::named(before, "engines-refresh")["sensitive"].boolean());
    EXPECT_FALSE(HostRun::named(before, "engines-failure").exists());

    // One state was taken before the refresh and one after the size appeared. Only the first is
    // checked: the tab is the single observer, and showing it started the listing.
    auto states = run.events("engineState");
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]["engineObservers"].number(), 1);
    EXPECT_TRUE(states[0]["refreshingEngines"].boolean()) << "the tab lists the engines as it shows";
    // The call log holds exactly one listing: pressing Refresh while the listing ran added no
    // call.
    EXPECT_EQ(callsBeginning("engines"), std::vector<std::string> { "engines list --json --refresh" })
        << "refreshing while the list runs adds none";
}

// The listing answers at once. The install prints two download lines and a done line, 1.5 s apart,
// so the sheet is dumped and Escape is pressed while the install is still going.
TEST_F(EngineViewsHost, SheetInstallsTheMissingEngineAndEscapeLetsItRun)
{
    auto run = host(R"([{"match":"^engines list","stdout":[)" + webkitMissing + R"(]},
        {"match":"^engines install webkit","stdout":[{"phase":"download","received":8040000,"total":80400000},
            {"phase":"download","received":40200000,"total":80400000},{"phase":"done"}],"lineDelayMs":1500}])",
        R"([{"do":"wait","text":"Lumora integration test host"},{"do":"settings","tab":"Engines"},
            {"do":"wait","widget":"engine-webkit-size","window":"settings","text":"Approx. 80 MB download"},
            {"do":"agentAccess","on":true},{"do":"sheet","engineSetup":true},
            {"do":"wait","widget":"agent-install-engines","window":"agent-engine-setup-window","sensitive":true},
            {"do":"wait","widget":"agent-engine-setup","window":"agent-engine-setup-window","w":520},
            {"do":"dump"},
            {"do":"press","widget":"agent-install-engines","window":"agent-engine-setup-window"},
            {"do":"wait","widget":"agent-engine-setup-leading","window":"agent-engine-setup-window","text":"Continue in background"},
            {"do":"engineState"},{"do":"dump"},
            {"do":"key","key":"Escape"},
            {"do":"wait","widget":"agent-engine-setup","window":"agent-engine-setup-window","shown":false},
            {"do":"engineState"},
            {"do":"wait","widget":"engine-webkit-action","window":"settings","text":"Install"},
            {"do":"settings","close":true},{"after":500,"do":"engineState"},{"do":"quit"}])");
    ASSERT_EQ(run.process.exitCode, 0) << run.diagnostics();
    EXPECT_TRUE(run.events("step").empty()) << run.diagnostics();

    // Dump 0 of the sheet window is taken before Install is pressed; dump 1 is taken during the
    // install.
    auto sheet = run.widgets("agent-engine-setup-window");
    ASSERT_FALSE(sheet.empty()) << run.diagnostics();
    EXPECT_EQ(HostRun::named(sheet, "agent-engine-setup-title")["text"].string(), "Set up Agent access");
    EXPECT_EQ(HostRun::named(sheet, "agent-engine-download-total")["text"].string(), "Approx. 80 MB download in total");
    // Chromium is available in the listing, so the sheet gives it no button. Only webkit is
    // offered.
    EXPECT_FALSE(HostRun::named(sheet, "engine-chromium-action").exists()) << "an installed engine has no button here";
    EXPECT_EQ(HostRun::named(sheet, "engine-webkit-action")["text"].string(), "Install");
    EXPECT_EQ(HostRun::named(sheet, "agent-engine-setup-leading")["text"].string(), "Not now");
    // The sheet's toplevel event must show it as modal and transient for the settings window.
    auto toplevels = run.events("toplevel");
    auto shown = std::find_if(toplevels.begin(), toplevels.end(), [](const JSON& line) { return line["name"].string() == "agent-engine-setup-window"; });
    ASSERT_NE(shown, toplevels.end());
    EXPECT_TRUE((*shown)["modal"].boolean());
    EXPECT_EQ((*shown)["transientFor"].string(), "settings");

    // While installing, the sheet's Install is insensitive and the webkit row's button turns into
    // Cancel.
    auto installing = run.widgets("agent-engine-setup-window", 1);
    EXPECT_FALSE(HostRun::named(installing, "agent-install-engines")["sensitive"].boolean());
    EXPECT_EQ(HostRun::named(installing, "engine-webkit-action")["text"].string(), "Cancel");

    // The states are taken during the install, after Escape and after settings closed. Observers
    // go from 2 (tab and sheet) to 1 (the tab) to 0. Escape clears both sheet requests but leaves
    // webkit installing.
    auto states = run.events("engineState");
    ASSERT_EQ(states.size(), 3u) << run.diagnostics();
    EXPECT_EQ(states[0]["engineObservers"].number(), 2) << "the tab and the sheet";
    EXPECT_EQ(states[1]["presentEngineSetup"], JSON(false)) << "Escape is the leading button";
    EXPECT_EQ(states[1]["offerAgentEngineSetupAfterRefresh"], JSON(false));
    EXPECT_EQ(states[1]["installing"], JSON(JSON::Array { JSON("webkit") })) << "the install goes on";
    EXPECT_EQ(states[1]["engineObservers"].number(), 1);
    EXPECT_EQ(states[2]["engineObservers"].number(), 0);
    // Only the missing engine is installed, in a single call.
    EXPECT_EQ(callsBeginning("engines install"), std::vector<std::string> { "engines install webkit --json" });
}
