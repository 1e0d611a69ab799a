// The agent installer on a scripted runner: one command per client, outcomes from output and
// error text, and the installed clients from installs.json.

#include "app/sidecar/agents/AgentInstaller.h"
#include "tests/agent/ScriptedRunner.h"
#include "tests/support/FixtureServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace lumora;
using namespace lumora::test;
namespace fs = std::filesystem;

namespace {

using Ids = std::set<std::string>;
using Lines = std::vector<std::string>;

// Drives AgentInstaller through ScriptedRunner, which records each command line and environment
// and lets the test end pending commands with chosen output, error text and exit code. The fixture
// makes an installer whose launcher path goes into the command environment. Its installs file
// lives in a private folder that is removed afterwards, or the installer gets no file at all.
// Tests check running, outcomes and installed after each completion, and how a present file
// decides installed over a command's own success.
class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = privateFolder("lumora-installer-test"); }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path installs() const { return m_folder / "installs.json"; }
    void writeInstalls(const std::string& text) { std::ofstream(installs()) << text; }
    std::shared_ptr<AgentInstaller> make(bool withFile = true)
    {
        // The launcher path has a space and an apostrophe and must reach the environment unchanged
        // as LUMORA_QC_LAUNCHER; withFile false passes no installs path at all.
        return AgentInstaller::create([] { return std::string("/x/Team's qc/lumora-qc"); },
            withFile ? std::optional<fs::path>(installs()) : std::nullopt, m_runner.runner());
    }

    fs::path m_folder;
    ScriptedRunner m_runner;
};

}

TEST_F(InstallerTest, OneCommandPerClientAtATime)
{
    auto installer = make();
    installer->run("claude", false);
    // A second run for claude while its command is pending starts nothing, so only two command
    // lines are recorded; the true argument makes codex's run an uninstall.
    installer->run("claude", false);
    installer->run("codex", true);
    ASSERT_EQ(m_runner.commandLines(), (Lines { "mcp install --client claude --skill", "mcp uninstall --client codex" }));
    EXPECT_EQ(m_runner.calls[0].environment, (ProcessEnvironment { { "LUMORA_QC_LAUNCHER", "/x/Team's qc/lumora-qc" } }));
    EXPECT_EQ(installer->running().get(), (Ids { "claude", "codex" }));

    // The first completion ends claude's command: output lines are trimmed and blank ones dropped,
    // so " a \n\n\tb" becomes a and b.
    m_runner.complete(" a \n\n\tb", "", 0);
    EXPECT_EQ(installer->running().get(), Ids { "codex" });
    EXPECT_EQ(installer->outcomes().get().at("claude"), (AgentInstaller::Outcome { true, { "a", "b" } }));
    // No installs.json: the optimistic change stands.
    EXPECT_EQ(installer->installed().get(), Ids { "claude" });

    // Exit 3 with only whitespace on the error stream leaves no text, so the outcome is the
    // generic line naming the exit code.
    m_runner.complete("", "  \n", 3);
    EXPECT_EQ(installer->outcomes().get().at("codex"), (AgentInstaller::Outcome { false, { "Uninstall did not finish (exit 3)." } }));
    installer->run("cursor", false);
    EXPECT_EQ(m_runner.commandLines().back(), "mcp install --client cursor");
    // A failed exit with error JSON adds its message and hint after the plain output lines, and
    // the failed install adds nothing to installed.
    m_runner.complete("done\n", "{\"error\":{\"message\":\"no client\",\"hint\":\"Install Cursor first.\"}}\n", 1);
    EXPECT_EQ(installer->outcomes().get().at("cursor"), (AgentInstaller::Outcome { false, { "done", "no client", "Install Cursor first." } }));
    EXPECT_EQ(installer->installed().get(), Ids { "claude" });

    // Starting again clears only that client's outcome.
    installer->run("claude", false);
    EXPECT_FALSE(installer->outcomes().get().count("claude"));
    EXPECT_TRUE(installer->outcomes().get().count("cursor"));
    // A negative exit code is shown as it is.
    m_runner.complete("", "", -1);
    EXPECT_EQ(installer->outcomes().get().at("claude").lines, Lines { "Install did not finish (exit -1)." });
}

TEST_F(InstallerTest, InstalledClientsFromInstallsFile)
{
    struct Case {
        std::string file;
        Ids installed;
    };
    // Only version number 1 with an object of clients is read, and a key is kept only if it names
    // a known client, so x is dropped. Any value counts, so codex:1 is kept. Version 2, a version
    // string, an array of clients or unparsable text all give none.
    const Case cases[] = {
        { R"({"version":1,"clients":{"claude":{},"x":{}}})", { "claude" } },
        { R"({"version":1,"clients":{"codex":1,"cursor":{}}})", { "codex", "cursor" } },
        { R"({"version":2,"clients":{"claude":{}}})", {} },
        { R"({"version":"1","clients":{"claude":{}}})", {} },
        { R"({"version":1,"clients":["claude"]})", {} },
        { "not json", {} },
    };
    for (const Case& c : cases) {
        writeInstalls(c.file);
        EXPECT_EQ(make()->installed().get(), c.installed) << c.file;
    }
    // A missing file, or an installer given no path, also gives none.
    fs::remove(installs());
    EXPECT_EQ(make()->installed().get(), Ids {});
    EXPECT_EQ(make(false)->installed().get(), Ids {});
}

TEST_F(InstallerTest, TheFileWinsOverAnUnconfirmedInstall)
{
    writeInstalls(R"({"version":1,"clients":{"codex":{}}})");
    auto installer = make();
    installer->run("claude", false);
    m_runner.complete("Registered.", "", 0);
    // With a file present, the successful install of claude does not add it: installed stays as
    // the file lists, codex only.
    EXPECT_EQ(installer->installed().get(), Ids { "codex" });
    // With the second argument false, no hint line is added, only the output.
    EXPECT_EQ(installOutcomeLines(installer->outcomes().get().at("claude"), false, true), Lines { "Registered." });

    writeInstalls(R"({"version":1,"clients":{"codex":{},"claude":{}}})");
    installer->run("claude", false);
    m_runner.complete("Registered.", "", 0);
    const auto& outcome = installer->outcomes().get().at("claude");
    // Once claude is in the file, a successful outcome with the second argument true gains a hint
    // chosen by the third: the install-engines step when false, an example request when true. A
    // failed outcome never gains one.
    EXPECT_EQ(installOutcomeLines(outcome, true, false), (Lines { "Registered.", "Next: click Install engines above" }));
    EXPECT_EQ(installOutcomeLines(outcome, true, true), (Lines { "Registered.", "Try: \"QC http://localhost:3000 on phones\"" }));
    EXPECT_EQ(installOutcomeLines({ false, { "x" } }, true, true), Lines { "x" });
}
