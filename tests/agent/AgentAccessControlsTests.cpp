// The Connect section and the simulator controls in a window, over a real Sidecar, the stand-in
// QC engine (its call log tells which commands ran, with which environment) and the fake provider
// program (its log tells which simulator maintenance ran): Install, Reinstall and Uninstall with
// their spinner and sensitivity per row, Copy command on the clipboard; the pickers' saves and
// the one sweep, the guard field's draft, and the removal confirmation.

#include "app/agent/ConnectSection.h"
#include "app/agent/SimulatorSettings.h"
#include "tests/agent/AgentViewHarness.h"
#include "tests/agent/CallLog.h"

#include <sstream>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

// A label's or button's text, or the text of a box of an icon and a label.
std::string noteText(GtkWidget* widget)
{
    // A missing widget gives "(none)", so a text check on it fails on the value instead of
    // dereferencing null.
    if (!widget)
        return "(none)";
    // A box stands for an outcome row of an icon and a label: the first label child's text is
    // returned and the icon is skipped; a box without a label falls through to textOf.
    if (GTK_IS_BOX(widget)) {
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
            if (GTK_IS_LABEL(child))
                return gtk_label_get_text(GTK_LABEL(child));
        }
    }
    return textOf(widget);
}

// A missing widget counts as insensitive, so a sensitivity check on a widget that was never built
// fails.
bool sensitive(GtkWidget* widget) { return widget && gtk_widget_is_sensitive(widget); }

// Reads the whole file as it is at the moment of the call, so each check sees what the most recent
// save wrote.
std::string readFile(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the clipboard asynchronously and spins the main loop through waitFor until the callback
// has run; the Read on the stack is what the callback fills, so the wait has to come before the
// return.
std::string clipboardText(GtkWidget* widget)
{
    struct Read {
        bool done = false;
        std::string text;
    } read;
    // The unary plus turns the capture-free lambda into the plain function pointer that GIO's
    // ready callback needs; the Read reaches it through the user-data pointer.
    gdk_clipboard_read_text_async(gtk_widget_get_clipboard(widget), nullptr, +[](GObject* clipboard, GAsyncResult* result, gpointer data) {
        auto* read = static_cast<Read*>(data);
        // No error is asked for: a failed read gives null text, which is stored as the empty
        // string.
        char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(clipboard), result, nullptr);
        read->text = text ? text : "";
        // The finished text is copied into the std::string before it is freed.
        g_free(text);
        read->done = true;
    }, &read);
    EXPECT_TRUE(waitFor([&] { return read.done; }));
    return read.text;
}

// The fixture gives each test a private HOME, a PATH that starts with the fake agent clients, a
// fake xcrun and a provider log; the environment it replaces is restored afterwards.
class AgentAccessControls : public AgentViewsTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, since the paths below are made inside its temporary
        // directory.
        AgentViewsTest::SetUp();
        // The fake provider program appends one JSON line per maintenance call to this file, which
        // maintenance() reads back.
        m_providerLog = temp.path() / "provider.jsonl";
        ::setenv("LUMORA_FAKE_PROVIDER_LOG", m_providerLog.c_str(), 1);
        // The engine registers Lumora in the agent clients' own configuration: a home of this
        // test's own, and the fake claude first on PATH (it logs its calls).
        m_home = temp.path() / "home";
        fs::create_directories(m_home);
        m_claudeLog = temp.path() / "claude.jsonl";
        // Each variable is saved before it is overwritten; an unset one is saved as nullopt so
        // that TearDown unsets it again. The loop order makes m_saved[1] PATH, and the new PATH
        // below puts the fake clients first, falling back to "/usr/bin:/bin" when PATH was unset.
        for (const char* name : { "HOME", "PATH", "LUMORA_XCRUN" }) {
            const char* value = ::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("HOME", m_home.c_str(), 1);
        ::setenv("PATH", (std::string(LUMORA_SOURCE_DIR "/tests/fakes/agent-clients:") + m_saved[1].second.value_or("/usr/bin:/bin")).c_str(), 1);
        ::setenv("FAKE_CLAUDE_LOG", m_claudeLog.c_str(), 1);
        // The simulator tools that maintenance needs: the fake xcrun stands for them.
        ::setenv("LUMORA_XCRUN", LUMORA_SOURCE_DIR "/tests/fakes/xcrun", 1);
    }
    void TearDown() override
    {
        // Runs before the environment is restored.
        AgentViewsTest::TearDown();
        ::unsetenv("LUMORA_FAKE_PROVIDER_LOG");
        ::unsetenv("FAKE_CLAUDE_LOG");
        // Puts back every variable that SetUp replaced, unsetting those that had no value before.
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    // `settings`: the text of settings.json before the Sidecar starts (nothing: none).
    void startWith(const std::string& rules, std::optional<std::string> settings = std::nullopt)
    {
        // Written before start() so that the Sidecar reads these values when it starts; the
        // permissions call sets the data directory to read, write and search for the owner only.
        if (settings) {
            temp.write("data/settings.json", *settings);
            fs::permissions(temp.path() / "data", fs::perms::owner_all);
        }
        start(rules);
    }

    // Gives the window a width of 560 with its natural height, then waits until the content is
    // mapped so that later lookups and signals act on a shown widget tree.
    GtkWidget* show(GtkWidget* content)
    {
        gtk_window_set_default_size(window(content), 560, -1);
        EXPECT_TRUE(waitFor([&] { return gtk_widget_get_mapped(content); }));
        return content;
    }

    fs::path settingsFile() const { return temp.path() / "data" / "settings.json"; }
    // Decodes the file afresh on every call; a file that is missing or does not decode gives a
    // null JSON, so the number and string checks fail on the value.
    JSON simulators() const
    {
        auto decoded = JSON::decode(readFile(settingsFile()));
        return decoded ? (*decoded)["simulators"] : JSON();
    }
    // The calls the fake provider logged, in order; an empty list means no sweep and no removal
    // has run.
    std::vector<std::string> maintenance() const { return loggedCalls(m_providerLog); }
    // The engine's "mcp" commands (switching agent access on also lists the engines).
    std::vector<std::string> installerCalls(std::vector<JSON>* entries = nullptr) const
    {
        // Keeps only the calls that begin with "mcp ", and keeps entries aligned with them index
        // for index, so entries[0] is the logged record, with its environment, of the first mcp
        // call.
        std::vector<JSON> all;
        std::vector<std::string> found;
        auto calls = loggedCalls(m_log, &all);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (!calls[i].starts_with("mcp "))
                continue;
            found.push_back(calls[i]);
            if (entries)
                entries->push_back(all[i]);
        }
        return found;
    }

    fs::path m_providerLog;
    fs::path m_home;
    fs::path m_claudeLog;
    // The name of each replaced variable with its earlier value, or nullopt when it was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}

TEST_F(AgentAccessControls, ConnectRowsInstallPerClientAndCopyTheirCommand)
{
    startWith("[]");
    GtkWidget* section = show(ConnectSection::create(sidecar));
    // Agent access off: only registering waits for it.
    for (const char* id : { "claude", "codex", "cursor" }) {
        SCOPED_TRACE(id);
        GtkWidget* install = find(section, std::string("agent-install-") + id);
        EXPECT_EQ(textOf(install), "Install");
        EXPECT_FALSE(sensitive(install));
        EXPECT_TRUE(sensitive(find(section, std::string("agent-copy-command-") + id)));
        EXPECT_FALSE(find(section, std::string("agent-uninstall-") + id));
        EXPECT_FALSE(find(section, std::string("agent-install-progress-") + id));
    }

    // A registration made in a terminal shows once the section comes on screen again.
    temp.write("data/installs.json", R"({"version":1,"clients":{"codex":{}}})");
    // Hiding the section and showing it again is what makes it read installs.json again; the codex
    // entry was written after the section was built.
    gtk_widget_set_visible(section, FALSE);
    gtk_widget_set_visible(section, TRUE);
    ASSERT_TRUE(waitFor([&] { return find(section, "agent-installed-codex") != nullptr; }));
    EXPECT_EQ(noteText(find(section, "agent-installed-codex")), "Installed");
    EXPECT_EQ(noteText(find(section, "agent-install-codex")), "Reinstall");
    EXPECT_TRUE(sensitive(find(section, "agent-uninstall-codex"))) << "removing needs no agent access";

    // With agent access on, the Install buttons become sensitive.
    sidecar->setAgentAccess(true);
    GtkWidget* install = find(section, "agent-install-claude");
    ASSERT_TRUE(sensitive(install));
    // The checks below run straight after the emission, before the main loop turns again, so they
    // see the row in its running state.
    g_signal_emit_by_name(install, "clicked");
    // While it runs: the spinner and both buttons of that row only.
    EXPECT_TRUE(find(section, "agent-install-progress-claude"));
    EXPECT_FALSE(sensitive(find(section, "agent-install-claude")));
    EXPECT_FALSE(find(section, "agent-install-progress-codex"));
    EXPECT_TRUE(sensitive(find(section, "agent-install-codex")));
    EXPECT_TRUE(sensitive(find(section, "agent-uninstall-codex")));
    EXPECT_TRUE(sensitive(find(section, "agent-install-cursor")));

    // The outcome label appears only when the install has finished, so waiting for it waits for
    // the whole install.
    ASSERT_TRUE(waitFor([&] { return find(section, "agent-install-result-claude") != nullptr; }));
    EXPECT_FALSE(find(section, "agent-install-progress-claude"));
    EXPECT_EQ(noteText(find(section, "agent-install-claude")), "Reinstall");
    EXPECT_TRUE(sensitive(find(section, "agent-uninstall-claude")));
    std::string result = noteText(find(section, "agent-install-result-claude"));
    // The registration really runs through the fake claude on PATH, which the engine calls to
    // remove and then add the server.
    EXPECT_NE(result.find("\nAdded the lumora server for every project: claude mcp add --scope user lumora."), std::string::npos) << result;
    EXPECT_TRUE(fs::is_regular_file(m_home / ".claude" / "skills" / "lumora" / "SKILL.md"));
    EXPECT_EQ(loggedCalls(m_claudeLog).size(), 2u) << "claude mcp remove, then claude mcp add";
    EXPECT_TRUE(result.ends_with("\nNext: click Install engines above")) << result;
    EXPECT_FALSE(find(section, "agent-installed-claude")) << "the outcome replaces the installed line";

    std::vector<JSON> entries;
    ASSERT_EQ(installerCalls(&entries), std::vector<std::string> { "mcp install --client claude --skill" });
    // The engine is launched with LUMORA_QC_LAUNCHER set to the Sidecar's launcher path.
    EXPECT_EQ(entries[0]["env"]["LUMORA_QC_LAUNCHER"].string(), sidecar->launcher().string());

    // Uninstall: the outcome stays without a hint, the buttons go back to Install.
    g_signal_emit_by_name(find(section, "agent-uninstall-claude"), "clicked");
    // The Uninstall button disappears once the registration has been removed.
    ASSERT_TRUE(waitFor([&] { return find(section, "agent-uninstall-claude") == nullptr; }));
    EXPECT_EQ(installerCalls(), (std::vector<std::string> { "mcp install --client claude --skill", "mcp uninstall --client claude" }));
    EXPECT_EQ(noteText(find(section, "agent-install-claude")), "Install");
    EXPECT_EQ(noteText(find(section, "agent-install-result-claude")).find("Next:"), std::string::npos);

    g_signal_emit_by_name(find(section, "agent-copy-command-cursor"), "clicked");
    // The cursor command ends without "--skill" and the codex command ends with it; both contain
    // the launcher path.
    std::string copied = clipboardText(section);
    EXPECT_TRUE(copied.ends_with(" mcp install --client cursor")) << copied;
    EXPECT_NE(copied.find(sidecar->launcher().string()), std::string::npos) << copied;
    g_signal_emit_by_name(find(section, "agent-copy-command-codex"), "clicked");
    EXPECT_TRUE(clipboardText(section).ends_with(" mcp install --client codex --skill"));
}

TEST_F(AgentAccessControls, ConnectShowsAFailureWithItsIcon)
{
    // The rule makes the install fail with exit status 3, "partial" on standard output and only
    // white space on standard error; the expected text shows the output followed by the failure
    // line, with nothing from that standard error.
    startWith(R"([{"match":"^mcp install --client codex","stdout":["partial"],"stderr":[" "],"exit":3}])");
    GtkWidget* section = show(ConnectSection::create(sidecar));
    sidecar->setAgentAccess(true);
    g_signal_emit_by_name(find(section, "agent-install-codex"), "clicked");
    ASSERT_TRUE(waitFor([&] { return find(section, "agent-install-result-codex") != nullptr; }));
    GtkWidget* result = find(section, "agent-install-result-codex");
    EXPECT_EQ(noteText(result), "partial\nInstall did not finish (exit 3).");
    // A failed outcome is a box of a warning icon followed by a selectable label.
    GtkWidget* icon = gtk_widget_get_first_child(result);
    ASSERT_TRUE(GTK_IS_IMAGE(icon));
    EXPECT_STREQ(gtk_image_get_icon_name(GTK_IMAGE(icon)), "lumora-exclamationmark-triangle-symbolic");
    EXPECT_TRUE(gtk_widget_has_css_class(icon, "warning"));
    EXPECT_TRUE(gtk_label_get_selectable(GTK_LABEL(gtk_widget_get_last_child(result))));
    EXPECT_EQ(noteText(find(section, "agent-install-codex")), "Install");
}

TEST_F(AgentAccessControls, PickersSaveAndOnlyTheKeptLimitSweeps)
{
    // An idle time none of the choices offers, from an edited file.
    startWith("[]", R"({"simulators":{"maxKept":2,"maxBooted":1,"idleShutdownSeconds":450,"guardCommand":null}})");
    // 450 comes from the file, and none of the idle choices offers it, so the idle picker starts
    // with nothing selected.
    ASSERT_EQ(sidecar->simulatorIdleSeconds().get(), 450);
    GtkWidget* controls = show(SimulatorSettings::create(sidecar));
    GtkDropDown* kept = GTK_DROP_DOWN(find(controls, "simulator-max-kept"));
    GtkDropDown* booted = GTK_DROP_DOWN(find(controls, "simulator-max-booted"));
    GtkDropDown* idle = GTK_DROP_DOWN(find(controls, "simulator-idle-shutdown"));
    ASSERT_TRUE(kept && booted && idle);
    // In the file maxKept is 2 and maxBooted is 1; these show at indices 1 and 0.
    EXPECT_EQ(gtk_drop_down_get_selected(kept), 1u);
    EXPECT_EQ(gtk_drop_down_get_selected(booted), 0u);
    EXPECT_EQ(gtk_drop_down_get_selected(idle), GTK_INVALID_LIST_POSITION) << "no choice is 450 s";
    // Lets the main loop run so that a sweep wrongly started by showing the controls would be
    // logged.
    settle();
    EXPECT_TRUE(maintenance().empty()) << "showing the values changes nothing";

    gtk_drop_down_set_selected(kept, 2);
    // The save is written before set_selected returns; the sweep it starts runs in the background,
    // hence the wait.
    EXPECT_EQ(simulators()["maxKept"].number(), 3);
    ASSERT_TRUE(waitFor([&] { return !maintenance().empty(); }));

    // The booted and idle pickers save too, but neither one starts a sweep.
    gtk_drop_down_set_selected(booted, 2);
    EXPECT_EQ(simulators()["maxBooted"].number(), 3);
    gtk_drop_down_set_selected(idle, 3);
    EXPECT_EQ(simulators()["idleShutdownSeconds"].number(), 600);
    EXPECT_STREQ(gtk_string_object_get_string(GTK_STRING_OBJECT(gtk_drop_down_get_selected_item(idle))), "10 min");
    // Give any wrongly started sweep time to log itself.
    ASSERT_TRUE(waitFor([&] { return !sidecar->isBusy(); }));
    settle(50);
    EXPECT_EQ(maintenance(), std::vector<std::string> { "ios-simulator sweep" });

    // A value from elsewhere moves the picker.
    sidecar->simulatorIdleSeconds().set(300);
    // Changing the property from outside selects the matching choice: 300 seconds is index 2.
    EXPECT_EQ(gtk_drop_down_get_selected(idle), 2u);
}

TEST_F(AgentAccessControls, GuardFieldCommitsOnlyOnReturnAndOnlyAbsolutePaths)
{
    startWith("[]");
    // Writes the file first, so that "before" holds a whole settings file to compare with.
    sidecar->saveSettings();
    GtkWidget* controls = show(SimulatorSettings::create(sidecar));
    GtkWidget* guard = find(controls, "simulator-guard-command");
    ASSERT_TRUE(guard);
    // The focus is put on the field so that moving it elsewhere later counts as leaving the field.
    gtk_widget_grab_focus(guard);
    const std::string before = readFile(settingsFile());
    const std::string path = "/usr/local/bin/guard";
    // Each prefix of the path is set as a separate text, with the loop run once after each, so a
    // save on every change would show in the file.
    for (std::size_t length = 1; length <= path.size(); ++length) {
        gtk_editable_set_text(GTK_EDITABLE(guard), path.substr(0, length).c_str());
        settle(1);
    }
    EXPECT_EQ(readFile(settingsFile()), before) << "no half-typed path is saved";
    EXPECT_EQ(sidecar->simulatorGuardCommand().get(), "");
    // Emitting "activate" stands for pressing Return.
    g_signal_emit_by_name(guard, "activate");
    EXPECT_EQ(simulators()["guardCommand"].string(), path);

    // A relative path stays in the field and out of every save.
    gtk_editable_set_text(GTK_EDITABLE(guard), "relative");
    g_signal_emit_by_name(guard, "activate");
    // A picker's save writes the guard path that was committed earlier, not the relative draft
    // still in the field.
    gtk_drop_down_set_selected(GTK_DROP_DOWN(find(controls, "simulator-max-kept")), 1);
    EXPECT_EQ(simulators()["maxKept"].number(), 2);
    EXPECT_EQ(simulators()["guardCommand"].string(), path);
    EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(guard))), "relative");

    // Leaving the field commits as Return does; clearing stores no guard.
    gtk_editable_set_text(GTK_EDITABLE(guard), "");
    // Moving the focus off the empty field commits it, and an empty guard is stored as null.
    gtk_widget_grab_focus(find(controls, "simulator-remove"));
    settle();
    EXPECT_TRUE(simulators()["guardCommand"].isNull());

    // So does leaving the screen.
    gtk_editable_set_text(GTK_EDITABLE(guard), "/opt/guard");
    // Hiding the controls commits the draft as well; the check runs right after, with no wait.
    gtk_widget_set_visible(controls, FALSE);
    EXPECT_EQ(simulators()["guardCommand"].string(), "/opt/guard");
}

TEST_F(AgentAccessControls, RemovalAsksFirstAndWaitsWhileBusy)
{
    startWith("[]");
    std::vector<GtkWidget*> alerts;
    // The hook collects every dialog the controls present, so the test can count them and answer
    // them itself.
    GtkWidget* controls = show(SimulatorSettings::create(sidecar, { .presentAlert = [&](GtkWidget* dialog) {
        alerts.push_back(dialog);
        gtk_window_present(GTK_WINDOW(dialog));
    } }));
    GtkWidget* remove = find(controls, "simulator-remove");
    ASSERT_TRUE(remove);
    EXPECT_EQ(textOf(remove), "Remove Lumora simulators");

    // A running QC job makes the Remove button insensitive, and it is sensitive again when the run
    // ends.
    sidecar->running().set(true);
    EXPECT_FALSE(sensitive(remove)) << "insensitive during a QC run";
    sidecar->running().set(false);
    ASSERT_TRUE(sensitive(remove));

    g_signal_emit_by_name(remove, "clicked");
    ASSERT_EQ(alerts.size(), 1u);
    AdwMessageDialog* dialog = ADW_MESSAGE_DIALOG(alerts[0]);
    EXPECT_STREQ(adw_message_dialog_get_heading(dialog), "Remove Lumora simulators?");
    EXPECT_STREQ(adw_message_dialog_get_body(dialog), "Only Lumora's own temporary simulators will be shut down and deleted.");
    EXPECT_EQ(adw_message_dialog_get_response_appearance(dialog, "remove"), ADW_RESPONSE_DESTRUCTIVE);
    // A second click while the first confirmation is still open presents no new dialog.
    g_signal_emit_by_name(remove, "clicked");
    EXPECT_EQ(alerts.size(), 1u) << "one confirmation at a time";
    // Cancelling starts no maintenance; settle gives a wrongly started one time to log itself.
    adw_message_dialog_response(dialog, "cancel");
    settle(20);
    EXPECT_TRUE(maintenance().empty());

    g_signal_emit_by_name(remove, "clicked");
    ASSERT_EQ(alerts.size(), 2u);
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(alerts[1]), "remove");
    // Waits both for the removal to be logged and for the Sidecar to be idle, then settles so that
    // any further call would show.
    ASSERT_TRUE(waitFor([&] { return !maintenance().empty() && !sidecar->isBusy(); }));
    settle(20);
    EXPECT_EQ(maintenance(), std::vector<std::string> { "ios-simulator remove" });
}
