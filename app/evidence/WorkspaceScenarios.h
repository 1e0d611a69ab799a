#pragma once

// The last scenarios of phase two:
//   B19  bad and heavy input: a pane on a refused local address shows its load error, a boards
//        file that is not JSON is set aside and an unreadable board opened in its place, and a
//        board of 20 panes loads every page (its runtimes, hidden and visible panes written to
//        B19-stress-20-panes.json);
//   B20  the board window in the light and then the dark application appearance; the stored
//        preference and the appearance are put back afterwards, also when a step failed.
// Main thread only.

#include "app/evidence/QATask.h"

#include <memory>
#include <string>

namespace lumora {

class BoardSession;
class LumoraApp;

QATask<void> runB19(std::shared_ptr<BoardSession> session, std::string fixtureURL);
QATask<void> runB20(LumoraApp& app, std::shared_ptr<BoardSession> session);

}
