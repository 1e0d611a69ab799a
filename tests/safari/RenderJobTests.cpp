// The real-Safari render job without processes: a simulator tool and clocks in memory, screens
// that are plain bytes, and checks that accept or refuse them as a case says. The job's time
// rules (deadline, settle, re-screenshotting), its two page openings, what it keeps of a rejected
// opening, and its end; then the pure rules: the layout hint, the URL, the job-scoped runner.

#include "providers/safari/RealSafariRender.h"
#include "providers/simulator/SimulatorPool.h"
#include "tests/simulator/SimulatorTestSupport.h"
#include "tests/simulator/SimulatorWorld.h"

#include <gtest/gtest.h>

namespace provider = lumora::IOSSimulatorProvider;
namespace NCV = lumora::NativeCaptureVerification;
using lumora::Expected;
using lumora::JSON;
using lumora::ProviderError;
using lumora::SimulatorCommandResult;
using lumora::SimulatorProviderError;
using lumora::Unexpected;
using lumora::test::ScopedEnvironment;
using lumora::test::SimulatorWorld;
using lumora::test::TempFolder;

namespace {

const std::string kReason = "screen content is empty or uniform (including black screens)";

// A job over a world in memory. Screenshot n (from 0) is the text "shot <n>"; `accepted` decides
// which pass the checks.
struct JobWorld {
    TempFolder folder;
    ScopedEnvironment data { "LUMORA_DATA_DIR", (folder / "data").string() };
    ScopedEnvironment testRun { "LUMORA_TEST_RUN", "1" };
    SimulatorWorld world;
    int shots = 0;
    int watchers = 0;
    std::vector<std::string> events;
    std::function<bool(int shot)> accepted = [](int) { return true; };
    std::function<void()> duringVerify;

    JSON job() const
    {
        return JSON { { "blockAnalytics", false }, { "url", "http://127.0.0.1:9/page" }, { "outDir", (folder / "out").string() },
            { "target", JSON { { "id", "t1" }, { "device", "iphone-16" } } },
            { "resolved", JSON { { "screen", JSON { { "w", 393 }, { "h", 852 } } }, { "selection", JSON { { "os", "26" } } } } } };
    }

    provider::JobDependencies dependencies()
    {
        world.fault = [this](const std::vector<std::string>& arguments, double) -> std::optional<SimulatorWorld::Result> {
            if (arguments.size() == 3 && arguments[1] == "list" && arguments[2] == "--json") {
                return SimulatorWorld::answer(0,
                    JSON { { "devicetypes", JSON::array({ JSON { { "name", "iPhone 16" }, { "identifier", lumora::test::kDeviceType } } }) },
                        { "runtimes",
                            JSON::array({ JSON { { "identifier", lumora::test::kRuntime }, { "version", "26.0" }, { "isAvailable", true } } }) } }
                        .encode());
            }
            if (arguments.size() >= 2 && (arguments[1] == "ui" || arguments[1] == "openurl")) {
                events.push_back(arguments[1]);
                return SimulatorWorld::answer(0);
            }
            if (arguments.size() >= 2 && arguments[1] == "io") {
                events.push_back("shot");
                lumora::test::writeText(arguments.back(), "shot " + std::to_string(shots++));
                return SimulatorWorld::answer(0);
            }
            return std::nullopt;
        };
        provider::JobDependencies d;
        static_cast<provider::Dependencies&>(d) = world.dependencies();
        d.readinessTimeout = 10;
        d.startWatcher = [this] { ++watchers; };
        d.preflight = [](const std::string&) -> Expected<lumora::NativePagePreflight::Page, SimulatorProviderError> {
            return lumora::NativePagePreflight::Page { 200, { "alpha", "beta", "gamma" } };
        };
        d.orient = [this](const std::string&, const std::string& orientation, const std::filesystem::path&,
                       const provider::JobDependencies&) -> Expected<void, ProviderError> {
            events.push_back("orient " + orientation);
            return {};
        };
        d.reference = [](const std::string&, const std::string&, const std::filesystem::path&,
                          const provider::JobDependencies&) -> Expected<std::string, ProviderError> { return std::string("reference"); };
        d.verify = [this](const std::string& screenshot, const std::string&, const std::optional<std::string>&,
                       const std::optional<NCV::LayoutHint>&) -> Expected<NCV::Evidence, NCV::VerificationError> {
            if (duringVerify)
                duringVerify();
            int shot = std::stoi(screenshot.substr(5));
            if (accepted(shot))
                return NCV::Evidence { "127.0.0.1", "the evidence" };
            return Unexpected(NCV::VerificationError(NCV::rejection(kReason)));
        };
        d.verifyPage = [](const std::string&, const lumora::NativePagePreflight::Page&, const std::string&,
                           const std::optional<NCV::LayoutHint>&) -> Expected<void, NCV::VerificationError> { return {}; };
        return d;
    }

    long count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
};

}

TEST(RealSafariRenderJob, APageThatNeverVerifiesIsOpenedTwiceThenRefused)
{
    JobWorld w;
    ScopedEnvironment diagnostics("LUMORA_PROVIDER_DIAGNOSTICS", "1");
    w.accepted = [](int) { return false; };
    auto record = provider::render(w.job(), w.dependencies());
    ASSERT_TRUE(record) << record.error().describe();
    EXPECT_EQ((*record)["error"]["message"].string(), "Native Safari verification failed: " + kReason);
    EXPECT_EQ((*record)["error"]["code"].string(), "provider_failed");
    EXPECT_FALSE((*record)["nativeChromeScreenshot"].exists());
    // Each opening settles 2 s, then screenshots every 2 s for the 10 s of readiness allowed:
    // six shots. Each opening's last shot is kept for a look.
    EXPECT_EQ(w.events, (std::vector<std::string> { "ui", "orient portrait", "openurl", "shot", "shot", "shot", "shot", "shot", "shot",
                            "openurl", "shot", "shot", "shot", "shot", "shot", "shot" }));
    EXPECT_EQ(w.world.sleeps, (std::vector<double> { 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2 }));
    EXPECT_EQ(lumora::test::readText(w.folder / "out/t1.rejected-0.png"), "shot 5");
    EXPECT_EQ(lumora::test::readText(w.folder / "out/t1.rejected-1.png"), "shot 11");
    EXPECT_FALSE(std::filesystem::exists(w.folder / "out/t1.png"));
    // The end ran: the entry used, the watcher started, nothing pending.
    EXPECT_EQ(w.watchers, 1);
    auto pool = provider::decodePool(lumora::test::readText(w.folder / "data/simulators/pool.json"));
    ASSERT_TRUE(pool && pool->size() == 1);
    EXPECT_EQ(pool->front().lastUsed, w.world.wall);
    for (const auto& item : std::filesystem::directory_iterator(w.folder / "out"))
        EXPECT_FALSE(item.path().filename().string().ends_with(".pending")) << item.path();
}

TEST(RealSafariRenderJob, SettlesAfterOpeningThePageWithinItsLimits)
{
    struct Case {
        JSON waitFor;
        std::optional<double> timeoutMs;
        double settle;
    };
    const Case cases[] = {
        { JSON::emptyObject(), std::nullopt, 2 },
        { JSON { { "ms", 0 } }, std::nullopt, 2 },
        { JSON { { "ms", 10000 } }, std::nullopt, 10 },
        // The clamped time-out is nearer: one second.
        { JSON { { "ms", 10000 } }, 500, 1 },
        // Not a whole number: no settle of its own.
        { JSON { { "ms", 4500.5 } }, std::nullopt, 2 },
    };
    for (const Case& c : cases) {
        JobWorld w;
        // The second shot passes.
        w.accepted = [](int shot) { return shot == 1; };
        JSON job = w.job().with("waitFor", c.waitFor);
        if (c.timeoutMs)
            job = job.with("timeoutMs", *c.timeoutMs);
        auto record = provider::render(job, w.dependencies());
        ASSERT_TRUE(record) << record.error().describe();
        ASSERT_FALSE((*record)["error"].exists()) << record->encode();
        EXPECT_EQ(w.world.sleeps, (std::vector<double> { c.settle, 2 })) << c.waitFor.encode();
        EXPECT_EQ(lumora::test::readText(w.folder / "out/t1.png"), "shot 1");
        // From just before the opening to the record: the settle and one retry.
        EXPECT_EQ((*record)["loadMs"].number(), (c.settle + 2) * 1000) << c.waitFor.encode();
        EXPECT_EQ((*record)["fidelityNotes"][6].string(), "the evidence");
    }
}

TEST(RealSafariRenderJob, TheDeadlineBoundsEveryCommand)
{
    // Every call costs 20 s of the world's clock: a default job (90 s) runs out while it works.
    JobWorld w;
    w.world.runCost = 20;
    std::vector<double> timeouts;
    auto dependencies = w.dependencies();
    auto inner = dependencies.run;
    dependencies.run = [&](const std::vector<std::string>& arguments, double timeout) {
        timeouts.push_back(timeout);
        return inner(arguments, timeout);
    };
    auto record = provider::render(w.job(), dependencies);
    // Thrown before the simulator is taken, or a failure record after: either way the deadline's
    // sentence, and no command given more time than was left.
    std::string message = record ? (*record)["error"]["message"].string() : record.error().describe();
    EXPECT_EQ(message, "Simulator render deadline reached");
    ASSERT_FALSE(timeouts.empty());
    EXPECT_LE(timeouts.back(), 90 - 20.0 * double(timeouts.size() - 1) + 1e-9);
}

TEST(RealSafariRenderJob, AFailedTouchAtTheEndIsTheJobsError)
{
    JobWorld w;
    // Another pool simulator, kept while the job starts and renamed in Xcode while it captures;
    // the pool is lowered to one entry meanwhile, so the end's eviction meets the renamed one.
    auto& other = w.world.add("tmp-lumora-mcp-other-ios-26-0");
    provider::PoolEntry otherEntry = SimulatorWorld::entry(other, 1);
    otherEntry.deviceType = "com.apple.CoreSimulator.SimDeviceType.iPhone-Other";
    std::filesystem::create_directories(w.folder / "data/simulators");
    ASSERT_TRUE(provider::savePool({ otherEntry }));
    w.duringVerify = [&] {
        w.world.find(otherEntry.udid)->name = "renamed";
        lumora::test::writeText(w.folder / "data/settings.json", R"({"simulators":{"maxKept":1}})");
    };
    auto record = provider::render(w.job(), w.dependencies());
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error().describe(), "Owned simulator identity changed; refusing to modify it");
    // The verified image stays; the end's clean-up ran all the same.
    EXPECT_EQ(lumora::test::readText(w.folder / "out/t1.png"), "shot 0");
    EXPECT_EQ(w.watchers, 1);
}

TEST(RealSafariRenderJob, DeadlinesFromTheJobsTimeOut)
{
    const std::pair<JSON, double> cases[] = {
        { JSON::emptyObject(), 90 },
        { JSON { { "timeoutMs", 30000 } }, 90 },
        { JSON { { "timeoutMs", 500 } }, 61 },
        { JSON { { "timeoutMs", 0 } }, 61 },
        { JSON { { "timeoutMs", 840000 } }, 900 },
        { JSON { { "timeoutMs", 900000 } }, 900 },
        { JSON { { "timeoutMs", 1e12 } }, 900 },
        { JSON { { "timeoutMs", 45000.5 } }, 90 },
        { JSON { { "timeoutMs", "60000" } }, 90 },
    };
    for (const auto& [job, seconds] : cases)
        EXPECT_EQ(provider::renderDeadlineSeconds(job), seconds) << job.encode();
}

TEST(RealSafariRenderJob, TheJobScopedRunnerGivesOnlyTheTimeLeft)
{
    double clock = 100;
    std::vector<double> given;
    provider::Dependencies::Run run = [&](const std::vector<std::string>&, double timeout) -> Expected<SimulatorCommandResult, ProviderError> {
        given.push_back(timeout);
        return SimulatorCommandResult {};
    };
    auto now = [&] { return clock; };
    EXPECT_TRUE(provider::runUntilDeadline({ "simctl", "boot" }, 180, 130, run, now));
    EXPECT_TRUE(provider::runUntilDeadline({ "simctl", "boot" }, 8, 130, run, now));
    EXPECT_EQ(given, (std::vector<double> { 30, 8 }));
    clock = 130;
    auto late = provider::runUntilDeadline({ "simctl", "boot" }, 8, 130, run, now);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().describe(), "Simulator render deadline reached");
    EXPECT_FALSE(late.error().isTimeout());
    EXPECT_EQ(given.size(), 2u);
}

TEST(RealSafariRenderJob, TheLayoutHintFromTheResolvedPane)
{
    auto resolved = [](JSON screen, JSON cutout = JSON()) {
        JSON pane { { "screen", std::move(screen) } };
        return cutout.exists() ? pane.with("cutout", JSON { { "column", std::move(cutout) } }) : pane;
    };
    auto screen = [](double w, double h) { return JSON { { "w", w }, { "h", h } }; };
    EXPECT_FALSE(provider::layoutHint(JSON::emptyObject(), "iphone-17"));
    EXPECT_FALSE(provider::layoutHint(resolved("402x874"), "iphone-17"));
    EXPECT_FALSE(provider::layoutHint(resolved(screen(0, 874)), "iphone-17"));

    auto phone = provider::layoutHint(resolved(screen(874, 402)), "iphone-17");
    ASSERT_TRUE(phone);
    // As resolved: no turn for landscape.
    EXPECT_EQ(phone->screenWidth, 874);
    EXPECT_EQ(phone->screenHeight, 402);
    EXPECT_FALSE(phone->tablet);
    EXPECT_FALSE(phone->statusColumn);
    EXPECT_TRUE(provider::layoutHint(resolved(screen(834, 1210)), "ipad-pro-11")->tablet);
    EXPECT_FALSE(provider::layoutHint(resolved(screen(834, 1210)), "iPad-pro-11")->tablet);

    const std::tuple<JSON, std::optional<NCV::Rect>> columns[] = {
        { JSON { { "width", 60 }, { "edge", "right" } }, NCV::Rect { 0.85, 0, 0.15, 1 } },
        { JSON { { "width", 60 }, { "edge", "left" } }, NCV::Rect { 0, 0, 0.15, 1 } },
        { JSON { { "width", 60 }, { "edge", "top" } }, std::nullopt },
        { JSON { { "width", 400 }, { "edge", "left" } }, std::nullopt },
        { JSON { { "width", 0 }, { "edge", "left" } }, std::nullopt },
        { JSON { { "edge", "left" } }, std::nullopt },
    };
    for (const auto& [column, expected] : columns)
        EXPECT_EQ(provider::layoutHint(resolved(screen(400, 800), column), "iphone-17")->statusColumn, expected) << column.encode();
}

TEST(RealSafariRenderJob, OnlyWebAddressesWithoutCredentials)
{
    const std::pair<JSON, std::string> cases[] = {
        { JSON("http://127.0.0.1:8080/ruler.html"), "" },
        { JSON("HTTPS://Example.com"), "" },
        { JSON("file:///etc/passwd"), "Only http and https URLs can be checked." },
        { JSON("about:blank"), "Only http and https URLs can be checked." },
        { JSON("https://"), "Only http and https URLs can be checked." },
        { JSON("example.com/page"), "Only http and https URLs can be checked." },
        { JSON(42), "Only http and https URLs can be checked." },
        { JSON("http://user@127.0.0.1/"), "invalid_argument" },
        { JSON("http://user:secret@127.0.0.1/"), "invalid_argument" },
    };
    for (const auto& [url, outcome] : cases) {
        auto refused = provider::checkPageURL(url);
        if (outcome.empty()) {
            EXPECT_FALSE(refused) << url.encode();
        } else if (outcome == "invalid_argument") {
            ASSERT_TRUE(refused) << url.encode();
            EXPECT_EQ(refused->code, "invalid_argument");
            EXPECT_EQ(refused->message, "URLs containing credentials are not accepted. Use the page's sign-in flow.");
        } else {
            ASSERT_TRUE(refused) << url.encode();
            EXPECT_EQ(refused->message, outcome) << url.encode();
            EXPECT_EQ(refused->code, "provider_failed");
        }
    }
}
