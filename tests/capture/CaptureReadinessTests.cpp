// The readiness wait of offscreen copies against a fake page and a manual clock, the reference
// comparison, the still-changing test, and the halves of a light and dark pair.
#include "app/capture/CaptureReadinessWait.h"
#include "app/capture/CaptureRules.h"
#include "app/common/ManualClock.h"
#include "core/scripts/CaptureReadiness.h"
#include "tests/chrome/ChromeFixture.h"

#include <gtest/gtest.h>

#include <deque>

namespace lumora {
namespace {

using Step = CaptureReadinessWait::Step;

// A page whose status is a function of the clock; its sleeps move the clock.
class FakePage final : public UnderlayPage {
public:
    // The answer function maps the clock's current time to the result of a status script, so each
    // test can script how the page's state changes over time.
    FakePage(std::shared_ptr<ManualClock> clock, std::function<Expected<JSON, std::string>(double)> answer)
        : m_clock(std::move(clock))
        , m_answer(std::move(answer))
    {
    }
    // Records the script and answers at once with the status for the current clock time. Because
    // nothing is deferred, a whole wait runs inside the call that starts it.
    void evaluate(const std::string& script, std::function<void(Expected<JSON, std::string>)> done) override
    {
        scripts.push_back(script);
        done(m_answer(m_clock->nowMilliseconds()));
    }
    // Fails every snapshot request; these tests read only scripted statuses.
    void snapshot(double, double, std::function<void(Expected<NativeChromeCapture::Image, std::string>)> done) override
    {
        done(Unexpected(std::string("no snapshots here")));
    }
    // Moves the manual clock forward by the requested time and continues at once, ignoring the
    // cancellation flag. Simulated waits of many seconds therefore take no real time.
    void sleep(unsigned milliseconds, std::shared_ptr<const bool>, std::function<void()> done) override
    {
        m_clock->advance(milliseconds);
        done();
    }
    // Every script evaluated on this page, in order; PageStillChanging checks that the page
    // received exactly one status script.
    std::vector<std::string> scripts;

private:
    std::shared_ptr<ManualClock> m_clock;
    std::function<Expected<JSON, std::string>(double)> m_answer;
};

// Builds a complete status with empty pendingURLs and textNodes, so a case can swap one field with
// `with` and keep the rest readable.
JSON status(bool settled, JSON loading, double pendingNetwork = 0)
{
    return JSON { { "settled", settled }, { "loadingResources", loading }, { "pendingNetwork", pendingNetwork },
        { "pendingURLs", JSON::array({}) }, { "textNodes", JSON::array({}) } };
}

struct Outcome {
    bool unconfirmed = false;
    // Read from the manual clock when the completion callback runs, so it counts only the
    // simulated sleeps.
    double at = 0; // milliseconds after the start
};

// Runs one readiness wait from a clock at 0 against a FakePage. The fake is synchronous, so the
// completion callback has already fired when the call returns. EXPECT_TRUE reports a wait that
// never finished, and value_or keeps the remaining checks running.
Outcome waitOn(std::function<Expected<JSON, std::string>(double)> answer, std::shared_ptr<bool> cancelled = nullptr)
{
    auto clock = std::make_shared<ManualClock>(0);
    auto page = std::make_shared<FakePage>(clock, std::move(answer));
    std::optional<Outcome> outcome;
    waitForCaptureReadiness(page, nullptr, std::nullopt, std::nullopt, clock, cancelled, [&](bool unconfirmed) {
        outcome = Outcome { unconfirmed, clock->nowMilliseconds() };
    });
    EXPECT_TRUE(outcome.has_value());
    return outcome.value_or(Outcome {});
}

TEST(CaptureReadiness, WaitsEndWhenThePageSettlesGoesQuietOrTimesOut)
{
    // Settled at the first poll: at once, confirmed, though the earliest time lies ahead.
    Outcome settled = waitOn([](double) { return status(true, JSON(0)); });
    EXPECT_FALSE(settled.unconfirmed);
    // Settled with nothing loading ends at time 0, although the earliest time of 3000 ms has not
    // yet come.
    EXPECT_EQ(settled.at, 0);

    // Never settled, nothing loading: the first poll at or after the earliest time (3 s).
    Outcome quiet = waitOn([](double) { return status(false, JSON(0)); });
    EXPECT_TRUE(quiet.unconfirmed);
    EXPECT_GE(quiet.at, 3000);
    // Polls are pollMilliseconds apart, so the end falls in the interval from 3000 ms up to, but
    // not including, 3000 plus one poll interval.
    EXPECT_LT(quiet.at, 3000 + CaptureReadinessWait::pollMilliseconds);

    // One image loading to the end: the deadline, 15 s after the start.
    Outcome loading = waitOn([](double) { return status(false, JSON(1)); });
    EXPECT_TRUE(loading.unconfirmed);
    EXPECT_GE(loading.at, 15000);
    // A resource that never finishes loading keeps every poll busy, so only the 15000 ms deadline
    // ends the wait.
    EXPECT_LT(loading.at, 15000 + CaptureReadinessWait::pollMilliseconds);

    // Settled with resources still loading does not end the wait; a status that cannot be read
    // skips the poll.
    Outcome stillLoading = waitOn([](double now) { return now < 5000 ? status(true, JSON(2)) : status(true, JSON(0)); });
    EXPECT_FALSE(stillLoading.unconfirmed);
    EXPECT_GE(stillLoading.at, 5000);
    // Errors before 1000 ms and a non-object afterwards are both skipped. No poll is ever judged,
    // so neither the quiet rule nor the earliest time ends the wait, and it runs to the deadline.
    Outcome unreadable = waitOn([](double now) -> Expected<JSON, std::string> {
        if (now < 1000)
            return Unexpected(std::string("navigating"));
        return JSON("not an object");
    });
    EXPECT_TRUE(unreadable.unconfirmed);
    EXPECT_GE(unreadable.at, 15000) << "no reading ever counted";

    // Cancelled: ends with false at the next poll.
    auto cancelled = std::make_shared<bool>(true);
    // The flag is already set when the wait starts, so the first poll at time 0 ends the wait. The
    // callback receives false, even though the page is still loading.
    Outcome stopped = waitOn([](double) { return status(false, JSON(1)); }, cancelled);
    EXPECT_FALSE(stopped.unconfirmed);
    EXPECT_EQ(stopped.at, 0);
}

// Each State holds the earliest time of 3000 ms, the deadline of 15000 ms and the time of the last
// busy poll, if there was one.
TEST(CaptureReadiness, PollsDecideByTheirTimes)
{
    const JSON quiet = status(false, JSON(0));
    const JSON busy = status(false, JSON(1));
    struct Case {
        const char* name;
        std::optional<double> lastActivity;
        JSON status;
        std::optional<JSON> content;
        double now;
        Step step;
    } cases[] = {
        { "quiet before the earliest time", std::nullopt, quiet, std::nullopt, 2999, Step::Wait },
        { "quiet at the earliest time", std::nullopt, quiet, std::nullopt, 3000, Step::Unconfirmed },
        { "quiet 0.59 s after the last busy poll", 4000.0, quiet, std::nullopt, 4590, Step::Wait },
        { "quiet 0.6 s after the last busy poll", 4000.0, quiet, std::nullopt, 4600, Step::Unconfirmed },
        { "busy", std::nullopt, busy, std::nullopt, 9000, Step::Wait },
        { "settled with loadingResources missing", std::nullopt, JSON { { "settled", true } }, std::nullopt, 100, Step::Settled },
        { "settled with loadingResources 2", std::nullopt, status(true, JSON(2)), std::nullopt, 100, Step::Wait },
        { "settled with loadingResources not a whole number", std::nullopt, status(true, JSON(0.5)), std::nullopt, 100, Step::Settled },
        { "settled, but the reference is ahead", std::nullopt, status(true, JSON(0)),
            JSON { { "gainedText", JSON::array({ JSON("late") }) }, { "textNodes", JSON::array({ JSON("late") }) } }, 100, Step::Wait },
    };
    for (const Case& c : cases) {
        CaptureReadinessWait::State state { 3000, 15000, c.lastActivity };
        // Each case uses a fresh state, so lastActivity from one case cannot affect the next.
        EXPECT_EQ(CaptureReadinessWait::poll(state, c.status, c.content, c.now), c.step) << c.name;
    }

    // Busy polls record their time.
    CaptureReadinessWait::State state { 3000, 15000, std::nullopt };
    CaptureReadinessWait::poll(state, busy, std::nullopt, 5000);
    // A busy poll stores its own time, and that time becomes the start of the quiet period.
    EXPECT_EQ(state.lastActivity, 5000);
}

TEST(CaptureReadiness, AReferenceAheadWithAFetchInFlightMovesTheEarliestTimeForThatPollOnly)
{
    JSON content { { "gainedText", JSON::array({ JSON("Filled in later") }) }, { "textNodes", JSON::array({ JSON("Filled in later") }) },
        { "pictureRequests", JSON::array({ JSON("http://127.0.0.1/picture") }) } };
    JSON fetching = status(false, JSON(0), 1);
    JSON idle = status(false, JSON(0), 0);
    CaptureReadinessWait::State state { 3000, 15000, std::nullopt };
    // While the reference is ahead and a fetch is pending, the earliest time for this poll moves
    // from 3000 to 4500 ms. So 4000 ms waits and 4500 ms ends.
    EXPECT_EQ(CaptureReadinessWait::poll(state, fetching, content, 4000), Step::Wait) << "earliest is 4.5 s for this poll";
    EXPECT_EQ(CaptureReadinessWait::poll(state, fetching, content, 4500), Step::Unconfirmed);
    // A fresh state is used because a poll that waits may have changed lastActivity. The idle copy
    // then ends at the base 3000 ms.
    CaptureReadinessWait::State again { 3000, 15000, std::nullopt };
    EXPECT_EQ(CaptureReadinessWait::poll(again, idle, content, 3000), Step::Unconfirmed) << "without the fetch the base time applies";

    // A pending request the reference drew its pictures from keeps the copy busy, while the
    // reference is ahead only.
    JSON picture = idle.with("pendingURLs", JSON::array({ JSON("http://127.0.0.1/picture") }));
    CaptureReadinessWait::State busy { 3000, 15000, std::nullopt };
    EXPECT_EQ(CaptureReadinessWait::poll(busy, picture, content, 6000), Step::Wait);
    // A matching pending URL counts as activity and records its time, like a loading resource.
    EXPECT_EQ(busy.lastActivity, 6000);
    JSON caughtUp = picture.with("textNodes", JSON::array({ JSON("Filled in later") }));
    CaptureReadinessWait::State notBusy { 3000, 15000, std::nullopt };
    // Once the copy's textNodes hold the gained text, the reference is no longer ahead, so the
    // same pending URL does not count. At 6000 ms, well past 3000, the wait ends.
    EXPECT_EQ(CaptureReadinessWait::poll(notBusy, caughtUp, content, 6000), Step::Unconfirmed);
}

TEST(CaptureReadiness, ReferenceContentAhead)
{
    // Builds a JSON array of strings from literals, so the text cases read compactly.
    auto texts = [](std::initializer_list<const char*> list) {
        JSON::Array array;
        for (const char* text : list)
            array.emplace_back(std::string(text));
        return JSON(std::move(array));
    };
    struct Case {
        const char* name;
        JSON status;
        std::optional<JSON> content;
        bool ahead;
    } cases[] = {
        { "no content", JSON::emptyObject(), std::nullopt, false },
        { "gained text shown twice against once", JSON { { "textNodes", texts({ "a", "x" }) } },
            JSON { { "gainedText", texts({ "x" }) }, { "textNodes", texts({ "x", "x" }) } }, true },
        { "gained text shown as often", JSON { { "textNodes", texts({ "x", "x" }) } },
            JSON { { "gainedText", texts({ "x" }) }, { "textNodes", texts({ "x", "x" }) } }, false },
        { "no gainedText list skips the text test", JSON { { "textNodes", texts({}) } }, JSON { { "textNodes", texts({ "x" }) } }, false },
        { "more gained elements and more elements", JSON { { "gainedElements", 3 }, { "elements", 10 } },
            JSON { { "gainedElements", 5 }, { "elements", 12 } }, true },
        { "more gained elements, not more elements", JSON { { "gainedElements", 3 }, { "elements", 12 } },
            JSON { { "gainedElements", 5 }, { "elements", 12 } }, false },
        { "gained elements missing in the copy", JSON { { "elements", 1 } }, JSON { { "gainedElements", 1 }, { "elements", 2 } }, true },
        { "as many gained elements", JSON { { "gainedElements", 5 }, { "elements", 1 } },
            JSON { { "gainedElements", 5 }, { "elements", 9 } }, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(referenceContentAhead(c.status, c.content), c.ahead) << c.name;
}

TEST(CaptureReadiness, PageStillChanging)
{
    auto clock = std::make_shared<ManualClock>(0);
    struct Case {
        const char* name;
        Expected<JSON, std::string> status;
        std::optional<Expected<JSON, std::string>> content;
        bool changing;
    } cases[] = {
        { "loading", status(true, JSON(1)), std::nullopt, true },
        { "changing", status(true, JSON(0)).with("changing", true), std::nullopt, true },
        { "quiet", status(true, JSON(0)), std::nullopt, false },
        { "behind the reference", status(true, JSON(0)),
            Expected<JSON, std::string>(JSON { { "gainedText", JSON::array({ JSON("x") }) }, { "textNodes", JSON::array({ JSON("x") }) } }), true },
        { "the reference cannot be read", status(true, JSON(0)), Expected<JSON, std::string>(Unexpected(std::string("gone"))), false },
        { "the status script throws, though the page loads", Unexpected(std::string("ReferenceError")), std::nullopt, false },
    };
    for (const Case& c : cases) {
        // The lambdas capture the loop variable by reference; this holds only because FakePage
        // answers before pageStillChanging returns.
        auto page = std::make_shared<FakePage>(clock, [&](double) { return c.status; });
        std::shared_ptr<FakePage> reference;
        // A reference page exists only for cases that give reference content. Otherwise the
        // pointer stays null and no comparison is made.
        if (c.content)
            reference = std::make_shared<FakePage>(clock, [&](double) { return *c.content; });
        std::optional<bool> changing;
        pageStillChanging(page, reference, [&](bool value) { changing = value; });
        EXPECT_EQ(changing, c.changing) << c.name;
        // Every case, including a failing status or reference, evaluates the status script exactly
        // once on the copy.
        EXPECT_EQ(page->scripts, std::vector<std::string> { std::string(CaptureReadiness::status()) }) << c.name;
    }
}

TEST(CapturePair, HalvesAreTheLivePaneItsTwinOrACopy)
{
    Pane light = test::shippedPane("iphone-17", [](Pane& p) { p.url = "http://127.0.0.1/"; });
    light.theme = "light";

    // No twin: the dark half is a copy on no board.
    auto [left, right] = CaptureRules::themePairPanes(light, { light }, false);
    // The pane passed in becomes the light half unchanged, with the dark half at index 1.
    EXPECT_EQ(left, light);
    EXPECT_NE(right.id, light.id);
    EXPECT_EQ(right.theme, "dark");
    // The generated dark copy gets a new id and is not linked.
    EXPECT_FALSE(right.linked);

    // A dark pane with an equal light twin: both halves are live.
    Pane dark = light;
    dark.id = UUID::random();
    dark.theme = "dark";
    auto [twinLeft, twinRight] = CaptureRules::themePairPanes(dark, { light, dark }, true);
    EXPECT_EQ(twinLeft, light);
    EXPECT_EQ(twinRight, dark);

    // A twin whose toolbar state differs is none.
    Pane collapsed = light;
    collapsed.toolbarState = "collapsed";
    // A differing toolbarState rules out the light pane as a twin, so index 0 is a generated copy
    // with another id.
    EXPECT_NE(CaptureRules::themePairPanes(dark, { collapsed, dark }, true)[0].id, collapsed.id);

    // "system" in a dark appearance: the current half is "dark"; a "system" board pane is no twin.
    Pane system = light;
    system.theme = "system";
    // The third argument is true where the comments describe a dark appearance. The "system" pane
    // then fills the dark half itself, and the light half is a new copy, because a board pane
    // whose theme is "system" is not taken as its twin.
    auto [systemLeft, systemRight] = CaptureRules::themePairPanes(system, { system }, true);
    EXPECT_EQ(systemRight.id, system.id);
    EXPECT_EQ(systemRight.theme, "dark");
    EXPECT_NE(systemLeft.id, system.id);
    EXPECT_EQ(systemLeft.theme, "light");

    // Two twins: the first in board order.
    Pane second = light;
    second.id = UUID::random();
    // Both light and second qualify as twins; the one listed first on the board wins.
    EXPECT_EQ(CaptureRules::themePairPanes(dark, { dark, light, second }, true)[0].id, light.id);
}

TEST(CapturePair, ScrollScriptWritesNumbersAsTheStripCaptureDoes)
{
    // A whole number is written as 0.0, and a value as large as 1e21 uses exponent form with a
    // plus sign.
    EXPECT_EQ(CaptureRules::scrollScript(0, 1234.5), "scrollTo({left:0.0,top:1234.5,behavior:'instant'});true");
    EXPECT_EQ(CaptureRules::scrollScript(0.1, 1e21), "scrollTo({left:0.1,top:1e+21,behavior:'instant'});true");
    // The note names the theme half it is given and tells the user how to get late content.
    EXPECT_EQ(CaptureRules::stillChangingNote("dark"),
        "The dark half was captured while the page was still changing; press Dual theme first for late content.");
}

}
}
