#pragma once

// B21, the linked dual-theme pricing scroll (QA gate "2b"): on a board of its own, a light and
// a dark pane of the default device show the fixture site (the fixture ruler page when the site
// does not answer 200); both pages are primed by scrolling through them and back; the light pane
// claims scroll leadership and jumps to the "pricing" section; once the dark pane has followed
// through linked scrolling, both are probed ("B21-ostrel-pricing.json") and the window captured
// ("B21-ostrel-dual"). The board stays open afterwards, after a failure too. Main thread only.

#include "app/evidence/QATask.h"

#include <memory>

namespace lumora {

class BoardSession;

QATask<void> runQAPricing(std::shared_ptr<BoardSession> session);

}
