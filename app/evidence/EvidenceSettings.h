#pragma once

// EvidenceSettings: what a QA evidence run reads from its environment, once, when it starts: the
// evidence folder and the QA log in it, the QA store shared with the capture driver, the fixture
// server's address and the QA gate that chooses the scenarios. Pure: the caller passes the
// environment and the user's Pictures folder.

#include "app/evidence/QAError.h"
#include "core/base/TestOrQARun.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

struct EvidenceSettings {
    static constexpr std::string_view defaultFixtureBaseURL = "http://127.0.0.1:39351";
    static constexpr std::string_view pricingGate = "2b";
    static constexpr std::string_view phaseTwoGate = "2";
    static constexpr std::string_view allGate = "all";

    // LUMORA_EVIDENCE_DIR as given, else <Pictures>/Lumora/QA.
    std::filesystem::path evidenceDirectory;
    // LUMORA_QA_GATE, "all" when absent; compared exactly.
    std::string gate;
    // LUMORA_FIXTURE_URL as given (even empty), else the default.
    std::string fixtureBaseURL;
    // LUMORA_QA_STORE as given; nothing when absent.
    std::optional<std::filesystem::path> store;
    // LUMORA_FIXTURE_ROOT as given (the folder of the fixture targets); nothing when absent.
    std::optional<std::filesystem::path> fixtureRoot;

    static EvidenceSettings read(const ProcessEnvironment& environment, const std::filesystem::path& picturesDirectory);

    // The fixture base URL and "/ruler.html", joined as text (a base ending in "/" keeps both
    // slashes).
    std::string fixtureURL() const { return fixtureBaseURL + "/ruler.html"; }
    // The one-line QA log: "qa-evidence-2b.log" for the gate "2b", else "qa-evidence.log".
    std::filesystem::path logPath() const;

    // What the gate runs, and the line a successful run writes.
    enum class Scenarios : std::uint8_t { Pricing, PhaseTwo, PhaseOneAndTwo, PhaseOne };
    Scenarios scenarios() const;
    static std::string_view successLine(Scenarios scenarios);

    // The QA store, or the error every exchange with the capture driver fails with without one.
    QAExpected<std::filesystem::path> requireStore() const;
    static constexpr std::string_view missingStoreText = "QA requires LUMORA_QA_STORE";
};

}
