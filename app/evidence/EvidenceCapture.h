#pragma once

// Evidence capture of a QA evidence run: the capture driver photographs a window into the
// evidence folder (`captureWindowImage`), `captureEvidence` adds the pane evidence records of the
// board beside the image, and the waits that know a board's panes show the fixture page. The
// exchange files themselves are CaptureDriverExchange's. Main thread only.

#include "app/evidence/EvidenceRecords.h"
#include "app/evidence/EvidenceSettings.h"
#include "app/evidence/QATask.h"

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumora {

class BoardSession;
class PaneRuntime;

// The run's settings, read from this process's environment on first use.
const EvidenceSettings& evidenceSettings();

// The pane's live runtime as the session holds it, without making one.
std::shared_ptr<PaneRuntime> existingPaneRuntime(const BoardSession& session, const Pane& pane);
// The pane's live runtime, made (and registered on the link bus) when it has none.
std::shared_ptr<PaneRuntime> paneRuntime(BoardSession& session, const Pane& pane);
std::optional<PaneRuntimeReading> readPaneRuntime(const std::shared_ptr<PaneRuntime>& runtime);

// Brings the window forward, waits until it has drawn a frame at the size the X server gives its
// window, lets it rest 0.25 s and has the capture driver write <evidence folder>/<name>.png of it.
QATask<void> captureWindowImage(std::string name, GtkWindow* window);
// Has the capture driver record the window into <evidence folder>/<name>.mp4 while `during`
// runs: `during` starts once the recording has started; when it has ended the driver is asked to
// stop, and its answer to that says whether the video was written. No window is QA error 5.
QATask<void> captureWindowVideo(std::string name, GtkWindow* window, std::function<QATask<void>()> during);
// The board window's image and, once the driver confirmed it, <name>.json with the pane
// evidence record of every pane of the board shown. Before the image the board is framed and
// every pane has drawn (frameBoard, waitForDrawnPanes).
QATask<void> captureEvidence(std::shared_ptr<BoardSession> session, std::string name);

// Shows every pane card of the board wholly inside the visible canvas: the largest zoom, up to the
// one the run asks for, at which they all fit (EvidenceFraming, with each card measured as it is
// built), then the canvas scrolled to them. Checked on the cards as the window lays them out; a
// board that fits at no zoom, or does not settle within 60 s, is QA error 1.
QATask<void> frameBoard(std::shared_ptr<BoardSession> session);
// Until the page of every pane of the board shown has drawn two frames since now (60 s at most,
// else QA error 1). A page that reports its probe has loaded, but a web process that is slow to
// start painting leaves the pane's view blank white for a while after that.
QATask<void> waitForDrawnPanes(std::shared_ptr<BoardSession> session);

// Every pane of the board shown passes `test` on its runtime (made when it has none); tested in
// board order, stopping at the first that fails.
bool everyPaneRuntime(BoardSession& session, const std::function<bool(const PaneRuntime&)>& test);
// Until every pane of the board shown passes `test` (see everyPaneRuntime), `limit` at most.
QATask<void> waitForEveryPane(std::shared_ptr<BoardSession> session, std::function<bool(const PaneRuntime&)> test,
    std::chrono::milliseconds limit = std::chrono::seconds(60));

// Until every pane of the board shown reports `url` (60 s at most), then 0.45 s to settle.
QATask<void> waitForFixturePanes(std::shared_ptr<BoardSession> session, std::string url);
// Appends a board of the one pane (its address the pane's), opens it and waits for it.
QATask<void> openFixtureBoard(std::shared_ptr<BoardSession> session, Pane pane, std::string name);

// The X window number of a toolkit window; nothing off X11.
std::optional<std::uint64_t> x11WindowNumber(GtkWindow* window);

// Writes `value` pretty-printed with sorted keys into the evidence folder.
QAResult writeEvidenceJSON(const std::string& fileName, const JSON& value);

}
