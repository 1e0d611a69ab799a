#pragma once

// Pelliq's one UI test: it puts the simulator's Safari into a known state before the provider
// opens a page. Safari runs in the foreground, its first-run "View Bookmarks" tutorial is gone,
// and, when LUMORA_SAFARI_ORIENTATION asks for "portrait" or "landscape", the device is turned
// and Safari's window has followed. The provider sees only the outcome, as the exit status of the
// xcodebuild run.
//
// Steps: activate Safari and require the foreground within 20 s ("Safari is not frontmost");
// look 2 s for the tutorial's text; when it shows, tap its Close (or Dismiss) button, or the point
// (0.905, 0.709) of Safari's frame when it has none, and require the text gone within 5 s
// ("Native Safari tutorial could not be dismissed"); require the foreground within 5 s; without
// an orientation, pass. Otherwise require exactly "portrait" or "landscape" (an empty message),
// turn the device (landscape left, or portrait), read Safari's frame every 0.1 s for up to 10 s
// until its shape follows, and require it ("Safari did not reach the requested native
// orientation").

#include "providers/pelliq/TestRun.h"
#include "providers/pelliq/UIAutomation.h"

#include <string_view>

namespace lumora::Pelliq {

class SafariPreparationTests {
public:
    static constexpr std::string_view className = "SafariPreparationTests";
    static constexpr std::string_view testName = "testPrepareOwnedSafari";
    static constexpr std::string_view safariBundleIdentifier = "com.apple.mobilesafari";
    static constexpr std::string_view orientationVariable = "LUMORA_SAFARI_ORIENTATION";

    static constexpr double firstForegroundWait = 20;
    static constexpr double tutorialAppearanceWait = 2;
    static constexpr double tutorialDisappearanceWait = 5;
    static constexpr double secondForegroundWait = 5;
    static constexpr double orientationSettleLimit = 10;
    static constexpr double orientationPoll = 0.1;
    static constexpr double fallbackTapX = 0.905;
    static constexpr double fallbackTapY = 0.709;

    static constexpr std::string_view notFrontmost = "Safari is not frontmost";
    static constexpr std::string_view tutorialStays = "Native Safari tutorial could not be dismissed";
    static constexpr std::string_view orientationNotReached = "Safari did not reach the requested native orientation";

    static LabelPredicate tutorialText();
    static LabelPredicate closeButton();

    // Runs the test against `automation`, recording its outcome in `run`.
    static void testPrepareOwnedSafari(Automation& automation, TestRun& run);

    // The test run by XCTest's rules: a fresh TestRun, the test, its outcome.
    static TestRun run(Automation& automation);
};

}
