// `lumora-mac-providers system-webkit render` run as the QC engine runs it: a job on standard
// input, one record on standard output, exit 0. The job J loads a loopback address whose server
// accepts and never answers; every check failure, the watchdog, a termination signal, the loss of
// the parent, a missing display and the analytics rules' store are seen from outside.

#include "core/base/JSON.h"
#include "core/scripts/AnalyticsRules.h"
#include "tests/providers/RenderProgram.h"
#include "tests/providers/TempFolder.h"
#include "web/RuleListInstaller.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <iostream>

using namespace lumora;
using namespace lumora::test;

namespace {

// A loopback port that accepts connections (the kernel completes them) and never answers.
class SilentServer {
public:
    SilentServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 16) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// `lumora-core resolve --device iphone-17 --browser safari-ios`.
const JSON& resolvedIPhone()
{
    static const JSON resolved = [] {
        ProcessResult result = lumora::test::runLumoraCore({ "resolve", "--device", "iphone-17", "--browser", "safari-ios" });
        auto decoded = JSON::decode(result.out);
        EXPECT_TRUE(decoded) << result.err;
        return decoded ? *decoded : JSON();
    }();
    return resolved;
}

class SystemWebKitRender : public ::testing::Test {
protected:
    // J: the silent server's address, outDir /T/out, the iPhone 17 Safari target and its resolved
    // document. The watchdog is left at 3 s unless a test says otherwise.
    JSON job() const
    {
        return JSON {
            { "url", server.url() },
            { "outDir", (folder / "out").string() },
            { "timeoutMs", 3000 },
            { "target", JSON { { "id", "t1" }, { "device", "iphone-17" }, { "browser", "safari-ios" }, { "family", "phone" } } },
            { "resolved", resolvedIPhone() },
        };
    }
    std::string dataFolder(const std::string& name) const { return "LUMORA_DATA_DIR=" + (folder / name).string(); }

    SilentServer server;
    TempFolder folder;
};

// The analytics lists in the store (test runs also keep the loopback-only list there).
std::vector<std::filesystem::path> compiledLists(const std::filesystem::path& store)
{
    std::vector<std::filesystem::path> lists;
    std::error_code error;
    std::string prefix = "ContentRuleList-" + std::string(RuleListInstaller::analyticsPrefix);
    for (auto& entry : std::filesystem::directory_iterator(store, error)) {
        if (entry.path().filename().string().starts_with(prefix))
            lists.push_back(entry.path());
    }
    return lists;
}

}

TEST_F(SystemWebKitRender, EachFaultOfTheJobIsOneFailureRecord)
{
    static const std::string notWeb = "Only http and https URLs can be checked.";
    static const std::string badOutput = "Invalid output directory or target id";
    static const std::string noAgent = "This browser has no user agent in the catalogue";
    const JSON j = job();
    auto withTarget = [&](std::string_view key, JSON value) { return j.with("target", j["target"].with(key, std::move(value))); };
    JSON bigViewport = j.with("resolved",
        resolvedIPhone().with("viewport", resolvedIPhone()["viewport"].with("current", JSON { { "w", 3873 }, { "h", 3873 } })));

    std::filesystem::create_directories(folder / "linked/out");
    std::filesystem::create_symlink(folder / "elsewhere.png", folder / "linked/out/t1.png");
    const std::string credentials = "http://u@" + server.url().substr(7);
    const std::string encoderMessage = AnalyticsRules::encodedRules(std::vector<std::string> { "(" }).error().message;

    struct Case {
        std::string name;
        std::string input;
        std::string message;
        std::string_view code = "provider_failed";
        std::vector<std::string> environment = {};
    };
    const Case cases[] = {
        { "ftp", j.with("url", "ftp://127.0.0.1/").encode(), notWeb },
        { "about", j.with("url", "about:blank").encode(), notWeb },
        { "no host", j.with("url", "http:///x").encode(), notWeb },
        { "credentials", j.with("url", credentials).encode(), "URLs containing credentials are not accepted. Use the website's sign-in flow.", "invalid_argument" },
        { "off loopback", j.with("url", "http://example.com/").encode(), "QA runs require a loopback fixture URL." },
        { "relative outDir", j.with("outDir", "out").encode(), badOutput },
        { "empty id", withTarget("id", "").encode(), badOutput },
        { "dot-dot id", withTarget("id", "..").encode(), badOutput },
        { "id with space", withTarget("id", "a b").encode(), badOutput },
        { "id with slash", withTarget("id", "a/b").encode(), badOutput },
        { "no target, no resolved", j.without("target").without("resolved").encode(), noAgent },
        { "array job", "[]", noAgent },
        { "resolved text", j.with("resolved", "x").encode(), "resolved must be a JSON object" },
        { "3873 square", bigViewport.encode(), "Unavailable catalogue geometry or capture exceeds 60 MP" },
        { "linked screenshot", j.with("outDir", (folder / "linked/out").string()).encode(), "Screenshot destination cannot be a symbolic link" },
        { "unnamed collector", j.encode(), "Bundled QC collector is invalid", "provider_failed",
            { "LUMORA_QC_COLLECTOR=" + std::string(LUMORA_FIXTURES_DIR) + "/collector/unnamed.js" } },
        { "blocklist text", j.with("analyticsBlocklist", "x").with("blockAnalytics", false).encode(), "analyticsBlocklist must contain URL regular expressions" },
        { "blocklist that does not compile", j.with("analyticsBlocklist", JSON::array({ "(" })).encode(), encoderMessage },
        { "several faults", j.with("url", "ftp://127.0.0.1/").with("outDir", "out").with("resolved", "x").encode(), "resolved must be a JSON object" },
        { "empty input", "", "unexpected end of input at byte 0" },
    };

    std::vector<std::future<RenderRun>> runs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::vector<std::string> environment = cases[i].environment;
        environment.push_back(dataFolder("data-" + std::to_string(i)));
        runs.push_back(std::async(std::launch::async, render, cases[i].input, environment));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        RenderRun run = runs[i].get();
        EXPECT_EQ(run.result.exitCode, 0) << cases[i].name << ": " << run.result.err;
        EXPECT_EQ(run.result.out, failureLine(cases[i].code, cases[i].message)) << cases[i].name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere.png"));
}

TEST_F(SystemWebKitRender, WatchdogEndsAJobThatPassesEveryCheck)
{
    const JSON j = job();
    JSON edgeViewport = j.with("resolved",
        resolvedIPhone().with("viewport", resolvedIPhone()["viewport"].with("current", JSON { { "w", 3872 }, { "h", 3872 } })));
    struct Case {
        std::string name;
        JSON job;
        long long atLeast;
    };
    const Case cases[] = {
        { "J", j.with("timeoutMs", 300), 300 },
        { "capital scheme", j.with("timeoutMs", 300).with("url", "HTTPS://" + server.url().substr(7)), 300 },
        { "3872 square", edgeViewport.with("timeoutMs", 300), 300 },
        { "zero", j.with("timeoutMs", 0), 0 },
        { "negative", j.with("timeoutMs", -5), 0 },
    };
    struct Timing {
        std::string line;
        int status = -1;
        long long total = 0;     // from the start of the process
        long long afterRead = 0; // from the moment its job had been read
    };
    auto timed = [this](std::size_t index, JSON given) {
        std::string name = std::to_string(index);
        RenderProcess process(writeJob(folder / ("job-" + name + ".json"), given), { dataFolder("data-" + name) });
        Timing timing;
        if (!process.waitUntilRead())
            return timing;
        auto read = Clock::now();
        timing.line = process.readLine(std::chrono::milliseconds(20000));
        timing.afterRead = millisecondsSince(read);
        timing.total = millisecondsSince(process.started());
        timing.status = process.wait();
        return timing;
    };
    std::vector<std::future<Timing>> runs;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        runs.push_back(std::async(std::launch::async, timed, i, cases[i].job));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Timing timing = runs[i].get();
        std::cout << "[ timing   ] watchdog, " << cases[i].name << ": " << timing.total << " ms from start, "
                  << timing.afterRead << " ms after the job was read\n";
        EXPECT_EQ(timing.status, 0) << cases[i].name;
        EXPECT_EQ(timing.line, failureLine("navigation_timeout", "Navigation or capture timed out")) << cases[i].name;
        EXPECT_GE(timing.total, cases[i].atLeast) << cases[i].name;
        // Starting GTK and WebKit takes a machine-dependent while before the job is read; the
        // watchdog counts from then. The bound leaves room for a loaded machine (ending a render
        // there has taken close to 3 s), far below the 30 s of a job without a limit.
        EXPECT_LT(timing.afterRead, cases[i].atLeast + 8000) << cases[i].name;
    }
}

TEST_F(SystemWebKitRender, TerminationSignalWhileWaitingIsAnOrderlyQuit)
{
    RenderProcess process(writeJob(folder / "job.json", job().with("timeoutMs", 20000)), { dataFolder("data") });
    ASSERT_TRUE(process.waitUntilWaiting());
    auto signalled = Clock::now();
    ::kill(process.pid(), SIGTERM);
    std::string line = process.readLine(std::chrono::milliseconds(15000));
    long long elapsed = millisecondsSince(signalled);
    std::cout << "[ timing   ] SIGTERM to answer: " << elapsed << " ms\n";
    EXPECT_EQ(line, failureLine("app_quit", "Lumora quit before the run finished"));
    EXPECT_EQ(process.wait(), 0);
    // The quit poll looks every 50 ms; a render that missed the signal would answer only at the
    // job's 20 s limit, with another line. The bound leaves a loaded machine its seconds.
    EXPECT_LT(elapsed, 15000);
}

TEST_F(SystemWebKitRender, LosingTheParentIsAnOrderlyQuit)
{
    RenderProcess process(writeJob(folder / "job.json", job().with("timeoutMs", 20000)), { dataFolder("data") }, true);
    ASSERT_GT(process.renderer(), 0);
    ASSERT_TRUE(process.waitUntilWaiting());
    auto killed = Clock::now();
    ::kill(process.pid(), SIGKILL);
    process.wait();
    std::string line = process.readLine(std::chrono::milliseconds(15000));
    long long elapsed = millisecondsSince(killed);
    std::cout << "[ timing   ] parent killed to answer: " << elapsed << " ms\n";
    EXPECT_EQ(line, failureLine("app_quit", "Lumora quit before the run finished"));
    // The parent watch looks every 200 ms, the quit poll every 50 ms; a render that missed its
    // parent's end would answer only at the job's 20 s limit, with another line. The bound
    // leaves a loaded machine its seconds (1.06 s was seen beside stress-ng).
    EXPECT_LT(elapsed, 15000);
}

TEST_F(SystemWebKitRender, WithoutADisplayTheRenderSaysSo)
{
    RenderRun run = render(job().encode(), { "DISPLAY", "WAYLAND_DISPLAY", dataFolder("data") });
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(run.result.out, failureLine("provider_failed", "System WebKit capture needs a Linux display session"));
    // The job's own faults still come first.
    RenderRun faulty = render(job().with("url", "ftp://127.0.0.1/").encode(), { "DISPLAY", "WAYLAND_DISPLAY", dataFolder("data") });
    EXPECT_EQ(faulty.result.out, failureLine("provider_failed", "Only http and https URLs can be checked."));
}

TEST_F(SystemWebKitRender, RendersShareOneCompiledListInThePanesStore)
{
    const std::filesystem::path store = folder / "data/content-rules";
    const std::string expected = "ContentRuleList-"
        + RuleListInstaller::identifier(RuleListInstaller::analyticsPrefix, *AnalyticsRules::encodedRules());

    // The first render compiles the shipped blocklist into the store; it is ended once the list is there.
    {
        RenderProcess first(writeJob(folder / "job.json", job().with("timeoutMs", 120000)), { dataFolder("data") });
        for (auto start = Clock::now(); compiledLists(store).empty() && millisecondsSince(start) < 120000;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(first.pid(), SIGTERM);
        EXPECT_EQ(first.readLine(std::chrono::milliseconds(15000)), failureLine("app_quit", "Lumora quit before the run finished"));
    }
    auto lists = compiledLists(store);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].filename(), expected);
    struct stat before {};
    ::stat(lists[0].c_str(), &before);
    struct stat folderInfo {};
    ::stat(store.c_str(), &folderInfo);
    EXPECT_EQ(folderInfo.st_mode & 07777, 0700u);

    // The second finds it and leaves it as it is.
    RenderRun second = render(job().with("timeoutMs", 1500).encode(), { dataFolder("data") });
    EXPECT_EQ(second.result.out, failureLine("navigation_timeout", "Navigation or capture timed out"));
    lists = compiledLists(store);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].filename(), expected);
    struct stat after {};
    ::stat(lists[0].c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}
