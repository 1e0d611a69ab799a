// Pelliq's test step by step against a scripted Safari: what it waits for and how long, what it
// taps, how it turns the device, and the message each failure leaves. Time passes only when the
// test waits or sleeps, so the 20 s and 10 s limits cost nothing.

#include "providers/pelliq/SafariPreparationTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

using namespace lumora::Pelliq;

namespace {

// A Safari whose behaviour a case sets, recording what the test does to it.
struct ScriptedWorld {
    // How Safari behaves.
    bool launchFails = false;
    bool tutorial = false;
    bool closeButton = false;
    bool tutorialSticky = false;
    bool rotationIgnored = false;
    // Dismissing the tutorial sends Safari to the background.
    bool leavesWithTutorial = false;
    // Frames read before Safari's window follows a turn.
    int framesBeforeFollowing = 0;
    std::map<std::string, std::string> environment;

    // What happened, one line each: "activate", "wait foreground 20", "look tutorial 2",
    // "tap Close", "tap 0.905 0.709", "wait gone 5", "turn 3", "sleep 0.1".
    std::vector<std::string> log;
    double clock = 0;
    bool foreground = false;
    bool landscape = false;
    int framesRead = 0;
    std::optional<DeviceOrientation> turned;

    static std::string number(double value)
    {
        std::ostringstream text;
        text << value;
        return text.str();
    }

    bool wait(const std::string& what, bool holds, double timeout)
    {
        log.push_back(what + " " + number(timeout));
        if (!holds)
            clock += timeout;
        return holds;
    }

    void tapped(const std::string& what)
    {
        log.push_back("tap " + what);
        if (!tutorialSticky) {
            tutorial = false;
            foreground = foreground && !leavesWithTutorial;
        }
    }
};

class ScriptedElement final : public Element {
public:
    ScriptedElement(ScriptedWorld& world, bool button, LabelPredicate predicate)
        : m_world(world)
        , m_button(button)
        , m_predicate(std::move(predicate))
    {
    }
    bool exists() override
    {
        if (!m_world.foreground || !m_world.tutorial)
            return false;
        if (m_button)
            return m_world.closeButton && m_predicate.matches("Close");
        return m_predicate.matches("View Bookmarks");
    }
    bool waitForExistence(double timeout) override { return m_world.wait("look", exists(), timeout); }
    bool waitForNonExistence(double timeout) override { return m_world.wait("wait gone", !exists(), timeout); }
    void tap() override
    {
        if (exists())
            m_world.tapped("Close");
    }

private:
    ScriptedWorld& m_world;
    bool m_button;
    LabelPredicate m_predicate;
};

class ScriptedSafari final : public Application {
public:
    explicit ScriptedSafari(ScriptedWorld& world)
        : m_world(world)
    {
    }
    void activate() override
    {
        m_world.log.push_back("activate");
        if (!m_world.launchFails)
            m_world.foreground = true;
    }
    bool waitForState(ApplicationState state, double timeout) override
    {
        return m_world.wait("wait foreground", state == ApplicationState::RunningForeground && m_world.foreground, timeout);
    }
    std::unique_ptr<Element> firstStaticText(const LabelPredicate& predicate) override
    {
        return std::make_unique<ScriptedElement>(m_world, false, predicate);
    }
    std::unique_ptr<Element> firstButton(const LabelPredicate& predicate) override
    {
        return std::make_unique<ScriptedElement>(m_world, true, predicate);
    }
    void tapAt(double x, double y) override { m_world.tapped(ScriptedWorld::number(x) + " " + ScriptedWorld::number(y)); }
    Frame frame() override
    {
        ++m_world.framesRead;
        if (m_world.turned && !m_world.rotationIgnored && m_world.framesRead > m_world.framesBeforeFollowing)
            m_world.landscape = *m_world.turned == DeviceOrientation::LandscapeLeft;
        return m_world.landscape ? Frame { 0, 0, 874, 402 } : Frame { 0, 0, 402, 874 };
    }

private:
    ScriptedWorld& m_world;
};

class ScriptedAutomation final : public Automation {
public:
    explicit ScriptedAutomation(ScriptedWorld& world)
        : m_world(world)
    {
    }
    std::unique_ptr<Application> application(std::string_view bundleIdentifier) override
    {
        m_world.log.push_back("app " + std::string(bundleIdentifier));
        return std::make_unique<ScriptedSafari>(m_world);
    }
    void setOrientation(DeviceOrientation orientation) override
    {
        m_world.log.push_back("turn " + std::to_string(static_cast<int>(orientation)));
        m_world.turned = orientation;
        m_world.framesRead = 0;
    }
    std::optional<std::string> environment(std::string_view name) override
    {
        auto found = m_world.environment.find(std::string(name));
        return found == m_world.environment.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    double now() override { return m_world.clock; }
    void sleep(double seconds) override
    {
        m_world.log.push_back("sleep " + ScriptedWorld::number(seconds));
        m_world.clock += seconds;
    }

private:
    ScriptedWorld& m_world;
};

struct Outcome {
    std::vector<std::string> failures;
    std::vector<std::string> log;
};

Outcome runWith(ScriptedWorld world)
{
    ScriptedAutomation automation(world);
    TestRun run = SafariPreparationTests::run(automation);
    return { run.failures(), world.log };
}

using Log = std::vector<std::string>;
const Log kStart = { "app com.apple.mobilesafari", "activate", "wait foreground 20" };

Log joined(std::initializer_list<Log> parts)
{
    Log all;
    for (const Log& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

}

TEST(SafariPreparationTest, PreparesSafariAndTurnsTheDeviceOnlyWhenAsked)
{
    struct Case {
        const char* name;
        ScriptedWorld world;
        Log log;
    };
    ScriptedWorld fresh;
    ScriptedWorld tutorialWithClose;
    tutorialWithClose.tutorial = tutorialWithClose.closeButton = true;
    ScriptedWorld tutorialWithout;
    tutorialWithout.tutorial = true;
    ScriptedWorld landscape;
    landscape.environment["LUMORA_SAFARI_ORIENTATION"] = "landscape";
    landscape.framesBeforeFollowing = 3;
    ScriptedWorld alreadyLandscape = landscape;
    alreadyLandscape.landscape = true;
    alreadyLandscape.framesBeforeFollowing = 100;
    ScriptedWorld portrait;
    portrait.environment["LUMORA_SAFARI_ORIENTATION"] = "portrait";
    portrait.landscape = true;

    const Case cases[] = {
        // No tutorial: one 2 s look, nothing tapped, the device never touched.
        { "no tutorial", fresh, joined({ kStart, { "look 2", "wait foreground 5" } }) },
        { "tutorial with Close", tutorialWithClose, joined({ kStart, { "look 2", "tap Close", "wait gone 5", "wait foreground 5" } }) },
        { "tutorial without a button", tutorialWithout,
            joined({ kStart, { "look 2", "tap 0.905 0.709", "wait gone 5", "wait foreground 5" } }) },
        // The window follows a few frames later; the frame is read every 0.1 s.
        { "landscape", landscape,
            joined({ kStart, { "look 2", "wait foreground 5", "turn 3", "sleep 0.1", "sleep 0.1", "sleep 0.1" } }) },
        // Already landscape: the first frame read passes, without a sleep.
        { "already landscape", alreadyLandscape, joined({ kStart, { "look 2", "wait foreground 5", "turn 3" } }) },
        { "portrait", portrait, joined({ kStart, { "look 2", "wait foreground 5", "turn 1" } }) },
    };
    for (const Case& c : cases) {
        Outcome outcome = runWith(c.world);
        EXPECT_EQ(outcome.failures, std::vector<std::string> {}) << c.name;
        EXPECT_EQ(outcome.log, c.log) << c.name;
    }
}

TEST(SafariPreparationTest, TheFirstFailureEndsTheTestWithItsMessage)
{
    struct Case {
        const char* name;
        ScriptedWorld world;
        std::string message;
        Log log;
    };
    ScriptedWorld launchFails;
    launchFails.launchFails = true;
    ScriptedWorld sticky;
    sticky.tutorial = sticky.closeButton = sticky.tutorialSticky = true;
    ScriptedWorld ignored;
    ignored.rotationIgnored = true;
    ignored.environment["LUMORA_SAFARI_ORIENTATION"] = "landscape";
    ScriptedWorld capitals;
    capitals.environment["LUMORA_SAFARI_ORIENTATION"] = "LANDSCAPE";
    ScriptedWorld empty;
    empty.environment["LUMORA_SAFARI_ORIENTATION"] = "";
    ScriptedWorld leaves;
    leaves.tutorial = leaves.closeButton = leaves.leavesWithTutorial = true;

    Log settle = { "look 2", "wait foreground 5" };
    const Case cases[] = {
        // Nothing after the first failure runs: no look for the tutorial, no turn.
        { "Safari never comes to the front", launchFails, "Safari is not frontmost", kStart },
        { "the tutorial stays", sticky, "Native Safari tutorial could not be dismissed",
            joined({ kStart, { "look 2", "tap Close", "wait gone 5" } }) },
        // The second wait for the front has no message of its own.
        { "Safari leaves the front", leaves, "", joined({ kStart, { "look 2", "tap Close", "wait gone 5", "wait foreground 5" } }) },
        // The comparison is exact: other spellings fail with an empty message and never turn.
        { "orientation in capitals", capitals, "", joined({ kStart, settle }) },
        { "empty orientation", empty, "", joined({ kStart, settle }) },
    };
    for (const Case& c : cases) {
        Outcome outcome = runWith(c.world);
        EXPECT_EQ(outcome.failures, std::vector<std::string> { c.message }) << c.name;
        EXPECT_EQ(outcome.log, c.log) << c.name;
    }

    // A window that keeps its shape is read every 0.1 s for ten seconds (a hundred sleeps, give or
    // take the rounding of the sum), then the test fails.
    Outcome stuck = runWith(ignored);
    EXPECT_EQ(stuck.failures, std::vector<std::string> { "Safari did not reach the requested native orientation" });
    Log prefix = joined({ kStart, settle, { "turn 3" } });
    ASSERT_GE(stuck.log.size(), prefix.size());
    EXPECT_EQ(Log(stuck.log.begin(), stuck.log.begin() + std::ptrdiff_t(prefix.size())), prefix);
    std::size_t sleeps = stuck.log.size() - prefix.size();
    EXPECT_EQ(std::count(stuck.log.begin() + std::ptrdiff_t(prefix.size()), stuck.log.end(), "sleep 0.1"), std::ptrdiff_t(sleeps));
    EXPECT_GE(sleeps, 99u);
    EXPECT_LE(sleeps, 101u);
}

TEST(SafariPreparationTest, LabelPredicates)
{
    const LabelPredicate tutorial = SafariPreparationTests::tutorialText();
    const LabelPredicate close = SafariPreparationTests::closeButton();
    EXPECT_TRUE(tutorial.matches("View Bookmarks"));
    EXPECT_TRUE(tutorial.matches("Tap to view bookmarks here"));
    EXPECT_FALSE(tutorial.matches("View Bookmark"));
    EXPECT_TRUE(close.matches("close"));
    EXPECT_TRUE(close.matches("DISMISS"));
    EXPECT_FALSE(close.matches("Close tab"));
    EXPECT_FALSE(close.matches(""));
    EXPECT_EQ(tutorial.format(), "label CONTAINS[c] 'View Bookmarks'");
    EXPECT_EQ(close.format(), "label ==[c] 'Close' OR label ==[c] 'Dismiss'");
}
