/*
 * Pure helpers for a WebKitGTK render: scheme and content-disposition checks for navigation
 * policy, wait settings read from the job, the JavaScript strings the renderer evaluates in the
 * page, frame-to-layout geometry and viewport-unit values, fidelity notes, chrome decisions, the
 * final result record, and number formatting. Most functions read the job or collected JSON and
 * return text or values with no shared state. RenderPhases is the exception: each mark measures
 * from the previous one, so marks must come in time order. Diagnostics go to standard error only
 * when the environment switch is exactly "1".
 */
#include "providers/webkit/SystemWebKitRenderSteps.h"

#include "core/base/URLComponents.h"
#include "core/scripts/AnalyticsRules.h"
#include "providers/webkit/SystemWebKitProviderJob.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

// trackerScript appends this text after the filter assignment, so the script can read
// window.__lmAnalyticsFilters as soon as it runs.
extern const std::string_view lumora_provider_script_qc_tracker;

namespace lumora {

namespace {

char lower(char c)
{
    // ASCII only; other bytes, including UTF-8 sequences, pass through unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isSpace(char c)
{
    // The six ASCII whitespace characters, tested without depending on locale or on whether char
    // is signed.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// `text` at `position` begins with `word` (lower case), letters compared in any case.
bool startsWithFolded(std::string_view text, std::size_t position, std::string_view word)
{
    // Callers keep position at most text.size(), so the subtraction cannot wrap; a text too short
    // gives false before any character is read.
    if (text.size() - position < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // Only the text side is folded, so word must already be lower case: "ViewPort-Fit" matches
        // "viewport-fit".
        if (lower(text[position + i]) != word[i])
            return false;
    }
    return true;
}

// One text as a JSON string literal in a one-element array: "[\"…\"]".
std::string jsonArrayOf(std::string_view text)
{
    // selectorScript reads element [0] of this array, so the selector reaches the page as an
    // encoded string literal and never as raw script.
    return JSON::array({ JSON(normalizedText(text)) }).encode({ .escapeSlashes = false });
}

// A value from the collector as plain text: numbers in decimal, texts without quotes.
std::string plainText(const JSON& value)
{
    // Null gives "unavailable", 12.5 gives "12.5", true gives "true"; objects and arrays fall
    // through to their JSON encoding.
    switch (value.kind()) {
    case JSON::Kind::Null:
        return "unavailable";
    case JSON::Kind::String:
        return value.string();
    case JSON::Kind::Number:
        return RenderSteps::number(value.number());
    case JSON::Kind::Bool:
        return value.boolean() ? "true" : "false";
    case JSON::Kind::Object:
    case JSON::Kind::Array:
        break;
    }
    return value.encode({ .escapeSlashes = false });
}

}

// MARK: Navigation policy

std::string RenderSteps::scheme(std::string_view uri)
{
    std::size_t colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    std::string scheme;
    for (char c : uri.substr(0, colon)) {
        // Any character outside the scheme set empties the result, so "/path?x=a:b" has no scheme
        // because of its '/'.
        bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!allowed)
            return {};
        scheme += lower(c);
    }
    return scheme;
}

bool RenderSteps::isWebURI(std::string_view uri)
{
    std::string name = scheme(uri);
    return name == "http" || name == "https";
}

bool RenderSteps::mayNavigate(std::string_view uri, bool testOrQARun)
{
    // Any http(s) address may load in a normal run; test and QA runs only allow loopback hosts.
    if (isWebURI(uri))
        return !testOrQARun || AnalyticsRules::isLoopback(std::string(uri));
    std::string name = scheme(uri);
    // data and blob always pass; every other scheme except the about pages below ends in false.
    if (name == "data" || name == "blob")
        return true;
    // about:blank and about:srcdoc, with a query or fragment or without.
    if (name == "about") {
        // scheme() returned "about", so the first colon sits at index 5 and six characters cover
        // the prefix in any case: "ABOUT:blank#x" leaves "blank#x" and then the page "blank". The
        // page name itself is compared case-sensitively.
        std::string_view rest = uri.substr(6);
        std::string_view page = rest.substr(0, rest.find_first_of("?#"));
        return page == "blank" || page == "srcdoc";
    }
    return false;
}

bool RenderSteps::isAttachment(std::string_view contentDisposition)
{
    // Only the disposition type before the first ';' counts, trimmed: "  Attachment ; filename=a"
    // gives "Attachment", which is true; "attachments" fails the size check.
    std::string_view type = contentDisposition.substr(0, contentDisposition.find(';'));
    while (!type.empty() && isSpace(type.front()))
        type.remove_prefix(1);
    while (!type.empty() && isSpace(type.back()))
        type.remove_suffix(1);
    static constexpr std::string_view attachment = "attachment";
    return type.size() == attachment.size() && startsWithFolded(type, 0, attachment);
}

// MARK: Waits

RenderSteps::Waits RenderSteps::waits(const JSON& job)
{
    Waits waits;
    const JSON& given = job["waitFor"];
    // Only a literal boolean true turns on the network-idle wait; a selector that is not a string,
    // or is empty, stays unset.
    waits.networkIdle = given["network_idle"].isBool() && given["network_idle"].boolean();
    if (given["selector"].isString() && !given["selector"].string().empty())
        waits.selector = given["selector"].string();
    waits.milliseconds = wholeNumber(given["ms"]);
    // The selector wait uses the job's timeoutMs, or 30000 ms when wholeNumber gives nothing.
    waits.selectorTimeoutMilliseconds = wholeNumber(job["timeoutMs"]).value_or(30000);
    return waits;
}

// MARK: Page scripts

std::string RenderSteps::trackerScript(const std::vector<std::string>& filters)
{
    JSON::Array list;
    for (const std::string& filter : filters)
        list.push_back(JSON(filter));
    // The filters are assigned before the tracker code so that it finds them defined when it
    // starts.
    return "window.__lmAnalyticsFilters = " + JSON(std::move(list)).encode({ .escapeSlashes = false }) + ";\n"
        + std::string(lumora_provider_script_qc_tracker);
}

std::string RenderSteps::selectorScript(std::string_view selector)
{
    // The double negation makes the script's value a plain boolean, whether or not an element
    // matched.
    return "!!document.querySelector(" + jsonArrayOf(selector) + "[0])";
}

std::string RenderSteps::toolbarScrollScript(bool collapsed)
{
    // The script's value is its last expression, the document's height measured after the scroll
    // to y 200 (collapsed) or y 0.
    return std::string("window.scrollTo(0, ") + (collapsed ? "200" : "0") + "); document.documentElement.getBoundingClientRect().height";
}

std::string RenderSteps::collectorRunScript(std::string_view collector)
{
    // The last expression is the script's result, so the collector source must define
    // LumoraCollector first; the caller receives a JSON string.
    return std::string(collector) + "\nJSON.stringify(LumoraCollector.collect())";
}

// MARK: Layout

bool RenderSteps::asksForCover(std::string_view meta)
{
    static constexpr std::string_view key = "viewport-fit";
    // Tries every position: "viewport-fit" in any case, optional spaces, '=', optional spaces,
    // then text starting with "cover". "width=device-width, Viewport-Fit = COVER" gives true; an
    // occurrence with no '=' moves the search on.
    for (std::size_t start = 0; start + key.size() <= meta.size(); ++start) {
        if (!startsWithFolded(meta, start, key))
            continue;
        std::size_t i = start + key.size();
        while (i < meta.size() && isSpace(meta[i]))
            ++i;
        if (i == meta.size() || meta[i] != '=')
            continue;
        ++i;
        while (i < meta.size() && isSpace(meta[i]))
            ++i;
        if (startsWithFolded(meta, i, "cover"))
            return true;
    }
    return false;
}

double RenderSteps::Layout::layoutHeight() const
{
    // The frame's height scaled to the layout width: frame 390×844 at layout width 980 gives
    // 844*980/390 ≈ 2120.82.
    return frameHeight * layoutWidth / frameWidth;
}

namespace {

// Whole pixels of a length, at least 1; lengths that are not finite give 1.
int wholePixels(double length)
{
    // Rounds, then clamps to 1…100000: 2120.82 gives 2121, 0.3 gives 1, and NaN or infinity give
    // 1.
    return std::isfinite(length) ? static_cast<int>(std::clamp(std::round(length), 1.0, 100000.0)) : 1;
}

}

int RenderSteps::Layout::allocatedWidth() const
{
    return wholePixels(layoutWidth);
}

int RenderSteps::Layout::allocatedHeight() const
{
    return wholePixels(layoutHeight());
}

PageBridge::Values RenderSteps::Layout::units() const
{
    // svh scales the small height by the same ratio (750 at 980/390 gives about 1884.6); vh, lvh
    // and dvh all equal the full layout height.
    double scale = layoutWidth / frameWidth;
    double height = layoutHeight();
    return { { "svh", smallHeight * scale }, { "vh", height }, { "lvh", height }, { "dvh", height } };
}

double RenderSteps::displayScale(double frameWidth, double frameHeight, double workWidth, double workHeight)
{
    static constexpr double margin = 12;
    // A 12-pixel margin on every side, and never above 1: frame 390×844 in an 1280×800 work area
    // gives (800-24)/844 ≈ 0.919.
    double scale = std::min({ 1.0, (workWidth - 2 * margin) / frameWidth, (workHeight - 2 * margin) / frameHeight });
    // A work area smaller than its margins still shows a sliver of the page.
    return std::isfinite(scale) && scale > 0 ? scale : 1.0 / 64;
}

// MARK: Fidelity notes

std::vector<std::string> RenderSteps::initialNotes(bool blockAnalytics, bool mobile, double layoutWidth)
{
    std::vector<std::string> notes {
        "Shipping WebKitGTK; catalogue frame, user agent and GTK colour scheme applied.",
        "Page metrics and checks use the loaded page.",
        "Form controls use GTK styling; iOS Safari draws them differently.",
        "Safe-area env() is not settable on WebKitGTK; device DPR remains the host display DPR.",
        "lvh/vh follow the small frame while bars are expanded; collapsed svh/lvh/dvh use Lumora's viewport-unit emulation.",
        "Layout viewport clientHeight follows the current frame on WebKitGTK; keeping the initial containing block at "
        "viewport.layout.h while collapsed is not settable with WebKitGTK's public API.",
        "WebKitGTK has no real mobile touch emulation; navigator.maxTouchPoints is reported honestly.",
    };
    if (blockAnalytics) {
        notes.emplace_back(AnalyticsRules::blockedNote);
        notes.emplace_back("analyticsBlockedRequests counts blocked resource errors observed by the main document; public WebKit "
                           "has no complete subresource/beacon interception counter.");
    }
    if (mobile) {
        // Truncated toward zero and non-finite widths give 0, so 980.7 is reported as "980".
        double whole = std::isfinite(layoutWidth) ? std::trunc(layoutWidth) : 0;
        notes.push_back("Viewport meta applied by Lumora (layout width " + number(whole == 0 ? 0 : whole)
            + "); mobile scrollbars consume no layout width.");
        notes.emplace_back("Viewport meta initial-scale other than 1 and user-scalable are not emulated.");
    }
    return notes;
}

std::string RenderSteps::warmUpNote(int steps, bool bottomReached)
{
    // The caller supplies only the step count and whether the bottom was reached; the 80 ms,
    // 20-step cap and 300 ms figures are fixed text here.
    return "Capture warm-up: " + std::to_string(steps) + " viewport-height scroll steps at 80 ms, "
        + (bottomReached ? "bottom reached" : "20-step cap reached") + ", returned to top and waited 300 ms.";
}

std::optional<std::string> RenderSteps::fractionalHeightNote(double layoutHeight, const JSON& collected)
{
    // No note for whole or non-finite heights; 2120.82 is reported as "rounded to 2121". When
    // metrics is not an object, the lookups run on JSON::null().
    double rounded = std::round(layoutHeight);
    if (!std::isfinite(layoutHeight) || rounded == layoutHeight)
        return std::nullopt;
    const JSON& metrics = collected["metrics"].isObject() ? collected["metrics"] : JSON::null();
    return "Fractional web view frame height " + number(layoutHeight) + " is rounded to " + number(rounded)
        + " by GTK: observed innerHeight " + plainText(metrics["innerHeight"]) + ", dvh " + plainText(metrics["dvh"])
        + ". These page values are not shimmed.";
}

// MARK: Chrome

bool RenderSteps::drawsChrome(const JSON& job)
{
    // Chrome is drawn unless the job holds a literal false; a missing or non-boolean value draws
    // it.
    return !(job["chrome"].isBool() && !job["chrome"].boolean());
}

bool RenderSteps::wantsUnderlay(std::string_view browserId)
{
    // Case-sensitive substring checks: "safari-ios" gives true, "safari-desktop" and
    // "chrome-android" give false.
    return browserId.find("safari") != std::string_view::npos && browserId.find("desktop") == std::string_view::npos;
}

std::optional<std::string> RenderSteps::themeColorText(const JSON& collected)
{
    // The first entry whose matches is true decides; if its content is not a string, the result is
    // no colour and later entries are not tried.
    for (const JSON& entry : collected["themeColors"].array()) {
        if (!entry["matches"].isBool() || !entry["matches"].boolean())
            continue;
        if (!entry["content"].isString())
            return std::nullopt;
        return entry["content"].string();
    }
    return std::nullopt;
}

std::string RenderSteps::themeColorScript(std::string_view css)
{
    // Encoding a one-element array and reading [0] in the script hands the CSS text over as an
    // escaped string literal; the script returns the browser's computed colour string.
    std::string text = JSON(JSON::Array { JSON(std::string(css)) }).encode();
    // An SVG or XML document has no body to hold the probe: no theme colour then, rather than an
    // exception that would lose the whole render.
    return "(()=>{if(!document.body)return null;const p=document.createElement('i');p.style.cssText='position:fixed;visibility:hidden';p.style.color="
        + text + "[0];document.body.append(p);const c=getComputedStyle(p).color;p.remove();return c})()";
}

// MARK: Result

bool RenderSteps::wantsFullPage(const JSON& job)
{
    return job["fullPage"].isBool() && job["fullPage"].boolean();
}

JSON RenderSteps::result(const JSON& job, Outcome outcome)
{
    // Missing tracker keys take the fallback, so a tracker with no console gives an empty array.
    auto member = [&](std::string_view key, JSON fallback) {
        const JSON& found = outcome.tracker[key];
        return found.exists() ? found : fallback;
    };
    JSON record {
        { "screenshot", outcome.screenshotPath },
        { "httpStatus", outcome.httpStatus ? JSON(*outcome.httpStatus) : JSON() },
        { "finalUrl", outcome.finalURL },
        { "loadMs", outcome.loadMilliseconds },
        { "collected", outcome.collected },
        { "console", member("console", JSON::Array {}) },
        { "failedRequests", member("failedRequests", JSON::Array {}) },
        { "analyticsBlockedRequests", member("analyticsBlockedRequests", 0) },
        { "viewportLayoutFollowsFrame", true },
    };
    // A full-page request still returns the viewport capture: the record flags full page as
    // unavailable, points viewportScreenshot at the same file and adds the note.
    if (wantsFullPage(job)) {
        record = record.with("fullPageUnavailable", true).with("viewportScreenshot", outcome.screenshotPath);
        outcome.notes.emplace_back(fullPageNote);
    }
    // A status at or above the PageBridge minimum adds an error next to the screenshot: 404 gives
    // code "http_404" and "HTTP 404 loading <url>".
    if (outcome.httpStatus && *outcome.httpStatus >= PageBridge::httpErrorStatusMinimum) {
        std::string status = std::to_string(*outcome.httpStatus);
        record = record.with("error", JSON { { "code", "http_" + status }, { "message", "HTTP " + status + " loading " + job["url"].string() } });
    }
    JSON::Array notes;
    // Notes are moved out of outcome, which this function took by value.
    for (std::string& note : outcome.notes)
        notes.push_back(JSON(std::move(note)));
    return record.with("fidelityNotes", JSON(std::move(notes)));
}

// MARK: Text

std::string RenderSteps::number(double value)
{
    // NaN, infinities and -0 all print as "0"; other values use to_chars' shortest round-trip
    // form, e.g. 0.1 gives "0.1", and 64 characters hold any double.
    if (!std::isfinite(value))
        return "0";
    if (value == 0)
        return "0";
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string RenderSteps::rectangle(double x, double y, double width, double height)
{
    // (0, 0, 390, 844) gives "{{0, 0}, {390, 844}}".
    return "{{" + number(x) + ", " + number(y) + "}, {" + number(width) + ", " + number(height) + "}}";
}

void RenderPhases::mark(std::string_view name, Clock::time_point at)
{
    // Each phase is the time since the previous mark, and the mark then becomes the new start.
    m_phases.emplace_back(std::string(name), std::chrono::duration<double, std::milli>(at - m_last).count());
    m_last = at;
}

void RenderPhases::beside(std::string_view name, double milliseconds)
{
    // Side entries do not move m_last, so they never shorten the next phase.
    m_beside.emplace_back(std::string(name), milliseconds);
}

std::string RenderPhases::line() const
{
    auto list = [](const std::vector<std::pair<std::string, double>>& entries) {
        std::string text;
        for (const auto& [name, milliseconds] : entries) {
            if (!text.empty())
                text += ", ";
            // Rounded to whole milliseconds, e.g. "timings: main loop 12 ms, toolkit 305 ms;
            // beside: x 40 ms".
            text += name + " " + RenderSteps::number(std::isfinite(milliseconds) ? std::round(milliseconds) : 0) + " ms";
        }
        return text;
    };
    std::string text = "timings: " + list(m_phases);
    if (!m_beside.empty())
        text += "; beside: " + list(m_beside);
    return text;
}

bool providerDiagnosticsOn()
{
    const char* setting = std::getenv("LUMORA_PROVIDER_DIAGNOSTICS");
    // Only exactly "1" turns diagnostics on; "true" or "01" leave them off.
    return setting && std::string_view(setting) == "1";
}

void providerDiagnostic(std::string_view message)
{
    if (!providerDiagnosticsOn())
        return;
    std::string line = "system-webkit: ";
    line.append(message);
    line += '\n';
    // One write, so lines of a render never interleave with anything else written to the stream.
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

}
