#pragma once

// The agent-access and Run QC evidence of a QA evidence run, awaited by phase two after B15
// through `agentAccessEvidenceHook`. With two Sidecars of its own (never the application's, and
// without services), whose data folders lie in the QA store, it proves in turn:
//   - the agent-access window with access off once the engine listed its engines
//     ("B16-agent-access-off");
//   - that switching access on starts no HTTP listener by itself, then the loopback listener
//     started on request ("B16-agent-access-on");
//   - settings.json with access on, and a connection snippet naming the real launcher;
//   - a Run QC of the planted-faults page with the system-webkit engine whose first target has a
//     screenshot ("B16-run-qc-report" and its report as B16-run-qc-report.json);
//   - the error a Sidecar without its QC runtime shows at once ("B19-sidecar-failed");
// and then writes B16-agent-access-checks.txt. Whatever way it ends, it first switches its
// Sidecars' access off, shuts them down and closes its windows. Main thread only.

#include "app/evidence/QATask.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace lumora {

class BoardSession;
class SidecarLibrary;

struct AgentAccessEvidenceOptions {
    // The application's library as the Sidecars see it: they read its catalogue and boards, and
    // the harness starts nothing that writes them.
    std::shared_ptr<SidecarLibrary> library;
    // The QA store, holding the harness folder.
    std::filesystem::path store;
    // The fixture page ("…/ruler.html"); the planted-faults page lies beside it.
    std::string fixtureURL;
    // The QC runtime root of the main Sidecar; nothing: the application's own.
    std::optional<std::filesystem::path> runtimeRoot;
};

// The harness for the board run's session, with the run's store and fixture page.
QATask<void> runAgentAccessEvidence(std::shared_ptr<BoardSession> session);
QATask<void> runAgentAccessEvidence(AgentAccessEvidenceOptions options);

// Sets `agentAccessEvidenceHook` to the harness, unless it is set already.
void installAgentAccessEvidenceHook();

}
