#pragma once

// Phase two of the QA evidence run (`runQAPhase2`): B13, B14 and B15 here, then the agent-access
// evidence hook when one is set, then B19 and B20 (WorkspaceScenarios):
//   B13  device conditions a pane simulates: an open keyboard, a landscape pane with shaded safe
//        areas, and the Duo closed, open and in tabletop posture;
//   B14  the quirk lens on the planted-faults page that the fixture target "r8-faults-standalone"
//        describes (device, browser, layout and page), with at least five findings in view;
//   B15  the application's own captures of one pane, of the "Light + Dark" pair and of the
//        "Safari vs Chrome vs Firefox" board, written with their notes into the evidence folder.
// Every board is new and only appended, so the starter boards keep their places. The first error
// ends the phase. Main thread only.

#include "app/evidence/QATask.h"

#include <functional>
#include <memory>
#include <string>

namespace lumora {

class BoardSession;
class LumoraApp;

// The agent-access and Run QC harness that phase two awaits after B15; unset, B19 follows B15
// directly. The application sets it for "--qa-evidence" runs.
using AgentAccessEvidenceHook = std::function<QATask<void>(std::shared_ptr<BoardSession>)>;
AgentAccessEvidenceHook& agentAccessEvidenceHook();

QATask<void> runQAPhase2(LumoraApp& app, std::shared_ptr<BoardSession> session, std::string fixtureURL);

}
