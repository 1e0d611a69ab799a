// The agent-access harness's checks: the settings as written on disk against the real connection
// snippet, the first target of the Run QC report, the error texts, the planted-faults address
// and the exact checks line.
#include "app/sidecar/agents/AgentConnectionConfig.h"
#include "app/evidence/AgentAccessChecks.h"

#include <gtest/gtest.h>

using namespace lumora;
namespace Checks = AgentAccessChecks;

namespace {

// Builds settings whose agentAccess.enabled holds a value of any JSON type, beside a token and an
// empty simulators object, so the cases differ in that one value.
JSON settingsWith(JSON enabled)
{
    return JSON { { "agentAccess", JSON { { "enabled", std::move(enabled) }, { "token", "T" } } }, { "simulators", JSON::emptyObject() } };
}

// Wraps the targets in a report with a run id, so each case sets only the targets array.
JSON reportWith(JSON::Array targets)
{
    return JSON { { "run_id", "R" }, { "targets", JSON(std::move(targets)) } };
}

}

TEST(AgentAccessChecks, ErrorsCarryTheirDomainAndNeverAnEmptyText)
{
    // With an empty text, failure keeps the domain and code 1 but describes itself with the
    // generic sentence; a non-empty text is described as given.
    QAError error = Checks::failure("");
    EXPECT_EQ(error.domain, "Lumora.QA.Agent");
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.describe(), "Agent access evidence failed");
    EXPECT_EQ(Checks::failure("node: not found").describe(), "node: not found");
}

TEST(AgentAccessChecks, ChecksLineIsExactlyOneLineOf134Bytes)
{
    EXPECT_EQ(Checks::checksText.size(), 134u);
    // find returns the first newline's position, so this holds only when the single newline is the
    // last of the 134 bytes.
    EXPECT_EQ(Checks::checksText.find('\n'), Checks::checksText.size() - 1);
    EXPECT_EQ(Checks::checksText,
        "PASS B16 exact settings, real connection path, loopback HTTP listener, system-webkit report and screenshot; B19 missing-sidecar error\n");
}

TEST(AgentAccessChecks, OnlyTheBooleanTrueAndTheRealLauncherPass)
{
    const std::string launcher = "/opt/lumora/share/lumora/qc/lumora-qc";
    // The passing cases use what connectionSnippet really writes for the check's own client.
    const std::string snippet = connectionSnippet(Checks::snippetClient, launcher);
    struct Case {
        const char* name;
        JSON settings;
        std::string snippet;
        std::string launcher;
        bool passes;
    };
    // Only the boolean true passes, not the string "true" or the number 1. The launcher only needs
    // to appear somewhere in the snippet, yet an empty launcher fails, as does a snippet naming
    // another path.
    const Case cases[] = {
        { "enabled, snippet quotes the launcher", settingsWith(true), snippet, launcher, true },
        { "the launcher inside other text", settingsWith(true), "run " + launcher + " mcp, then restart", launcher, true },
        { "disabled", settingsWith(false), snippet, launcher, false },
        { "the string \"true\"", settingsWith("true"), snippet, launcher, false },
        { "the number 1", settingsWith(1), snippet, launcher, false },
        { "no enabled key", JSON { { "agentAccess", JSON::emptyObject() } }, snippet, launcher, false },
        { "no agentAccess", JSON::emptyObject(), snippet, launcher, false },
        { "another launcher", settingsWith(true), connectionSnippet(Checks::snippetClient, "/usr/bin/lumora-qc"), launcher, false },
        { "an empty launcher", settingsWith(true), snippet, "", false },
    };
    for (const Case& c : cases) {
        QAResult result = Checks::settingsAndLauncherMatch(c.settings, c.snippet, c.launcher);
        EXPECT_EQ(bool(result), c.passes) << c.name;
        // Whichever part mismatched, each failure carries the same settingsMismatchText error.
        if (!result) {
            EXPECT_EQ(result.error(), Checks::failure(Checks::settingsMismatchText)) << c.name;
        }
    }

    // The snippet writes a single quote of the path escaped for the shell, so the path itself is
    // not in it.
    const std::string quoted = "/home/o'neil/qc/lumora-qc";
    EXPECT_FALSE(Checks::settingsAndLauncherMatch(settingsWith(true), connectionSnippet(Checks::snippetClient, quoted), quoted));
}

TEST(AgentAccessChecks, OnlyTheFirstTargetMustBeSystemWebKitWithAScreenshot)
{
    // The shape that passes: engine exactly system-webkit and a non-empty string screenshot.
    const JSON good { { "engine", "system-webkit" }, { "screenshot", "/data/runs/R/shot.png" } };
    struct Case {
        const char* name;
        JSON report;
        bool passes;
    };
    // Only targets[0] is judged: a wrong later target is ignored, a right later target does not
    // rescue a wrong first one, and empty targets or a null report fail.
    const Case cases[] = {
        { "system-webkit with a screenshot", reportWith({ good }), true },
        { "a later target without one", reportWith({ good, JSON { { "engine", "chromium" } } }), true },
        { "an empty screenshot", reportWith({ JSON { { "engine", "system-webkit" }, { "screenshot", "" } } }), false },
        { "no screenshot", reportWith({ JSON { { "engine", "system-webkit" } } }), false },
        { "a screenshot that is not text", reportWith({ JSON { { "engine", "system-webkit" }, { "screenshot", true } } }), false },
        { "another engine", reportWith({ JSON { { "engine", "webkit" }, { "screenshot", "/s.png" } } }), false },
        { "only a later target is right", reportWith({ JSON { { "engine", "chromium" }, { "screenshot", "/s.png" } }, good }), false },
        { "no targets", reportWith({}), false },
        { "no report", JSON(), false },
    };
    for (const Case& c : cases) {
        // The second argument becomes the failure's description, so a failure reports the caller's
        // own text, here a count of failed checks.
        QAResult result = Checks::reportHasSystemWebKitScreenshot(c.report, "2 checks failed");
        EXPECT_EQ(bool(result), c.passes) << c.name;
        if (!result) {
            EXPECT_EQ(result.error().describe(), "2 checks failed") << c.name;
        }
    }
    // An empty failure text falls back to the generic description, as failure("") does.
    EXPECT_EQ(Checks::reportHasSystemWebKitScreenshot(JSON(), "").error().describe(), "Agent access evidence failed");
}

TEST(AgentAccessChecks, PlantedFaultsPageLiesBesideTheFixturePage)
{
    // The last path segment is replaced by faults.html, keeping scheme, host, port and
    // directories; a bare path without scheme and host fails in the agent domain.
    EXPECT_EQ(Checks::plantedFaultsURL("http://127.0.0.1:39351/ruler.html").value_or(""), "http://127.0.0.1:39351/faults.html");
    EXPECT_EQ(Checks::plantedFaultsURL("http://127.0.0.1:4000/qa/ruler.html").value_or(""), "http://127.0.0.1:4000/qa/faults.html");
    auto bad = Checks::plantedFaultsURL("/ruler.html");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().domain, "Lumora.QA.Agent");
}

TEST(AgentAccessChecks, PlacesLieInTheQAStore)
{
    // Each place is a fixed subfolder joined onto the given store path, with failed and
    // missing-runtime nested inside agent-access-evidence.
    auto places = Checks::places("/store");
    EXPECT_EQ(places.folder, "/store/agent-access-evidence");
    EXPECT_EQ(places.failedFolder, "/store/agent-access-evidence/failed");
    EXPECT_EQ(places.missingRuntime, "/store/agent-access-evidence/missing-runtime");
}

TEST(AgentAccessChecks, ThreeListedEnginesAreEnough)
{
    JSON::Array engines;
    // Each round checks the list before adding the next engine, so lists of zero, one and two
    // entries must fail and only the full list of three passes.
    for (const char* id : { "chromium", "webkit", "system-webkit" }) {
        // The streamed size shows which partial list wrongly passed.
        EXPECT_FALSE(Checks::enginesListed(JSON { { "engines", JSON(engines) } })) << engines.size();
        engines.push_back(JSON { { "id", id } });
    }
    EXPECT_TRUE(Checks::enginesListed(JSON { { "engines", JSON(engines) } }));
    // A null document, with no engines key, fails.
    EXPECT_FALSE(Checks::enginesListed(JSON()));
}
