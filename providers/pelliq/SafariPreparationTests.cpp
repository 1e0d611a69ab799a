/*
 * Implements the Safari preparation test over the Automation interface, plus the case-insensitive
 * label matching its element queries use. LabelPredicate matches a label locally and also formats
 * itself as a query string. The test runs its steps in order and returns at the first failed
 * assertion; its outcome is recorded in the TestRun that run returns.
 */
#include "providers/pelliq/SafariPreparationTests.h"

#include <cctype>

namespace lumora::Pelliq {

namespace {

char lower(char c)
{
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    if (part.empty())
        return true;
    // Each window of part's length is compared; a part longer than text never enters the loop and
    // gives false, while an empty part matches any label.
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (equalIgnoringCase(text.substr(i, part.size()), part))
            return true;
    }
    return false;
}

}

bool LabelPredicate::matches(std::string_view label) const
{
    for (const std::string& text : texts) {
        // The label matches when any of the texts matches; with no texts, it never matches.
        if (kind == Kind::Contains ? containsIgnoringCase(label, text) : equalIgnoringCase(label, text))
            return true;
    }
    return false;
}

std::string LabelPredicate::format() const
{
    std::string format;
    for (const std::string& text : texts) {
        if (!format.empty())
            format += " OR ";
        // closeButton() formats as "label ==[c] 'Close' OR label ==[c] 'Dismiss'".
        format += (kind == Kind::Contains ? "label CONTAINS[c] '" : "label ==[c] '") + text + "'";
    }
    return format;
}

LabelPredicate SafariPreparationTests::tutorialText()
{
    return { LabelPredicate::Kind::Contains, { "View Bookmarks" } };
}

LabelPredicate SafariPreparationTests::closeButton()
{
    return { LabelPredicate::Kind::EqualsAny, { "Close", "Dismiss" } };
}

void SafariPreparationTests::testPrepareOwnedSafari(Automation& automation, TestRun& run)
{
    run.continueAfterFailure = false;

    auto safari = automation.application(safariBundleIdentifier);
    safari->activate();
    if (!run.assertTrue(safari->waitForState(ApplicationState::RunningForeground, firstForegroundWait), notFrontmost))
        return;

    // The first-run tutorial, when Safari shows one.
    auto tutorial = safari->firstStaticText(tutorialText());
    // When the tutorial does not appear within the wait, nothing is tapped and the test goes
    // straight to the second foreground check.
    if (tutorial->waitForExistence(tutorialAppearanceWait)) {
        auto close = safari->firstButton(closeButton());
        if (close->exists())
            close->tap();
        else
            safari->tapAt(fallbackTapX, fallbackTapY);
        if (!run.assertTrue(tutorial->waitForNonExistence(tutorialDisappearanceWait), tutorialStays))
            return;
    }
    if (!run.assertTrue(safari->waitForState(ApplicationState::RunningForeground, secondForegroundWait)))
        return;

    auto orientation = automation.environment(orientationVariable);
    // With the variable unset, the test passes here without turning the device.
    if (!orientation)
        return;
    // Exactly these two words: anything else must never turn the device.
    if (!run.assertTrue(*orientation == "portrait" || *orientation == "landscape"))
        return;
    bool landscape = *orientation == "landscape";
    automation.setOrientation(landscape ? DeviceOrientation::LandscapeLeft : DeviceOrientation::Portrait);

    // The window follows the device a moment later.
    double deadline = automation.now() + orientationSettleLimit;
    Frame frame = safari->frame();
    // A frame of 390 by 844 has height above width, so it reads as portrait; the loop polls until
    // the shape agrees with the request or the deadline passes.
    while ((frame.height < frame.width) != landscape && automation.now() < deadline) {
        automation.sleep(orientationPoll);
        frame = safari->frame();
    }
    // The last frame read decides, so a window that turns just after the deadline still fails the
    // test.
    run.assertTrue((frame.height < frame.width) == landscape, orientationNotReached);
}

TestRun SafariPreparationTests::run(Automation& automation)
{
    TestRun run;
    testPrepareOwnedSafari(automation, run);
    return run;
}

}
