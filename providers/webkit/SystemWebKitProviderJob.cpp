/*
 * Checks a render job's JSON before any web engine is involved and turns it into a RenderJob, or
 * into the first ProviderFailure met. RenderJob::check reads the job step by step and leaves at
 * the first failing step, so later steps rely on what earlier ones proved, such as url being a
 * string. Test or QA mode and the collector script's path come in through the RenderEnvironment
 * argument. Small helpers read whole numbers, clamp the watchdog timeout, vet target ids and sort
 * mobile targets from desktop ones.
 */
#include "providers/webkit/SystemWebKitProviderJob.h"

#include "providers/base/ProviderOutputFolder.h"

#include "core/base/AtomicFile.h"
#include "core/base/FileError.h"
#include "core/base/ResourceBundle.h"
#include "core/base/URLComponents.h"
#include "core/catalogue/Catalogue.h"
#include "core/resolver/Resolver.h"
#include "core/scripts/AnalyticsRules.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace lumora {

namespace {

constexpr int defaultTimeoutMilliseconds = 30000;
constexpr int maxTimeoutMilliseconds = 120000;

// Builds the error branch that check returns; the code defaults to provider_failed, so only a step
// with a more specific code passes one.
Unexpected<ProviderFailure> refuse(std::string message, std::string_view code = ProviderFailure::providerFailed)
{
    return Unexpected(ProviderFailure { std::move(message), std::string(code) });
}

// A member's text when it is a string, else `fallback`.
std::string textOr(const JSON& value, std::string_view fallback)
{
    return value.isString() ? value.string() : std::string(fallback);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Empty, or nothing but white space and line breaks. The catalogue's agents are ASCII.
bool isBlankText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), isBlank);
}

std::string lowercased(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Nullopt when the address is acceptable, else the failure to report. An address that is not text,
// cannot be parsed, or lacks a scheme or a non-empty host gets the same not-web message as a wrong
// scheme.
std::optional<ProviderFailure> checkURL(const JSON& value, const RenderEnvironment& environment)
{
    static constexpr std::string_view notWeb = "Only http and https URLs can be checked.";
    if (!value.isString())
        return ProviderFailure { std::string(notWeb), std::string(ProviderFailure::providerFailed) };
    auto parts = URLComponents::parse(value.string());
    if (!parts || !parts->scheme || !parts->host || parts->host->empty())
        return ProviderFailure { std::string(notWeb), std::string(ProviderFailure::providerFailed) };
    std::string scheme = lowercased(*parts->scheme);
    if (scheme != "http" && scheme != "https")
        return ProviderFailure { std::string(notWeb), std::string(ProviderFailure::providerFailed) };
    // Any user information counts, even an empty name before "@": sign-in belongs to the site.
    if (parts->userinfo)
        return ProviderFailure { "URLs containing credentials are not accepted. Use the website's sign-in flow.",
            std::string(ProviderFailure::invalidArgument) };
    if (environment.testOrQARun && !AnalyticsRules::isLoopback(value.string()))
        return ProviderFailure { "QA runs require a loopback fixture URL.", std::string(ProviderFailure::providerFailed) };
    return std::nullopt;
}

}

RenderEnvironment RenderEnvironment::current()
{
    return { isTestOrQARun(), collectorScriptPath(processEnvironment(), ResourceBundle::application().root()) };
}

std::filesystem::path collectorScriptPath(const ProcessEnvironment& environment,
    const std::optional<std::filesystem::path>& resources)
{
    // Only an absolute value counts: a relative LUMORA_QC_COLLECTOR is ignored and the bundled
    // path is used.
    if (auto given = environment.find("LUMORA_QC_COLLECTOR"); given != environment.end() && given->second.starts_with('/'))
        return given->second;
    return resources.value_or(std::filesystem::path()) / "qc" / "collector.js";
}

std::optional<double> wholeNumber(const JSON& value)
{
    if (!value.isNumber())
        return std::nullopt;
    double number = value.number();
    // 3.0 passes; 3.5, NaN and infinities do not. The value stays a double so callers can bound it
    // before converting it to an integer.
    if (!std::isfinite(number) || std::trunc(number) != number)
        return std::nullopt;
    return number;
}

int renderTimeoutMilliseconds(const JSON& job)
{
    // Examples: 500000 gives 120000, 0 and -5 give 1, and 2.5 or a string such as "30s" falls back
    // to 30000.
    double timeout = wholeNumber(job["timeoutMs"]).value_or(defaultTimeoutMilliseconds);
    // Clamped as a double first, so a huge value never reaches the conversion.
    return static_cast<int>(std::clamp(timeout, 1.0, static_cast<double>(maxTimeoutMilliseconds)));
}

bool isValidTargetID(std::string_view id)
{
    // A name made only of dots other than these two, such as "...", still passes; a slash or NUL
    // never does, so id + ".png" names a file directly in the output folder.
    if (id.empty() || id == "." || id == "..")
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

bool isMobileTarget(const JSON& target)
{
    // The first match wins, tried in order: family, OS, browser, device. Every comparison is
    // case-sensitive, so a device of "iPhone 15" is not matched by the prefix test.
    const std::string& family = target["family"].string();
    if (family == "phone" || family == "tablet" || family == "foldable")
        return true;
    const std::string& os = target["os"].string();
    if (os == "ios" || os == "ipados" || os == "android")
        return true;
    if (target["browser"].string().find("ios") != std::string::npos)
        return true;
    return target["device"].string().starts_with("iphone");
}

Expected<RenderJob, ProviderFailure> RenderJob::check(const JSON& job, const RenderEnvironment& environment)
{
    // 1. The pane request and the engine's resolved document. A "resolved" that is present but
    // not an object (null included) cannot be the resolver's input.
    JSON target = job["target"].isObject() ? job["target"] : JSON::emptyObject();
    JSON resolvedDocument = JSON::emptyObject();
    // find tells an absent "resolved", which keeps the empty object, from one that is present but
    // null, which is refused.
    if (const JSON* given = job.object().find("resolved")) {
        if (!given->isObject())
            return refuse("resolved must be a JSON object");
        resolvedDocument = *given;
    }

    // 2. The pane.
    const JSON& selection = resolvedDocument["selection"];
    Pane pane(target["device"].string(), selection["posture"].string(), selection["os"].string(),
        target["browser"].string(), selection["version"].string(), selection["layout"].string());
    pane.theme = textOr(target["theme"], "light");
    pane.orientation = textOr(target["orientation"], "portrait");
    pane.keyboardOpen = target["keyboard"].boolean();
    // Any toolbar value other than exactly "collapsed", none included, counts as expanded; the
    // same flag picks the large viewport in step 7.
    bool collapsed = target["toolbar"].string() == "collapsed";
    pane.setCollapsed(collapsed);
    // 9.0e15 stays under 2^53, below which a double holds every integer exactly, so the conversion
    // to int64 is exact; a fractional or larger tabCount leaves the pane's own value.
    if (auto tabs = wholeNumber(target["tabCount"]); tabs && std::fabs(*tabs) <= 9.0e15)
        pane.tabCount = static_cast<std::int64_t>(*tabs);

    // 3. The shipped catalogue and the presentation of the resolved document.
    auto catalogue = Catalogue::bundled();
    if (!catalogue)
        return refuse(catalogue.error().describe());
    ResolvedPane resolved = Resolver::presentation(resolvedDocument, pane, *catalogue);

    // 4. A user agent to load the page with.
    if (isBlankText(resolved.ua()))
        return refuse("This browser has no user agent in the catalogue");

    // 5. The page address.
    if (auto refused = checkURL(job["url"], environment))
        return Unexpected(std::move(*refused));

    // 6. The output folder and the file name. A NUL would silently cut the folder's path short.
    const JSON& outDir = job["outDir"];
    const JSON& id = target["id"];
    if (!outDir.isString() || !outDir.string().starts_with('/') || outDir.string().find('\0') != std::string::npos
        || !id.isString() || !isValidTargetID(id.string()))
        return refuse("Invalid output directory or target id");

    // 7. The viewport of the toolbar state, bounded by the pixels its capture takes.
    Viewport viewport = collapsed ? resolved.large() : resolved.current();
    // For example, 390 × 844 points capture at 780 × 1688 = 1,316,640 pixels; a square of 3873
    // points or more exceeds the 60,000,000 limit.
    double pixels = (capturePixelsPerPoint * viewport.w) * (capturePixelsPerPoint * viewport.h);
    if (!std::isfinite(viewport.w) || !std::isfinite(viewport.h) || !(viewport.w > 0) || !(viewport.h > 0)
        || !(pixels <= maxCapturePixels))
        return refuse("Unavailable catalogue geometry or capture exceeds 60 MP");

    // 8. The output folder, made private where it is missing; the screenshot goes into its real
    // location, and never through a symbolic link.
    std::filesystem::path outputFolder = normalisedOutputFolder(outDir.string());
    auto real = realOutputFolder(outputFolder);
    if (!real)
        return refuse(real.error().describe());
    std::filesystem::path screenshotPath = *real / (id.string() + ".png");
    // Checked on the real folder's path, so an existing link named id + ".png" is refused before
    // anything is written.
    if (isSymbolicLink(screenshotPath))
        return refuse("Screenshot destination cannot be a symbolic link");

    // 9. The shared collector.
    auto collector = readFileBytes(environment.collectorScript);
    if (!collector)
        return refuse(collector.error().describe());
    if (!isValidUTF8(*collector))
        return refuse(environment.collectorScript.string() + ": the collector script is not UTF-8 text");
    if (collector->find("LumoraCollector") == std::string::npos)
        return refuse("Bundled QC collector is invalid");

    // 10. Mobile or desktop.
    bool mobile = isMobileTarget(target);

    // 12. Analytics filters: a given list must be texts even when blocking is off.
    bool blockAnalytics = job["blockAnalytics"].isBool() ? job["blockAnalytics"].boolean() : true;
    const JSON* blocklist = job.object().find("analyticsBlocklist");
    std::vector<std::string> filters;
    if (blocklist) {
        bool texts = blocklist->isArray()
            && std::all_of(blocklist->array().begin(), blocklist->array().end(), [](const JSON& entry) { return entry.isString(); });
        if (!texts)
            return refuse("analyticsBlocklist must contain URL regular expressions");
    }
    // A given list is installed as it is, so an empty list means no filters even with blocking on;
    // without a list the shipped filters are loaded; with blocking off the filters stay empty.
    if (blockAnalytics) {
        if (blocklist) {
            for (const JSON& entry : blocklist->array())
                filters.push_back(entry.string());
        } else {
            auto shipped = AnalyticsRules::filters();
            if (!shipped)
                return refuse(shipped.error().message);
            filters = std::move(*shipped);
        }
    }

    // url is read again from the job, since checkURL has already proved it is a string. The job
    // itself is copied whole, while the pieces built above are moved in.
    return RenderJob {
        .job = job,
        .target = std::move(target),
        .resolvedDocument = std::move(resolvedDocument),
        .pane = std::move(pane),
        .resolved = std::move(resolved),
        .url = job["url"].string(),
        .id = id.string(),
        .outputFolder = std::move(outputFolder),
        .screenshotPath = std::move(screenshotPath),
        .collectorScript = std::move(*collector),
        .mobile = mobile,
        .blockAnalytics = blockAnalytics,
        .analyticsFilters = std::move(filters),
        .viewportWidth = viewport.w,
        .viewportHeight = viewport.h,
    };
}

}
