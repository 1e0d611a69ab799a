// The QA run's awaits on a real main loop: polling with its deadline, cancellation at shutdown,
// and the site request's status with redirects kept on loopback.
#include "app/evidence/QAAwaits.h"
#include "tests/support/FixtureServer.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>

using namespace lumora;
using namespace std::chrono_literals;

namespace {

// Runs the task on the main loop until it ends; nothing when it has not ended within `limit`.
template<typename T>
std::optional<typename QATask<T>::Result> runToEnd(QATask<T> task, std::chrono::seconds limit = 30s)
{
    std::optional<typename QATask<T>::Result> result;
    GMainLoop* loop = g_main_loop_new(nullptr, false);
    // Awaits the task, stores its result in the caller's slot, then quits the loop so that
    // g_main_loop_run returns.
    auto wrapper = [](QATask<T> task, std::optional<typename QATask<T>::Result>& result, GMainLoop* loop) -> QATask<void> {
        auto value = co_await task;
        result = std::move(value);
        g_main_loop_quit(loop);
        co_return QAResult {};
    };
    // The task may finish before the loop runs, which is why the result is checked before running
    // the loop.
    startQATask(wrapper(std::move(task), result, loop));
    // The guard quits the loop if the task has not ended within `limit`. It removes itself when it
    // fires, so it is removed by hand only when the result arrived first. Otherwise it could later
    // fire on a loop that has already been freed.
    guint guard = g_timeout_add(static_cast<guint>(std::chrono::milliseconds(limit).count()), [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }, loop);
    if (!result)
        g_main_loop_run(loop);
    if (result)
        g_source_remove(guard);
    g_main_loop_unref(loop);
    return result;
}

// Wraps the status request in a QATask<int> so that runToEnd can drive it on the loop.
QATask<int> statusOf(std::string url)
{
    auto request = qaHTTPStatus(std::move(url));
    co_return co_await request;
}

}

TEST(QAAwaits, APollEndsWhenTheConditionHoldsOrAtItsDeadline)
{
    int tests = 0;
    // The condition is true on its third call, so the wait succeeds after two sleeps.
    auto held = runToEnd(waitForQACondition([&tests] { return ++tests == 3; }));
    ASSERT_TRUE(held);
    EXPECT_TRUE(*held);
    EXPECT_EQ(tests, 3) << "tested at once, then after each sleep";

    auto start = std::chrono::steady_clock::now();
    // With a 150 ms deadline and a condition that never holds, the wait ends with notReady no
    // sooner than the deadline.
    auto never = runToEnd(waitForQACondition([] { return false; }, 150ms));
    ASSERT_TRUE(never);
    ASSERT_FALSE(*never);
    EXPECT_EQ(never->error(), QAError::notReady());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
}

TEST(QAAwaits, TheSiteRequestFollowsRedirectsOnLoopbackOnly)
{
    test::FixtureServer server;
    ASSERT_TRUE(server.running());
    const std::string base = server.baseURL();
    struct Case {
        std::string url;
        std::optional<int> status;
    };
    // A 404 comes back as a status, not an error. A redirect is followed only to a loopback
    // target. A redirect to another host, a redirect without a target, and a refused connection on
    // port 1 all end in an error.
    const Case cases[] = {
        { base + "/qa/ruler.html", 200 },
        { base + "/qa/site/", 200 },
        { base + "/qa/site", 200 },
        { base + "/status/404/x", 404 },
        { base + "/redirect/302?to=" + base + "/qa/ruler.html", 200 },
        { base + "/redirect/302?to=http://example.com/", std::nullopt },
        { base + "/redirect/302", std::nullopt },
        { "http://127.0.0.1:1/qa/site/", std::nullopt },
    };
    for (const Case& test : cases) {
        auto status = runToEnd(statusOf(test.url));
        ASSERT_TRUE(status) << test.url;
        EXPECT_EQ(status->has_value(), test.status.has_value()) << test.url;
        if (*status && test.status) {
            EXPECT_EQ(**status, *test.status) << test.url;
        }
    }
}

// The cancellation is for good: this test leaves no wait usable in its process.
TEST(QAAwaits, ShutdownCancelsPendingWaitsAndEveryLaterOne)
{
    // Sleeps for the duration inside its own task, so that runToEnd can observe how the sleep
    // ends.
    auto sleeper = [](std::chrono::milliseconds duration) -> QATask<void> {
        auto pause = qaSleep(duration);
        co_return co_await pause;
    };
    // After 50 ms the shared cancellation is cancelled, which should cut the 60 s sleep short long
    // before runToEnd's 30 s guard.
    g_timeout_add(50, [](gpointer) -> gboolean {
        QACancellation::shared().cancelAll();
        return G_SOURCE_REMOVE;
    }, nullptr);
    auto start = std::chrono::steady_clock::now();
    auto cancelled = runToEnd(sleeper(60s));
    ASSERT_TRUE(cancelled) << "the sleep ended with the cancellation";
    ASSERT_FALSE(*cancelled);
    EXPECT_EQ(cancelled->error(), QAError::cancelled());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);

    // A sleep started after cancelAll fails as cancelled at once: the cancellation stays in force.
    auto later = runToEnd(sleeper(10ms));
    ASSERT_TRUE(later);
    ASSERT_FALSE(*later);
    EXPECT_EQ(later->error(), QAError::cancelled());
}
