#pragma once

// Phase one of the QA evidence run, the scenarios B9 to B12 over the starter boards that the
// run's set-up pointed at the fixture page:
//   B9   the "iPhones" and "Safari vs Chrome vs Firefox" boards, and a dark copy of the Duo pane
//        on a board of its own;
//   B10  one default pane on the board "Toolbar states", with its toolbar expanded and the
//        inspector's readout in view, then collapsed once the page measures the large viewport;
//   B11  the "Light + Dark" board scrolled to 40 % through linked scrolling, then a video of the
//        first pane sweeping from 20 % to 69 % with the other following;
//   B12  the "Toolbar states" board again, expanded, with the readout in view.
// Every step waits for what it shows and captures the window; the first error ends the phase.
// Main thread only.

#include "app/evidence/QATask.h"

#include <memory>
#include <string>

namespace lumora {

class BoardSession;

QATask<void> runQAPhaseOne(std::shared_ptr<BoardSession> session, std::string fixtureURL);

}
