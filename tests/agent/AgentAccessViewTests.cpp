// The agent access pane in a window, over a real Sidecar and the stand-in QC engine (its call log
// tells which commands ran): the access rows as the switch and the status change, the engine
// set-up sheet it opens (and never for an engine that cannot download engines), the HTTP endpoint
// started, regenerated and stopped with the token never in a widget, the manual snippets and
// their Copy, the engine rows of odd lists, the activity rows and their two buttons, and the
// observer count as the pane comes and goes.

#include "app/agent/AgentAccessState.h"
#include "app/agent/AgentAccessView.h"
#include "app/sidecar/agents/AgentText.h"
#include "app/agent/AgentEngineSetupSheet.h"
#include "app/agent/AgentEngineSetupState.h"
#include "app/common/URIOpener.h"
#include "app/sidecar/Sidecar.h"
#include "tests/agent/AgentViewHarness.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

const std::string address = "http://127.0.0.1:45678/mcp";
const std::string readyList = R"({"engines":[{"id":"chromium","available":true},{"id":"webkit","available":true}]})";
const std::string webkitMissing = R"({"engines":[{"id":"chromium","available":true},{"id":"webkit","available":false}]})";

class AgentAccessView : public AgentViewsTest {
protected:
    GtkWidget* show(lumora::AgentAccessView::Hooks hooks = {})
    {
        m_pane = lumora::AgentAccessView::create(sidecar, std::move(hooks));
        m_window = window(m_pane);
        gtk_window_set_default_size(m_window, 600, 700);
        EXPECT_TRUE(waitFor([&] { return gtk_widget_get_mapped(m_pane); }));
        return m_pane;
    }
    GtkWidget* named(std::string_view name) const { return find(m_pane, name); }
    std::string text(std::string_view name) const
    {
        GtkWidget* widget = named(name);
        return widget ? textOf(widget) : "<not shown>";
    }
    void press(std::string_view name)
    {
        GtkWidget* widget = named(name);
        ASSERT_TRUE(widget) << name;
        // A button's own activation clicks it only a quarter second later, and a switch's
        // toggles it at the end of its animation: the user's end result at once.
        if (GTK_IS_BUTTON(widget))
            g_signal_emit_by_name(widget, "clicked");
        else if (GTK_IS_SWITCH(widget))
            gtk_switch_set_active(GTK_SWITCH(widget), !gtk_switch_get_active(GTK_SWITCH(widget)));
        else
            gtk_widget_activate(widget);
        settle(2);
    }
    std::string clipboardText() const
    {
        GdkContentProvider* content = gdk_clipboard_get_content(gtk_widget_get_clipboard(m_pane));
        if (!content)
            return {};
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_STRING);
        std::string found;
        if (gdk_content_provider_get_value(content, &value, nullptr) && g_value_get_string(&value))
            found = g_value_get_string(&value);
        g_value_unset(&value);
        return found;
    }
    std::size_t callsOf(const std::string& command) const
    {
        auto all = calls();
        return std::count(all.begin(), all.end(), command);
    }
    void setEngines(const std::string& text)
    {
        auto decoded = JSON::decode(text);
        ASSERT_TRUE(decoded) << text;
        sidecar->engines().set(*decoded);
        settle(2);
    }

    GtkWidget* m_pane = nullptr;
    GtkWindow* m_window = nullptr;
};

// Every text a widget under `widget` holds, shown or not: labels, buttons and editables.
void allTexts(GtkWidget* widget, std::vector<std::string>& texts)
{
    if (GTK_IS_LABEL(widget))
        texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    if (GTK_IS_EDITABLE(widget))
        texts.emplace_back(gtk_editable_get_text(GTK_EDITABLE(widget)));
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        allTexts(child, texts);
}

}

TEST_F(AgentAccessView, AccessRowsFollowTheSwitchAndTheStatus)
{
    // The pane's first listing fails (the engine could not start); the next says WebKit is missing.
    start(R"([{"match":"^engines list","times":1,"stderr":["engine list broke"],"exit":1},
              {"match":"^engines list","stdout":[)" + webkitMissing + R"(]}])");
    show();
    EXPECT_EQ(sidecar->engineObservers(), 1);
    ASSERT_TRUE(waitFor([&] { return sidecar->status().get() == Sidecar::couldNotStartStatus; }));
    settle(2);

    // Off: the switch, the state and the hint; an error says nothing while access is off.
    EXPECT_FALSE(gtk_switch_get_active(GTK_SWITCH(named("agent-access-toggle"))));
    EXPECT_EQ(text("agent-access-state"), "Agent access is off");
    EXPECT_EQ(text("agent-access-hint"), "Turn on Let coding agents use Lumora above to connect an agent.");
    for (const char* hidden : { "agent-access-status", "agent-engine-setup-button", "agent-access-error-tail", "agent-access-retry",
             "settings-recovery-notice", "agent-http-endpoint", "agent-snippet-codex" })
        EXPECT_FALSE(named(hidden)) << hidden;
    press("agent-http-disclosure");
    EXPECT_EQ(text("agent-http-endpoint"), "Stopped");
    EXPECT_EQ(text("agent-http-toggle"), "Start HTTP");
    EXPECT_FALSE(gtk_widget_is_sensitive(named("agent-http-toggle")));

    // On: the Sidecar switches, offers the set-up sheet at once (no list yet) over the pane's window.
    press("agent-access-toggle");
    EXPECT_TRUE(sidecar->enabled().get());
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(named("agent-access-toggle"))));
    EXPECT_EQ(text("agent-access-state"), "Agent access is on");
    EXPECT_FALSE(named("agent-access-hint"));
    EXPECT_FALSE(named("agent-access-status")) << "the plain state is no status row";
    EXPECT_TRUE(gtk_widget_is_sensitive(named("agent-http-toggle")));
    ASSERT_TRUE(waitFor([&] { return AgentEngineSetupSheet::shown(m_window) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return !sidecar->refreshingEngines().get() && sidecar->engines().get().exists(); }));
    settle(2);
    EXPECT_EQ(text("agent-engine-setup-button"), "Install engines") << "WebKit is missing";

    // A status that says more shows; the engine's failure shows its output and Retry lists again.
    sidecar->status().set(std::string(Sidecar::startingStatus));
    settle(2);
    EXPECT_EQ(text("agent-access-status"), "Starting QC engine…");
    EXPECT_FALSE(named("agent-access-retry"));
    sidecar->stderrTail().set("node: not found");
    sidecar->status().set(std::string(Sidecar::couldNotStartStatus));
    settle(2);
    EXPECT_EQ(text("agent-access-error-tail"), "node: not found");
    const std::size_t listed = callsOf("engines list --json --refresh");
    press("agent-access-retry");
    ASSERT_TRUE(waitFor([&] { return callsOf("engines list --json --refresh") == listed + 1 && !sidecar->refreshingEngines().get(); }));

    // The sheet closed; "Install engines" asks for it again and lists the engines.
    AgentEngineSetupState::dismiss(*sidecar);
    ASSERT_TRUE(waitFor([&] { return AgentEngineSetupSheet::shown(m_window) == nullptr; }));
    const std::size_t before = callsOf("engines list --json --refresh");
    press("agent-engine-setup-button");
    EXPECT_TRUE(sidecar->presentEngineSetup().get());
    ASSERT_TRUE(waitFor([&] { return callsOf("engines list --json --refresh") == before + 1; }));
    ASSERT_TRUE(waitFor([&] { return AgentEngineSetupSheet::shown(m_window) != nullptr; }));

    // Off again: the sheet goes, and the notice of a repaired settings file shows until dismissed.
    press("agent-access-toggle");
    EXPECT_FALSE(sidecar->enabled().get());
    EXPECT_FALSE(sidecar->presentEngineSetup().get());
    EXPECT_EQ(text("agent-access-state"), "Agent access is off");
    sidecar->settingsNotice().set("Settings were reset to their defaults.");
    settle(2);
    EXPECT_EQ(text("settings-notice-text"), "Settings were reset to their defaults.");
    press("settings-notice-dismiss");
    EXPECT_FALSE(sidecar->settingsNotice().get());
    EXPECT_FALSE(named("settings-recovery-notice"));
}

TEST_F(AgentAccessView, AnEngineThatCannotDownloadEnginesIsOfferedNoSetUpSheet)
{
    const std::string sentence = "This build of the QC engine cannot download browser engines.";
    start(R"([{"match":"^engines list","stdout":[{"engines":[{"id":"chromium","available":false},{"id":"webkit","available":false}],
              "downloads":{"available":false,"message":")" + sentence + R"("}}]}])");
    show();
    int presented = 0;
    sidecar->presentEngineSetup().changed().connect([&](const bool& shown) { presented += shown; });

    // The first switch on, before any list: the sheet offered at once goes when the list says
    // no engine can be downloaded, and the pane says so in its place.
    press("agent-access-toggle");
    ASSERT_TRUE(waitFor([&] { return !sidecar->refreshingEngines().get() && sidecar->engines().get().exists(); }));
    settle(2);
    EXPECT_FALSE(sidecar->presentEngineSetup().get());
    ASSERT_TRUE(waitFor([&] { return AgentEngineSetupSheet::shown(m_window) == nullptr; }));
    EXPECT_EQ(text("agent-engine-downloads-note"), sentence);
    EXPECT_FALSE(named("agent-engine-setup-button"));
    EXPECT_EQ(sidecar->engineDownloadsUnavailable(), sentence);

    // Off and on again, twice: never offered again; the sentence shows once.
    presented = 0;
    for (int round = 0; round < 2; ++round) {
        press("agent-access-toggle");
        press("agent-access-toggle");
        ASSERT_TRUE(waitFor([&] { return !sidecar->refreshingEngines().get(); }));
        settle(2);
    }
    EXPECT_EQ(presented, 0);
    EXPECT_TRUE(sidecar->enabled().get());
    std::vector<std::string> shown;
    shownTexts(named("agent-access-section"), shown);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), sentence), 1);

    // A list that says nothing of downloads: the button again.
    setEngines(webkitMissing);
    EXPECT_FALSE(named("agent-engine-downloads-note"));
    EXPECT_EQ(text("agent-engine-setup-button"), "Install engines");
}

TEST_F(AgentAccessView, EndpointStartsRegeneratesAndStopsWithoutShowingTheToken)
{
    start(R"([{"match":"^engines list","stdout":[)" + readyList + R"(]},
              {"match":"^mcp --http","stdout":[{"url":")" + address + R"("}],"hang":true}])");
    setEngines(readyList);
    sidecar->setAgentAccess(true);
    show();
    press("agent-http-disclosure");

    const std::string first = sidecar->token().get();
    ASSERT_EQ(first.size(), 64u);
    press("agent-http-toggle");
    EXPECT_EQ(text("agent-http-toggle"), "Stop HTTP") << "the server runs before it announces";
    ASSERT_TRUE(waitFor([&] { return text("agent-http-endpoint") == address; }));
    const auto server = sidecar->serverProcessID();
    ASSERT_TRUE(server);

    press("agent-token-copy");
    EXPECT_EQ(clipboardText(), first);

    press("agent-token-regenerate");
    const std::string second = sidecar->token().get();
    EXPECT_NE(second, first);
    EXPECT_EQ(second.find_first_not_of("0123456789abcdef"), std::string::npos);
    ASSERT_EQ(second.size(), 64u);
    std::ifstream settingsFile(temp.path() / "data" / "settings.json");
    std::stringstream settings;
    settings << settingsFile.rdbuf();
    EXPECT_EQ((*JSON::decode(settings.str()))["agentAccess"]["token"], JSON(second));
    // The running endpoint was stopped and started again, for the new token.
    ASSERT_TRUE(waitFor([&] { return text("agent-http-endpoint") == address; }));
    EXPECT_NE(sidecar->serverProcessID(), server);
    ASSERT_TRUE(waitFor([&] { return callsOf("mcp --http --port 0") == 1; })) << "the first server ended";

    // The field holds a mask of the token's length; no text of the pane holds either token.
    GtkWidget* field = named("agent-token");
    ASSERT_TRUE(GTK_IS_PASSWORD_ENTRY(field));
    EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(field)));
    EXPECT_FALSE(gtk_password_entry_get_show_peek_icon(GTK_PASSWORD_ENTRY(field)));
    EXPECT_EQ(g_utf8_strlen(gtk_editable_get_text(GTK_EDITABLE(field)), -1), 64);
    std::vector<std::string> texts;
    allTexts(GTK_WIDGET(m_window), texts);
    for (const std::string& shown : texts) {
        EXPECT_EQ(shown.find(first), std::string::npos) << shown;
        EXPECT_EQ(shown.find(second), std::string::npos) << shown;
    }

    press("agent-http-toggle");
    EXPECT_FALSE(sidecar->serverProcessID());
    EXPECT_EQ(text("agent-http-endpoint"), "Stopped");
    EXPECT_EQ(text("agent-http-toggle"), "Start HTTP");
    ASSERT_TRUE(waitFor([&] { return callsOf("mcp --http --port 0") == 2; }));

    // Without a server, Regenerate changes and saves the token only.
    press("agent-token-regenerate");
    EXPECT_NE(sidecar->token().get(), second);
    EXPECT_FALSE(sidecar->serverProcessID());
}

TEST_F(AgentAccessView, ManualConfigShowsTheSnippetsAndCopiesOne)
{
    start(R"([{"match":"^engines list","stdout":[)" + readyList + R"(]}])");
    show();
    EXPECT_FALSE(named("agent-snippet-codex")) << "closed when the pane is made";
    press("agent-manual-config");
    const std::string launcher = (sidecar->runtimeRoot() / "lumora-qc").string();
    for (const auto& [key, client] : { std::pair { "claude-code", "Claude Code" }, { "codex", "Codex" }, { "cursor", "Cursor" } }) {
        std::string snippet = text(std::string("agent-snippet-") + key);
        EXPECT_NE(snippet.find(launcher), std::string::npos) << snippet;
        EXPECT_EQ(snippet, agenttext::trimmed(AgentAccessState::manualSnippet(client, sidecar->runtimeRoot())));
    }
    EXPECT_EQ(agenttext::nonEmptyLines(text("agent-snippet-codex")).size(), 4u) << text("agent-snippet-codex");

    press("agent-snippet-copy-codex");
    auto printed = runProcess(binaryPath("lumora-agent"), { "snippet", "Codex", launcher });
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_EQ(clipboardText(), printed.out);
    EXPECT_EQ(text("agent-data-dir-example"), "LUMORA_DATA_DIR=/absolute/path/to/lumora-data");
}

TEST_F(AgentAccessView, EngineRowsOfOddListsAndTheActivity)
{
    start(R"([{"match":"^engines list","stdout":[)" + readyList + R"(]}])");
    std::vector<std::pair<std::string, std::string>> opened;
    URIOpener::replacement() = [&](GtkWindow*, const std::string& uri) { opened.emplace_back("open", uri); };
    lumora::AgentAccessView::Hooks hooks;
    hooks.showItem = [&](const fs::path& item, GtkWindow*) { opened.emplace_back("show", item.string()); };
    setEngines(R"({"engines":[{"id":"chromium","available":true},{"id":"android-emulator","available":true},{"available":true},
        {"id":"ios-simulator","available":true,"version":"26.0"}]})");
    show(hooks);

    EXPECT_TRUE(named("engine-chromium-status")) << "a full engine has its install row";
    EXPECT_EQ(text("engine-android-emulator-builtin-state"), "Not available in this version.");
    EXPECT_FALSE(named("engine-android-emulator-builtin-description"));
    EXPECT_EQ(text("engine--builtin-state"), "Installed");
    EXPECT_EQ(text("engine--builtin-description"), "Optional local browser engine.");
    EXPECT_EQ(text("engine-ios-simulator-builtin-title"), "Safari (iOS Simulator)");
    EXPECT_EQ(text("engine-ios-simulator-builtin-state"), "Installed · 26.0");
    EXPECT_EQ(text("engine-ios-simulator-builtin-description"), "Adds a real iOS Safari picture. Checks run in a desktop engine.");

    // The same engines again keep their rows; only the state changes.
    GtkWidget* row = named("engine-ios-simulator-builtin");
    setEngines(R"({"engines":[{"id":"chromium","available":true},{"id":"android-emulator"},{"available":false},
        {"id":"ios-simulator","available":false}]})");
    EXPECT_EQ(named("engine-ios-simulator-builtin"), row);
    EXPECT_EQ(text("engine-ios-simulator-builtin-state"), "Not installed");
    EXPECT_EQ(text("engine--builtin-state"), "Not installed");

    // No array: only Refresh, which lists again.
    setEngines(R"({"status":"ok"})");
    EXPECT_FALSE(named("agent-engine-rows"));
    press("agent-engines-refresh");
    EXPECT_TRUE(sidecar->refreshingEngines().get());

    // Runs but no log lines: "No activity yet" above the runs, though the run history puts its
    // own lines into the activity.
    EXPECT_EQ(text("agent-activity-empty"), "No activity yet");
    const std::string id = "20261217-051000-ab12";
    const fs::path folder = temp.path() / "data" / "runs" / id;
    temp.write(fs::path("data") / "runs" / id / "log.jsonl",
        "{\"url\":\"http://127.0.0.1:8000/pricing\",\"tool\":\"qc_run\",\"device\":\"iphone-17\"}\n"
        "{\"time\":\"2026-12-17T05:10:00Z\",\"outcome\":\"done\"}\n");
    temp.write(fs::path("data") / "runs" / id / "report.json", R"({"targets":[{"status":"pass","device":"iphone-17"}]})");
    temp.write(fs::path("data") / "runs" / "20261217-052000-cd34" / "log.jsonl", "{}\n");
    sidecar->scanRuns();
    ASSERT_TRUE(waitFor([&] { return sidecar->activityRuns().get().size() == 2; }));
    settle(2);
    EXPECT_FALSE(sidecar->activity().get().empty());
    EXPECT_EQ(text("agent-activity-empty"), "No activity yet");
    EXPECT_NE(text("agent-run-time-" + id), "");
    EXPECT_EQ(text("agent-run-url-" + id), "http://127.0.0.1:8000/pricing");
    EXPECT_EQ(text("agent-run-detail-" + id), "iphone-17 · qc_run");
    EXPECT_EQ(text("agent-run-url-20261217-052000-cd34"), "");
    std::vector<std::string> chip;
    shownTexts(named("agent-run-" + id), chip);
    EXPECT_NE(std::find(chip.begin(), chip.end(), "pass"), chip.end());
    // Open report opens the file the run has: its report.json, then its report.md once there.
    press("agent-run-open-" + id);
    press("agent-run-reveal-" + id);
    temp.write(fs::path("data") / "runs" / id / "report.md", "# QC report\n");
    press("agent-run-open-" + id);
    URIOpener::replacement() = nullptr;
    auto uri = [](const fs::path& file) {
        g_autofree char* text = g_filename_to_uri(file.c_str(), nullptr, nullptr);
        return std::string(text);
    };
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>> {
        { "open", uri(folder / "report.json") }, { "show", folder.string() }, { "open", uri(folder / "report.md") } }));

    // Log lines but no runs: the section is empty.
    fs::remove_all(temp.path() / "data" / "runs");
    sidecar->scanRuns();
    ASSERT_TRUE(waitFor([&] { return sidecar->activityRuns().get().empty(); }));
    sidecar->log("QC run started");
    settle(2);
    EXPECT_FALSE(named("agent-activity-empty"));
    EXPECT_FALSE(named("agent-run-rows"));
}

TEST_F(AgentAccessView, CountsAsAnEngineObserverWhileShown)
{
    start(R"([{"match":"^engines list","stdout":[)" + readyList + R"(]}])");
    show();
    EXPECT_EQ(sidecar->engineObservers(), 1);
    gtk_widget_set_visible(GTK_WIDGET(m_window), FALSE);
    settle(2);
    EXPECT_EQ(sidecar->engineObservers(), 0);
    gtk_window_present(m_window);
    ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(m_pane); }));
    EXPECT_EQ(sidecar->engineObservers(), 1);
    // Made again, the pane's disclosures start closed.
    press("agent-http-disclosure");
    gtk_window_destroy(m_window);
    m_windows.clear();
    settle(2);
    EXPECT_EQ(sidecar->engineObservers(), 0);
    show();
    EXPECT_FALSE(named("agent-http-endpoint"));
    EXPECT_EQ(sidecar->engineObservers(), 1);
}
