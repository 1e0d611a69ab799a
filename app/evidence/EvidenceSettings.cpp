/*
 * Turns the process environment into EvidenceSettings, then derives the log file, the scenario set
 * and the PASS line from the QA gate.
 */
#include "app/evidence/EvidenceSettings.h"

namespace lumora {

EvidenceSettings EvidenceSettings::read(const ProcessEnvironment& environment, const std::filesystem::path& picturesDirectory)
{
    EvidenceSettings settings;
    // A variable counts as soon as it is present, so an empty LUMORA_EVIDENCE_DIR or
    // LUMORA_FIXTURE_URL is taken as given rather than replaced by the default.
    auto value = [&](std::string_view name) -> std::optional<std::string> {
        if (auto found = environment.find(name); found != environment.end())
            return found->second;
        return std::nullopt;
    };
    if (auto folder = value("LUMORA_EVIDENCE_DIR"))
        settings.evidenceDirectory = *folder;
    else
        settings.evidenceDirectory = picturesDirectory / "Lumora" / "QA";
    // An absent gate means allGate, so by default phase one and phase two both run.
    settings.gate = value("LUMORA_QA_GATE").value_or(std::string(allGate));
    settings.fixtureBaseURL = value("LUMORA_FIXTURE_URL").value_or(std::string(defaultFixtureBaseURL));
    if (auto store = value("LUMORA_QA_STORE"))
        settings.store = std::filesystem::path(*store);
    if (auto root = value("LUMORA_FIXTURE_ROOT"))
        settings.fixtureRoot = std::filesystem::path(*root);
    return settings;
}

std::filesystem::path EvidenceSettings::logPath() const
{
    // Only the pricing gate writes its own log file, so a pricing run leaves the phase runs' log
    // alone.
    return evidenceDirectory / (gate == pricingGate ? "qa-evidence-2b.log" : "qa-evidence.log");
}

EvidenceSettings::Scenarios EvidenceSettings::scenarios() const
{
    // Gates are compared exactly: "2b" is Pricing, "2" is PhaseTwo and "all" is both phases. Any
    // other text, including an empty or differently cased gate, falls back to PhaseOne.
    if (gate == pricingGate)
        return Scenarios::Pricing;
    if (gate == phaseTwoGate)
        return Scenarios::PhaseTwo;
    if (gate == allGate)
        return Scenarios::PhaseOneAndTwo;
    return Scenarios::PhaseOne;
}

std::string_view EvidenceSettings::successLine(Scenarios scenarios)
{
    // PhaseOne breaks out to the final return, which also covers any value outside the
    // enumerators.
    switch (scenarios) {
    case Scenarios::Pricing:
        return "PASS B21 ostrel linked dual-theme pricing\n";
    case Scenarios::PhaseTwo:
        return "PASS B13 B14 B15 B19 B20\n";
    case Scenarios::PhaseOneAndTwo:
        return "PASS B9 B10 B11 B12 B13 B14 B15 B19 B20\n";
    case Scenarios::PhaseOne:
        break;
    }
    return "PASS B9 B10 B11 B12\n";
}

QAExpected<std::filesystem::path> EvidenceSettings::requireStore() const
{
    // An empty value names no folder either.
    if (!store || store->empty())
        return Unexpected(QAError::run(4, std::string(missingStoreText)));
    return *store;
}

}
