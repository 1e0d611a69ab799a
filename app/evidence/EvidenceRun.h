#pragma once

// EvidenceRun: the frame of the QA evidence run. Launched with "--qa-evidence", the application
// starts it when its first board window is shown (once per process, whatever windows follow).
// The run makes the evidence folder, waits for the board window, points the starter boards at
// the fixture server, runs the scenarios its QA gate chooses, and ends by writing exactly one
// line to the QA log, "PASS …" or "FAIL <why>", and quitting the application: status 0 after a
// PASS, 1 after a FAIL. The line is also written to standard error, so a run whose evidence
// folder cannot be made still says why. A failure also leaves qa-failure.json, the state of
// every pane of the board shown.
//
// The run is one task on the main loop; shutting the application down cancels its waits, which
// ends it through the failure path. Main thread only.

#include "app/evidence/QAError.h"
#include "app/evidence/QATask.h"
#include "core/base/JSON.h"
#include "core/boards/Pane.h"

#include <memory>

namespace lumora {

class BoardSession;
class LumoraApp;

// Starts the run for the session of the board window just shown; does nothing after the first
// call of the process.
void startQAEvidence(LumoraApp& app, const std::shared_ptr<BoardSession>& session);

// The run itself: its errors all end in `failQAEvidence`.
QATask<void> runQAEvidence(LumoraApp& app, std::shared_ptr<BoardSession> session);
// Writes qa-failure.json and the FAIL line, then quits the application with status 1.
void failQAEvidence(LumoraApp& app, BoardSession& session, const QAError& error);
// The failure record of a pane; never makes a runtime.
JSON qaFailureRecord(const BoardSession& session, const Pane& pane);

}
