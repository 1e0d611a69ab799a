#pragma once

// RenderSteps: what the system-WebKit renderer decides without a web engine — the navigation
// policy, the page scripts it evaluates, the waits a job asks for, the layout of the web view, the
// fidelity notes, the result record — and the diagnostics writer. The Renderer calls these; the
// unit tests check them under the sanitizers.

#include "core/base/JSON.h"
#include "core/linking/PageBridge.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora {

class RenderSteps {
public:
    RenderSteps() = delete;

    // MARK: Navigation policy

    static constexpr std::string_view deniedNavigationMessage
        = "QA runs require a loopback fixture URL; only http and https navigation is allowed.";
    // A first load that ended on a page that is not a web page (WebKit lands on about:blank when
    // it refuses a port without reporting a failure).
    static constexpr std::string_view notWebPageMessage = "The page did not load over http or https";
    static constexpr std::string_view terminatedMessage = "Web content process terminated";
    // WebKitGTK has no request timeout of its own; the renderer's is this long.
    static constexpr unsigned requestTimeoutMilliseconds = 60000;
    static constexpr std::string_view requestTimeoutMessage = "The request timed out.";
    // A page's main document that a browser would save instead of showing (an attachment, or a
    // type the engine cannot show) ends the first load.
    static constexpr std::string_view downloadMessage = "The address answered with a download, not a page.";

    // Whether a Content-Disposition value makes the response an attachment: its disposition type
    // (before any parameter) is "attachment" in any case.
    static bool isAttachment(std::string_view contentDisposition);

    // The scheme of `uri` lower-cased; empty when it has none.
    static std::string scheme(std::string_view uri);
    // http or https.
    static bool isWebURI(std::string_view uri);
    // Whether a navigation to `uri` may go ahead. Web pages may (in test and QA runs only on a
    // loopback host). So may the documents WebKit makes for frames of an ordinary page —
    // about:blank, about:srcdoc, data: and blob: — since WebKit asks about every frame alike and
    // names none: the page itself is held to web pages when it commits. Everything else (file:,
    // other schemes, no address) is refused.
    static bool mayNavigate(std::string_view uri, bool testOrQARun);

    // MARK: Waits

    // The job's "waitFor", read as the load phase uses it.
    struct Waits {
        bool networkIdle = false;             // "network_idle" is the boolean true
        std::optional<std::string> selector;  // a non-empty "selector"
        std::optional<double> milliseconds;   // a whole-number "ms", unchecked
        double selectorTimeoutMilliseconds = 30000; // "timeoutMs" as a whole number, unclamped
    };
    static Waits waits(const JSON& job);

    static constexpr double networkIdleLimitMilliseconds = 10000;
    static constexpr unsigned pollMilliseconds = 50;
    static constexpr double maxPauseMilliseconds = 60000;
    static constexpr std::string_view networkIdleNote = "Network idle did not settle within 10 seconds";
    static constexpr std::string_view selectorTimeoutMessage = "wait_for.selector timed out";
    static constexpr std::string_view pauseRangeMessage = "wait_for.ms outside 0–60000";

    // MARK: Page scripts

    static constexpr std::string_view viewportMetaScript
        = "document.querySelector('meta[name=viewport i]')?.getAttribute('content') ?? null";
    static constexpr std::string_view networkIdleScript
        = "window.__lmQC.inFlight === 0 && performance.now() - window.__lmQC.lastNetwork >= 500";
    // One warm-up step: a viewport height further down, never past the bottom; false at the bottom.
    static constexpr std::string_view warmUpStepScript
        = "(() => {const root=document.scrollingElement||document.documentElement;"
          "const bottom=Math.max(0,root.scrollHeight-root.clientHeight);"
          "if(root.scrollTop>=bottom-1)return false;"
          "window.scrollTo({left:0,top:Math.min(bottom,root.scrollTop+Math.max(1,innerHeight)),behavior:'instant'});"
          "return true})()";
    static constexpr std::string_view bottomReachedScript
        = "(() => {const r=document.scrollingElement||document.documentElement;return r.scrollTop>=r.scrollHeight-r.clientHeight-1})()";
    static constexpr std::string_view returnToTopScript
        = "window.scrollTo({left:0,top:0,behavior:'instant'});document.documentElement.getBoundingClientRect().height";
    static constexpr std::string_view visibilityScript = "document.visibilityState";
    static constexpr std::string_view trackerReadScript = "JSON.stringify(window.__lmQC)";
    // The world the shared collector runs in: it sees the page's document, styles and metrics
    // but none of the page's globals, so a page cannot replace what the collector calls.
    static constexpr std::string_view collectorWorld = "lumora-qc";

    // The declaration of the analytics filters for the page, then the QC tracker.
    static std::string trackerScript(const std::vector<std::string>& filters);
    // "!!document.querySelector(" + the selector as a one-element JSON array + "[0])".
    static std::string selectorScript(std::string_view selector);
    // Scrolls to 200 CSS pixels in the collapsed-bars state, to the top otherwise.
    static std::string toolbarScrollScript(bool collapsed);
    static std::string collectorRunScript(std::string_view collector);

    // MARK: Warm-up

    static constexpr int warmUpStepLimit = 20;
    static constexpr unsigned warmUpStepMilliseconds = 80;
    static constexpr unsigned warmUpSettleMilliseconds = 300;

    // MARK: Layout

    // Whether a viewport meta content asks for viewport-fit=cover (white space allowed around
    // "=", letters in any case).
    static bool asksForCover(std::string_view meta);

    // How the web view is laid out: the frame W × H in points, the page's layout width L in CSS
    // pixels, and the small viewport's height s (for the viewport units).
    struct Layout {
        double frameWidth = 0;
        double frameHeight = 0;
        double layoutWidth = 0;
        double smallHeight = 0;

        // H × L ÷ W: the web view's height in CSS pixels.
        double layoutHeight() const;
        // The web view's allocation: L × round(H × L ÷ W), whole CSS pixels.
        int allocatedWidth() const;
        int allocatedHeight() const;
        // The viewport units the page gets in place of viewport insets: svh from the small
        // viewport, vh, lvh and dvh from the frame, all in CSS pixels.
        PageBridge::Values units() const;
    };

    // k: the frame fits the work area less 12 points on every side, and is never enlarged.
    static double displayScale(double frameWidth, double frameHeight, double workWidth, double workHeight);

    // MARK: Fidelity notes

    // The notes that every render starts with: the seven of the engine, the two of analytics
    // blocking when it is on, the two of the viewport meta for mobile renders.
    static std::vector<std::string> initialNotes(bool blockAnalytics, bool mobile, double layoutWidth);
    static std::string warmUpNote(int steps, bool bottomReached);
    // The note on a web view height that is not whole, with what the collector measured; nothing
    // when the height is whole.
    static std::optional<std::string> fractionalHeightNote(double layoutHeight, const JSON& collected);
    // Nobody answers the page's dialogs: each is answered at once, as by a browser that shows
    // none (an alert dismissed, confirm() false, prompt() null, leaving the page allowed), and
    // the record says so once.
    static constexpr std::string_view dialogNote
        = "The page opened a JavaScript dialog; it was answered at once without being shown (alert dismissed, confirm() false, "
          "prompt() null, leaving the page allowed).";
    static constexpr std::string_view fullPageNote
        = "Full-page capture is not available on system-webkit; the viewport screenshot is attached.";

    // MARK: Chrome

    // Chrome is drawn unless the job's "chrome" is exactly the boolean false.
    static bool drawsChrome(const JSON& job);
    // Safari panes other than desktop Safari get an underlay: the browser identifier contains
    // "safari" and not "desktop".
    static bool wantsUnderlay(std::string_view browserId);
    // The first "themeColors" entry of the collector's output whose "matches" is true, when its
    // "content" is a text.
    static std::optional<std::string> themeColorText(const JSON& collected);
    // Has the page's style engine turn `css` into its rgb()/rgba() form. The text reaches the
    // script as a JSON string; a document without a body gives null.
    static std::string themeColorScript(std::string_view css);
    static constexpr std::string_view browserBarsNote
        = "Browser bars are drawn by Lumora. Translucent toolbar bars approximate Safari without live backdrop blur. "
          "The keyboard diffuses actual page pixels; its blur is an approximation fitted to Safari captures. No browser download is required.";

    // MARK: Result

    struct Outcome {
        std::string screenshotPath;
        std::optional<int> httpStatus;
        std::string finalURL;       // the web view's address, or the job's "url" when it has none
        double loadMilliseconds = 0;
        JSON collected;
        JSON tracker;               // the QC tracker snapshot, an object
        std::vector<std::string> notes;
    };
    // The record of a finished render: the nine keys every record has, "fullPageUnavailable" and
    // "viewportScreenshot" for a job asking for a full page (its note appended), "error" for an
    // HTTP status of 400 or more, and the notes.
    static JSON result(const JSON& job, Outcome outcome);
    // "fullPage" is the boolean true.
    static bool wantsFullPage(const JSON& job);

    // MARK: Text

    // A number in its shortest round-trip form ("402", "0.01", "1745.4726368159204").
    static std::string number(double value);
    // "{{x, y}, {width, height}}"
    static std::string rectangle(double x, double y, double width, double height);
    static std::string flag(bool value) { return value ? "true" : "false"; }
};

// Where a render's time goes, for the diagnostics channel: the main loop's phases one after the
// other, each measured from the end of the one before, and the work done beside them on other
// threads (the PNG files), each measured on its own.
class RenderPhases {
public:
    using Clock = std::chrono::steady_clock;

    explicit RenderPhases(Clock::time_point start = Clock::now())
        : m_last(start)
    {
    }

    // Ends the phase `name` now.
    void mark(std::string_view name) { mark(name, Clock::now()); }
    void mark(std::string_view name, Clock::time_point at);
    // Records work of `milliseconds` done beside the phases.
    void beside(std::string_view name, double milliseconds);

    // "timings: toolkit 301 ms, set-up 95 ms, …; beside: png screenshot 12 ms, …" (whole
    // milliseconds; "beside: …" only when there was such work).
    std::string line() const;

private:
    Clock::time_point m_last;
    std::vector<std::pair<std::string, double>> m_phases;
    std::vector<std::pair<std::string, double>> m_beside;
};

// Writes "system-webkit: " + `message` and a line feed to standard error, in one write, when
// LUMORA_PROVIDER_DIAGNOSTICS is exactly "1" (read at every line); otherwise nothing. Never fails.
void providerDiagnostic(std::string_view message);
// Whether LUMORA_PROVIDER_DIAGNOSTICS is exactly "1" now.
bool providerDiagnosticsOn();

}
