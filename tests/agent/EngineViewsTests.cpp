// The Engines tab and the agent engine set-up sheet in windows, over a real Sidecar and the
// stand-in QC engine scripted by a scenario (its call log tells which commands ran): the rows
// before any list, a listing that fails and its Retry, the sheet from checking to ready, its
// install of only the missing engine, closing it through the Sidecar, and the observer count as
// the views come and go.

#include "app/agent/AgentEngineSetupSheet.h"
#include "app/agent/EnginesSettingsView.h"
#include "app/sidecar/Sidecar.h"
#include "tests/agent/AgentViewHarness.h"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

using namespace lumora;
namespace fs = std::filesystem;

namespace {

using EngineViews = test::AgentViewsTest;
using test::find;
using test::settle;
using test::shownTexts;
using test::textOf;
using test::waitFor;

// A listing, as its rule's standard output.
std::string listing(const std::string& entries)
{
    // Wraps an entries array as the engines list document; listing("[]") gives {"engines":[]}.
    return R"({"engines":)" + entries + "}";
}

// Three downloadable engines are missing. Chromium's 157,286,400 bytes and webkit's 80,400,000
// bytes give download sizes, and system-webkit is available.
const std::string notInstalled = listing(R"([{"id":"chromium","available":false,"download_size_bytes":157286400},
    {"id":"firefox","available":false},{"id":"webkit","available":false,"download_size_bytes":80400000},
    {"id":"system-webkit","available":true}])");
// Chromium is installed, and its 412,000,000 bytes read as "412 MB on disk" in the sheet. Only
// webkit remains to download.
const std::string webkitMissing = listing(R"([{"id":"chromium","available":true,"version":"139.0","installed_size_bytes":412000000},
    {"id":"webkit","available":false,"download_size_bytes":80400000}])");
// Both engines that agent access needs are available, so the sheet goes straight to its ready
// state.
const std::string bothInstalled = listing(R"([{"id":"chromium","available":true},{"id":"webkit","available":true}])");

}

TEST_F(EngineViews, TabBeforeAndAfterTheFirstList)
{
    // The listing answers after two seconds.
    start(R"([{"match":"^engines list","stdout":[{"raw":" "},)" + notInstalled + R"(],"lineDelayMs":2000}])");
    // window() puts the tab into a window that the fixture keeps in m_windows. Mapping it makes
    // the tab an observer and starts a listing.
    GtkWidget* tab = EnginesSettingsView::create(sidecar);
    window(tab);
    ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(tab); }));
    EXPECT_EQ(sidecar->engineObservers(), 1);
    EXPECT_TRUE(sidecar->refreshingEngines().get()) << "showing the tab lists the engines";

    std::vector<std::string> texts;
    shownTexts(tab, texts);
    std::vector<std::string> titles;
    // Only the four engine titles are kept from the shown texts, in their order on screen.
    for (const std::string& text : texts) {
        if (text == "Chromium" || text == "Firefox" || text == "WebKit" || text == "System WebKit")
            titles.push_back(text);
    }
    EXPECT_EQ(titles, (std::vector<std::string> { "Chromium", "Firefox", "WebKit", "System WebKit" }));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Browser engines"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), EnginesSettingsView::explanation), texts.end());
    // Until the list arrives, each downloadable row reads "Not installed" with an insensitive
    // Install button but already has its command link.
    for (const char* id : { "chromium", "firefox", "webkit" }) {
        const std::string prefix = std::string("engine-") + id;
        EXPECT_EQ(textOf(find(tab, prefix + "-status")), "Not installed") << id;
        GtkWidget* action = find(tab, prefix + "-action");
        ASSERT_TRUE(action) << id;
        EXPECT_EQ(textOf(action), "Install") << id;
        EXPECT_FALSE(gtk_widget_is_sensitive(action)) << id << ": no entry yet";
        EXPECT_TRUE(find(tab, prefix + "-command")) << id;
    }
    EXPECT_EQ(textOf(find(tab, "engine-system-webkit-status")), "Installed · built in");
    EXPECT_FALSE(find(tab, "engine-system-webkit-action"));
    EXPECT_FALSE(find(tab, "engines-failure"));

    // Refreshing while the listing runs starts nothing more.
    GtkWidget* refresh = find(tab, "engines-refresh");
    ASSERT_TRUE(refresh);
    EXPECT_TRUE(gtk_widget_is_sensitive(refresh));
    // The listing is still in its two-second delay here, so this press must not start a second
    // one.
    gtk_widget_activate(refresh);
    ASSERT_TRUE(waitFor([&] { return !sidecar->refreshingEngines().get(); }));
    settle();
    // One listing only: the press during the running listing added none.
    EXPECT_EQ(listings(), 1u);
    EXPECT_EQ(textOf(find(tab, "engine-webkit-size")), "Approx. 80 MB download");
    // Once the list holds chromium's entry, its Install button becomes sensitive.
    EXPECT_TRUE(gtk_widget_is_sensitive(find(tab, "engine-chromium-action")));
    EXPECT_TRUE(gtk_widget_is_sensitive(refresh)) << "never insensitive";

    // Once the list is there, refreshing lists again.
    gtk_widget_activate(refresh);
    ASSERT_TRUE(waitFor([&] { return listings() == 2; }));
}

TEST_F(EngineViews, TabExplainsAListingThatFailedAndRetries)
{
    // The first rule matches once, writes a JSON error to standard error and exits with 1. The
    // second rule then serves the list, so a Retry succeeds.
    start(R"([{"match":"^engines list","times":1,"stderr":["{\"error\":{\"message\":\"no node\"}}"],"exit":1},
        {"match":"^engines list","stdout":[)" + notInstalled + "]}]");
    GtkWidget* tab = EnginesSettingsView::create(sidecar);
    window(tab);
    // The Sidecar's status is printed if the failure group never appears.
    ASSERT_TRUE(waitFor([&] { return find(tab, "engines-failure") != nullptr; })) << sidecar->status().get();
    EXPECT_EQ(textOf(find(tab, "engines-failure-text")), "The QC engine could not start");
    EXPECT_TRUE(gtk_widget_has_css_class(find(tab, "engines-failure-text"), "error"));
    // The tail carries the engine's own error text, "no node", in a selectable label so it can be
    // copied.
    GtkWidget* tail = find(tab, "engines-failure-tail");
    ASSERT_TRUE(tail);
    EXPECT_NE(textOf(tail).find("no node"), std::string::npos) << textOf(tail);
    EXPECT_TRUE(gtk_label_get_selectable(GTK_LABEL(tail)));

    GtkWidget* retry = find(tab, "engines-retry");
    ASSERT_TRUE(retry);
    // Retry lists a second time. The failure group must vanish once the good list arrives.
    gtk_widget_activate(retry);
    ASSERT_TRUE(waitFor([&] { return listings() == 2 && !sidecar->refreshingEngines().get(); }));
    ASSERT_TRUE(waitFor([&] { return find(tab, "engines-failure") == nullptr; })) << "a good list removes the group";
    // Access was never switched on, so the status comes back to the access-off text.
    EXPECT_EQ(sidecar->status().get(), Sidecar::accessOffStatus);
}

TEST_F(EngineViews, SheetFromCheckingToCouldNotCheck)
{
    // Agent access is switched on with no list: the sheet is asked for at once; the list fails.
    start(R"([{"match":"^engines list","stdout":[{"raw":" "},{"raw":" "}],"lineDelayMs":1500,"exit":1}])");
    GtkWindow* host = window(gtk_label_new("host"));
    // The sheet is bound to the host before access is switched on, so the request made by
    // switching on finds it.
    AgentEngineSetupSheet::bind(host, sidecar);
    sidecar->setAgentAccess(true);
    ASSERT_TRUE(waitFor([&] { return AgentEngineSetupSheet::shown(host) != nullptr; }));
    GtkWidget* sheet = GTK_WIDGET(AgentEngineSetupSheet::shown(host));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(sheet)), host);
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(sheet)));
    // While checking, the sheet has its title and "Not now" but no rows, and Install is
    // insensitive.
    ASSERT_TRUE(waitFor([&] { return find(sheet, "agent-engines-checking") != nullptr; }));
    EXPECT_EQ(textOf(find(sheet, "agent-engine-setup-title")), "Set up Agent access");
    EXPECT_EQ(textOf(find(sheet, "agent-engine-setup-leading")), "Not now");
    EXPECT_FALSE(gtk_widget_is_sensitive(find(sheet, "agent-install-engines")));
    EXPECT_FALSE(find(sheet, "agent-engine-setup-rows"));
    // The sheet's width must settle at AgentEngineSetupSheet::width; the host test waits for 520
    // on the same widget.
    EXPECT_TRUE(waitFor([&] { return gtk_widget_get_width(find(sheet, "agent-engine-setup")) == AgentEngineSetupSheet::width; }))
        << gtk_widget_get_width(find(sheet, "agent-engine-setup"));

    // After the failed listing, the unchecked state explains it and Install stays insensitive.
    ASSERT_TRUE(waitFor([&] { return find(sheet, "agent-engines-unchecked") != nullptr; }));
    std::vector<std::string> texts;
    shownTexts(sheet, texts);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                  "Browser engines could not be checked. Try again, or install them later in Settings → Engines."),
        texts.end());
    EXPECT_FALSE(gtk_widget_is_sensitive(find(sheet, "agent-install-engines")));
    // "Try again" lists once more, and the sheet checks again meanwhile.
    GtkWidget* again = find(sheet, "agent-engines-try-again");
    ASSERT_TRUE(again);
    // Try again puts the sheet back into checking and runs a second listing.
    gtk_widget_activate(again);
    ASSERT_TRUE(waitFor([&] { return find(sheet, "agent-engines-checking") != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return listings() == 2; }));

    // Switching agent access off closes it.
    sidecar->setAgentAccess(false);
    settle();
    EXPECT_FALSE(AgentEngineSetupSheet::shown(host));
}

TEST_F(EngineViews, SheetInstallsOnlyTheMissingEngineAndClosesThroughTheSidecar)
{
    // The install prints one progress line and then hangs, so it is still running for the rest of
    // the test.
    start(R"([{"match":"^engines list","stdout":[)" + webkitMissing + R"(]},
        {"match":"^engines install webkit","stdout":[{"phase":"download","received":8040000,"total":80400000}],"hang":true}])");
    // Access goes on and the list arrives before the sheet is bound. Binding later still shows the
    // sheet, because the request made by switching on is still pending.
    sidecar->setAgentAccess(true);
    ASSERT_TRUE(waitFor([&] { return sidecar->engines().get().exists() && !sidecar->refreshingEngines().get(); }));
    GtkWindow* host = window(gtk_label_new("host"));
    AgentEngineSetupSheet::bind(host, sidecar);
    ASSERT_TRUE(waitFor([&] { return AgentEngineSetupSheet::shown(host) != nullptr; })) << "switching access on asked for it";
    GtkWidget* sheet = GTK_WIDGET(AgentEngineSetupSheet::shown(host));
    ASSERT_TRUE(waitFor([&] { return find(sheet, "agent-engine-setup-rows") != nullptr; }));

    // The available chromium shows its version and its 412,000,000 bytes as 412 MB, and gets no
    // button.
    EXPECT_EQ(textOf(find(sheet, "engine-chromium-status")), "Installed · 139.0 · 412 MB on disk");
    EXPECT_FALSE(find(sheet, "engine-chromium-action")) << "no removal in the sheet";
    EXPECT_FALSE(find(sheet, "engine-webkit-command")) << "no command link in the sheet";
    // The total counts only the missing webkit: 80,400,000 bytes make 80 MB.
    EXPECT_EQ(textOf(find(sheet, "agent-engine-download-total")), "Approx. 80 MB download in total");
    GtkWidget* install = find(sheet, "agent-install-engines");
    ASSERT_TRUE(install);
    EXPECT_TRUE(gtk_widget_is_sensitive(install));
    EXPECT_TRUE(gtk_widget_has_css_class(install, "suggested-action"));

    // Pressing Install turns the leading button into "Continue in background" and makes Install
    // insensitive. The webkit row then shows its download.
    gtk_widget_activate(install);
    ASSERT_TRUE(waitFor([&] { return textOf(find(sheet, "agent-engine-setup-leading")) == "Continue in background"; }));
    EXPECT_FALSE(gtk_widget_is_sensitive(find(sheet, "agent-install-engines")));
    ASSERT_TRUE(waitFor([&] { return find(sheet, "engine-webkit-progress") != nullptr; })) << "the row shows the download";
    EXPECT_EQ(sidecar->installing().get(), std::set<std::string> { "webkit" }) << "chromium is installed already";
    // A single job runs, with the engine's install arguments for webkit alone.
    auto jobs = sidecar->jobs().get();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs.begin()->second->arguments(), (std::vector<std::string> { "engines", "install", "webkit", "--json" }));

    // Closing the window is the leading button: the sheet goes, the install goes on.
    gtk_window_close(GTK_WINDOW(sheet));
    settle();
    EXPECT_FALSE(AgentEngineSetupSheet::shown(host));
    EXPECT_FALSE(sidecar->presentEngineSetup().get());
    EXPECT_FALSE(sidecar->offerAgentEngineSetupAfterRefresh());
    EXPECT_EQ(sidecar->installing().get(), std::set<std::string> { "webkit" });

    // Asked for again, it shows the install's progress.
    sidecar->presentEngineSetup().set(true);
    ASSERT_TRUE(waitFor([&] { return AgentEngineSetupSheet::shown(host) != nullptr; }));
    sheet = GTK_WIDGET(AgentEngineSetupSheet::shown(host));
    ASSERT_TRUE(waitFor([&] { return find(sheet, "engine-webkit-progress") != nullptr; }));
}

TEST_F(EngineViews, SheetSaysWhenAgentAccessIsReady)
{
    start(R"([{"match":"^engines list","stdout":[)" + bothInstalled + "]}]");
    GtkWindow* host = window(gtk_label_new("host"));
    AgentEngineSetupSheet::bind(host, sidecar);
    // Access is turned on through enabled() and the sheet is asked for directly, rather than
    // through setAgentAccess.
    sidecar->enabled().set(true);
    sidecar->presentEngineSetup().set(true);
    ASSERT_TRUE(waitFor([&] { return AgentEngineSetupSheet::shown(host) != nullptr; }));
    GtkWidget* sheet = GTK_WIDGET(AgentEngineSetupSheet::shown(host));
    // With every needed engine available, the sheet shows only the ready text and a Done button.
    // It has no Install and no total.
    ASSERT_TRUE(waitFor([&] { return find(sheet, "agent-engines-ready") != nullptr; }));
    EXPECT_EQ(textOf(find(sheet, "agent-engine-setup-title")), "Agent access is ready");
    std::vector<std::string> texts;
    shownTexts(find(sheet, "agent-engines-ready"), texts);
    EXPECT_EQ(texts, std::vector<std::string> { "Your agent can now run its first check." });
    EXPECT_EQ(textOf(find(sheet, "agent-engine-setup-leading")), "Done");
    EXPECT_FALSE(find(sheet, "agent-install-engines"));
    EXPECT_FALSE(find(sheet, "agent-engine-download-total"));

    // Done closes the sheet and clears the request.
    gtk_widget_activate(find(sheet, "agent-engine-setup-leading"));
    ASSERT_TRUE(waitFor([&] { return AgentEngineSetupSheet::shown(host) == nullptr; }));
    EXPECT_FALSE(sidecar->presentEngineSetup().get());
}

TEST_F(EngineViews, ObserversFollowTheViewsOnScreenInAnyOrder)
{
    start(R"([{"match":"^engines list","stdout":[)" + bothInstalled + "]}]");
    // Each view on screen counts as one observer: the tab window gives 1 and the shown sheet gives
    // 2.
    GtkWindow* tabWindow = window(EnginesSettingsView::create(sidecar));
    ASSERT_TRUE(waitFor([&] { return sidecar->engineObservers() == 1; }));
    GtkWindow* host = window(gtk_label_new("host"));
    AgentEngineSetupSheet::bind(host, sidecar);
    sidecar->presentEngineSetup().set(true);
    ASSERT_TRUE(waitFor([&] { return sidecar->engineObservers() == 2; }));

    // Hiding the tab window drops its observer, and presenting the window again restores it.
    gtk_widget_set_visible(GTK_WIDGET(tabWindow), FALSE);
    ASSERT_TRUE(waitFor([&] { return sidecar->engineObservers() == 1; }));
    gtk_window_present(tabWindow);
    ASSERT_TRUE(waitFor([&] { return sidecar->engineObservers() == 2; }));

    // The sheet's host goes first, taking the sheet with it; then the tab.
    gtk_window_destroy(host);
    std::erase(m_windows, host);
    ASSERT_TRUE(waitFor([&] { return sidecar->engineObservers() == 1; }));
    gtk_window_destroy(tabWindow);
    std::erase(m_windows, tabWindow);
    ASSERT_TRUE(waitFor([&] { return sidecar->engineObservers() == 0; }));
    // After pending events settle, the count stays at 0.
    settle();
    EXPECT_EQ(sidecar->engineObservers(), 0);
}
