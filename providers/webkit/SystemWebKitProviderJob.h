#pragma once

// RenderJob: a system-WebKit render job (one JSON object on standard input) after every check
// that needs no web engine, with what the later phases of the render take from it.
//
// `RenderJob::check` runs the checks in a fixed order and reports the first that fails, so a job
// with several faults always names the same one:
//    1. "resolved", when present, is an object;
//    2. the pane is built from "target" and the resolved selection;
//    3. the shipped catalogue loads, and the resolved document is presented against it;
//    4. the browser has a user agent;
//    5. "url" is an http or https URL with a host, without credentials, and on a loopback host
//       in test and QA runs;
//    6. "outDir" is absolute and the target id a plain file name;
//    7. the viewport of the toolbar state is a real size, and its capture at 2 pixels per point
//       stays within 60 million pixels;
//    8. the output folder exists (missing folders are made private) and the screenshot file is
//       not a symbolic link;
//    9. the shared collector script can be read and names LumoraCollector;
//   10. the mobile flag is worked out (no failure);
//   12. "analyticsBlocklist", when present, is a list of texts, and the filters to install are
//       known (the job's, or the shipped blocklist's).
// Step 11 (the web view's configuration) and the installation of the filters belong to the
// renderer. Nothing here touches the web engine or a display; the outside world comes in through
// RenderEnvironment, so tests can change it.

#include "core/base/Expected.h"
#include "core/base/JSON.h"
#include "core/base/TestOrQARun.h"
#include "core/boards/Pane.h"
#include "core/resolver/ResolvedPane.h"
#include "providers/webkit/SystemWebKitProviderFailure.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct RenderEnvironment {
    // Only loopback pages may load (test and QA runs).
    bool testOrQARun = false;
    // The shared collector script the render reads.
    std::filesystem::path collectorScript;

    // This process's: isTestOrQARun(), and collectorScriptPath() of its environment and the
    // application's resources.
    static RenderEnvironment current();
};

// LUMORA_QC_COLLECTOR when it is an absolute path (taken as it is, existing or not); otherwise
// "qc/collector.js" in `resources`, the QC runtime root shipped with the application. Without
// resources the path is relative and reading it fails.
std::filesystem::path collectorScriptPath(const ProcessEnvironment& environment,
    const std::optional<std::filesystem::path>& resources);

struct RenderJob {
    // The capture is made at 2 pixels per point; (2w) × (2h) may not exceed this many pixels.
    static constexpr double maxCapturePixels = 60'000'000;
    static constexpr double capturePixelsPerPoint = 2;

    JSON job;
    JSON target;          // "target", or an empty object
    JSON resolvedDocument; // "resolved", or an empty object
    Pane pane;
    ResolvedPane resolved;
    std::string url;        // "url" as the job gives it
    std::string id;         // the target id: the screenshot's base name
    std::filesystem::path outputFolder;   // "outDir", lexically normalised; it exists
    std::filesystem::path screenshotPath; // the real output folder, then id + ".png"
    std::string collectorScript;
    bool mobile = false;
    bool blockAnalytics = true;
    // The URL filters the page is told about and the content rules block; empty without blocking.
    std::vector<std::string> analyticsFilters;
    // The viewport of the requested toolbar state, in points.
    double viewportWidth = 0;
    double viewportHeight = 0;

    static Expected<RenderJob, ProviderFailure> check(const JSON& job, const RenderEnvironment& environment);
};

// MARK: Building blocks

// The watchdog's limit: "timeoutMs" when it is a whole number, else 30000, clamped to 1…120000.
int renderTimeoutMilliseconds(const JSON& job);

// The number when `value` is a finite number without a fraction.
std::optional<double> wholeNumber(const JSON& value);

// Whether `id` can name the output files: one or more of A–Z a–z 0–9 . _ -, and not "." or "..".
bool isValidTargetID(std::string_view id);

// Phone, tablet and foldable families, mobile OSes, iOS browsers and iPhones render as mobile.
bool isMobileTarget(const JSON& target);

}
