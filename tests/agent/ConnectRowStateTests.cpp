// What each client's row of the Connect section shows, as a table over the installer's and the
// Sidecar's values, and the names by which tools and assistive technology find its parts.

#include "app/agent/ConnectRowState.h"
#include "app/sidecar/Sidecar.h"
#include "tests/core/CatalogueFixture.h"

#include <gtest/gtest.h>

using namespace lumora;
using Note = ConnectRowState::Note;
using Outcome = AgentInstaller::Outcome;

namespace {

// The first entry of the installer's client list; the naming test below shows that index 0 yields
// the claude names, and every install label in the table ends in " Claude Code".
const AgentInstaller::Client& claude() { return AgentInstaller::clients().front(); }

}

// Each row's inputs are given in the order accessOn, enginesReady, running, installed, outcome,
// which are the fields the last test reads back from the models.
TEST(ConnectRowState, FollowsAccessRunningInstalledAndOutcome)
{
    // An Outcome is its success flag followed by the lines to show; the row joins these lines with
    // a newline, so the failed case becomes "partial output\nInstall did not finish (exit 3).".
    const Outcome done { true, { "Registered with Claude Code." } };
    const Outcome failed { false, { "partial output", "Install did not finish (exit 3)." } };
    const Outcome silent { true, {} };
    // One row of the table: a trace name, the inputs, and the state the row must show for them.
    struct Case {
        const char* what;
        ConnectRowState::Inputs inputs;
        bool spinner, uninstallShown, uninstallEnabled;
        const char* installTitle;
        bool installEnabled;
        Note note;
        const char* text;
        bool succeeded;
    };
    // The rows show these rules. Install is enabled only when access is on and nothing runs.
    // Uninstall shows only when installed and is disabled while running. The title becomes
    // Reinstall when installed. An outcome replaces the Installed note. A next-step hint is added
    // only to a successful outcome on an installed client, and it depends on whether the engines
    // are ready. A success with no lines still shows Note::Outcome, with empty text.
    const Case cases[] = {
        { "off, not installed", { false, false, false, false }, false, false, true, "Install", false, Note::None, "", false },
        { "off, installed: Uninstall stays usable", { false, false, false, true }, false, true, true, "Reinstall", false, Note::Installed, "", false },
        { "on, not installed", { true, false, false, false }, false, false, true, "Install", true, Note::None, "", false },
        { "on, installed", { true, false, false, true }, false, true, true, "Reinstall", true, Note::Installed, "", false },
        { "on, running", { true, false, true, false }, true, false, false, "Install", false, Note::None, "", false },
        { "on, running, installed", { true, false, true, true }, true, true, false, "Reinstall", false, Note::Installed, "", false },
        { "confirmed install, engines missing", { true, false, false, true, done }, false, true, true, "Reinstall", true, Note::Outcome,
            "Registered with Claude Code.\nNext: click Install engines above", true },
        { "confirmed install, engines ready", { true, true, false, true, done }, false, true, true, "Reinstall", true, Note::Outcome,
            "Registered with Claude Code.\nTry: \"QC http://localhost:3000 on phones\"", true },
        { "success not confirmed, or an uninstall: no hint", { true, true, false, false, done }, false, false, true, "Install", true,
            Note::Outcome, "Registered with Claude Code.", true },
        { "failure over the installed line", { true, true, false, true, failed }, false, true, true, "Reinstall", true, Note::Outcome,
            "partial output\nInstall did not finish (exit 3).", false },
        { "success without lines", { true, false, false, false, silent }, false, false, true, "Install", true, Note::Outcome, "", true },
    };
    // The same client is used for every row, so only the inputs change what the row shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectRowState state = ConnectRowState::make(claude(), c.inputs);
        EXPECT_EQ(state.showsSpinner, c.spinner);
        EXPECT_EQ(state.showsUninstall, c.uninstallShown);
        // A hidden Uninstall button's enabled flag is not compared, which is why the hidden rows
        // may hold any value there.
        if (c.uninstallShown) {
            EXPECT_EQ(state.uninstallEnabled, c.uninstallEnabled);
        }
        EXPECT_EQ(state.installTitle, c.installTitle);
        EXPECT_EQ(state.installEnabled, c.installEnabled);
        EXPECT_EQ(state.note, c.note);
        EXPECT_EQ(state.outcomeText, c.text);
        // outcomeSucceeded is compared only when an outcome is the note; for the other notes its
        // value is not checked.
        if (c.note == Note::Outcome) {
            EXPECT_EQ(state.outcomeSucceeded, c.succeeded);
        }
        // The label is the title followed by the client's name, for example "Reinstall" becomes
        // "Reinstall Claude Code", whatever the other inputs are.
        EXPECT_EQ(state.installLabel, std::string(c.installTitle) + " Claude Code");
    }
}

TEST(ConnectRowState, NamesEachPartAfterTheClient)
{
    struct Case {
        // Index into AgentInstaller::clients(), whose size is checked before the loop.
        std::size_t client;
        const char *copyName, *copyLabel, *uninstallName, *uninstallLabel, *installName, *resultName, *installedName;
    };
    const Case cases[] = {
        { 0, "agent-copy-command-claude", "Copy Claude Code install command", "agent-uninstall-claude", "Uninstall Claude Code",
            "agent-install-claude", "agent-install-result-claude", "agent-installed-claude" },
        { 1, "agent-copy-command-codex", "Copy Codex install command", "agent-uninstall-codex", "Uninstall Codex", "agent-install-codex",
            "agent-install-result-codex", "agent-installed-codex" },
        { 2, "agent-copy-command-cursor", "Copy Cursor install command", "agent-uninstall-cursor", "Uninstall Cursor",
            "agent-install-cursor", "agent-install-result-cursor", "agent-installed-cursor" },
    };
    // Three clients exactly, so the indices 0 to 2 are valid and no client is left without a row.
    ASSERT_EQ(AgentInstaller::clients().size(), 3u);
    for (const Case& c : cases) {
        // Empty inputs show that the names come from the client alone, not from its state. Each
        // name is "agent-<part>-<id>" and each label is "<verb> <client name>".
        ConnectRowState state = ConnectRowState::make(AgentInstaller::clients()[c.client], {});
        // The trace carries the client's id, so a failure names the row it came from.
        SCOPED_TRACE(state.clientID);
        EXPECT_EQ(state.copyName, c.copyName);
        EXPECT_EQ(state.copyLabel, c.copyLabel);
        EXPECT_EQ(state.uninstallName, c.uninstallName);
        EXPECT_EQ(state.uninstallLabel, c.uninstallLabel);
        EXPECT_EQ(state.installName, c.installName);
        EXPECT_EQ(state.resultName, c.resultName);
        EXPECT_EQ(state.installedName, c.installedName);
    }
}

// The row of one client reads that client's values only.
TEST(ConnectRowState, TakesTheRowsOwnClientFromTheModels)
{
    test::TemporaryFolder temp;
    Sidecar::Options options;
    options.folder = temp.path() / "data";
    // A runtime root inside the temporary folder that the test never fills.
    options.runtimeRoot = temp.path() / "no-qc";
    auto sidecar = Sidecar::create(nullptr, options);
    // Access is switched on for the whole Sidecar, so accessOn is true for every client, as the
    // claude row confirms.
    sidecar->enabled().set(true);
    auto& installer = *sidecar->installer();
    // Each model names a different client: codex is running, claude is installed and cursor has an
    // outcome. Each inputs() call must therefore pick out only its own id.
    installer.running().set({ "codex" });
    installer.installed().set({ "claude" });
    installer.outcomes().set({ { "cursor", Outcome { false, { "no" } } } });

    auto claude = ConnectRowState::inputs(*sidecar, installer, "claude");
    EXPECT_TRUE(claude.accessOn);
    // No engine list has been set yet, so the engines are not ready.
    EXPECT_FALSE(claude.enginesReady);
    EXPECT_FALSE(claude.running);
    EXPECT_TRUE(claude.installed);
    // The outcomes map holds only cursor, so claude has no outcome.
    EXPECT_FALSE(claude.outcome);
    auto codex = ConnectRowState::inputs(*sidecar, installer, "codex");
    EXPECT_TRUE(codex.running);
    EXPECT_FALSE(codex.installed);
    auto cursor = ConnectRowState::inputs(*sidecar, installer, "cursor");
    ASSERT_TRUE(cursor.outcome);
    EXPECT_EQ(cursor.outcome->lines, std::vector<std::string> { "no" });

    // A list in which both chromium and webkit are available is what makes enginesReady true for
    // the same client.
    auto ready = JSON::decode(R"({"engines":[{"id":"chromium","available":true},{"id":"webkit","available":true}]})");
    sidecar->engines().set(*ready);
    EXPECT_TRUE(ConnectRowState::inputs(*sidecar, installer, "claude").enginesReady);
    // The Sidecar is shut down before the temporary folder goes away.
    sidecar->shutdown();
}
