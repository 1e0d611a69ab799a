/*
 * Runs one real-Safari render job from a JSON job description and turns it into one JSON result
 * record. `render` checks the job, takes the provider lock, fixes a deadline, fetches the page,
 * picks a device type and runtime, and takes a pool simulator. Inside `simulatorWork` it boots the
 * simulator, sets appearance and orientation, opens the URL and screenshots it until the checks
 * accept one. Every step below receives `scoped`, a copy of the caller's dependencies whose `run`
 * refuses to outlast the deadline. `AttemptError` decides whether a failed attempt ends the job or
 * only rejects that page opening, and the helpers above `render` build its deadline, layout hint,
 * URL check and notes.
 */
#include "providers/safari/RealSafariRender.h"

#include "providers/safari/ErrorPageReference.h"

#include "providers/base/ProviderDataDirectory.h"
#include "providers/base/ProviderOutput.h"
#include "providers/base/ProviderOutputFolder.h"
#include "providers/base/ProviderTemporaryFolders.h"
#include "providers/preflight/NativePagePreflight.h"
#include "providers/simulator/DeviceTypeMatching.h"
#include "providers/simulator/OwnedSimulators.h"
#include "providers/simulator/ProviderLock.h"
#include "providers/simulator/SimulatorCommandRunner.h"
#include "providers/simulator/SimulatorPool.h"
#include "providers/simulator/SimulatorStatus.h"
#include "providers/webkit/SystemWebKitProviderJob.h"

#include "core/base/AtomicFile.h"
#include "core/base/URLComponents.h"
#include "core/base/UUID.h"
#include "core/scripts/AnalyticsRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <variant>

namespace lumora::IOSSimulatorProvider {

namespace {

namespace NCV = NativeCaptureVerification;

constexpr double defaultTimeoutMilliseconds = 30000;
constexpr double deadlineMargin = 60;
constexpr double longestJob = 900;
constexpr double shortestSettle = 2;
constexpr double retrySeconds = 2;

// Wraps a message as a SimulatorProviderError with its second field false and the code
// `providerFailed` unless another is given.
ProviderError failure(std::string message, std::string_view code = SimulatorProviderError::providerFailed)
{
    return SimulatorProviderError { std::move(message), false, std::string(code) };
}

// An unset variable never matches, and the value must equal `value` exactly, so "1" matches but
// "true" or "01" does not.
bool environmentIs(const char* name, std::string_view value)
{
    const char* set = std::getenv(name);
    return set && value == set;
}

// Why a page opening's attempt failed: the provider's own error (a tool, the deadline, a stop,
// a file) or a check that refused the screenshot.
class AttemptError {
public:
    // Both constructors are implicit so that a provider error and a check's refusal can each be
    // handed to `Unexpected(AttemptError(...))` without a conversion step.
    AttemptError(ProviderError error)
        : m_error(std::move(error))
    {
    }
    AttemptError(NCV::VerificationError error)
        : m_error(std::move(error))
    {
    }

    // A time-out, the deadline, a stop: it ends the job. Anything else rejects the opening.
    bool endsTheJob() const
    {
        // Only a ProviderError whose `simulator()` is true ends the job; a VerificationError never
        // does, so the job opens the page again.
        const ProviderError* provider = std::get_if<ProviderError>(&m_error);
        return provider && provider->simulator();
    }

    ProviderError asProviderError() const
    {
        if (const ProviderError* provider = std::get_if<ProviderError>(&m_error))
            return *provider;
        // A refusal becomes a provider error through `failure`, so it carries the `providerFailed`
        // code and the refusal's description as its message.
        return failure(std::get<NCV::VerificationError>(m_error).describe());
    }

private:
    std::variant<ProviderError, NCV::VerificationError> m_error;
};

// The job's own failure record: ten keys, the analytics note alone among the fidelity notes.
JSON jobFailureRecord(const ProviderError& error, double loadMilliseconds)
{
    // Differs from `renderFailureRecord` only by "loadMs", the milliseconds spent since the job's
    // start.
    return failureRecord(error.describe(), error.code())
        .with("fidelityNotes", JSON::array({ JSON(AnalyticsRules::nativeSafariNote) }))
        .with("loadMs", loadMilliseconds);
}

// Removes a file, ignoring every error.
void removeQuietly(const std::filesystem::path& path)
{
    // The error_code overload reports problems through `ignored` instead of throwing, and a
    // missing file is not an error here.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}

Expected<SimulatorCommandResult, ProviderError> runUntilDeadline(const std::vector<std::string>& arguments, double timeout,
    double deadline, const Dependencies::Run& run, const std::function<double()>& now)
{
    // Example: the deadline is 10 s away and the timeout is 60, so `run` gets 10. A remaining time
    // of 0 or less fails without starting the command.
    double remaining = deadline - now();
    // Written as `!(remaining > 0)` so that a NaN remaining time also counts as no time left.
    if (!(remaining > 0))
        return Unexpected(failure("Simulator render deadline reached"));
    return run(arguments, std::min(remaining, timeout));
}

double clampedTimeoutSeconds(const JSON& job)
{
    // Example: no "timeoutMs" gives 30000 and so 30 s; 500 gives 0.5 s, raised to 1; 2,000,000
    // gives 2000 s, lowered to 900.
    double milliseconds = wholeNumber(job["timeoutMs"]).value_or(defaultTimeoutMilliseconds);
    return std::clamp(milliseconds / 1000, 1.0, longestJob);
}

double renderDeadlineSeconds(const JSON& job)
{
    // Example: the default 30 s gives 90; 900 gives 960, capped at 900, so the clamp on
    // `longestJob` bounds the whole job and not only the settle wait.
    return std::min(deadlineMargin + clampedTimeoutSeconds(job), longestJob);
}

std::optional<NCV::LayoutHint> layoutHint(const JSON& resolved, std::string_view device)
{
    // The screen must have numeric "w" and "h", both finite and above 0; anything else gives no
    // hint at all, not a partial one.
    const JSON& screen = resolved["screen"];
    if (!screen["w"].isNumber() || !screen["h"].isNumber())
        return std::nullopt;
    double w = screen["w"].number(), h = screen["h"].number();
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    NCV::LayoutHint hint;
    hint.tablet = device.starts_with("ipad");
    hint.screenWidth = w;
    hint.screenHeight = h;
    // Example: w 390 and a column width 39 on the right give a fraction of 0.1 and a rect 0.9, 0,
    // 0.1, 1 in fractions of the screen. An edge other than "left" or "right" leaves the status
    // column unset.
    const JSON& column = resolved["cutout"]["column"];
    if (column["width"].isNumber() && column["width"].number() > 0 && column["width"].number() < w) {
        const std::string& edge = column["edge"].string();
        double fraction = column["width"].number() / w;
        if (edge == "left")
            hint.statusColumn = NCV::Rect { 0, 0, fraction, 1 };
        else if (edge == "right")
            hint.statusColumn = NCV::Rect { 1 - fraction, 0, fraction, 1 };
    }
    return hint;
}

std::optional<SimulatorProviderError> checkPageURL(const JSON& url)
{
    // Non-strings, unparsable URLs, a missing or empty host and schemes other than http and https
    // all get this same message.
    const SimulatorProviderError notWeb { "Only http and https URLs can be checked." };
    if (!url.isString())
        return notWeb;
    auto parts = URLComponents::parse(url.string());
    if (!parts || !parts->scheme || !parts->host || parts->host->empty())
        return notWeb;
    std::string scheme = NativePagePreflight::lowercased(*parts->scheme);
    if (scheme != "http" && scheme != "https")
        return notWeb;
    // Any user part is refused, even one with only a user name, and its code is `invalidArgument`
    // rather than the default.
    if (parts->userinfo)
        return SimulatorProviderError { "URLs containing credentials are not accepted. Use the page's sign-in flow.", false,
            std::string(SimulatorProviderError::invalidArgument) };
    return std::nullopt;
}

JSON::Array successNotes(std::string_view name, std::string_view version, std::string_view udid, std::string_view evidenceNote,
    int status, const JSON& job)
{
    // Nine notes always come first, in this order, and the verifier's own evidence note is the
    // seventh. The two notes that follow are added only when the job asks for something this
    // provider cannot do.
    JSON::Array notes {
        JSON(AnalyticsRules::nativeSafariNote),
        JSON("Real iOS Safari on " + std::string(name) + ", iOS " + std::string(version) + "; simulator " + std::string(udid) + "."),
        JSON("Real Safari chrome and native screen/DPR; catalogue toolbar, keyboard and layout selections are not forced."),
        JSON("nativeChromeScreenshot is the whole native Safari screen including browser bars; a page-only screenshot is unavailable. "
             "Do not add catalogue chrome to this image."),
        JSON("Safari DOM access is unavailable, so the scroll warm-up and reveal-animation checks cannot be performed by this provider."),
        JSON("No Safari Web Inspector/WebDriver collector is connected. HTTP status, final URL, DOM, console and failed requests are "
             "unavailable; collected is null. Host remote-automation permissions are never changed by this provider."),
        JSON(std::string(evidenceNote)),
        // The page was fetched on this machine, which is no Mac here.
        JSON("Linux HTTP preflight returned " + decimalText(status)
            + "; visible response markers matched native page pixels, and the page area did not match this runtime's controlled "
              "closed-port reference."),
        JSON("loadMs is elapsed capture and pixel-verification time, not a load-event measurement."),
    };
    // Only a JSON boolean true counts; a string such as "true" adds no note.
    if (job["fullPage"].isBool() && job["fullPage"].boolean())
        notes.push_back(JSON("Full-page capture unavailable: screenshot contains the visible simulator screen."));
    const JSON& waitFor = job["waitFor"];
    // The wait note appears once even when both a selector and network idle are asked for.
    if (waitFor["selector"].isString() || (waitFor["network_idle"].isBool() && waitFor["network_idle"].boolean()))
        notes.push_back(JSON("Selector and network-idle waits unavailable without a Safari DOM connection."));
    return notes;
}

JSON renderFailureRecord(const ProviderError& error)
{
    return failureRecord(error.describe(), error.code()).with("fidelityNotes", JSON::array({ JSON(AnalyticsRules::nativeSafariNote) }));
}

Expected<JSON, ProviderError> render(const JSON& job, const JobDependencies& caller)
{
    // 1–2. What needs nothing: the analytics opt-out and the page's address.
    const JSON& blockAnalytics = job["blockAnalytics"];
    // A missing or non-boolean "blockAnalytics" is refused as well as true, so only an explicit
    // false gets past this check.
    if (!blockAnalytics.isBool() || blockAnalytics.boolean())
        return Unexpected(failure("Real Safari cannot block analytics. Explicitly set block_analytics:false to opt out; Analytics not "
                                  "blocked in real Safari"));
    if (auto refused = checkPageURL(job["url"]))
        return Unexpected(ProviderError(*refused));
    const std::string url = job["url"].string();
    // Before the lock and the fetch: a test run never reaches a host outside this machine.
    if (environmentIs("LUMORA_TEST_RUN", "1") && !AnalyticsRules::isLoopback(url))
        return Unexpected(failure("Simulator tests require a loopback fixture URL"));

    // 3. One simulator job at a time on this machine.
    std::optional<JobLease> lease;
    // The lease lives in the optional until `render` returns, so the lock covers every step below,
    // including the final touch and clean-up.
    if (caller.serializeJobs) {
        auto taken = lockProvider(dataDirectory() / providerLockName, jobLockTimeout);
        if (!taken)
            return Unexpected(taken.error());
        lease.emplace(std::move(*taken));
    }
    // What jobs and runs killed outright left in the temporary folder.
    removeAbandonedTemporaryFolders();

    // 4–6, 11–14. The deadline, and what the job asks for.
    const double start = caller.now();
    // `start` is read only after the lock is held, so time spent waiting for the lock does not
    // count against the deadline.
    const double deadline = start + renderDeadlineSeconds(job);
    const double settleLimit = clampedTimeoutSeconds(job);
    // A missing or non-object "target" or "resolved" becomes an empty object, so the lookups below
    // read absent members instead of failing.
    const JSON target = job["target"].isObject() ? job["target"] : JSON::emptyObject();
    const JSON resolved = job["resolved"].isObject() ? job["resolved"] : JSON::emptyObject();
    const std::string device = target["device"].isString() ? target["device"].string() : "";
    const std::optional<NCV::LayoutHint> hint = layoutHint(resolved, device);
    const std::optional<std::string> os = resolved["selection"]["os"].isString()
        ? std::optional<std::string>(resolved["selection"]["os"].string())
        : std::nullopt;

    // 5. What every step below gets: the runner bound to the deadline, no lock of its own, no
    // watcher, the expected screen.
    JobDependencies scoped = caller;
    // The wrapper captures `caller.run` by value. Binding to `scoped.run` would make the new
    // runner call itself.
    scoped.run = [deadline, run = caller.run, now = caller.now](const std::vector<std::string>& arguments, double timeout) {
        return runUntilDeadline(arguments, timeout, deadline, run, now);
    };
    scoped.serializeJobs = false;
    scoped.startWatcher = [] {};
    scoped.layoutHint = hint;

    // 7. The page, fetched once on this machine, before any simulator work.
    auto page = caller.preflight(url);
    // A failed fetch returns before any simulator command, so an unreachable page costs no boot.
    if (!page)
        return Unexpected(ProviderError(page.error()));

    // 9–10. The output names and the orientation.
    const JSON& outDir = job["outDir"];
    const JSON& id = target["id"];
    // "outDir" must be an absolute path with no NUL byte, and the target id must pass
    // `isValidTargetID`, because both become parts of file paths below.
    if (!id.isString() || !isValidTargetID(id.string()) || !outDir.isString() || !outDir.string().starts_with('/')
        || outDir.string().find('\0') != std::string::npos)
        return Unexpected(failure("Invalid output directory or target id"));
    // A missing orientation means portrait; any other value than the two named is refused.
    const std::string orientation = target["orientation"].isString() ? target["orientation"].string() : "portrait";
    if (orientation != "portrait" && orientation != "landscape")
        return Unexpected(failure("Simulator orientation must be portrait or landscape"));

    // 15–17. The device type and the runtime.
    auto offered = inventory(scoped, true);
    if (!offered)
        return Unexpected(offered.error());
    auto deviceType = matchingDeviceType(offered->deviceTypes, device, resolved);
    // A match without a string "identifier" counts as no match, because the identifier is passed
    // on to `acquireSimulator`.
    if (!deviceType || !(*deviceType)["identifier"].isString())
        return Unexpected(failure("No installed iOS simulator device type matches " + device));
    auto runtime = matchingRuntime(offered->runtimes, os);
    if (!runtime || !(*runtime)["identifier"].isString())
        return Unexpected(failure("No available iOS simulator runtime matches OS " + os.value_or("requested")));

    // 18–19. The output folder (made private where missing) with its links resolved; the
    // screenshot never goes through a symbolic link.
    auto folder = realOutputFolder(normalisedOutputFolder(outDir.string()));
    if (!folder)
        return Unexpected(ProviderError(folder.error()));
    const std::filesystem::path finalFile = *folder / (id.string() + ".png");
    // A dot-prefixed name with a random UUID keeps two jobs on the same folder from sharing a
    // pending screenshot.
    const std::filesystem::path pendingFile = *folder / ("." + id.string() + "-" + UUID::random().string() + ".pending");
    // Checked here before the simulator is taken; `writeFileAtomically` later writes to this same
    // path.
    if (isSymbolicLink(finalFile))
        return Unexpected(failure("Screenshot destination cannot be a symbolic link"));

    // 20–22. The pool's simulator, and the job's working folder.
    const PoolSettings settings = loadPoolSettings();
    auto pool = loadPool(scoped);
    if (!pool)
        return Unexpected(pool.error());
    // When the device type has no name, the requested device id is used, and "unknown" stands in
    // for a missing runtime version; both feed the notes and the reference key.
    const std::string name = (*deviceType)["name"].isString() ? (*deviceType)["name"].string() : device;
    const std::string version = (*runtime)["version"].isString() ? (*runtime)["version"].string() : "unknown";
    auto entry = acquireSimulator(name, (*deviceType)["identifier"].string(), (*runtime)["identifier"].string(), version, scoped, *pool);
    if (!entry) {
        removeQuietly(pendingFile);
        return Unexpected(entry.error());
    }
    // A fresh name under the temporary directory, removed in full at the end whatever the outcome.
    const std::filesystem::path work = temporaryDirectory() / temporaryFolderName(jobFolderPrefix);
    if (auto made = createPrivateFolders(work); !made) {
        removeQuietly(pendingFile);
        // The simulator was already acquired, so the idle watcher is started on this early return
        // too.
        caller.startWatcher();
        return Unexpected(ProviderError(made.error()));
    }

    // 23–34. The simulator's work; from here on an error becomes the failure record.
    auto simulatorWork = [&]() -> Expected<JSON, ProviderError> {
        if (auto booted = boot(*entry, settings, scoped, *pool); !booted)
            return Unexpected(booted.error());
        // Theme defaults to light, and the key below becomes e.g. "<version>-dark-landscape". Each
        // runtime, theme and orientation therefore has its own error-page reference.
        const std::string theme = target["theme"].isString() ? target["theme"].string() : "light";
        if (theme != "light" && theme != "dark")
            return Unexpected(failure("Simulator theme must be light or dark"));
        if (auto set = runChecked({ "simctl", "ui", entry->udid, "appearance", theme }, scoped, true, appearanceTimeout); !set)
            return Unexpected(set.error());
        if (auto oriented = scoped.orient(entry->udid, orientation, work, scoped); !oriented)
            return Unexpected(oriented.error());
        auto reference = scoped.reference(entry->udid, version + "-" + theme + "-" + orientation, work, scoped);
        if (!reference)
            return Unexpected(reference.error());

        const double captureStart = scoped.now();
        // Example: "waitFor.ms" 5000 gives a 5 s settle; none gives 0, raised to the 2 s minimum.
        const double settle = std::max(wholeNumber(job["waitFor"]["ms"]).value_or(0) / 1000, shortestSettle);
        std::optional<AttemptError> last;
        // At most two openings. Each opening sleeps once, then screenshots every `retrySeconds`
        // until a screenshot passes or `pollDeadline` passes.
        for (int opening = 0; opening < 2; ++opening) {
            if (auto opened = runChecked({ "simctl", "openurl", entry->udid, url }, scoped, true, openURLTimeout); !opened)
                return Unexpected(opened.error());
            // The sleep is the smallest of the settle cap, the time left minus 1 s (never below 0)
            // and the settle. Example: cap 30, 80 s left, settle 5 gives 5.
            scoped.sleep(std::min({ settleLimit, std::max(deadline - scoped.now() - 1, 0.0), settle }));
            // Polling gets `readinessTimeout` seconds after the settle, but never past the job's
            // deadline.
            const double pollDeadline = std::min(scoped.now() + scoped.readinessTimeout, deadline);
            for (;;) {
                bool screenshotFailed = false;
                auto attempt = [&]() -> Expected<NCV::Evidence, AttemptError> {
                    auto shot = runChecked({ "simctl", "io", entry->udid, "screenshot", "--type=png", pendingFile.string() }, scoped, true,
                        screenshotTimeout);
                    if (!shot) {
                        screenshotFailed = true;
                        return Unexpected(AttemptError(shot.error()));
                    }
                    auto data = readFileBytes(pendingFile);
                    if (!data)
                        return Unexpected(AttemptError(ProviderError(data.error())));
                    // Both checks read the same bytes. The general check proves Safari shows the
                    // URL's host; `verifyPage` then proves the page area shows the page's words
                    // and not the error page.
                    auto evidence = scoped.verify(*data, url, *reference, hint);
                    if (!evidence)
                        return Unexpected(AttemptError(evidence.error()));
                    if (auto shown = scoped.verifyPage(*data, *page, *reference, hint); !shown)
                        return Unexpected(AttemptError(shown.error()));
                    // A screenshot verified after the deadline is not written, so "<id>.png"
                    // exists only for a result proven in time.
                    if (!(scoped.now() < deadline))
                        return Unexpected(AttemptError(failure("Native Safari verification exceeded render deadline")));
                    // The final file is written from the verified bytes, not renamed from the
                    // pending file; the pending file stays until the end removes it.
                    if (auto written = writeFileAtomically(finalFile, *data, 0600); !written)
                        return Unexpected(AttemptError(ProviderError(written.error())));
                    return std::move(*evidence);
                };
                auto evidence = attempt();
                if (evidence) {
                    JSON::Array notes = successNotes(name, version, entry->udid, evidence->note, page->status, job);
                    return JSON {
                        { "screenshot", finalFile.string() },
                        { "nativeChromeScreenshot", finalFile.string() },
                        { "httpStatus", nullptr },
                        { "finalUrl", "" },
                        { "loadMs", (scoped.now() - captureStart) * 1000 },
                        { "collected", nullptr },
                        { "console", JSON::Array {} },
                        { "failedRequests", JSON::Array {} },
                        { "fidelityNotes", JSON(std::move(notes)) },
                        { "analyticsBlockedRequests", 0 },
                    };
                }
                last = evidence.error();
                // A failed screenshot command stops polling this opening at once, without waiting
                // out `pollDeadline`.
                if (screenshotFailed || !(scoped.now() < pollDeadline))
                    break;
                scoped.sleep(retrySeconds);
            }
            // `last` is always set here, since every pass of the inner loop that does not return
            // assigns it.
            if (last->endsTheJob())
                return Unexpected(last->asProviderError());
            // A rejected opening: kept for a look when asked, then the page is opened once more.
            if (environmentIs("LUMORA_PROVIDER_DIAGNOSTICS", "1")) {
                // The names run "<id>.rejected-0.png" and "<id>.rejected-1.png", and an existing
                // symbolic link at that name is never written through.
                const std::filesystem::path rejected = *folder / (id.string() + ".rejected-" + decimalText(opening) + ".png");
                if (auto data = readFileBytes(pendingFile); data && !isSymbolicLink(rejected))
                    (void)writeFileAtomically(rejected, *data, 0600);
            }
        }
        // Both openings were rejected; the last refusal becomes the job's error and so its failure
        // record.
        return Unexpected(last->asProviderError());
    };
    auto worked = simulatorWork();
    // A success record is kept as is; any error from the simulator work becomes a failure record
    // with the elapsed milliseconds since `start`.
    JSON record = worked ? *worked : jobFailureRecord(worked.error(), (caller.now() - start) * 1000);

    // 35. The end, whatever happened: the entry marked used (with the caller's runner, outside the
    // deadline), the working folder and the pending file gone, the idle watcher started.
    auto touched = touch(entry->udid, caller, *pool);
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    caller.startWatcher();
    removeQuietly(pendingFile);
    // A failed touch replaces the record, even a success record, with the error.
    if (!touched)
        return Unexpected(touched.error());
    return record;
}

}
