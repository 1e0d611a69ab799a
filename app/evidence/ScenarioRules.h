#pragma once

// The pure parts of the board scenarios of a QA evidence run (B9 to B20): the page scripts of the
// linked scroll, the tests a wait repeats (the collapsed toolbar, the scrolled panes, the 20-pane
// stress board), the fixture target that describes the planted-faults pane and its address, the
// posture and appearance lists, and the stress readout. No toolkit and no clock: the scenarios
// (PhaseOneScenarios, PhaseTwoScenarios, WorkspaceScenarios) read the live state and ask here.

#include "app/evidence/QAError.h"
#include "core/base/JSON.h"
#include "core/base/UUID.h"
#include "core/boards/Pane.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora::ScenarioRules {

// MARK: Linked scroll (B11)

// The first pane claims scroll leadership and scrolls to 40 % of its range.
constexpr std::string_view scrollScript = "window.__lmNative.claim();scrollTo(0,(document.scrollingElement.scrollHeight-innerHeight)*0.4);true";
constexpr double scrolledProgress = 0.4;
constexpr double progressTolerance = 0.005;
constexpr int videoSteps = 50;

// Step `step` of the video's sweep: step / 100 + 0.2 in its shortest round-trip form ("0.2",
// "0.21000000000000002", …, "0.69").
std::string stepFraction(int step);
std::string stepScript(int step);

// The probe's "progress" (0 when missing or not a number) lies strictly within the tolerance of
// 40 %.
bool scrolledIntoPlace(const JSON& metrics);

// MARK: Collapsed toolbar (B10)

// The probe's "height" when it is a number.
std::optional<double> measuredHeight(const JSON& metrics);
// The page measures exactly the large viewport's height; two unknowns agree too.
bool collapseHolds(std::optional<double> measured, std::optional<double> expected);

// MARK: Device conditions (B13)

struct PostureRow {
    std::string_view posture;
    std::string_view label; // in the board's name ("Duo · <label>") and the capture's ("B13-duo-<label>")
};
constexpr std::array<PostureRow, 3> duoPostures { { { "closed", "closed" }, { "open", "open" }, { "half-open-tabletop", "tabletop" } } };

// MARK: Planted faults (B14)

constexpr std::string_view plantedFaultsTargetID = "r8-faults-standalone";
constexpr std::string_view missingFixtureRootText = "QA requires the repository fixture directory";
constexpr int fixtureErrorCode = 14;
constexpr std::size_t resolveEntries = 8;
constexpr std::size_t minimumFindings = 5;

struct FixtureTarget {
    // Device, posture, orientation, OS version, browser, browser version, layout, toolbar mode;
    // an entry that is not a string reads as empty.
    std::array<std::string, resolveEntries> resolve;
    // The page, relative to the folder of the fixture page; empty when absent or not a string.
    std::string page;

    // A fresh pane of the six identity entries, with the target's orientation and toolbar mode.
    Pane pane() const;
};

// The first element of the root's "targets" whose "id" is the planted-faults target. None is
// code 14 without a text; a "resolve" of fewer than eight entries is the set-up error.
QAExpected<FixtureTarget> plantedFaultsTarget(const JSON& root);

// The fixture page's address with its last path component replaced by `page` ("" leaves the
// folder). An address without a scheme, host and path is the set-up error.
QAExpected<std::string> siblingPageURL(std::string_view fixtureURL, std::string_view page);

// MARK: Bad input and 20 panes (B19)

// The ruler page on a loopback port nothing listens on, so that its load is refused. Not port
// 1: the engine blocks that port without trying it, so the refused connection would never be
// seen (the page is left blank and no load fails).
std::string closedAddress(std::uint16_t port);
constexpr std::string_view corruptBoardText = "{not JSON}";
constexpr std::string_view corruptLoadedText = "Corrupt board unexpectedly loaded";
constexpr int corruptBoardCode = 19;
constexpr std::size_t stressPanes = 20;

// A stress pane is ready once its probe names the fixture page exactly (neither the loading flag
// nor a width counts here).
bool stressPaneReady(const JSON& metrics, std::string_view url);

struct StressCounts {
    std::size_t panes = 0;
    std::size_t runtimes = 0;
    std::size_t hidden = 0; // runtimes whose web view is not visible
    std::size_t visible = 0; // panes whose card is on screen
};
// {"alive": true, "hiddenRenderingCount", "paneCount", "panes": [{"id", "page"}], "runtimeCount",
// "visibleCount"}; ids upper case, a page that is not an object as {}.
JSON stressReadout(const StressCounts& counts, const std::vector<std::pair<UUID, JSON>>& panes);

// MARK: Appearance (B20)

constexpr std::array<std::string_view, 2> appearanceModes { "light", "dark" };

}
