#pragma once

// The real-Safari render job: one page rendered in real iOS Safari inside an owned simulator,
// answered with one result record. A straight sequence on the calling thread: check the job, take
// the provider lock, fix the deadline, fetch the page once on this machine, choose a device type
// and runtime, take or create a pool simulator and boot it, set its appearance, prepare Safari in
// the requested orientation, get this runtime's error-page reference, then open the page and
// screenshot it every 2 s until a screenshot passes the checks (at most two openings). A verified
// screenshot is written atomically as "<id>.png" in the output folder.
//
// Safari is not scripted: there is no DOM, collector, HTTP status or console. The record never
// claims them; its fidelity notes say what the image is and how it was proven.
//
// Phases and their errors:
//   validation (analytics opt-out, URL)                    the error, nothing locked
//   locked preparation (deadline, preflight, choice, paths) the error; the lease released
//   pool (acquire, the working folder)                     the error; the pending file removed
//   simulator work (boot … capture)                        a failure record; the end runs
//   end (touch, clean-up, idle watcher)                    a failure of `touch` is the error
// Deadline: start + min(60 + clamp(timeoutMs / 1000, 1, 900), 900) seconds; every command of the
// job gets at most the time left, none starts after it.
//
// In test runs (LUMORA_TEST_RUN=1) only loopback pages are rendered; the job refuses any other
// before it takes the lock or fetches anything, so a test never reaches another host.
//
// Folders the job makes (the output folder when missing, its working folder) are private (0700).
// Once it holds the lock, the job first removes what jobs and runs killed outright left in the
// temporary folder (see ProviderTemporaryFolders.h).

#include "providers/safari/JobDependencies.h"

#include "core/base/JSON.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumora::IOSSimulatorProvider {

inline constexpr double jobLockTimeout = 30;
inline constexpr double appearanceTimeout = 60;

// MARK: Entry points

// The record of the job: a success, or a failure record for failures once the simulator was
// taken; the error for failures before that, and for a failure of the pool's final touch.
Expected<JSON, ProviderError> render(const JSON& job, const JobDependencies& dependencies);

// The failure record the program prints for an error the job gave back: code and message of the
// error, the analytics note as its only fidelity note.
JSON renderFailureRecord(const ProviderError& error);

// MARK: Building blocks

// The job-scoped runner: `run` with at most the time left until `deadline` on `now`; "Simulator
// render deadline reached" without starting anything once no time is left.
Expected<SimulatorCommandResult, ProviderError> runUntilDeadline(const std::vector<std::string>& arguments, double timeout,
    double deadline, const Dependencies::Run& run, const std::function<double()>& now);

// The job's time limit in seconds for its "timeoutMs" (a whole number; 30000 otherwise):
// 60 + clamp(t / 1000, 1, 900), at most 900.
double renderDeadlineSeconds(const JSON& job);
// clamp(t / 1000, 1, 900): the longest settle wait after a page opening.
double clampedTimeoutSeconds(const JSON& job);

// The expected screen from the resolved pane: its "screen" {w, h} in points (both above 0),
// a tablet when the device id begins with "ipad", and a status column when "cutout.column" has a
// width above 0 and below w and an edge "left" or "right". Nothing without a usable screen.
std::optional<NativeCaptureVerification::LayoutHint> layoutHint(const JSON& resolved, std::string_view device);

// The checks of the URL: "Only http and https URLs can be checked." or, with a user part, "URLs
// containing credentials are not accepted. Use the page's sign-in flow." (invalid_argument).
std::optional<SimulatorProviderError> checkPageURL(const JSON& url);

// The success record's fidelity notes, in order.
JSON::Array successNotes(std::string_view name, std::string_view version, std::string_view udid, std::string_view evidenceNote,
    int status, const JSON& job);

}
