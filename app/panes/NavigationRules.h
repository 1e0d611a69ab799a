#pragma once

// The rules every address a pane shows has to pass, and the sentences that report a refusal:
// only http and https load (the shipped local pages excepted), no user name or password in an
// address, loopback addresses only in test and QA runs. Pure functions over the address text,
// shared by the runtime's two gates: `load` (what the application asks for) and the navigation
// policy (what the page itself starts).

#include "core/base/TestOrQARun.h"
#include "core/base/UUID.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumora {

struct NavigationRules {
    NavigationRules() = delete;

    static constexpr std::string_view loopbackRequired = "QA runs require a loopback fixture URL.";
    static constexpr std::string_view noUserAgent = "This browser has no user agent in the catalogue";
    static constexpr std::string_view httpOnlyAddress = "Enter an http or https URL.";
    static constexpr std::string_view credentialsInAddress = "Enter a URL without credentials. Sign in using the website's prompt.";
    static constexpr std::string_view httpOnlyNavigation = "Only http and https navigation is allowed.";
    static constexpr std::string_view analyticsFailurePrefix = "Analytics protection could not start: ";
    static constexpr std::string_view processRestarted = "Web content process restarted.";
    static constexpr std::string_view processStopped = "Web content stopped. Reload to try again.";
    static constexpr std::string_view requestTimedOut = "The request timed out.";
    static constexpr std::string_view blockedPort = "This port is blocked by the web engine.";

    static constexpr unsigned requestTimeoutSeconds = 60;
    // A load the pane started that the engine has neither answered, committed nor failed by then
    // is taken as stalled (the engine, busy, can start a load and never send its request): it is
    // started once more, and a second stall fails as timed out.
    static constexpr unsigned stallTimeoutSeconds = 20;

    // Failure codes as the pane reports them: a cancelled load (also one that became a download),
    // which changes nothing, and a request that timed out.
    static constexpr int cancelledCode = -999;
    static constexpr int timedOutCode = -1001;
    // The engine's own code for a load to a port it refuses to use (a policy error).
    static constexpr int blockedPortCode = 103;

    // "HTTP 404: This page could not be loaded."
    static std::string httpErrorSentence(int status);
    // A main-frame response of this status marks the pane with it.
    static bool isHTTPError(int status) { return status >= 400; }

    // An address that parses as a URL with the scheme http or https (any case).
    static bool isHTTPAddress(std::string_view address);
    // The test-run rule: in a test or QA run an http(s) address off loopback is refused. Addresses
    // that do not parse, and other schemes, pass here and meet the other rules.
    static bool refusedInTestRun(std::string_view address, bool testRun);
    // Why `load` refuses an address that is not a local page: not http(s), or with credentials.
    static std::optional<std::string_view> addressRefusal(std::string_view address);
    // Whether the address names a port the web engine never connects to (X11's 6000, SMTP's 25,
    // …). The engine does not fail a load of such an address that the application asks for: it
    // shows about:blank in the page's place. So the gates stop it first and keep the page shown.
    static bool usesBlockedPort(std::string_view address);

    // What the navigation policy answers for a navigation the page starts (any frame; the
    // engine does not say which). `currentLocalPage`: the current address names a local page
    // whose file is the navigation's target.
    struct Verdict {
        bool admitted = false;
        std::optional<std::string_view> error; // set with every refusal
        bool operator==(const Verdict&) const = default;
    };
    static Verdict navigationVerdict(std::optional<std::string_view> uri, bool testRun, bool currentLocalPage);
    // Frames of a page may show documents of their own making (about:blank, about:srcdoc, data:
    // and blob:), so these pass the policy; only the main frame must show an http(s) page.
    static bool isFrameLocalScheme(std::string_view uri);
    // A main-frame document that may be shown: http(s) with a host and without credentials.
    static bool isShowableMainFrameAddress(std::string_view uri);

    // Navigation kinds that count as the user's intent to navigate (links, forms, history).
    // `kind` is the engine's navigation type: 0 link, 1 form, 2 back/forward, 3 reload, 4 form
    // resubmission, 5 other.
    static bool isNavigationIntent(int kind) { return kind == 0 || kind == 1 || kind == 2 || kind == 4; }

    // The diagnostics switch: LUMORA_NAVIGATION_DIAGNOSTICS exactly "1".
    static bool diagnosticsEnabled(const ProcessEnvironment& environment);
    // "NAV <seconds> <UUID> <event> <url> loading=<b> attached=<b> title=<t|nil> meta=<m|nil>".
    // The title and the meta come from the page: their control characters are written as blanks,
    // so that every record stays one line.
    static std::string diagnosticsLine(double secondsSince1970, const UUID& pane, std::string_view event,
        std::string_view url, bool loading, bool attached, const std::optional<std::string>& title,
        const std::optional<std::string>& meta);
    // `text` with every control character (C0, DEL, C1) and the line and paragraph separators
    // (U+2028, U+2029) replaced by one blank each.
    static std::string oneLine(std::string_view text);
};

}
