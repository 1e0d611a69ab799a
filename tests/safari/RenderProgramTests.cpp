// `lumora-mac-providers ios-simulator render` end to end over the fake xcrun: a page of the
// loopback fixture server rendered in the fake's Safari, verified and written as <id>.png; the
// jobs refused before any simulator work; a Safari that never comes to the front; and a job
// stopped while xcodebuild runs. Each test has its own fake state, data folder and TMPDIR.

#include "tests/simulator/PoolTestSupport.h"
#include "tests/support/FixtureServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

using lumora::JSON;
using lumora::test::FixtureServer;
using lumora::test::ProcessResult;
using lumora::test::SimulatorSandbox;
using Calls = std::vector<std::vector<std::string>>;

extern char** environ;

namespace {

const std::string kProgram = lumora::test::binaryPath("lumora-mac-providers");
const std::string kTool = lumora::test::binaryPath("lumora-simulator-tool");
const std::string kNote = "Analytics not blocked in real Safari";
const std::string kIPhone17 = "com.apple.CoreSimulator.SimDeviceType.iPhone-17";
const std::vector<std::string> kSuccessKeys = { "analyticsBlockedRequests", "collected", "console", "failedRequests", "fidelityNotes",
    "finalUrl", "httpStatus", "loadMs", "nativeChromeScreenshot", "screenshot" };

FixtureServer& server()
{
    static FixtureServer* shared = new FixtureServer();
    return *shared;
}

std::vector<std::string> keys(const JSON& record)
{
    std::vector<std::string> names;
    for (const auto& [key, value] : record.object())
        names.push_back(key);
    return names;
}

// A fake with iOS 26.0, the fixture device types and `devices`; a data folder, an output folder
// and a TMPDIR of its own.
struct Job {
    SimulatorSandbox sandbox;

    explicit Job(const JSON::Array& devices = {})
    {
        sandbox.setState(lumora::test::poolState({}).with("devices", JSON { { lumora::test::kRuntime26, JSON(devices) } }));
        std::filesystem::create_directories(tmp());
    }
    ~Job()
    {
        // The idle watchers the jobs started end with the test.
        for (pid_t watcher : watchers())
            ::kill(watcher, SIGKILL);
    }

    std::filesystem::path tmp() const { return sandbox.folder() / "tmp"; }
    std::filesystem::path out() const { return sandbox.folder() / "out"; }

    std::vector<std::string> environment() const
    {
        return sandbox.environment(lumora::test::kFakeXcrun, { "TMPDIR=" + tmp().string(), "LUMORA_TEST_RUN=1", "OMP_THREAD_LIMIT=1" });
    }

    // J of the render's tests, with a deadline long enough for a loaded machine (the fake's every
    // call is a Python process, the checks read each screenshot).
    JSON job(const std::string& path = "/preflight/ruler.html") const
    {
        return JSON { { "blockAnalytics", false }, { "url", server().baseURL() + path }, { "outDir", out().string() }, { "timeoutMs", 300000 },
            { "target", JSON { { "id", "t1" }, { "device", "iphone-17" } } },
            { "resolved", JSON { { "screen", JSON { { "w", 402 }, { "h", 874 } } }, { "selection", JSON { { "os", "26" } } } } } };
    }

    ProcessResult render(const JSON& job) const
    {
        std::vector<std::string> args = environment();
        args.push_back(kProgram);
        args.push_back("ios-simulator");
        args.push_back("render");
        return lumora::test::runProcess("/usr/bin/env", args, job.encode());
    }

    // The idle watchers of this data folder.
    // The job's idle watchers. A tool the watcher starts is, until it runs its program, a copy of
    // the watcher (same command line, same environment): a process whose parent is one of them is
    // not another watcher.
    std::vector<pid_t> watchers() const
    {
        std::vector<pid_t> found;
        for (pid_t pid : lumora::test::processesMentioning("idle-watch")) {
            std::string environ = lumora::test::procText("/proc/" + std::to_string(pid) + "/environ");
            if (environ.find("LUMORA_DATA_DIR=" + sandbox.data().string() + std::string(1, '\0')) != std::string::npos)
                found.push_back(pid);
        }
        const std::vector<pid_t> candidates = found;
        std::erase_if(found, [&candidates](pid_t pid) {
            // "pid (name) state ppid …": the name may hold spaces and parentheses, so read after the last ')'.
            std::string stat = lumora::test::procText("/proc/" + std::to_string(pid) + "/stat");
            std::istringstream rest(stat.substr(std::min(stat.size(), stat.rfind(')') + 1)));
            std::string state;
            pid_t parent = 0;
            rest >> state >> parent;
            return std::ranges::find(candidates, parent) != candidates.end();
        });
        return found;
    }

    JSON pool() const { return JSON::decode(lumora::test::readText(sandbox.data() / "simulators/pool.json")).value(); }

    // Ends the job's idle watchers the way the application would (SIGTERM) and waits until they
    // are gone, so that a sweep run by the test never finds the provider lock held by theirs.
    void stopWatchers() const
    {
        for (pid_t watcher : watchers())
            ::kill(watcher, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!watchers().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // The simulators the fake holds now.
    std::vector<JSON> devices() const { return lumora::test::fakeDevices(sandbox); }

    // The fake's calls that are not listings, each as its command words ("simctl boot", …), with
    // a run of screenshots kept as one.
    std::vector<std::string> steps() const
    {
        std::vector<std::string> found;
        for (const auto& call : sandbox.calls()) {
            if (call.size() >= 2 && call[0] == "simctl" && call[1] == "list")
                continue;
            std::string step = call[0] == "xcodebuild" ? "xcodebuild" : call[0] + " " + call[1];
            if (step == "simctl ui")
                step += " " + call.back();
            if (step == "simctl openurl")
                step += call.back().ends_with("/__lumora_closed_reference") ? " closed port" : " " + call.back();
            if (!(step == "simctl io" && !found.empty() && found.back() == "simctl io"))
                found.push_back(step);
        }
        return found;
    }

    std::size_t screenshots() const
    {
        std::size_t count = 0;
        for (const auto& call : sandbox.calls())
            count += call.size() >= 4 && call[1] == "io" && call[3] == "screenshot";
        return count;
    }
};

bool namesStartWith(const std::filesystem::path& folder, const std::string& prefix)
{
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        if (item.path().filename().string().starts_with(prefix))
            return true;
    }
    return false;
}

// The names in `folder` that hold `part`.
std::vector<std::string> namesHolding(const std::filesystem::path& folder, const std::string& part)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        if (item.path().filename().string().find(part) != std::string::npos)
            found.push_back(item.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Adds a fault to the fake's state.
void inject(const Job& job, const JSON& fault)
{
    JSON state = JSON::decode(lumora::test::readText(job.sandbox.state())).value();
    job.sandbox.setState(state.with("faults", JSON::array({ fault })));
}

// `ios-simulator render` in the background: its job on standard input, its answer read from
// standard output.
class BackgroundRender {
public:
    BackgroundRender(const Job& job, const JSON& input)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> words = job.environment();
        words.insert(words.begin(), "/usr/bin/env");
        words.insert(words.end(), { kProgram, "ios-simulator", "render" });
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawn(&m_pid, "/usr/bin/env", &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_out = out[0];
        // A job fits the pipe's buffer: the write never waits for the provider.
        std::string text = input.encode();
        m_wroteJob = ::write(in[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(in[1]);
    }
    ~BackgroundRender()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    BackgroundRender(const BackgroundRender&) = delete;
    BackgroundRender& operator=(const BackgroundRender&) = delete;

    // The provider (env runs it in its own place), once it has its job; -1 otherwise.
    pid_t pid() const { return m_wroteJob ? m_pid : -1; }

    // Everything it writes until it closes its output, or 30 s pass without a word.
    std::string answer()
    {
        std::string text;
        char buffer[4096];
        pollfd ready { m_out, POLLIN, 0 };
        while (::poll(&ready, 1, 30000) == 1) {
            ssize_t got = ::read(m_out, buffer, sizeof buffer);
            if (got <= 0)
                break;
            text.append(buffer, std::size_t(got));
        }
        return text;
    }

    // Waits for the provider to end; its exit status, or 128 + the signal.
    int wait()
    {
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_wroteJob = false;
};

}

TEST(RealSafariRender, RendersVerifiesAndReusesThePoolSimulator)
{
    ASSERT_TRUE(server().running());
    Job job;
    // The output folder is named through a link; the record names the real one.
    std::filesystem::create_directories(job.sandbox.folder() / "real");
    std::filesystem::create_symlink(job.sandbox.folder() / "real", job.sandbox.folder() / "link");
    JSON first = job.job().with("outDir", (job.sandbox.folder() / "link/out").string());

    ProcessResult result = job.render(first);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    JSON record = JSON::decode(result.out).value();
    ASSERT_FALSE(record["error"].exists()) << result.out;
    EXPECT_EQ(keys(record), kSuccessKeys);
    const std::filesystem::path shot = std::filesystem::canonical(job.sandbox.folder() / "real/out") / "t1.png";
    EXPECT_EQ(record["screenshot"].string(), shot.string());
    EXPECT_EQ(record["nativeChromeScreenshot"].string(), shot.string());
    EXPECT_TRUE(record["httpStatus"].isNull() && record["collected"].isNull());
    EXPECT_EQ(record["finalUrl"].string(), "");
    EXPECT_GT(record["loadMs"].number(), 0);

    const JSON pool = job.pool();
    ASSERT_EQ(pool.array().size(), 1u);
    const std::string udid = pool[0]["udid"].string();
    const auto& notes = record["fidelityNotes"].array();
    ASSERT_EQ(notes.size(), 9u) << result.out;
    EXPECT_EQ(notes[0].string(), kNote);
    EXPECT_EQ(notes[1].string(), "Real iOS Safari on iPhone 17, iOS 26.0; simulator " + udid + ".");
    EXPECT_EQ(notes[6].string(), "Native address pixels verified: nonempty page, frontmost compact Safari toolbar, and address-pill host "
                                 "127.0.0.1. OCR verifies the displayed host only; final URL, DOM and navigation completion remain unavailable.");
    EXPECT_TRUE(notes[7].string().starts_with("Linux HTTP preflight returned 200;")) << notes[7].string();

    // Listings aside: the pool's simulator made and booted, its theme, Safari prepared in the
    // orientation, the error-page reference (an opening of a closed port, a preparation, two or
    // more screenshots), then the page and its screenshot.
    const std::string page = first["url"].string();
    EXPECT_EQ(job.steps(), (std::vector<std::string> { "simctl create", "simctl boot", "simctl bootstatus", "simctl ui light", "xcodebuild",
                               "simctl openurl closed port", "xcodebuild", "simctl io", "simctl openurl " + page, "simctl io" }));
    EXPECT_GE(job.screenshots(), 3u);
    // The image is the fake's own screenshot of the page, as it still shows.
    std::filesystem::path again = job.sandbox.folder() / "again.png";
    ProcessResult shown = lumora::test::runProcess("/usr/bin/env",
        [&] {
            std::vector<std::string> args = job.environment();
            args.insert(args.end(), { lumora::test::kFakeXcrun, "simctl", "io", udid, "screenshot", "--type=png", again.string() });
            return args;
        }());
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(lumora::test::readText(shot), lumora::test::readText(again));

    // The idle watcher runs in a session of its own, and a plain SIGTERM ends it (with the run
    // of a tool it may be in the middle of).
    std::vector<pid_t> watchers = job.watchers();
    ASSERT_EQ(watchers.size(), 1u);
    EXPECT_EQ(::getsid(watchers[0]), watchers[0]);
    ::kill(watchers[0], SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!job.watchers().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(job.watchers(), std::vector<pid_t> {});
    // Nothing of the job is left but the image and the pool.
    EXPECT_FALSE(namesStartWith(shot.parent_path(), ".t1-"));
    EXPECT_FALSE(namesStartWith(job.tmp(), "lumora-native-verification-"));
    EXPECT_FALSE(namesStartWith(job.tmp(), "lumora-provider-"));

    // The same job again: the pool's simulator, used later; with a full page and a selector asked
    // for, two more notes.
    std::filesystem::remove(job.sandbox.callLog());
    JSON second = first.with("fullPage", true).with("waitFor", JSON { { "selector", "main" } });
    ProcessResult reused = job.render(second);
    ASSERT_EQ(reused.exitCode, 0) << reused.err;
    JSON again2 = JSON::decode(reused.out).value();
    ASSERT_FALSE(again2["error"].exists()) << reused.out;
    const auto& more = again2["fidelityNotes"].array();
    ASSERT_EQ(more.size(), 11u);
    EXPECT_EQ(more[9].string(), "Full-page capture unavailable: screenshot contains the visible simulator screen.");
    EXPECT_EQ(more[10].string(), "Selector and network-idle waits unavailable without a Safari DOM connection.");
    for (const std::string& step : job.steps())
        EXPECT_NE(step, "simctl create");
    EXPECT_EQ(job.pool()[0]["udid"].string(), udid);
    EXPECT_GT(job.pool()[0]["lastUsed"].number(), pool[0]["lastUsed"].number());
}

TEST(RealSafariRender, JobsRefusedBeforeAnySimulatorWork)
{
    ASSERT_TRUE(server().running());
    FixtureServer other("127.0.0.2");
    ASSERT_TRUE(other.running());
    Job job;
    struct Case {
        const char* name;
        JSON job;
        std::string message;
        std::string code = "provider_failed";
    };
    const JSON base = job.job();
    const std::string analytics
        = "Real Safari cannot block analytics. Explicitly set block_analytics:false to opt out; Analytics not blocked in real Safari";
    const Case cases[] = {
        { "analytics absent", base.without("blockAnalytics"), analytics },
        { "analytics blocked", base.with("blockAnalytics", true), analytics },
        { "file URL", base.with("url", "file:///etc/passwd"), "Only http and https URLs can be checked." },
        { "credentials", base.with("url", "http://u:p@127.0.0.1:" + std::to_string(server().port()) + "/"),
            "URLs containing credentials are not accepted. Use the page's sign-in flow.", "invalid_argument" },
        // Refused before it is fetched: the other server never hears of it.
        { "not loopback", base.with("url", other.baseURL() + "/preflight/ruler.html"), "Simulator tests require a loopback fixture URL" },
        { "target id", base.with("target", JSON { { "id", "a/b" }, { "device", "iphone-17" } }), "Invalid output directory or target id" },
    };
    for (const Case& c : cases) {
        std::filesystem::remove(job.sandbox.callLog());
        ProcessResult result = job.render(c.job);
        EXPECT_EQ(result.exitCode, 0) << c.name;
        JSON record = JSON::decode(result.out).value_or(JSON());
        EXPECT_EQ(record["error"]["message"].string(), c.message) << c.name << ": " << result.out;
        EXPECT_EQ(record["error"]["code"].string(), c.code) << c.name;
        EXPECT_EQ(record["fidelityNotes"], JSON::array({ JSON(kNote) })) << c.name;
        EXPECT_FALSE(record["nativeChromeScreenshot"].exists()) << c.name;
        EXPECT_EQ(job.sandbox.calls(), Calls {}) << c.name;
    }
    EXPECT_EQ(other.requests(), std::vector<JSON> {});

    // A link in the screenshot's place: refused once the inventory is known, the link untouched.
    std::filesystem::create_directories(job.out());
    std::filesystem::create_symlink(job.sandbox.folder() / "elsewhere.png", job.out() / "t1.png");
    std::filesystem::remove(job.sandbox.callLog());
    ProcessResult linked = job.render(base);
    JSON record = JSON::decode(linked.out).value_or(JSON());
    EXPECT_EQ(record["error"]["message"].string(), "Screenshot destination cannot be a symbolic link") << linked.out;
    EXPECT_EQ(record["fidelityNotes"], JSON::array({ JSON(kNote) }));
    EXPECT_TRUE(std::filesystem::is_symlink(job.out() / "t1.png"));
    EXPECT_FALSE(std::filesystem::exists(job.sandbox.folder() / "elsewhere.png"));
    EXPECT_EQ(job.sandbox.calls(), (Calls { { "simctl", "list", "--json" } }));
}

TEST(RealSafariRender, ATabletInLandscape)
{
    ASSERT_TRUE(server().running());
    Job job;
    // In the dark theme, which the simulator is told before Safari is prepared.
    JSON tablet = job.job()
                      .with("target", JSON { { "id", "t1" }, { "device", "ipad-pro-11" }, { "orientation", "landscape" }, { "theme", "dark" } })
                      .with("resolved", JSON { { "screen", JSON { { "w", 1210 }, { "h", 834 } } }, { "selection", JSON { { "os", "26" } } } });
    ProcessResult result = job.render(tablet);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    JSON record = JSON::decode(result.out).value();
    ASSERT_FALSE(record["error"].exists()) << result.out;
    EXPECT_EQ(record["fidelityNotes"][6].string(), "Native address pixels verified: nonempty page, three native Safari controls, and "
                                                   "address-pill host 127.0.0.1. OCR verifies the displayed host only; final URL, DOM and "
                                                   "navigation completion remain unavailable.");
    EXPECT_EQ(record["fidelityNotes"][1].string(), "Real iOS Safari on iPad Pro 11-inch (M4), iOS 26.0; simulator " + job.pool()[0]["udid"].string() + ".");
    const std::vector<std::string> steps = job.steps();
    EXPECT_NE(std::find(steps.begin(), steps.end(), "simctl ui dark"), steps.end());
    // The PNG's size, from its header.
    std::string png = lumora::test::readText(record["screenshot"].string());
    ASSERT_GE(png.size(), 24u);
    auto word = [&](std::size_t at) {
        return (unsigned(static_cast<unsigned char>(png[at])) << 24) | (unsigned(static_cast<unsigned char>(png[at + 1])) << 16)
            | (unsigned(static_cast<unsigned char>(png[at + 2])) << 8) | unsigned(static_cast<unsigned char>(png[at + 3]));
    };
    EXPECT_EQ(word(16), 2420u);
    EXPECT_EQ(word(20), 1668u);
}

TEST(RealSafariRender, ASafariThatNeverComesToTheFront)
{
    ASSERT_TRUE(server().running());
    // A pool simulator whose Safari cannot be brought to the front.
    const std::string udid = "C1C1C1C1-0000-4000-8000-000000000017";
    const std::string name = "tmp-lumora-mcp-iphone-17-ios-26-0";
    Job job({ JSON { { "udid", udid }, { "name", name }, { "state", "Shutdown" }, { "deviceTypeIdentifier", kIPhone17 },
        { "safari", JSON { { "launchFails", true } } } } });
    std::filesystem::create_directories(job.sandbox.data() / "simulators");
    lumora::test::writeText(job.sandbox.data() / "simulators/pool.json",
        JSON::array({ JSON { { "udid", udid }, { "name", name }, { "deviceType", kIPhone17 }, { "runtime", lumora::test::kRuntime26 },
                          { "lastUsed", 1000 } } })
            .encode());

    ProcessResult result = job.render(job.job());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    JSON record = JSON::decode(result.out).value();
    EXPECT_EQ(record["error"]["code"].string(), "provider_failed");
    EXPECT_TRUE(record["error"]["message"].string().starts_with("xcrun xcodebuild test-without-building failed (65): ")) << result.out;
    EXPECT_NE(record["error"]["message"].string().find("Safari is not frontmost"), std::string::npos);
    EXPECT_FALSE(record["nativeChromeScreenshot"].exists());
    EXPECT_GT(record["loadMs"].number(), 0);
    EXPECT_EQ(record["fidelityNotes"], JSON::array({ JSON(kNote) }));
    EXPECT_FALSE(std::filesystem::exists(job.out() / "t1.png"));
    // The entry stays, marked used now.
    JSON pool = job.pool();
    ASSERT_EQ(pool.array().size(), 1u);
    EXPECT_EQ(pool[0]["udid"].string(), udid);
    EXPECT_GT(pool[0]["lastUsed"].number(), 1000);
    EXPECT_FALSE(namesStartWith(job.tmp(), "lumora-native-verification-"));
}

TEST(RealSafariRender, StoppedWhileXcodebuildRuns)
{
    ASSERT_TRUE(server().running());
    Job job;
    const std::string marker = "lumora-render-hang-" + std::to_string(::getpid());
    inject(job, JSON { { "command", "xcodebuild" }, { "fault", "hang" }, { "marker", marker } });

    // Once Pelliq's run hangs, the provider is told to end.
    BackgroundRender render(job, job.job());
    ASSERT_GT(render.pid(), 0) << "the provider did not start";
    ASSERT_TRUE(lumora::test::waitForProcessMentioning(marker)) << "xcodebuild never ran";
    auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(render.pid(), SIGTERM), 0);

    std::string answer = render.answer();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    EXPECT_EQ(render.wait(), 0);
    JSON record = JSON::decode(answer).value_or(JSON());
    EXPECT_EQ(record["error"]["code"].string(), "app_quit") << answer;
    EXPECT_EQ(record["error"]["message"].string(), "Lumora quit before the run finished");
    // About a second on an idle machine (the tool's group gets a second to go); ten tell it from
    // a job that runs on to its deadline.
    EXPECT_LT(seconds, 10);
    std::cout << "the stopped job answered after " << seconds << " s\n";
    EXPECT_EQ(lumora::test::lingeringProcesses(marker), std::vector<pid_t> {});
    // The provider lock is free again.
    ProcessResult lock = job.sandbox.run(kTool, { "lock", (job.sandbox.data() / "real-mobile-provider.lock").string(), "--timeout", "5" });
    EXPECT_EQ(lock.exitCode, 0) << lock.out << lock.err;
}

TEST(RealSafariRender, AStoppedCreateStrandsNoSimulator)
{
    ASSERT_TRUE(server().running());
    Job job;
    // simctl makes the simulator, then hangs; the job is told to end meanwhile.
    const std::string marker = "lumora-create-hang-" + std::to_string(::getpid());
    inject(job, JSON { { "command", "simctl create" }, { "fault", "hang" }, { "after", true }, { "once", true }, { "marker", marker } });
    BackgroundRender stopped(job, job.job());
    ASSERT_GT(stopped.pid(), 0) << "the provider did not start";
    ASSERT_TRUE(lumora::test::waitForProcessMentioning(marker)) << "simctl create never ran";
    ASSERT_EQ(::kill(stopped.pid(), SIGTERM), 0);
    std::string answer = stopped.answer();
    EXPECT_EQ(stopped.wait(), 0);
    EXPECT_EQ(JSON::decode(answer).value_or(JSON())["error"]["code"].string(), "app_quit") << answer;
    EXPECT_EQ(lumora::test::lingeringProcesses(marker), std::vector<pid_t> {});

    // What the create made is the pool's.
    const std::string name = "tmp-lumora-mcp-iphone-17-ios-26-0";
    std::vector<JSON> made = job.devices();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]["name"].string(), name);
    const std::string udid = made[0]["udid"].string();
    JSON pool = job.pool();
    ASSERT_EQ(pool.array().size(), 1u) << pool.encode();
    EXPECT_EQ(pool[0]["udid"].string(), udid);
    EXPECT_EQ(pool[0]["name"].string(), name);

    // The next job for the device renders in it.
    std::filesystem::remove(job.sandbox.callLog());
    ProcessResult next = job.render(job.job());
    ASSERT_EQ(next.exitCode, 0) << next.err;
    JSON record = JSON::decode(next.out).value_or(JSON());
    ASSERT_FALSE(record["error"].exists()) << next.out;
    EXPECT_EQ(record["fidelityNotes"][1].string(), "Real iOS Safari on iPhone 17, iOS 26.0; simulator " + udid + ".");
    for (const std::string& step : job.steps())
        EXPECT_NE(step, "simctl create");

    // And the removal of the application's settings leaves no simulator of the pool's name.
    job.stopWatchers();
    ProcessResult removed = job.sandbox.run(kProgram, { "ios-simulator", "remove" }, lumora::test::kFakeXcrun, { "TMPDIR=" + job.tmp().string() });
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(removed.out, "{\"booted\":false}\n");
    EXPECT_EQ(job.devices(), std::vector<JSON> {});
}

TEST(RealSafariRender, ADamagedPoolFileStrandsNoSimulator)
{
    ASSERT_TRUE(server().running());
    // A running simulator of the pool, as a job leaves it (the fake lists its device type), with a
    // pool file that was emptied, overwritten with zero bytes, or cut short before its UDID.
    const std::string udid = "C1C1C1C1-0000-4000-8000-000000000017";
    const std::string name = "tmp-lumora-mcp-iphone-17-ios-26-0";
    const JSON entry { { "udid", udid }, { "name", name }, { "deviceType", kIPhone17 }, { "runtime", lumora::test::kRuntime26 }, { "lastUsed", 1000 } };
    const std::string whole = JSON::array({ entry }).encodePretty();
    ASSERT_NE(whole.find("\"udid\""), std::string::npos);
    const std::pair<const char*, std::string> damages[] = {
        { "empty", "" },
        { "zero bytes", std::string(64, '\0') },
        { "cut before the UDID", whole.substr(0, whole.find("\"udid\"")) },
    };
    Job job({ JSON { { "udid", udid }, { "name", name }, { "state", "Booted" }, { "deviceTypeIdentifier", kIPhone17 } } });
    const JSON state = JSON::decode(lumora::test::readText(job.sandbox.state())).value();
    for (const auto& [label, text] : damages) {
        job.sandbox.setState(state);
        std::filesystem::remove_all(job.sandbox.data() / "simulators");
        std::filesystem::create_directories(job.sandbox.data() / "simulators");
        lumora::test::writeText(job.sandbox.data() / "simulators/pool.json", text);

        // The sweep takes it back into the pool; used as recently as the file was written, it stays up.
        ProcessResult swept = job.sandbox.run(kProgram, { "ios-simulator", "sweep" });
        EXPECT_EQ(swept.exitCode, 0) << label << ": " << swept.err;
        EXPECT_EQ(swept.out, "{\"booted\":true}\n") << label;
        JSON pool = job.pool();
        ASSERT_EQ(pool.array().size(), 1u) << label << ": " << pool.encode();
        EXPECT_EQ(pool[0]["udid"].string(), udid) << label;
        EXPECT_EQ(pool[0]["deviceType"].string(), kIPhone17) << label;
        std::vector<JSON> devices = job.devices();
        ASSERT_EQ(devices.size(), 1u) << label;
        EXPECT_EQ(devices[0]["state"].string(), "Booted") << label;
        EXPECT_EQ(namesHolding(job.sandbox.data() / "simulators", ".bad").size(), 1u) << label;
    }

    // The next render takes it from the pool.
    ProcessResult rendered = job.render(job.job());
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    JSON record = JSON::decode(rendered.out).value_or(JSON());
    ASSERT_FALSE(record["error"].exists()) << rendered.out;
    EXPECT_EQ(record["fidelityNotes"][1].string(), "Real iOS Safari on iPhone 17, iOS 26.0; simulator " + udid + ".");
    for (const std::string& step : job.steps())
        EXPECT_NE(step, "simctl create");
}

TEST(RealSafariRender, TheNextJobClearsAwayWhatAKilledJobLeft)
{
    ASSERT_TRUE(server().running());
    Job job;
    const std::string marker = "lumora-killed-render-" + std::to_string(::getpid());
    inject(job, JSON { { "command", "xcodebuild" }, { "fault", "hang" }, { "once", true }, { "marker", marker } });
    BackgroundRender killed(job, job.job());
    ASSERT_GT(killed.pid(), 0) << "the provider did not start";
    ASSERT_TRUE(lumora::test::waitForProcessMentioning(marker)) << "xcodebuild never ran";
    const std::string mark = "-" + std::to_string(killed.pid()) + "-";
    // The job's working folder and the folder of the run under way.
    std::vector<std::string> left = namesHolding(job.tmp(), mark);
    ASSERT_EQ(left.size(), 2u) << ::testing::PrintToString(left);
    EXPECT_TRUE(left[0].starts_with("lumora-native-verification-")) << left[0];
    EXPECT_TRUE(left[1].starts_with("lumora-provider-")) << left[1];
    ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
    EXPECT_EQ(killed.wait(), 128 + SIGKILL);
    for (pid_t hanging : lumora::test::processesMentioning(marker))
        ::kill(hanging, SIGKILL);
    EXPECT_EQ(namesHolding(job.tmp(), mark), left);

    ProcessResult next = job.render(job.job());
    ASSERT_EQ(next.exitCode, 0) << next.err;
    EXPECT_FALSE(JSON::decode(next.out).value_or(JSON())["error"].exists()) << next.out;
    EXPECT_EQ(namesHolding(job.tmp(), mark), std::vector<std::string> {});
}

TEST(RealSafariRender, AJobWhoseStarterEndsAtOnceStops)
{
    ASSERT_TRUE(server().running());
    // The fake never answers a listing, and the job may run for 900 s: only the lost starter ends it.
    Job job;
    const std::string marker = "lumora-orphan-hang-" + std::to_string(::getpid());
    inject(job, JSON { { "command", "simctl list" }, { "fault", "hang" }, { "marker", marker } });
    lumora::test::writeText(job.sandbox.folder() / "job.json", job.job().with("timeoutMs", 900000).encode());

    // Without a word (the starter is gone before the provider looks, and its orphans go to init),
    // and with the starter named in LUMORA_PARENT_PID (whoever its orphans go to).
    for (bool named : { false, true }) {
        const std::filesystem::path answerFile = job.sandbox.folder() / ("answer-" + std::to_string(named));
        // Everything the provider's start needs is made before the fork: the child of a threaded
        // process may only make async-signal-safe calls. The starter's id goes into `slot`.
        char slot[40] = "LUMORA_PARENT_PID=";
        const std::size_t digitsAt = std::strlen(slot);
        std::vector<std::string> words = job.environment();
        words.insert(words.begin(), "/usr/bin/env");
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        if (named)
            argv.push_back(slot);
        std::string program = kProgram, engine = "ios-simulator", verb = "render";
        argv.insert(argv.end(), { program.data(), engine.data(), verb.data(), nullptr });
        const std::string input = (job.sandbox.folder() / "job.json").string(), output = answerFile.string();
        int report[2];
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);

        // The starter starts the provider and ends at once; the provider begins once it has been
        // handed to another parent.
        pid_t starter = ::fork();
        ASSERT_GE(starter, 0);
        if (starter == 0) {
            pid_t self = ::getpid();
            char digits[16];
            std::size_t count = 0;
            for (pid_t rest = self; rest > 0; rest /= 10)
                digits[count++] = static_cast<char>('0' + rest % 10);
            for (std::size_t i = 0; i < count; ++i)
                slot[digitsAt + i] = digits[count - 1 - i];
            slot[digitsAt + count] = '\0';
            pid_t provider = ::fork();
            if (provider == 0) {
                const timespec pause { 0, 1000000 };
                while (::getppid() == self)
                    ::nanosleep(&pause, nullptr);
                int in = ::open(input.c_str(), O_RDONLY);
                int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0)
                    ::_exit(127);
                ::execve("/usr/bin/env", argv.data(), environ);
                ::_exit(127);
            }
            ssize_t ignored = ::write(report[1], &provider, sizeof provider);
            (void)ignored;
            ::_exit(0);
        }
        ::close(report[1]);
        pid_t provider = -1;
        ASSERT_EQ(::read(report[0], &provider, sizeof provider), static_cast<ssize_t>(sizeof provider));
        ::close(report[0]);
        ASSERT_GT(provider, 0) << "the starter could not start the provider";
        ASSERT_EQ(::waitpid(starter, nullptr, 0), starter);
        auto ended = std::chrono::steady_clock::now();

        auto done = [&] { return lumora::test::readText(answerFile).find('\n') != std::string::npos; };
        auto deadline = ended + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count();
        std::string parent = lumora::test::procText("/proc/" + std::to_string(provider) + "/stat");
        std::string answer = lumora::test::readText(answerFile);
        if (!done())
            ::kill(provider, SIGKILL);
        for (pid_t hanging : lumora::test::lingeringProcesses(marker))
            ::kill(hanging, SIGKILL);
        if (!named && !done()) {
            // Whether init took it, or a subreaper that the provider cannot tell from its starter.
            std::istringstream fields(parent.substr(std::min(parent.size(), parent.rfind(')') + 1)));
            std::string state;
            long ppid = 0;
            fields >> state >> ppid;
            if (ppid != 1)
                GTEST_SKIP() << "orphans go to a subreaper (" << ppid << ") here, not to init";
        }
        JSON record = JSON::decode(answer).value_or(JSON());
        EXPECT_EQ(record["error"]["code"].string(), "app_quit") << named << ": " << answer;
        // The watch looks every 200 ms; then the hanging listing gets a second to end. Without the
        // fix the job runs to its 900 s deadline.
        EXPECT_LT(seconds, 10) << named;
        std::cout << (named ? "named" : "unnamed") << " starter: the job answered " << seconds << " s after its starter ended\n";
    }
}
