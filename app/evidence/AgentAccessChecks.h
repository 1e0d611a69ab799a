#pragma once

// The rules of the agent-access and Run QC evidence: what the harness reads from its sidecars and
// files and when that passes, its places in the QA store, the Run QC selection it writes and the
// checks file it leaves. Pure: the harness (AgentAccessEvidence) feeds it the sidecars' published
// values.

#include "app/evidence/QAError.h"
#include "core/base/JSON.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumora::AgentAccessChecks {

constexpr std::string_view errorDomain = "Lumora.QA.Agent";
constexpr int errorCode = 1;
// What an error of the harness says when the text it was given is empty.
constexpr std::string_view fallbackText = "Agent access evidence failed";
constexpr std::string_view stdioStartedHTTPText = "Enabling stdio unexpectedly started HTTP";
constexpr std::string_view settingsMismatchText = "Agent settings or real CLI path did not match";
constexpr std::string_view missingSidecarText = "Missing-sidecar error was not shown";
constexpr std::string_view badFixtureURLText = "The planted-faults page has no address: the fixture URL is not a URL";

// The one line of the checks file, 134 bytes with its line feed.
constexpr std::string_view checksFileName = "B16-agent-access-checks.txt";
constexpr std::string_view checksText = "PASS B16 exact settings, real connection path, loopback HTTP listener, system-webkit report and "
                                        "screenshot; B19 missing-sidecar error\n";
constexpr std::string_view reportFileName = "B16-run-qc-report.json";

// Window images.
constexpr std::string_view accessOffImage = "B16-agent-access-off";
constexpr std::string_view accessOnImage = "B16-agent-access-on";
constexpr std::string_view runQCImage = "B16-run-qc-report";
constexpr std::string_view sidecarFailedImage = "B19-sidecar-failed";

// The harness folder in the QA store (data folder of the main sidecar), and below it the data
// folder and the empty runtime root of the sidecar whose engine is missing.
constexpr std::string_view folderName = "agent-access-evidence";
constexpr std::string_view failedFolderName = "failed";
constexpr std::string_view missingRuntimeFolderName = "missing-runtime";
struct Places {
    std::filesystem::path folder;
    std::filesystem::path failedFolder;
    std::filesystem::path missingRuntime;
};
Places places(const std::filesystem::path& store);

// The engine list holds enough entries to show the engine started and listed its engines.
constexpr std::size_t minimumEngines = 3;
bool enginesListed(const JSON& engines);

// The client whose connection snippet must name the real launcher.
constexpr std::string_view snippetClient = "Claude Code";

// The Run QC selection.
constexpr std::string_view qcDevice = "iphone-17";
constexpr std::string_view qcBrowser = "safari-ios";
constexpr std::string_view qcTheme = "light";
constexpr std::string_view qcEngine = "system-webkit";
constexpr std::string_view plantedFaultsPage = "faults.html";
// "faults.html" in the folder of the fixture page; an address that is not a URL is the harness's
// error, never a run on something else.
QAExpected<std::string> plantedFaultsURL(std::string_view fixtureURL);

// An error of the harness; an empty text reads as the fallback.
QAError failure(std::string_view text);

// settings.json turned agent access on (the Boolean true, nothing that merely reads as true) and
// the snippet names the launcher path.
QAResult settingsAndLauncherMatch(const JSON& settings, std::string_view snippet, std::string_view launcher);

// The first target of the report was rendered by "system-webkit" and names a screenshot; else the
// error carries the report's text.
QAResult reportHasSystemWebKitScreenshot(const JSON& report, std::string_view reportText);

}
