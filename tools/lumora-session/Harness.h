#pragma once

// The library and board sessions of lumora-session, driven by operations given as JSON objects:
// fake runtimes and device hosts, a manual clock, and after each operation a report of what it
// did (the runtime calls, the saves, the session's fields and board).
//
// An operation is {"op": NAME, "session": N (default 0), ...}. Panes are named by their index on
// the session's board or by their id; boards by their index in the library or by their id.
//   Session operations, by name: open {board}; runtime {pane}; prewarmRuntimes;
//     setPaneVisible {pane, visible, stale}; updateBoard {fields, dropPanes};
//     updatePane {pane, fields}; postureOrientations {device, posture}; goToAddress;
//     normalizedAddress {text}; storeAddress {address}; noteNavigationIntent {pane};
//     noteInput {pane}; scheduleNavigationDeadline; publishSyncState; sync {pane};
//     requestToolbar {state, pane}; replayLinkedProgress {pane}; didCommitNavigation {pane, url};
//     reloadLinked; goBack; goForward; renameBoard {name}; toggleLinking;
//     addPane {deviceID, browserID}; newBoard; duplicateBoard; duplicatePane; toggleDualTheme;
//     removePane; movePane {pane, before} or {pane, by}; rotate; nextFoldPosture;
//     openLatestQCBoard {capturePath, engine, fidelity}; confirmCapture {file, notes}.
//   Driving: set {address, zoom, selectedID, showInspector}; commit {pane, url} (the pane's
//     runtime commits a navigation); advance {ms} (the clock); host {pane, present, inWindow}
//     (a card's device host appears, leaves its window or goes).

#include "app/workspace/BoardSession.h"
#include "app/workspace/Library.h"
#include "app/common/ManualClock.h"
#include "core/base/JSON.h"
#include "tools/lumora-session/FakeRuntime.h"

#include <map>
#include <memory>
#include <vector>

namespace lumora::fake {

class Harness {
public:
    Harness(std::shared_ptr<Library> library, int sessions);
    ~Harness();

    // Runs one operation and returns its report line. A malformed operation reports "error".
    JSON run(const JSON& operation);
    // The report of a session without running anything (the calls made since the last report).
    JSON report(std::string_view op, int session, std::optional<JSON> result = std::nullopt);

    Library& library() { return *m_library; }
    BoardSession& session(int number) { return *m_sessions.at(static_cast<std::size_t>(number)); }
    ManualClock& clock() { return *m_clock; }
    CallLog& log() { return *m_log; }

private:
    JSON sessionFields(BoardSession& session) const;

    std::shared_ptr<Library> m_library;
    std::shared_ptr<ManualClock> m_clock;
    std::shared_ptr<CallLog> m_log;
    std::vector<std::shared_ptr<BoardSession>> m_sessions;
    // The hosts the cards hold, by session and pane.
    std::map<std::pair<int, UUID>, std::shared_ptr<FakeDeviceHost>> m_hosts;
    std::vector<bool> m_saves;
    sigc::connection m_savedConnection;
};

}
