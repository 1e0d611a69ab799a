#pragma once

// The JSON records a QA evidence run writes about the panes of a board: the pane evidence record
// beside every window image, the failure record of qa-failure.json, and the test that a pane
// shows the fixture page. Pure: the caller reads the pane's runtime, when it has one.

#include "core/base/JSON.h"
#include "core/boards/Pane.h"

#include <optional>
#include <string>

namespace lumora {

// What a record reads of a pane's live runtime.
struct PaneRuntimeReading {
    bool loading = false;
    JSON metrics = JSON::emptyObject();
    JSON findings = JSON(JSON::Array {});
    std::optional<std::string> error;
    std::string currentURL;
};

namespace EvidenceRecords {

// {"device", "browser", "posture", "orientation", "keyboardOpen", "shadeSafeAreas", "toolbar" (the
// live toolbar state), "page" (the probe metrics), "findings" (the quirk lens findings)}.
JSON paneEvidence(const Pane& pane, const PaneRuntimeReading& runtime);

// {"device", "url", "metrics", "error", "currentURL"}; a pane without a runtime has {} and empty
// texts.
JSON failureRecord(const Pane& pane, const std::optional<PaneRuntimeReading>& runtime);

// The pane has a runtime that is not loading, whose probe reports exactly `url` and a width.
bool isFixturePaneReady(const std::optional<PaneRuntimeReading>& runtime, const std::string& url);

}

}
