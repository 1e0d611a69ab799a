// What a QA evidence run reads from its environment: the gate's scenarios, lines and log, the
// folders and the fixture address.
#include "app/evidence/EvidenceSettings.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Every case reads against the same pictures folder, so the default evidence folder can be
// checked.
EvidenceSettings settingsOf(ProcessEnvironment environment)
{
    return EvidenceSettings::read(environment, "/home/u/Pictures");
}

}

TEST(EvidenceSettings, TheGateChoosesScenariosLineAndLog)
{
    using Scenarios = EvidenceSettings::Scenarios;
    struct Case {
        std::optional<std::string> gate;
        Scenarios scenarios;
        std::string line;
        std::string log;
    };
    // Only the exact lower-case gates "2b", "2" and "all" are recognised, and an absent gate
    // counts as "all". An empty or differently cased gate falls back to phase one. Only the
    // pricing gate gets its own log name.
    const Case cases[] = {
        { "2b", Scenarios::Pricing, "PASS B21 ostrel linked dual-theme pricing\n", "qa-evidence-2b.log" },
        { "2", Scenarios::PhaseTwo, "PASS B13 B14 B15 B19 B20\n", "qa-evidence.log" },
        { "all", Scenarios::PhaseOneAndTwo, "PASS B9 B10 B11 B12 B13 B14 B15 B19 B20\n", "qa-evidence.log" },
        { std::nullopt, Scenarios::PhaseOneAndTwo, "PASS B9 B10 B11 B12 B13 B14 B15 B19 B20\n", "qa-evidence.log" },
        { "", Scenarios::PhaseOne, "PASS B9 B10 B11 B12\n", "qa-evidence.log" },
        { "2B", Scenarios::PhaseOne, "PASS B9 B10 B11 B12\n", "qa-evidence.log" },
        { "ALL", Scenarios::PhaseOne, "PASS B9 B10 B11 B12\n", "qa-evidence.log" },
    };
    for (const Case& test : cases) {
        // Fixing the evidence folder at /e makes each expected log path /e joined with the log's
        // name.
        ProcessEnvironment environment { { "LUMORA_EVIDENCE_DIR", "/e" } };
        if (test.gate)
            environment["LUMORA_QA_GATE"] = *test.gate;
        EvidenceSettings settings = settingsOf(environment);
        std::string label = test.gate.value_or("(absent)");
        EXPECT_EQ(settings.scenarios(), test.scenarios) << label;
        EXPECT_EQ(EvidenceSettings::successLine(settings.scenarios()), test.line) << label;
        EXPECT_EQ(settings.logPath(), std::filesystem::path("/e") / test.log) << label;
    }
}

TEST(EvidenceSettings, FoldersAndFixtureAddress)
{
    EvidenceSettings defaults = settingsOf({});
    EXPECT_EQ(defaults.evidenceDirectory, std::filesystem::path("/home/u/Pictures/Lumora/QA"));
    EXPECT_EQ(defaults.fixtureURL(), "http://127.0.0.1:39351/ruler.html");
    EXPECT_EQ(defaults.gate, "all");
    EXPECT_FALSE(defaults.store);

    EvidenceSettings given = settingsOf({ { "LUMORA_EVIDENCE_DIR", "relative/ev" }, { "LUMORA_FIXTURE_URL", "http://127.0.0.1:8/qa/" },
        { "LUMORA_QA_STORE", "/s" } });
    EXPECT_EQ(given.evidenceDirectory, std::filesystem::path("relative/ev")) << "taken unchanged";
    // "/ruler.html" is appended to the base as text, so a base ending in "/" gives a double slash.
    EXPECT_EQ(given.fixtureURL(), "http://127.0.0.1:8/qa//ruler.html") << "joined as text";
    ASSERT_TRUE(given.requireStore());
    EXPECT_EQ(*given.requireStore(), std::filesystem::path("/s"));

    EXPECT_EQ(settingsOf({ { "LUMORA_FIXTURE_URL", "" } }).fixtureURL(), "/ruler.html") << "an empty base is used too";
}

TEST(EvidenceSettings, AnExchangeWithoutAStoreFailsWithItsText)
{
    // An empty LUMORA_QA_STORE is treated the same as an absent one: both fail with the same text
    // and domain.
    for (const ProcessEnvironment& environment : { ProcessEnvironment {}, ProcessEnvironment { { "LUMORA_QA_STORE", "" } } }) {
        auto store = settingsOf(environment).requireStore();
        ASSERT_FALSE(store);
        EXPECT_EQ(store.error().describe(), "QA requires LUMORA_QA_STORE");
        EXPECT_EQ(store.error().domain, "Lumora.QA");
    }
}

TEST(EvidenceSettings, ErrorsWithoutTextDescribeThemselves)
{
    // An error without text, or with empty text, describes itself as its domain followed by
    // "error" and its code.
    EXPECT_EQ(QAError::run(21).describe(), "Lumora.QA error 21");
    EXPECT_EQ(QAError::run(1, "").describe(), "Lumora.QA error 1");
    EXPECT_EQ(QAError::notReady().describe(), "Fixture panes did not become ready");
}
